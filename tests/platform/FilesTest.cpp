// Binary record files, text files and line lists.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <iostream>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Graphics.h"
#include "tests/platform/SpecialFiles.h"

using namespace platform;
using platformtest::Identity;
using platformtest::Octal;
using platformtest::OpenWatch;
using platformtest::SpecialNames;

namespace {

// The disk of every write through the file layer fills up after `bytes`
// more bytes, until the end of the scope.
struct DiskFullAfter {
    explicit DiskFullAfter(size_t bytes, int err = ENOSPC) { FailWritesAfter(bytes, err); }
    ~DiskFullAfter() { StopFailingWrites(); }
};

std::string Contents(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<unreadable>";
}

int RegularFilesIn(const QTemporaryDir& dir)
{
    int n = 0;
    for (const QString& name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st {};
        if (::lstat(dir.filePath(name).toUtf8().constData(), &st) == 0 && S_ISREG(st.st_mode)) ++n;
    }
    return n;
}

// The message an EInOutError raised by f carries ("" when none is raised).
template <class F>
std::string InOutMessage(F&& f)
{
    try {
        f();
    } catch (const EInOutError& e) {
        return e.Message;
    }
    return "";
}

}  // namespace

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
// would never end, and a write would replace or feed either: every write and
// read refuses them, links followed, and leaves them as they were.
TEST(Files, OnlyRegularFilesAreOpenedAndNothingElseIsChanged)
{
    QTemporaryDir dir;
    const auto names = SpecialNames(dir);
    if (names.size() < 5) std::cout << "[   NOTE   ] no device node rows: mknod is not allowed here\n";
    for (const auto& [label, path] : names) {
        SCOPED_TRACE(label);
        const std::string before = Identity(path);
        const std::string refused = "File access denied: " + path;
        // Refused by the look at the name, before any open: opening a
        // device has effects of its own.
        OpenWatch watch;
        const bool watched = label != "folder" && watch.Watch(path);
        // A folder to be read is named as one: it is no file at all.
        const std::string unread = label == "folder" ? "Is a folder, not a file: " + path : refused;
        for (auto mode : {TBinaryFile::Mode::Read, TBinaryFile::Mode::ReadWrite, TBinaryFile::Mode::Create})
            EXPECT_EQ(InOutMessage([&] { TBinaryFile f(path, mode); }), mode == TBinaryFile::Mode::Create ? refused : unread);
        EXPECT_EQ(InOutMessage([&] { TTextWriter w(path); }), refused);
        TStringList list;
        list.Add("line");
        EXPECT_EQ(InOutMessage([&] { list.SaveToFile(path); }), refused);
        EXPECT_EQ(InOutMessage([&] { TBitmap(4, 4).SaveToFile(path); }), refused);
        EXPECT_EQ(ReplaceFile(path, "text"), kNotARegularFile);
        if (watched) { EXPECT_EQ(watch.Opens(), 0) << "opened"; }
        EXPECT_THROW(list.LoadFromFile(path), EInOutError);
        EXPECT_EQ(Identity(path), before);
    }
    EXPECT_EQ(RegularFilesIn(dir), 0) << "no file was left beside them";
}

// A name that turns into a device between the look at it and the open is
// refused by the check of what was opened: the name flips between a regular
// file and a device node while it is opened again and again, until the
// device has been met at the open a few times.
TEST(Files, ANameThatTurnsIntoADeviceAfterTheLookIsRefusedAtTheOpen)
{
    QTemporaryDir dir;
    const std::string name = dir.filePath("data.qkr").toStdString();
    const std::string other = dir.filePath("other").toStdString();
    ASSERT_EQ(ReplaceFile(name, "data"), 0);
    if (::mknod(other.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod is not allowed here";
    struct stat regular {};
    ASSERT_EQ(::stat(name.c_str(), &regular), 0);
    OpenWatch deviceOpens;
    ASSERT_TRUE(deviceOpens.Watch(other));

    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        while (!stop) ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    });
    QElapsedTimer clock;
    clock.start();
    while (deviceOpens.Opens() < 3 && clock.elapsed() < 20000) {
        try {
            TBinaryFile f(name, TBinaryFile::Mode::ReadWrite);
            if (f.Identity().Inode != regular.st_ino) {
                ADD_FAILURE() << "the device was opened as a file";
                break;
            }
        } catch (const EInOutError& e) {
            if (e.Message != "File access denied: " + name) {
                ADD_FAILURE() << e.Message;
                break;
            }
        }
    }
    stop = true;
    flipper.join();
    if (deviceOpens.Opens() == 0) std::cout << "[   NOTE   ] the name never turned between the look and the open\n";
}

namespace {

// A save in a child process, run as a user without root's rights (nobody)
// when the test runs as root, unless asNobody is false; its message (""
// when it succeeded) comes back through a pipe.
class SaveInChild {
public:
    explicit SaveInChild(const std::function<std::string()>& save, bool asNobody = true)
    {
        int pipe[2];
        if (::pipe(pipe) != 0) return;
        FChild = ::fork();
        if (FChild < 0) {
            ::close(pipe[0]);
            ::close(pipe[1]);
            return;
        }
        if (FChild == 0) {
            ::close(pipe[0]);
            std::string message = "could not become nobody";
            if (!asNobody || ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0))
                message = save();
            const ssize_t written = ::write(pipe[1], message.data(), message.size());
            ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
        }
        ::close(pipe[1]);
        FOut = pipe[0];
    }
    ~SaveInChild() { Answer(-1); }
    SaveInChild(const SaveInChild&) = delete;
    SaveInChild& operator=(const SaveInChild&) = delete;

    // The save's message, waited for at most ms milliseconds (-1: as long as
    // it takes); a save that has not answered by then is killed and answers
    // "no answer".
    std::string Answer(int ms)
    {
        if (FChild <= 0) return FChild < 0 ? "no child" : FMessage;
        QElapsedTimer clock;
        clock.start();
        bool answered = true;
        for (;;) {
            pollfd p{FOut, POLLIN, 0};
            const int left = ms < 0 ? -1 : std::max<int>(0, ms - static_cast<int>(clock.elapsed()));
            const int ready = ::poll(&p, 1, left);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                answered = false;
                break;
            }
            char buffer[256];
            const ssize_t n = ::read(FOut, buffer, sizeof buffer);
            if (n <= 0) break;
            FMessage.append(buffer, static_cast<size_t>(n));
        }
        if (!answered) {
            ::kill(FChild, SIGKILL);
            FMessage = "no answer within " + std::to_string(ms) + " ms";
        }
        ::close(FOut);
        int status = 0;
        ::waitpid(FChild, &status, 0);
        FChild = 0;
        return FMessage;
    }

private:
    pid_t FChild = -1;
    int FOut = -1;
    std::string FMessage;
};

// A save run as a user without root's rights (nobody) when the test runs as
// root, or in this process otherwise; the save's message.
std::string SaveAsUser(const std::function<std::string()>& save)
{
    if (::geteuid() != 0) return save();
    return SaveInChild(save).Answer(-1);
}

// A text save in a child process killed (SIGKILL) half way, once its first
// 200 KiB are written.
void KillSaveHalfWay(const std::string& name)
{
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        TTextWriter w(name);
        for (int i = 0; i < 2000; ++i) w.WriteLine(std::string(100, 'k'));
        const ssize_t written = ::write(pipe[1], "w", 1);
        (void)written;
        for (;;) ::pause();
    }
    ::close(pipe[1]);
    char mark = 0;
    EXPECT_EQ(::read(pipe[0], &mark, 1), 1) << "the child never wrote";
    ::close(pipe[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
}

std::string Entries(const std::string& folder)
{
    std::string names;
    for (const QString& name :
         QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        names += (names.empty() ? "" : " ") + name.toStdString();
    return names;
}

// A file "data.csv" holding "old" that every user may write, in a folder
// "ro" of `dir` that takes no new file (`dir` any user may pass through):
// a save there is written in place. Returns the file's name.
std::string WritableFileInAReadOnlyFolder(const QTemporaryDir& dir)
{
    ::chmod(dir.path().toUtf8().constData(), 0711);
    const std::string folder = dir.filePath("ro").toStdString();
    const std::string name = folder + "/data.csv";
    EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(ReplaceFile(name, "old"), 0);
    EXPECT_EQ(::chmod(name.c_str(), 0666), 0);
    EXPECT_EQ(::chmod(folder.c_str(), 0555), 0);
    return name;
}

}  // namespace

// A whole-file save wherever an in-place write could save, and what it does
// to the name and the file it replaces. Each row plants a file (and maybe a
// link) in a folder of its own, saves "new" through each whole-file path,
// then checks the name, the other file, the owner, group and mode, and that
// nothing is left beside them.
TEST(Files, AWholeFileSaveReplacesTheNameAndKeepsWhatTheOldFileHad)
{
    QTemporaryDir dir;
    ::chmod(dir.path().toUtf8().constData(), 0711);  // a user may pass through
    const bool root = ::geteuid() == 0;
    const std::string longName(255, 'n');
    enum How { Whole, AsUser, Killed };
    struct Row {
        const char* what;
        std::string name;
        How how;
        bool needsRoot;           // the file gets a foreign owner
        mode_t folderMode;
        std::string plant;        // "file", "symlink", "hardlink"
        uid_t uid;                // of the old file (with needsRoot)
        gid_t gid;
        mode_t mode;
        const char* expected;     // what the name holds after the save
        uid_t wantUid;            // -1: the saver's
        gid_t wantGid;
        mode_t wantMode;          // 0: not checked
        bool inPlace;             // the same file (inode) stays at the name
    };
    const uid_t me = ::geteuid();
    const gid_t mine = ::getegid();
    const uid_t nobody = root ? 65534 : me;
    const gid_t nogroup = root ? 65534 : mine;
    const Row rows[] = {
        {"a name at the limit (255 bytes)", longName, Whole, false, 0755, "file", me, mine, 0640, "new", me, mine, 0640, false},
        {"a symbolic link at the name", "data.csv", Whole, false, 0755, "symlink", me, mine, 0600, "new", me, mine, 0600, false},
        {"a hard link at the name", "data.csv", Whole, false, 0755, "hardlink", me, mine, 0600, "new", me, mine, 0600, false},
        {"a foreign owner and group, saved by root", "data.csv", Whole, true, 0755, "file", 1, 65534, 04751, "new", 1, 65534, 04751, false},
        {"another user's file the saver may write", "data.csv", AsUser, true, 0777, "file", 1, 65534, 06775, "new", nobody, nogroup, 02775, false},
        {"a writable file in a read-only folder", "data.csv", AsUser, false, 0555, "file", me, mine, 0666, "new", me, mine, 0666, true},
        {"another user's writable file in a sticky folder", "data.csv", AsUser, true, 01777, "file", 0, 0, 0666, "new", 0, 0, 0666, true},
        {"a save killed half way", "data.csv", Killed, false, 0755, "file", me, mine, 0644, "old", me, mine, 0644, true},
        {"a save killed half way, long name", longName, Killed, false, 0755, "file", me, mine, 0644, "old", me, mine, 0644, true},
    };
    // The savers and whether they follow a symbolic link at the name (the
    // live record file's Create replaces it).
    const std::tuple<const char*, std::function<std::string(const std::string&)>, bool> savers[] = {
        {"ReplaceFile", [](const std::string& name) {
             const int err = ReplaceFile(name, "new");
             return err == 0 ? std::string() : InOutErrorMessage(err, name);
         }, true},
        {"TTextWriter", [](const std::string& name) {
             return InOutMessage([&] {
                 TTextWriter w(name);
                 w.Write("new");
                 w.Close();
             });
         }, true},
        {"TBinaryFile Create", [](const std::string& name) {
             return InOutMessage([&] {
                 TBinaryFile f(name, TBinaryFile::Mode::Create);
                 f.Write("new", 3);
                 f.Close();
             });
         }, false},
    };
    int folderNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && !root) {
            std::cout << "[   NOTE   ] not run as root, no foreign owner can be set: " << row.what << "\n";
            continue;
        }
        for (const auto& [saverName, saver, followsLinks] : savers) {
            if (row.how == Killed && std::string(saverName) != "TTextWriter") continue;
            SCOPED_TRACE(saverName);
            const std::string folder = dir.filePath(QString::number(++folderNumber)).toStdString();
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            const std::string name = folder + "/" + row.name;
            const std::string other = folder + "/other.csv";
            const std::string file = row.plant == "file" ? name : other;
            ASSERT_EQ(ReplaceFile(file, "old"), 0);
            if (row.plant == "symlink") { ASSERT_EQ(::symlink("other.csv", name.c_str()), 0); }
            if (row.plant == "hardlink") { ASSERT_EQ(::link(other.c_str(), name.c_str()), 0); }
            if (row.needsRoot) { ASSERT_EQ(::chown(file.c_str(), row.uid, row.gid), 0); }
            ASSERT_EQ(::chmod(file.c_str(), row.mode), 0);
            // A link followed leaves the name a link: the file it names is
            // the one replaced.
            const bool throughLink = followsLinks && row.plant == "symlink";
            const std::string saved = throughLink ? other : name;
            struct stat before {};
            ASSERT_EQ(::lstat(saved.c_str(), &before), 0);
            const std::string entriesBefore = Entries(folder);
            struct stat atName {};
            ASSERT_EQ(::lstat(name.c_str(), &atName), 0);
            ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);

            if (row.how == Killed) {
                KillSaveHalfWay(name);
            } else {
                const std::string message = row.how == AsUser ? SaveAsUser([&] { return saver(name); }) : saver(name);
                EXPECT_EQ(message, "");
            }
            ::chmod(folder.c_str(), 0755);

            struct stat after {};
            ASSERT_EQ(::lstat(saved.c_str(), &after), 0);
            EXPECT_TRUE(S_ISREG(after.st_mode)) << "the name holds a regular file of its own";
            EXPECT_EQ(Contents(saved), row.expected);
            if (throughLink) {
                struct stat link {};
                EXPECT_TRUE(::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_ino == atName.st_ino)
                    << "the link stays the link it was";
            }
            EXPECT_EQ(after.st_ino == before.st_ino, row.inPlace) << "in place";
            EXPECT_EQ(after.st_nlink, 1u);
            EXPECT_EQ(after.st_uid, row.wantUid);
            EXPECT_EQ(after.st_gid, row.wantGid);
            // A user's write into a file takes its set-id bits away, as on
            // any file: a created file is written after it has its name.
            const bool writtenAfter = row.how == AsUser && std::string(saverName) == "TBinaryFile Create";
            // A link replaced leaves a new file of the saver's default mode.
            const mode_t rowMode = row.plant == "symlink" && !throughLink ? 0 : row.wantMode;
            const mode_t wantMode = writtenAfter ? rowMode & ~(S_ISUID | S_ISGID) : rowMode;
            if (wantMode != 0) { EXPECT_EQ(Octal(after.st_mode & 07777), Octal(wantMode)); }
            if (row.plant != "file" && !throughLink) { EXPECT_EQ(Contents(other), "old") << "the other file is untouched"; }
            EXPECT_EQ(Entries(folder), entriesBefore) << "nothing is left beside the file";
        }
    }
}

// The message says what went wrong, whatever the operation.
TEST(Files, ErrorMessagesNameTheCause)
{
    QTemporaryDir dir;
    const std::string here = dir.filePath("x.qvm").toStdString();
    const std::string away = dir.filePath("no such folder/x.qvm").toStdString();
    // A link that leads into a missing folder is a path not found too.
    const std::string dangling = dir.filePath("dangling.ini").toStdString();
    ASSERT_EQ(::symlink("no such folder/SysSet.ini", dangling.c_str()), 0);
    const struct {
        int err;
        std::string file, message;
    } cases[] = {
        {ENOSPC, here, "Disk full: " + here},
        {EDQUOT, here, "Disk full: " + here},
        {EACCES, here, "File access denied: " + here},
        {EROFS, here, "File access denied: " + here},
        {kNotARegularFile, here, "File access denied: " + here},
        {ENOENT, here, "File not found: " + here},
        {ENOENT, away, "Path not found: " + away},
        {ENOENT, dangling, "Path not found: " + dangling},
        {EWOULDBLOCK, here, "File in use: " + here},
        {kIsAFolder, here, "Is a folder, not a file: " + here},
        {0, here, "Read beyond end of file: " + here},
    };
    for (const auto& c : cases) EXPECT_EQ(InOutErrorMessage(c.err, c.file), c.message) << c.err;

    // From the operations themselves: a missing folder at create and at read.
    EXPECT_EQ(InOutMessage([&] { TBinaryFile f(away, TBinaryFile::Mode::Create); }), "Path not found: " + away);
    EXPECT_EQ(InOutMessage([&] { TTextWriter w(away); }), "Path not found: " + away);
    EXPECT_EQ(InOutMessage([&] { TBinaryFile f(away, TBinaryFile::Mode::Read); }), "Path not found: " + away);
    EXPECT_EQ(ReplaceFile(away, "x"), ENOENT);
}

// A disk that fills up after the open: the write that meets it raises "Disk
// full", the bytes before it stay in the file, and the file is closed.
TEST(Files, AFullDiskFailsTheWriteThatMeetsIt)
{
    QTemporaryDir dir;
    const std::string record = dir.filePath("r.qvr").toStdString();
    {
        TBinaryFile f(record, TBinaryFile::Mode::Create);
        const std::string bytes(2564, 'r');
        const DiskFullAfter full(1000);
        EXPECT_EQ(InOutMessage([&] { f.Write(bytes.data(), bytes.size()); }), "Disk full: " + record);
        EXPECT_EQ(InOutMessage([&] { f.Write(bytes.data(), 1); }), "Disk full: " + record) << "and every write after";
        f.Close();
    }
    EXPECT_EQ(Contents(record), std::string(1000, 'r'));
}

// A text file is a whole-file save: a full disk met by the flush while
// writing (every 64 KiB) or by the flush of the close leaves the old file
// whole and nothing beside it; the writer is closed either way.
TEST(Files, ATextFileThatMeetsAFullDiskLeavesTheOldFile)
{
    QTemporaryDir dir;
    const std::string csv = dir.filePath("data.csv").toStdString();
    ASSERT_EQ(ReplaceFile(csv, "old\r\n"), 0);
    const std::string line(98, 'c');
    {
        TTextWriter w(csv);
        const DiskFullAfter full(70000);
        const std::string message = InOutMessage([&] {
            for (int i = 0; i < 2000; ++i) w.WriteLine(line);
        });
        EXPECT_EQ(message, "Disk full: " + csv);
    }  // the writer left by the error closes without raising
    EXPECT_EQ(Contents(csv), "old\r\n");
    EXPECT_EQ(RegularFilesIn(dir), 1);

    TTextWriter w(csv);
    w.WriteLine(line);
    {
        const DiskFullAfter full(50);
        EXPECT_EQ(InOutMessage([&] { w.Close(); }), "Disk full: " + csv);
    }
    EXPECT_NO_THROW(w.Close());
    EXPECT_EQ(InOutMessage([&] { w.WriteLine("late"); }).rfind("I/O error", 0), 0u) << "a closed writer refuses";
    EXPECT_EQ(Contents(csv), "old\r\n");
    EXPECT_EQ(RegularFilesIn(dir), 1);

    // With room, the new content replaces the old at the close, not before.
    TTextWriter again(csv);
    again.WriteLine("new");
    EXPECT_EQ(Contents(csv), "old\r\n");
    again.Close();
    EXPECT_EQ(Contents(csv), "new\r\n");
    EXPECT_EQ(RegularFilesIn(dir), 1);
}

// A replaced file is either the old one or the new one: a full disk or a
// refused folder leaves the old content and no temporary file.
TEST(Files, AReplacementThatFailsLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("SysSet.ini").toStdString();
    ASSERT_EQ(ReplaceFile(path, "[Old]\nKey=1\n"), 0);
    for (int err : {ENOSPC, EIO}) {
        const DiskFullAfter full(4, err);
        EXPECT_EQ(ReplaceFile(path, std::string(10000, 'n')), err);
    }
    EXPECT_EQ(Contents(path), "[Old]\nKey=1\n");
    EXPECT_EQ(RegularFilesIn(dir), 1);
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

namespace {

// The savers of a whole file that a user's save goes through.
const std::pair<const char*, std::function<std::string(const std::string&, const std::string&)>> kUserSavers[] = {
    {"ReplaceFile", [](const std::string& name, const std::string& text) {
         const int err = ReplaceFile(name, text);
         return err == 0 ? std::string() : InOutErrorMessage(err, name);
     }},
    {"TTextWriter", [](const std::string& name, const std::string& text) {
         return InOutMessage([&] {
             TTextWriter w(name);
             w.Write(text);
             w.Close();
         });
     }},
};

// The modes (in octal) of the regular files this process has open in folder,
// other than the file `except` (named or unnamed: an O_TMPFILE file shows as
// "folder/#inode (deleted)").
std::vector<std::string> OpenNewFileModes(const std::string& folder, ino_t except)
{
    std::vector<std::string> modes;
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const std::string entry = "/proc/self/fd/" + fd.toStdString();
        char target[4096];
        const ssize_t n = ::readlink(entry.c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, static_cast<size_t>(n)).rfind(folder + "/", 0) != 0) continue;
        struct stat st {};
        if (::stat(entry.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_ino != except) modes.push_back(Octal(st.st_mode & 07777));
    }
    return modes;
}

// The process's umask for the scope.
struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

// New files under their hidden name from the start, as on a file system
// without unnamed files, for the scope.
struct NamedNewFiles {
    explicit NamedNewFiles(bool named) { MakeNewFilesNamed(named); }
    ~NamedNewFiles() { MakeNewFilesNamed(false); }
};

}  // namespace

// A user's save to a name that is a symbolic link writes the file the link
// names, as the toolkit's own safe save does: beside that file, whole, with
// its mode; the link stays. A link that leads nowhere names the file it
// would lead to (one into a missing folder is a path not found, as that
// folder is); links in a circle are refused. The live record file's
// Create replaces the link and leaves the file it named alone.
TEST(Files, ASaveThroughASymbolicLinkWritesTheFileTheLinkNames)
{
    QTemporaryDir dir;
    const std::string home = dir.filePath("home").toStdString();
    const std::string store = dir.filePath("store").toStdString();
    const struct {
        const char* what;
        std::string link;            // what the link at home/data.csv holds
        std::string hop;             // a second link it goes through ("": none)
        std::string target;          // the file at the end of the links
        bool targetExists;
        const char* message;         // the save's message
    } rows[] = {
        {"a relative link into another folder", "../store/mine.csv", "", store + "/mine.csv", true, ""},
        {"an absolute link", store + "/mine.csv", "", store + "/mine.csv", true, ""},
        {"a link to a link", "hop.csv", "../store/mine.csv", store + "/mine.csv", true, ""},
        {"a link that leads nowhere yet", "../store/new.csv", "", store + "/new.csv", false, ""},
        {"links in a circle", "hop.csv", "data.csv", "", false, "File access denied: "},
        {"a link into a folder that is not there", "../gone/new.csv", "", "", false, "Path not found: "},
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const auto& [saverName, save] : kUserSavers) {
            SCOPED_TRACE(saverName);
            const Umask mask(022);
            QDir(dir.path()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home)) && QDir().mkpath(QString::fromStdString(store)));
            const std::string name = home + "/data.csv";
            ASSERT_EQ(::symlink(row.link.c_str(), name.c_str()), 0);
            if (!row.hop.empty()) { ASSERT_EQ(::symlink(row.hop.c_str(), (home + "/hop.csv").c_str()), 0); }
            struct stat before {};
            if (row.targetExists) {
                ASSERT_EQ(ReplaceFile(row.target, "old"), 0);
                ASSERT_EQ(::chmod(row.target.c_str(), 0600), 0);
                ASSERT_EQ(::stat(row.target.c_str(), &before), 0);
            }
            struct stat link {};
            ASSERT_EQ(::lstat(name.c_str(), &link), 0);
            const std::string homeBefore = Entries(home);
            const std::string text = "new " + std::to_string(++round);

            EXPECT_EQ(save(name, text), *row.message ? row.message + name : "");

            struct stat linkAfter {};
            EXPECT_TRUE(::lstat(name.c_str(), &linkAfter) == 0 && S_ISLNK(linkAfter.st_mode) && linkAfter.st_ino == link.st_ino)
                << "the link stays";
            EXPECT_EQ(Entries(home), homeBefore) << "nothing new beside the link";
            if (row.target.empty()) continue;
            struct stat after {};
            ASSERT_EQ(::lstat(row.target.c_str(), &after), 0);
            EXPECT_TRUE(S_ISREG(after.st_mode));
            EXPECT_EQ(Contents(row.target), text);
            EXPECT_EQ(Octal(after.st_mode & 07777), row.targetExists ? "0600" : "0644");
            if (row.targetExists) { EXPECT_NE(after.st_ino, before.st_ino) << "a new file put in the old one's place"; }
            EXPECT_EQ(Entries(store), row.target.substr(store.size() + 1)) << "nothing left beside the file";
        }
    }

    // The live record file's Create replaces a link planted at its name.
    QDir(dir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home)) && QDir().mkpath(QString::fromStdString(store)));
    const std::string name = home + "/r.qkr";
    ASSERT_EQ(ReplaceFile(store + "/other.qkr", "old"), 0);
    ASSERT_EQ(::symlink("../store/other.qkr", name.c_str()), 0);
    TBinaryFile f(name, TBinaryFile::Mode::Create);
    f.Write("new", 3);
    f.Close();
    EXPECT_TRUE(IsFileAtName(name));
    EXPECT_EQ(Contents(name), "new");
    EXPECT_EQ(Contents(store + "/other.qkr"), "old");
}

// The new content is open to no one but its owner while it is written, on
// file systems with unnamed files and on those without (where it has a
// hidden name, which a killed save leaves): the new file is made 0600 and
// gets its final mode once whole.
TEST(Files, ANewFileIsOpenToItsOwnerAloneUntilItIsWhole)
{
    const Umask mask(022);
    const struct {
        const char* what;
        bool named;       // as on a file system without unnamed files
        mode_t oldMode;   // 0: no file at the name before
        mode_t finalMode;
    } rows[] = {
        {"unnamed, a private file", false, 0600, 0600},
        {"unnamed, a file for everyone", false, 0644, 0644},
        {"unnamed, a new file", false, 0, 0644},
        {"hidden name, a private file", true, 0600, 0600},
        {"hidden name, a file for the group", true, 0640, 0640},
        {"hidden name, a new file", true, 0, 0644},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const NamedNewFiles named(row.named);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const std::string name = folder + "/data.csv";
        struct stat old {};
        if (row.oldMode != 0) {
            ASSERT_EQ(ReplaceFile(name, "old"), 0);
            ASSERT_EQ(::chmod(name.c_str(), row.oldMode), 0);
            ASSERT_EQ(::stat(name.c_str(), &old), 0);
        }
        {
            TTextWriter w(name);
            EXPECT_EQ(OpenNewFileModes(folder, old.st_ino), std::vector<std::string>{"0600"}) << "made";
            for (int i = 0; i < 1000; ++i) w.WriteLine(std::string(100, 'n'));  // past the 64 KiB flush
            EXPECT_EQ(OpenNewFileModes(folder, old.st_ino), std::vector<std::string>{"0600"}) << "written";
            EXPECT_EQ(Entries(folder).find(".~save") != std::string::npos, row.named) << Entries(folder);
            w.Close();
        }
        struct stat after {};
        ASSERT_EQ(::stat(name.c_str(), &after), 0);
        EXPECT_EQ(Octal(after.st_mode & 07777), Octal(row.finalMode));
        EXPECT_EQ(Entries(folder), "data.csv");

        // A save killed half way: nothing left, or a hidden file as private.
        KillSaveHalfWay(name);
        const std::string left = Entries(folder);
        if (row.named) {
            const size_t hidden = left.find(".~save");
            ASSERT_NE(hidden, std::string::npos) << left;
            struct stat leftover {};
            ASSERT_EQ(::stat((folder + "/" + left.substr(hidden, left.find(' ', hidden) - hidden)).c_str(), &leftover), 0);
            EXPECT_EQ(Octal(leftover.st_mode & 07777), "0600");
        } else {
            EXPECT_EQ(left, "data.csv");
        }
    }
}

// Where the folder takes no new file, the save writes the old file in place:
// every name of a file with hard links then sees the new content, as
// ReplaceFile says; the live record file's Create refuses a file with other
// names rather than empty it under them.
TEST(Files, AnInPlaceWriteIsWhatEveryNameOfTheFileSees)
{
    QTemporaryDir dir;
    ::chmod(dir.path().toUtf8().constData(), 0711);  // a user may pass through
    const std::string folder = dir.filePath("ro").toStdString();
    const std::string name = folder + "/data.csv";
    const std::string other = folder + "/other.csv";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(ReplaceFile(name, "old"), 0);
    ASSERT_EQ(::link(name.c_str(), other.c_str()), 0);
    ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    for (const auto& [saverName, save] : kUserSavers) {
        SCOPED_TRACE(saverName);
        const std::string text = std::string("new from ") + saverName;
        EXPECT_EQ(SaveAsUser([&] { return save(name, text); }), "");
        EXPECT_EQ(Contents(name), text);
        EXPECT_EQ(Contents(other), text) << "the other name sees it too";
    }
    const std::string before = Contents(name);
    EXPECT_EQ(SaveAsUser([&] {
                  return InOutMessage([&] {
                      TBinaryFile f(name, TBinaryFile::Mode::Create);
                      f.Write("new", 3);
                  });
              }),
              "File access denied: " + name);
    EXPECT_EQ(Contents(other), before);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(Entries(folder), "data.csv other.csv");
}

// Two saves of one name at once where the folder takes no new file: each
// writes the file in place under a lock, so the file holds one save's
// content whole, never a mix of both.
TEST(Files, TwoInPlaceSavesAtOnceLeaveOneOfThemWhole)
{
    QTemporaryDir dir;
    const std::string name = WritableFileInAReadOnlyFolder(dir);
    ASSERT_FALSE(HasFailure());
    const std::string folder = dir.filePath("ro").toStdString();
    const std::string a(3 << 20, 'a'), b(2 << 20, 'b');
    const std::string failure = SaveAsUser([&] {
        for (int round = 0; round < 10; ++round) {
            for (const auto& [saverName, save] : kUserSavers) {
                std::string first, second;
                std::thread other([&, save = save] { second = save(name, b); });
                first = save(name, a);
                other.join();
                if (!first.empty() || !second.empty()) return first + " / " + second;
                const std::string now = Contents(name);
                if (now != a && now != b)
                    return std::string(saverName) + ", round " + std::to_string(round) + ": a mix of " +
                           std::to_string(std::count(now.begin(), now.end(), 'a')) + " a and " +
                           std::to_string(std::count(now.begin(), now.end(), 'b')) + " b";
            }
        }
        return std::string();
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Entries(folder), "data.csv");
}

namespace {

// The link at a name: its inode and what it holds ("no link" when none).
std::string LinkAt(const std::string& path)
{
    struct stat st {};
    char to[4096];
    const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || n < 0) return "no link";
    return std::to_string(st.st_ino) + " -> " + std::string(to, static_cast<size_t>(n));
}

// The savers a user's save of a whole file goes through, and Rekvar's new
// record file, which asks where the save would write first (its message, ""
// when the save went on).
const std::pair<const char*, std::function<std::string(const std::string&, const std::string&)>> kLinkFollowers[] = {
    kUserSavers[0],
    kUserSavers[1],
    {"SaveTargetName", [](const std::string& name, const std::string& text) {
         return InOutMessage([&] {
             const std::string target = SaveTargetName(name);
             if (ReplaceFile(target, text) != 0) throw EInOutError("not saved: " + target);
         });
     }},
};

}  // namespace

// A link is followed only where the kernel would follow it on an open: in a
// sticky folder that everyone may write (/tmp), only the saving user's own
// link or the folder owner's, so that no other user can aim a save at the
// user's private file or make a file where they choose. Anywhere else, and
// for those two owners, the link is followed. A refused save changes
// nothing: not the file, not the link, nothing new on either side.
TEST(Files, ALinkIsFollowedOnlyWhereTheKernelWouldFollowIt)
{
    if (::geteuid() != 0) GTEST_SKIP() << "no link of another user can be planted without root";
    const uid_t me = ::geteuid();
    const uid_t other = 65534, folderOwner = 1;
    const struct {
        const char* what;
        mode_t folderMode;
        uid_t folderUid;
        uid_t linkUid;
        const char* to;      // the file the link names, in the private folder
        bool viaOwnLink;     // the name saved is the user's own link to the planted one
        bool followed;
    } rows[] = {
        {"another user's link to a private file", 01777, me, other, "secret.csv", false, false},
        {"another user's link to a name not made yet", 01777, me, other, "new.csv", false, false},
        {"another user's link reached through the user's own", 01777, me, other, "secret.csv", true, false},
        {"the user's own link", 01777, folderOwner, me, "secret.csv", false, true},
        {"the folder owner's link", 01777, folderOwner, folderOwner, "secret.csv", false, true},
        {"another user's link, a folder that is not sticky", 0777, me, other, "secret.csv", false, true},
        {"another user's link, a sticky folder not everyone may write", 01775, me, other, "secret.csv", false, true},
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const auto& [saverName, save] : kLinkFollowers) {
            SCOPED_TRACE(saverName);
            QTemporaryDir dir;
            const std::string home = dir.filePath("home").toStdString();
            const std::string shared = dir.filePath("shared").toStdString();
            ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
            ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
            const std::string secret = home + "/secret.csv";
            ASSERT_EQ(ReplaceFile(secret, "SECRET"), 0);
            ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
            const std::string planted = shared + "/report.csv";
            const std::string target = home + "/" + row.to;
            ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
            ASSERT_EQ(::lchown(planted.c_str(), row.linkUid, row.linkUid), 0);
            ASSERT_EQ(::chown(shared.c_str(), row.folderUid, row.folderUid), 0);
            ASSERT_EQ(::chmod(shared.c_str(), row.folderMode), 0);
            const std::string name = row.viaOwnLink ? home + "/report.csv" : planted;
            if (row.viaOwnLink) { ASSERT_EQ(::symlink(planted.c_str(), name.c_str()), 0); }
            const std::string homeBefore = Entries(home), sharedBefore = Entries(shared);
            const std::string secretBefore = Identity(secret), linkBefore = LinkAt(planted);
            const std::string text = "new " + std::to_string(++round);

            EXPECT_EQ(save(name, text), row.followed ? "" : "File access denied: " + name);

            EXPECT_EQ(LinkAt(planted), linkBefore) << "the link stays";
            EXPECT_EQ(Entries(shared), sharedBefore) << "nothing new beside the link";
            if (row.followed) {
                EXPECT_EQ(Contents(target), text);
            } else {
                EXPECT_EQ(Identity(secret), secretBefore);
                EXPECT_EQ(Contents(secret), "SECRET");
                EXPECT_EQ(Entries(home), homeBefore) << "no file made where the link leads";
            }
        }
    }
}

// Links are followed as far as the kernel follows them on an open: a chain
// of 40 links, not 41 (ELOOP, as links in a circle).
TEST(Files, FortyLinksAreFollowedAndTheFortyFirstIsRefused)
{
    for (const int links : {40, 41}) {
        SCOPED_TRACE(std::to_string(links) + " links");
        for (const auto& [saverName, save] : kLinkFollowers) {
            SCOPED_TRACE(saverName);
            QTemporaryDir dir;
            const std::string file = dir.filePath("data.csv").toStdString();
            ASSERT_EQ(ReplaceFile(file, "old"), 0);
            auto link = [&](int n) { return dir.filePath("link" + QString::number(n)).toStdString(); };
            for (int n = 1; n <= links; ++n) {
                const std::string to = n == links ? std::string("data.csv") : "link" + std::to_string(n + 1);
                ASSERT_EQ(::symlink(to.c_str(), link(n).c_str()), 0);
            }
            const int fd = ::open(link(1).c_str(), O_RDONLY | O_CLOEXEC);
            const bool kernelFollows = fd >= 0;
            if (fd >= 0) ::close(fd);
            EXPECT_EQ(kernelFollows, links == 40) << "the kernel's own count";

            EXPECT_EQ(save(link(1), "new"), links == 40 ? "" : "File access denied: " + link(1));
            EXPECT_EQ(Contents(file), links == 40 ? "new" : "old");
            EXPECT_EQ(RegularFilesIn(dir), 1);
        }
    }
}

// An in-place save waits for a lock that another program holds on the file
// only a bounded time: then it is refused as a file in use and leaves the
// file as it was, so that the window is not held for as long as the other
// program pleases. Every saver that writes in place is tried at once, each
// in a process of its own, while this process holds the lock.
TEST(Files, AnInPlaceSaveRefusesAFileLockedByAnotherProgram)
{
    QTemporaryDir dir;
    const std::string name = WritableFileInAReadOnlyFolder(dir);
    ASSERT_FALSE(HasFailure());
    const std::string folder = dir.filePath("ro").toStdString();
    const int lock = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    std::vector<std::pair<std::string, std::unique_ptr<SaveInChild>>> saves;
    for (const auto& [saverName, save] : kUserSavers)
        saves.emplace_back(saverName, std::make_unique<SaveInChild>([&, save = save] { return save(name, "new"); }));
    saves.emplace_back("TBinaryFile Create", std::make_unique<SaveInChild>([&] {
                           return InOutMessage([&] {
                               TBinaryFile f(name, TBinaryFile::Mode::Create);
                               f.Write("new", 3);
                           });
                       }));
    // Every save answers within one deadline, far beyond the wait.
    QElapsedTimer clock;
    clock.start();
    for (auto& [saverName, child] : saves) {
        const int left = std::max<int>(0, 60000 - static_cast<int>(clock.elapsed()));
        EXPECT_EQ(child->Answer(left), "File in use: " + name) << saverName;
    }
    ::close(lock);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(Contents(name), "old");
    EXPECT_EQ(Entries(folder), "data.csv");
}

// A writer that is refused once it has opened the folder leaves no
// descriptor open: a hundred refusals later, this process has the
// descriptors it had.
TEST(Files, ARefusedSaveLeavesNoDescriptorOpen)
{
    QTemporaryDir dir;
    ::chmod(dir.path().toUtf8().constData(), 0711);
    const std::string folder = dir.filePath("ro").toStdString();
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string readOnly = folder + "/kept.csv";
    ASSERT_EQ(ReplaceFile(readOnly, "kept"), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    auto descriptors = [] { return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(); };
    const std::pair<const char*, std::function<void(const std::string&)>> savers[] = {
        {"TTextWriter", [](const std::string& name) { TTextWriter w(name); }},
        {"ReplaceFile", [](const std::string& name) {
             if (const int err = ReplaceFile(name, "new")) throw EInOutError(InOutErrorMessage(err, name));
         }},
        {"TBinaryFile Create", [](const std::string& name) { TBinaryFile f(name, TBinaryFile::Mode::Create); }},
    };
    for (const std::string& name : {folder + "/new.csv", readOnly}) {
        SCOPED_TRACE(name);
        for (const auto& [saverName, save] : savers) {
            SCOPED_TRACE(saverName);
            const std::string message = SaveAsUser([&, save = save] {
                const auto before = descriptors();
                std::string refusal;
                for (int i = 0; i < 100; ++i) refusal = InOutMessage([&] { save(name); });
                const auto after = descriptors();
                return refusal + (after == before ? "" : ", " + std::to_string(before) + " -> " + std::to_string(after) +
                                                             " descriptors open");
            });
            EXPECT_EQ(message, "File access denied: " + name);
        }
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(Entries(folder), "kept.csv");
}

// A new file is never more open than the umask lets it be: where the umask
// cannot be read (no /proc), it is its owner's alone.
TEST(Files, ANewFileIsNoWiderThanTheUmaskWhereTheUmaskCannotBeRead)
{
    QTemporaryDir dir;
    const std::string name = dir.filePath("new.csv").toStdString();
    const std::string message = SaveInChild([&] {
                                    // /proc hidden in a mount namespace of the child's own.
                                    if (::unshare(CLONE_NEWNS) != 0 ||
                                        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
                                        return std::string("skip");
                                    if (::access("/proc/self/status", R_OK) == 0) return std::string("/proc is still there");
                                    ::umask(077);
                                    const int err = ReplaceFile(name, "new");
                                    return err == 0 ? std::string() : InOutErrorMessage(err, name);
                                }, false).Answer(-1);
    if (message == "skip") GTEST_SKIP() << "/proc cannot be hidden here";
    ASSERT_EQ(message, "");
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(Octal(st.st_mode & 07777), "0600");
}
