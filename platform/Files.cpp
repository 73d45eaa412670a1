#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"

namespace platform {

namespace {

// The folder part of a file name ("" for a name without one).
std::string FolderOf(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

}  // namespace

static int FollowLinks(const std::string& fileName, std::string& target);

// Whether the folder of the file that fileName names (its links followed as
// far as they lead) is there: a name or a link into a missing folder is a
// path not found.
static bool FolderExists(const std::string& fileName)
{
    std::string target;
    FollowLinks(fileName, target);
    const std::string folder = FolderOf(target);
    struct stat st {};
    return ::stat(folder.empty() ? "." : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
std::function<std::string(const std::string&)> ReasonTranslation;
}

void SetReasonTranslation(std::function<std::string(const std::string&)> translate)
{
    ReasonTranslation = std::move(translate);
}

std::string ReasonText(const std::string& english)
{
    if (!ReasonTranslation) return english;
    const std::string text = ReasonTranslation(english);
    return text.empty() ? english : text;
}

std::string InOutErrorMessage(int err, const std::string& fileName)
{
    std::string reason;
    switch (err) {
    case ENOENT: reason = ReasonText(FolderExists(fileName) ? "File not found" : "Path not found"); break;
    case ENOTDIR: reason = ReasonText("Path not found"); break;
    case kNotARegularFile:
    case ENXIO:
    case ELOOP:
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: reason = ReasonText("File access denied"); break;
    case ENAMETOOLONG:
    case EINVAL: reason = ReasonText("Invalid filename"); break;
    case ENOSPC:
    case EDQUOT: reason = ReasonText("Disk full"); break;
    case EWOULDBLOCK: reason = ReasonText("File in use"); break;
    case kIsAFolder: reason = ReasonText("Is a folder, not a file"); break;
    case 0: reason = ReasonText("Read beyond end of file"); break;
    default: reason = ReasonText("I/O error") + " " + std::to_string(err) + " (" + std::strerror(err) + ")"; break;
    }
    return reason + ": " + fileName;
}

int WriteTargetError(const std::string& fileName)
{
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? kNotARegularFile : 0;
}

// Opens an existing data file. The name is looked at before anything is done
// to it: a device or a pipe is not opened (opening some devices has effects
// of its own, a pipe blocks), and a folder is refused too, as the folder it
// is; a name that changes into one meanwhile is caught by the check of what
// was opened. Returns the descriptor, or -1 with err set.
static int OpenRegularFile(const std::string& fileName, int flags, int& err)
{
    struct stat at {};
    if (::stat(fileName.c_str(), &at) == 0 && !S_ISREG(at.st_mode)) {
        err = S_ISDIR(at.st_mode) ? kIsAFolder : kNotARegularFile;
        return -1;
    }
    const int fd = ::open(fileName.c_str(), flags | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        err = S_ISDIR(st.st_mode) ? kIsAFolder : kNotARegularFile;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The write-failure seam of the tests (see Files.h).
static struct {
    int err = 0;          // 0: writes go to the disk untouched
    size_t budget = 0;    // bytes still written before the failure
} GWriteFailure;

void FailWritesAfter(size_t bytes, int err)
{
    GWriteFailure.err = err;
    GWriteFailure.budget = bytes;
}

void StopFailingWrites() { GWriteFailure.err = 0; }

// The seam of the tests for a file system without unnamed files (see Files.h).
static bool GNoUnnamedFiles = false;

void MakeNewFilesNamed(bool named) { GNoUnnamedFiles = named; }

// Writes count bytes at p; returns 0 or the error of the write that failed.
static int WriteAll(int fd, const char* p, size_t count)
{
    size_t done = 0;
    while (done < count) {
        size_t chunk = count - done;
        if (GWriteFailure.err != 0) {
            if (GWriteFailure.budget == 0) return GWriteFailure.err;
            chunk = std::min(chunk, GWriteFailure.budget);
        }
        const ssize_t n = ::write(fd, p + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (GWriteFailure.err != 0) GWriteFailure.budget -= static_cast<size_t>(n);
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Waits until fd's data is on the disk; returns 0 or the error.
static int SyncDescriptor(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        // A device that cannot be synchronised has nothing to wait for.
        if (errno == EINVAL || errno == EROFS) return 0;
        return errno;
    }
    return 0;
}

// The last part of a file name: the name within its folder.
static std::string NameInFolder(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// A whole file on its way: its content goes into a new file in the folder of
// the file it replaces, which takes that file's place only once it is whole
// and on the disk (renamed over it), so that a crash or a full disk leaves
// the previous file whole and nothing new. The new file is unnamed
// (O_TMPFILE) while it is written, so that a killed save leaves nothing;
// where the file system has no unnamed files, it has a short hidden name.
// Either way it is made readable and writable by its owner alone and gets
// its final mode only once it is whole. A symbolic link at the name is
// followed to the file it names (or would name), which is replaced beside
// it, the link kept; a save that must not follow links (the live record
// file) replaces the link itself. A hard link's other names keep the old
// content. The new file gets the old one's owner, group and mode where the
// system allows it (set-id bits dropped where the owner or group could not
// be kept). Only where the folder takes no new file (or refuses to replace
// the old one, as a sticky folder does for another user's file) is the old
// file written in place, under an advisory lock, which every name of it
// sees: its content is gathered in memory first, the room for it taken
// before a byte of the old content is overwritten.
struct TReplacement {
    int dir = -1;              // the folder of the name
    std::string name;          // the name within the folder
    bool occupied = false;     // something (a file, a link) is at the name
    bool existed = false;      // a regular file is at the name: old
    struct stat old {};
    bool singleLink = false;   // an old file with more names is never written in place
    int fd = -1;               // the new content
    bool unnamed = false;      // fd is a file without a name in the folder
    std::string temp;          // the hidden name of the new file ("" when none)
    bool inPlace = false;      // fd is a memory file that goes into the old file in place

    TReplacement() = default;
    TReplacement(const TReplacement&) = delete;
    TReplacement& operator=(const TReplacement&) = delete;
    // A replacement left on any way out drops what it made.
    ~TReplacement();
};

// The short hidden name of a new file in the folder: far within the name
// limit whatever the length of the name it replaces.
static std::string HiddenName()
{
    static unsigned serial = 0;
    return ".~save" + std::to_string(::getpid()) + "." + std::to_string(serial++);
}

// The mode of a new file that replaces none: everyone's read and write,
// less the process's umask (read without changing it, which would race
// with other threads' new files); where the umask cannot be read, the
// owner's alone, which no umask narrows further.
static mode_t NewFileMode()
{
    mode_t mask = 077;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// The links a name may lead through, as the kernel counts them on an open.
constexpr int kMaxLinks = 40;

// Whether the kernel would follow the link (looked at as st) on an open: in
// a sticky folder that everyone may write (/tmp), only a link of the user's
// own or of the folder's owner, so that no other user can aim a save at a
// file of the user's choosing (fs.protected_symlinks). Elsewhere, any link.
static bool MayFollow(const std::string& link, const struct stat& st)
{
    if (st.st_uid == ::geteuid()) return true;
    const std::string in = FolderOf(link);
    struct stat folder {};
    if (::stat(in.empty() ? "." : in.c_str(), &folder) != 0) return false;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return folder.st_uid == st.st_uid;
}

// Where a save of fileName writes: the name itself, or the file the
// symbolic links at it lead to (that of a link that leads nowhere yet,
// too), as the toolkit's own safe save follows them, but only as the kernel
// would follow them on an open (MayFollow, at most kMaxLinks links).
// Returns 0 or the error: ELOOP for links that lead round in a circle or
// too far, EACCES for a link that must not be followed. target is where
// the links led so far.
static int FollowLinks(const std::string& fileName, std::string& target)
{
    target = fileName;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        if (links == kMaxLinks) return ELOOP;
        if (!MayFollow(target, st)) return EACCES;
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) >= to.size()) return ENAMETOOLONG;
        to.resize(static_cast<size_t>(n));
        target = !to.empty() && to[0] == '/' ? to : FolderOf(target) + to;
    }
}

// Gives the new file the old one's owner, group and mode, as far as the
// system allows.
static void KeepOwnerAndMode(int fd, const struct stat& old)
{
    mode_t mode = old.st_mode & 07777;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    struct stat now {};
    if (::fstat(fd, &now) == 0) {
        if (now.st_uid != old.st_uid) mode &= ~S_ISUID;
        if (now.st_gid != old.st_gid) mode &= ~S_ISGID;
    } else {
        mode &= ~(S_ISUID | S_ISGID);
    }
    ::fchmod(fd, mode);
}

// Looks at the name and creates the new file; followLinks: a symbolic link
// at the name is followed to the file it names, otherwise replaced. Returns
// 0, kNotARegularFile (nothing changed) or the system's error code.
static int BeginReplacement(const std::string& fileName, TReplacement& r, bool followLinks)
{
    // A device, a pipe or a folder under the name, links followed, is left
    // as it is.
    if (const int err = WriteTargetError(fileName)) return err;
    std::string target = fileName;
    if (followLinks)
        if (const int err = FollowLinks(fileName, target)) return err;
    r.name = NameInFolder(target);
    if (r.name.empty()) return EISDIR;
    const std::string folder = FolderOf(target);
    r.dir = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (r.dir < 0) return errno;
    if (::fstatat(r.dir, r.name.c_str(), &r.old, AT_SYMLINK_NOFOLLOW) == 0) {
        r.occupied = true;
        r.existed = S_ISREG(r.old.st_mode);
        if (!r.existed && !S_ISLNK(r.old.st_mode)) return kNotARegularFile;
        // A file its owner made read-only stays as it is, as an open for
        // writing would leave it.
        if (r.existed && ::faccessat(r.dir, r.name.c_str(), W_OK, 0) != 0) return errno;
    } else if (errno != ENOENT) {
        return errno;
    }

    // Open to its owner alone until it is whole (FinishReplacement).
    r.fd = GNoUnnamedFiles ? -1 : ::openat(r.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    r.unnamed = r.fd >= 0;
    int err = GNoUnnamedFiles ? EOPNOTSUPP : r.fd < 0 ? errno : 0;
    if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
        // No unnamed files on this file system.
        for (int attempt = 0; r.fd < 0; ++attempt) {
            r.temp = HiddenName();
            r.fd = ::openat(r.dir, r.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            err = r.fd < 0 ? errno : 0;
            if (r.fd < 0) r.temp.clear();
            if (r.fd < 0 && (err != EEXIST || attempt == 100)) break;
        }
    }
    if ((err == EACCES || err == EPERM) && r.existed) {
        // The folder takes no new file: the old file is written in place.
        r.fd = ::memfd_create("save", MFD_CLOEXEC);
        if (r.fd < 0) return errno;
        r.inPlace = true;
        return 0;
    }
    return err;
}

// Drops a replacement that is not to be finished: the new file goes, what is
// at the name stays as it was.
static void DropReplacement(TReplacement& r)
{
    if (r.fd >= 0) ::close(r.fd);
    r.fd = -1;
    if (!r.temp.empty()) ::unlinkat(r.dir, r.temp.c_str(), 0);
    r.temp.clear();
    if (r.dir >= 0) ::close(r.dir);
    r.dir = -1;
}

TReplacement::~TReplacement() { DropReplacement(*this); }

// Gives the unnamed new file the name `to` in the folder; returns 0 or the
// error (EEXIST when the name is taken).
static int LinkUnnamed(const TReplacement& r, const std::string& to)
{
    if (::linkat(r.fd, "", r.dir, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    // Without the right to link a descriptor, through its name in /proc.
    const std::string self = "/proc/self/fd/" + std::to_string(r.fd);
    return ::linkat(AT_FDCWD, self.c_str(), r.dir, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// How long an in-place save waits for another program's lock on the file
// (a save of its own, or any flock) before it is refused as a file in use:
// the window waits with it.
constexpr auto kLockWait = std::chrono::seconds(5);

// Takes the lock of an in-place write on fd, waiting at most kLockWait for
// another holder; returns 0, or EWOULDBLOCK when the file stayed locked.
// Where the file system keeps no locks, the save goes on without one.
static int LockForWriting(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return 0;
        if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Writes the content of the new file into the old file in place, and makes
// that file the replacement's descriptor; returns 0 or the error. The file
// is locked (flock) until that descriptor closes, so that two saves of it
// at once write one after the other, never into each other. The room the
// new content needs beyond the old is taken first: a full disk leaves the
// old content as it was. Every name of the file sees the new content.
static int WriteInPlace(TReplacement& r)
{
    const int target = ::openat(r.dir, r.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (target < 0) return errno == ELOOP ? EACCES : errno;
    struct stat now {}, source {};
    int err = LockForWriting(target);
    if (err == 0 && (::fstat(target, &now) != 0 || ::fstat(r.fd, &source) != 0)) {
        err = errno;
    } else if (err == 0) {
        // Only the file that was looked at, and never one with other names
        // when it is to be written piece by piece.
        if (!S_ISREG(now.st_mode) || now.st_dev != r.old.st_dev || now.st_ino != r.old.st_ino)
            err = kNotARegularFile;
        else if (r.singleLink && now.st_nlink > 1)
            err = EACCES;
    }
    if (err == 0 && source.st_size > now.st_size) {
        err = ::posix_fallocate(target, now.st_size, source.st_size - now.st_size);
        // What was taken of the room goes back; the old content is untouched.
        if (err != 0 && ::ftruncate(target, now.st_size) != 0) err = errno;
    }
    ::fcntl(target, F_SETFL, ::fcntl(target, F_GETFL) & ~O_NONBLOCK);
    std::string chunk(1 << 16, '\0');
    for (off_t at = 0; err == 0 && at < source.st_size;) {
        const ssize_t n = ::pread(r.fd, chunk.data(), chunk.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        if (::lseek(target, at, SEEK_SET) < 0) err = errno;
        if (err == 0) err = WriteAll(target, chunk.data(), static_cast<size_t>(n));
        at += n;
    }
    if (err == 0 && ::ftruncate(target, source.st_size) != 0) err = errno;
    if (err == 0) err = SyncDescriptor(target);
    if (err == 0 && ::lseek(target, 0, SEEK_SET) < 0) err = errno;
    if (err != 0) {
        ::close(target);
        return err;
    }
    ::close(r.fd);
    r.fd = target;
    return 0;
}

// Puts the new file in the name's place once it is on the disk; returns 0
// or the error, after which the name stays as it was. On success the
// replacement's descriptor is the file now at the name, open for the caller.
static int FinishReplacement(TReplacement& r)
{
    // After the writes, which take set-id bits away from a user's file: the
    // file was open to its owner alone so far.
    if (r.existed && !r.inPlace)
        KeepOwnerAndMode(r.fd, r.old);
    else if (!r.inPlace)
        ::fchmod(r.fd, NewFileMode());
    int err = SyncDescriptor(r.fd);
    if (err == 0 && r.inPlace) {
        err = WriteInPlace(r);
    } else if (err == 0) {
        // An unnamed file takes a free name at once; otherwise it gets a
        // hidden name first, which then replaces what is at the name.
        if (r.unnamed && !r.occupied) err = LinkUnnamed(r, r.name);
        if (r.unnamed && (r.occupied || err == EEXIST)) {
            for (int attempt = 0; attempt <= 100; ++attempt) {
                r.temp = HiddenName();
                err = LinkUnnamed(r, r.temp);
                if (err != EEXIST) break;
            }
            if (err != 0) r.temp.clear();
        }
        if (err == 0 && !r.temp.empty()) {
            err = ::renameat(r.dir, r.temp.c_str(), r.dir, r.name.c_str()) == 0 ? 0 : errno;
            if (err == 0) r.temp.clear();
            // A sticky folder lets only the owner replace a file: written in
            // place, as the folder allows, and the hidden name goes.
            if ((err == EPERM || err == EACCES) && r.existed && (err = WriteInPlace(r)) == 0) {
                ::unlinkat(r.dir, r.temp.c_str(), 0);
                r.temp.clear();
            }
        }
    }
    if (err != 0) {
        DropReplacement(r);
        return err;
    }
    ::close(r.dir);
    r.dir = -1;
    return 0;
}

std::string SaveTargetName(const std::string& fileName)
{
    std::string target;
    if (const int err = FollowLinks(fileName, target)) throw EInOutError(InOutErrorMessage(err, fileName));
    if (target == fileName) return fileName;
    char folder[PATH_MAX];
    const std::string name = NameInFolder(target);
    const std::string in = FolderOf(target);
    if (name.empty() || ::realpath(in.empty() ? "." : in.c_str(), folder) == nullptr) return target;
    return std::string(folder) + (std::string(folder) == "/" ? "" : "/") + name;
}

int ReplaceFile(const std::string& fileName, std::string_view bytes)
{
    TReplacement r;
    int err = BeginReplacement(fileName, r, true);
    if (err == 0) err = WriteAll(r.fd, bytes.data(), bytes.size());
    if (err == 0) err = FinishReplacement(r);
    // On the disk already: closing has nothing left to report.
    DropReplacement(r);
    return err;
}

TBinaryFile::TBinaryFile(const std::string& fileName, Mode mode) : FFileName(fileName)
{
    int err = 0;
    if (mode == Mode::Create) {
        TReplacement r;
        r.singleLink = true;
        err = BeginReplacement(fileName, r, false);
        if (err == 0) err = FinishReplacement(r);
        std::swap(FFd, r.fd);
        DropReplacement(r);
    } else {
        FFd = OpenRegularFile(fileName, mode == Mode::Read ? O_RDONLY | O_CLOEXEC : O_RDWR | O_NOFOLLOW | O_CLOEXEC, err);
    }
    if (FFd < 0) Fail(err);
}

TBinaryFile::~TBinaryFile()
{
    if (FFd >= 0) ::close(FFd);
}

void TBinaryFile::Fail(int err) const { throw EInOutError(InOutErrorMessage(err, FFileName)); }

size_t TBinaryFile::ReadSome(void* buffer, size_t count)
{
    if (FFd < 0) Fail(EBADF);
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(FFd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void TBinaryFile::Read(void* buffer, size_t count)
{
    if (ReadSome(buffer, count) != count) Fail(0);
}

void TBinaryFile::Write(const void* buffer, size_t count)
{
    if (FFd < 0) Fail(EBADF);
    if (const int err = WriteAll(FFd, static_cast<const char*>(buffer), count)) Fail(err);
}

void TBinaryFile::Seek(int64_t offset)
{
    if (FFd < 0) Fail(EBADF);
    if (::lseek(FFd, offset, SEEK_SET) < 0) Fail(errno);
}

int64_t TBinaryFile::Size()
{
    if (FFd < 0) Fail(EBADF);
    struct stat st {};
    if (::fstat(FFd, &st) != 0) Fail(errno);
    return st.st_size;
}

void TBinaryFile::Flush()
{
    if (FFd < 0) Fail(EBADF);
    if (const int err = SyncDescriptor(FFd)) Fail(err);
}

TFileIdentity TBinaryFile::Identity()
{
    if (FFd < 0) Fail(EBADF);
    struct stat st {};
    if (::fstat(FFd, &st) != 0) Fail(errno);
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

int64_t TBinaryFile::LinkCount()
{
    if (FFd < 0) Fail(EBADF);
    struct stat st {};
    if (::fstat(FFd, &st) != 0) Fail(errno);
    return static_cast<int64_t>(st.st_nlink);
}

TDiskWait::~TDiskWait() { Finish(); }

void TDiskWait::Start(TBinaryFile& file)
{
    Finish();
    if (file.FFd < 0) file.Fail(EBADF);
    // The worker waits on a descriptor of its own, so the file may close.
    const int fd = ::fcntl(file.FFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        file.Flush();
        return;
    }
    FThread = std::thread([this, fd] {
        FError = SyncDescriptor(fd);
        ::close(fd);
    });
}

int TDiskWait::Finish()
{
    if (FThread.joinable()) FThread.join();
    const int err = FError;
    FError = 0;
    return err;
}

bool IsFileAtName(const std::string& fileName)
{
    struct stat st {};
    return ::lstat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::string& fileName) { return ::unlink(fileName.c_str()) == 0; }

void TBinaryFile::Close()
{
    if (FFd < 0) return;
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0) Fail(errno);
}

TTextWriter::TTextWriter(const std::string& fileName) : FFileName(fileName), FFile(std::make_unique<TReplacement>())
{
    if (const int err = BeginReplacement(fileName, *FFile, true)) throw EInOutError(InOutErrorMessage(err, fileName));
}

// Left without Close (by an error on the way): nothing replaces the target.
TTextWriter::~TTextWriter() { DropReplacement(*FFile); }

void TTextWriter::Flush()
{
    const int err = WriteAll(FFile->fd, FBuffer.data(), FBuffer.size());
    FBuffer.clear();
    if (err != 0) throw EInOutError(InOutErrorMessage(err, FFileName));
}

void TTextWriter::Write(const std::string& text)
{
    if (FFile->fd < 0) throw EInOutError(InOutErrorMessage(EBADF, FFileName));
    FBuffer += text;
    if (FBuffer.size() >= 1 << 16) Flush();
}

void TTextWriter::WriteLine(const std::string& line)
{
    Write(line);
    Write("\r\n");
}

void TTextWriter::Close()
{
    if (FFile->fd < 0) return;
    try {
        Flush();
    } catch (...) {
        DropReplacement(*FFile);
        throw;
    }
    const int err = FinishReplacement(*FFile);
    DropReplacement(*FFile);
    if (err != 0) throw EInOutError(InOutErrorMessage(err, FFileName));
}

}  // namespace platform
