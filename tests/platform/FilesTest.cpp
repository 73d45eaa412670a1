// Binary record files, text files and line lists.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"

using namespace platform;

TEST(Files, BinaryRecordRoundTripAndShortRead)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("m.qvm").toStdString();
    std::vector<unsigned char> record(2564);
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<unsigned char>(i * 7);
    {
        TBinaryFile f(path, TBinaryFile::Mode::Create);
        f.Write(record.data(), record.size());
        f.Close();
    }
    std::vector<unsigned char> back(record.size());
    TBinaryFile f(path, TBinaryFile::Mode::Read);
    EXPECT_EQ(f.Size(), 2564);
    f.Read(back.data(), back.size());
    EXPECT_EQ(back, record);
    f.Seek(2000);
    try {
        f.Read(back.data(), back.size());
        ADD_FAILURE() << "a short read was accepted";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message, "Read beyond end of file: " + path);
    }
}

TEST(Files, FlushLeavesTheBytesInTheFileAndNeedsAnOpenFile)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("r.qkr").toStdString();
    TBinaryFile f(path, TBinaryFile::Mode::Create);
    const char bytes[] = "0123456789";
    f.Write(bytes, 10);
    f.Flush();
    // Visible to another reader while the writer is still open.
    QFile other(QString::fromStdString(path));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("0123456789"));
    f.Close();
    try {
        f.Flush();
        ADD_FAILURE() << "a closed file was flushed";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message.find(path), std::string::npos) << e.Message;
    }
}

TEST(Files, OpenErrorsNameTheFile)
{
    QTemporaryDir dir;
    const std::string missing = dir.filePath("none.qvr").toStdString();
    try {
        TBinaryFile f(missing, TBinaryFile::Mode::Read);
        ADD_FAILURE();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message, "File not found: " + missing);
    }
    EXPECT_THROW(TBinaryFile(dir.path().toStdString(), TBinaryFile::Mode::Read), EInOutError);
    EXPECT_THROW(TTextWriter(dir.filePath("no/x.csv").toStdString()), EInOutError);
    TStringList list;
    try {
        list.LoadFromFile(dir.filePath("Parameter.txt").toStdString());
        ADD_FAILURE();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message.rfind("Cannot open file \"", 0), 0u) << e.Message;
    }
}

// A pipe named as a data file would block the program in open(), a device
// would never end: both are refused at once, as a folder is.
TEST(Files, OnlyRegularFilesAreOpened)
{
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("measure.qvm").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path().toStdString()}) {
        for (auto mode : {TBinaryFile::Mode::Read, TBinaryFile::Mode::ReadWrite, TBinaryFile::Mode::Create}) {
            try {
                TBinaryFile f(path, mode);
                ADD_FAILURE() << path << " was opened";
            } catch (const EInOutError& e) {
                EXPECT_EQ(e.Message, "File access denied: " + path);
            }
        }
        EXPECT_THROW(TTextWriter{path}, EInOutError) << path;
        TStringList list;
        EXPECT_THROW(list.LoadFromFile(path), EInOutError) << path;
    }
}

TEST(Files, TextLinesEndInCrLfAndLoadBack)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.csv").toStdString();
    TTextWriter w(path);
    w.WriteLine("Voltage");
    w.WriteLine(",TRMS,230.1,V,");
    w.Close();
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), "Voltage\r\n,TRMS,230.1,V,\r\n");

    const std::string lines = dir.filePath("Parameter.txt").toStdString();
    QFile p(QString::fromStdString(lines));
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    p.write("\xEF\xBB\xBFVoltage\r\nCurrent\n\nFrequency\rPhase");
    p.close();
    TStringList list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    list.LoadFromFile(lines);
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"Voltage", "Current", "", "Frequency", "Phase"}));
    EXPECT_EQ(changes, 1);
    EXPECT_THROW(list[5], EListError);
    try {
        list.Strings(-1);
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message, "List index out of bounds (-1)");
    }
}
