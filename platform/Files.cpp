#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

bool FolderExists(const std::string& fileName)
{
    const std::string folder = FolderOf(fileName);
    struct stat st {};
    return ::stat(folder.empty() ? "." : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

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
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: reason = ReasonText("File access denied"); break;
    case ENAMETOOLONG:
    case EINVAL: reason = ReasonText("Invalid filename"); break;
    case ENOSPC:
    case EDQUOT: reason = ReasonText("Disk full"); break;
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

// Opens a data file. The name is looked at before anything is done to it: a
// device or a pipe is neither opened (opening some devices has effects of its
// own, a pipe blocks) nor truncated, and a folder is refused too; a name that
// changes into one meanwhile is caught by the check of what was opened.
// Returns the descriptor, or -1 with err set.
static int OpenRegularFile(const std::string& fileName, int flags, int& err)
{
    err = WriteTargetError(fileName);
    if (err != 0) return -1;
    const int fd = ::open(fileName.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        err = kNotARegularFile;
        return -1;
    }
    if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) {
        err = errno;
        ::close(fd);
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

// Follows symbolic links to the name that finally holds the content.
static std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target) break;
        std::string next(target, static_cast<size_t>(n));
        path = next[0] == '/' ? next : FolderOf(path) + next;
    }
    return path;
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

// A whole file on its way: written into a temporary file beside its target
// (links followed) and renamed over the target once complete, so that a
// crash or a full disk leaves the previous file whole and nothing new.
struct TReplacement {
    std::string target;
    std::string temp;
    int fd = -1;
};

// Creates the temporary file; returns 0, kNotARegularFile (nothing changed)
// or the system's error code.
static int BeginReplacement(const std::string& fileName, TReplacement& r)
{
    r.target = FollowLinks(fileName);
    struct stat st {};
    const bool exists = ::stat(r.target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists && !S_ISREG(st.st_mode)) return kNotARegularFile;
    // A file its owner made read-only stays as it is, as an open for writing
    // would leave it.
    if (exists && ::access(r.target.c_str(), W_OK) != 0) return errno;

    static unsigned serial = 0;
    const std::string stem = r.target + ".tmp" + std::to_string(::getpid()) + ".";
    for (int attempt = 0; r.fd < 0; ++attempt) {
        r.temp = stem + std::to_string(serial++);
        r.fd = ::open(r.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (r.fd < 0 && (errno != EEXIST || attempt == 100)) return errno;
    }
    if (exists) ::fchmod(r.fd, st.st_mode & 07777);
    return 0;
}

// Drops a replacement that is not to be finished: the temporary file goes,
// the target stays as it was.
static void DropReplacement(TReplacement& r)
{
    if (r.fd < 0) return;
    ::close(r.fd);
    r.fd = -1;
    ::unlink(r.temp.c_str());
}

// Puts the temporary file in the target's place once it is on the disk;
// returns 0 or the error, after which the target stays as it was.
static int FinishReplacement(TReplacement& r)
{
    int err = SyncDescriptor(r.fd);
    const int fd = r.fd;
    r.fd = -1;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(r.temp.c_str(), r.target.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(r.temp.c_str());
    return err;
}

int ReplaceFile(const std::string& fileName, std::string_view bytes)
{
    TReplacement r;
    int err = BeginReplacement(fileName, r);
    if (err == 0) err = WriteAll(r.fd, bytes.data(), bytes.size());
    if (err != 0) {
        DropReplacement(r);
        return err;
    }
    return FinishReplacement(r);
}

TBinaryFile::TBinaryFile(const std::string& fileName, Mode mode) : FFileName(fileName)
{
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    int err = 0;
    FFd = OpenRegularFile(fileName, flags, err);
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
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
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
    if (const int err = BeginReplacement(fileName, *FFile)) throw EInOutError(InOutErrorMessage(err, fileName));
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
    if (const int err = FinishReplacement(*FFile)) throw EInOutError(InOutErrorMessage(err, FFileName));
}

}  // namespace platform
