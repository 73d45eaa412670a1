// Settings files read and written with the Windows profile rules.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "tests/platform/SpecialFiles.h"

using namespace platform;
using platformtest::Identity;
using platformtest::SpecialNames;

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

// The message of the EIniFileException that a write raises ("" when none).
std::string WriteError(const std::string& path)
{
    try {
        TIniFile(path).WriteString("CommPort", "Port", "5");
    } catch (const EIniFileException& e) {
        return e.Message;
    }
    return "";
}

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

// A write that fails names its cause and leaves the file whole: a full disk,
// a refused write, a read-only file (a user's; root writes anywhere), a
// missing folder.
TEST(IniFile, AFailedWriteNamesItsCauseAndLeavesTheFileWhole)
{
    QTemporaryDir dir;
    const std::string path = WriteFixture(dir, "SysSet.ini", kFixture);
    const std::string before = ReadAll(path);
    const struct {
        int err;
        std::string message;
    } cases[] = {{ENOSPC, "Disk full: " + path}, {EACCES, "File access denied: " + path}};
    for (const auto& c : cases) {
        FailWritesAfter(10, c.err);
        EXPECT_EQ(WriteError(path), c.message);
        StopFailingWrites();
        EXPECT_EQ(ReadAll(path), before);
        EXPECT_EQ(TIniFile(path).ReadString("CommPort", "Port", ""), "3");
    }
    if (geteuid() != 0) {
        chmod(path.c_str(), 0444);
        EXPECT_EQ(WriteError(path), "File access denied: " + path);
        chmod(path.c_str(), 0644);
        EXPECT_EQ(ReadAll(path), before);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";

    const std::string away = dir.filePath("no/such/folder/SysSet.ini").toStdString();
    EXPECT_EQ(WriteError(away), "Path not found: " + away);
}

// A settings write never replaces what is not a regular file: a pipe, a
// device, a folder, or a link to one is refused and stays as it was. A link
// to a regular file (settings kept as a link, as dotfile managers keep them)
// is followed: the file it names gets the settings and the link stays.
TEST(IniFile, AWriteNeverReplacesWhatIsNoRegularFile)
{
    QTemporaryDir dir;
    const auto names = SpecialNames(dir);
    if (names.size() < 5) std::cout << "[   NOTE   ] no device node rows: mknod is not allowed here\n";
    for (const auto& [label, path] : names) {
        const std::string before = Identity(path);
        EXPECT_EQ(WriteError(path), "Unable to write to " + path) << label;
        EXPECT_EQ(Identity(path), before) << label;
    }

    const std::string target = WriteFixture(dir, "shipped.ini", kFixture);
    const std::string link = dir.filePath("SysSet.ini").toStdString();
    ASSERT_EQ(::symlink("shipped.ini", link.c_str()), 0);
    EXPECT_EQ(WriteError(link), "");
    EXPECT_EQ(TIniFile(target).ReadString("CommPort", "Port", ""), "5");
    EXPECT_FALSE(IsFileAtName(link)) << "still a link: " << Identity(link);
    EXPECT_EQ(TIniFile(link).ReadString("CommPort", "Port", ""), "5");
    EXPECT_EQ(TIniFile(link).ReadString("Theme", "SkinIndex", ""), "19") << "the rest kept";
}

// A first start lays the shipped settings down where nothing is; anything
// already there is kept, and a pipe is neither waited on nor replaced.
TEST(IniFile, FirstStartSettingsAreLaidDownOnlyWhereNothingIs)
{
    QTemporaryDir dir;
    const std::string fresh = dir.filePath("SysSet.ini").toStdString();
    LayDownSettings(fresh, "[Language]\r\nLanguage=2\r\n");
    EXPECT_EQ(ReadAll(fresh), "[Language]\r\nLanguage=2\r\n");
    EXPECT_EQ(TIniFile(fresh).ReadInteger("Language", "Language", 0), 2);

    const std::string saved = WriteFixture(dir, "saved.ini", "");
    LayDownSettings(saved, "[Language]\r\nLanguage=2\r\n");
    EXPECT_EQ(ReadAll(saved), "") << "an empty file is a file the user has";

    for (const auto& [label, path] : SpecialNames(dir)) {
        const std::string before = Identity(path);
        LayDownSettings(path, "[Language]\r\nLanguage=2\r\n");
        EXPECT_EQ(Identity(path), before) << label;
    }
    // A folder that cannot take the file is no error at start.
    EXPECT_NO_THROW(LayDownSettings(dir.filePath("missing/SysSet.ini").toStdString(), "x"));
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
    for (const auto& [label, path] : SpecialNames(dir)) {
        const TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("CommPort", "Port", "2"), "2") << path;
        EXPECT_FALSE(ini.SectionExists("CommPort")) << path;
    }
}
