// Settings files read and written with the Windows profile rules.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"
#include "platform/IniFiles.h"

using namespace platform;

namespace {

std::string WriteFixture(const QTemporaryDir& dir, const char* name, const std::string& bytes)
{
    const std::string path = dir.filePath(name).toStdString();
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

std::string ReadAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
}

const char* kFixture =
    "\xEF\xBB\xBF; settings\r\n"
    "[CommPort]\r\n"
    "Port=3\r\n"
    "  [ Theme ]  \r\n"
    "  SkinIndex  =   19   \r\n"
    "Name=\"  quoted  \"\r\n"
    "Empty=\r\n"
    "Voltage_Waveform=1\r\n"
    "[file]\r\n"
    "new=New record\r\n"
    "[CommPort]\r\n"
    "Port=9\r\n";

}  // namespace

TEST(IniFile, ReadsWithTheProfileRules)
{
    QTemporaryDir dir;
    const TIniFile ini(WriteFixture(dir, "SysSet.ini", kFixture));
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"CommPort", "Port", "3"},                 // the first section of a name wins
        {"commport", "PORT", "3"},                 // names without regard to case
        {"Theme", "SkinIndex", "19"},              // blanks around names and values
        {" Theme ", "SkinIndex ", "19"},           // ... also in the names asked for
        {"Theme", "Name", "  quoted  "},           // one pair of quotes dropped
        {"Theme", "Empty", ""},                    // present but empty: not the default
        {"Theme", "Voltage_Waveform ", "1"},       // a key asked with a trailing blank
        {"File", "New", "New record"},
        {"Theme", "Missing", "dflt"},
        {"Missing", "Port", "dflt"},
    };
    for (const auto& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;

    EXPECT_EQ(ini.ReadInteger("Theme", "SkinIndex", 2), 19);
    EXPECT_EQ(ini.ReadInteger("Theme", "Empty", 2), 2);
    EXPECT_EQ(ini.ReadInteger("file", "new", 2), 2);  // not a number: as if missing

    const TIniFile missing(dir.filePath("none.ini").toStdString());
    EXPECT_EQ(missing.ReadString("CommPort", "Port", "2"), "2");
    EXPECT_EQ(missing.ReadInteger("CommAddress", "Address", 1), 1);
}

TEST(IniFile, ReadsUtf16WithAMark)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("[Dialog]\r\nD0=串口错误\r\n");
    std::string bytes = "\xFF\xFE";
    for (QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    const TIniFile ini(WriteFixture(dir, "Language_CN.ini", bytes));
    EXPECT_EQ(ini.ReadString("dialog", "d0", ""), "串口错误");
}

TEST(IniFile, WriteKeepsEveryOtherLineAndCreatesWhatIsMissing)
{
    QTemporaryDir dir;
    const std::string path = WriteFixture(dir, "SysSet.ini", kFixture);
    TIniFile ini(path);
    ini.WriteString("theme", "skinindex", "4");   // replaced in place
    ini.WriteString("CommPort", "Baud", "9600");  // added to the first section
    ini.WriteInteger("Print", "Project", 7);      // a new section
    const std::string expected =
        "; settings\r\n"
        "[CommPort]\r\n"
        "Port=3\r\n"
        "Baud=9600\r\n"
        "  [ Theme ]  \r\n"
        "skinindex=4\r\n"
        "Name=\"  quoted  \"\r\n"
        "Empty=\r\n"
        "Voltage_Waveform=1\r\n"
        "[file]\r\n"
        "new=New record\r\n"
        "[CommPort]\r\n"
        "Port=9\r\n"
        "[Print]\r\n"
        "Project=7\r\n";
    EXPECT_EQ(ReadAll(path), expected);
    EXPECT_EQ(TIniFile(path).ReadInteger("THEME", "SkinIndex", 0), 4);

    // A write creates the file; nothing but the file itself is left behind.
    const std::string fresh = dir.filePath("fresh.ini").toStdString();
    TIniFile(fresh).WriteString("Language", "Language", "2");
    EXPECT_EQ(TIniFile(fresh).ReadString("Language", "Language", ""), "2");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "a temporary file was left behind";
}

TEST(IniFile, TextBeginningLikeAByteOrderMarkReadsTheSameAfterAWrite)
{
    // Bytes after a UTF-8 mark that look like a UTF-16 mark, and a UTF-16 file
    // whose text begins with a second mark.
    const char utf16[] = "\xFF\xFE\xFF\xFE[\0s\0]\0\n\0k\0=\0" "1\0\n\0";
    const std::string cases[] = {
        std::string("\xEF\xBB\xBF\xFE\xFF\n[s]\nk=1\n"),
        std::string(utf16, sizeof utf16 - 1),
    };
    for (const std::string& bytes : cases) {
        QTemporaryDir dir;
        const std::string path = WriteFixture(dir, "SysSet.ini", bytes);
        const std::string before = TIniFile(path).ReadString("s", "k", "none");
        TIniFile(path).WriteString("t", "y", "2");
        EXPECT_EQ(TIniFile(path).ReadString("s", "k", "none"), before);
        EXPECT_EQ(TIniFile(path).ReadString("t", "y", "none"), "2");
    }
}

TEST(IniFile, RefusedWriteRaisesAndLeavesTheFileWhole)
{
    // A folder that refuses new files: a read-only one, or for root (who may
    // write anywhere else) the kernel's own.
    QTemporaryDir dir;
    std::string path = WriteFixture(dir, "SysSet.ini", kFixture);
    const bool root = geteuid() == 0;
    if (root) path = "/proc/version";
    else chmod(dir.path().toUtf8().constData(), 0555);
    const std::string before = ReadAll(path);
    try {
        TIniFile(path).WriteString("CommPort", "Port", "5");
        ADD_FAILURE() << "the write was not refused";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message, "Unable to write to " + path);
    }
    if (!root) chmod(dir.path().toUtf8().constData(), 0755);
    EXPECT_EQ(ReadAll(path), before);
}

TEST(IniFile, WriteIntoAMissingFolderRaises)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("no/such/folder/SysSet.ini").toStdString();
    EXPECT_THROW(TIniFile(path).WriteString("CommPort", "Port", "5"), EIniFileException);
}

// One object parses its file once; what changes the file is still seen at
// once: a write through another object, or another program's change.
TEST(IniFile, ParsedOnceButChangesAreSeen)
{
    QTemporaryDir dir;
    const std::string path = WriteFixture(dir, "Language_EN.ini", kFixture);
    const TIniFile reader(path);
    EXPECT_EQ(reader.ReadString("CommPort", "Port", ""), "3");

    TIniFile(path).WriteString("CommPort", "Port", "4");
    EXPECT_EQ(reader.ReadString("CommPort", "Port", ""), "4");
    EXPECT_TRUE(reader.ValueExists("CommPort", "Port"));

    // Another program replaces the file: new size, new time.
    WriteFixture(dir, "Language_EN.ini", "[CommPort]\nPort=12\n[Extra]\n");
    EXPECT_EQ(reader.ReadString("CommPort", "Port", ""), "12");
    EXPECT_TRUE(reader.SectionExists("Extra"));
    EXPECT_FALSE(reader.SectionExists("Theme"));

    QFile::remove(QString::fromStdString(path));
    EXPECT_EQ(reader.ReadString("CommPort", "Port", "gone"), "gone");
}

// A pipe or a device reads as a missing file instead of blocking the start.
TEST(IniFile, OnlyRegularFilesAreRead)
{
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("SysSet.ini").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path().toStdString()}) {
        const TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("CommPort", "Port", "2"), "2") << path;
        EXPECT_FALSE(ini.SectionExists("CommPort")) << path;
    }
}
