#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"

namespace platform {

std::string InOutErrorMessage(int err, const std::string& fileName)
{
    std::string reason;
    switch (err) {
    case ENOENT:
    case ENOTDIR: reason = "File not found"; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: reason = "File access denied"; break;
    case ENAMETOOLONG:
    case EINVAL: reason = "Invalid filename"; break;
    case ENOSPC:
    case EDQUOT: reason = "Disk full"; break;
    case 0: reason = "Read beyond end of file"; break;
    default: reason = "I/O error " + std::to_string(err) + " (" + std::strerror(err) + ")"; break;
    }
    return reason + ": " + fileName;
}

// Opens a data file without waiting: a pipe or a device named as a data file
// would block the program in open() or never end, so anything but a regular
// file is refused as access denied (a folder too). Returns the descriptor or
// the negated error.
static int OpenRegularFile(const std::string& fileName, int flags)
{
    const int fd = ::open(fileName.c_str(), flags | O_NONBLOCK, 0644);
    if (fd < 0) return errno == ENXIO ? -EACCES : -errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -EACCES;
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

TBinaryFile::TBinaryFile(const std::string& fileName, Mode mode) : FFileName(fileName)
{
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    FFd = OpenRegularFile(fileName, flags);
    if (FFd < 0) Fail(-FFd);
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

TTextWriter::TTextWriter(const std::string& fileName) : FFileName(fileName)
{
    FFd = OpenRegularFile(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (FFd < 0) throw EInOutError(InOutErrorMessage(-FFd, fileName));
}

TTextWriter::~TTextWriter()
{
    // Keep what was written so far even when the writer is left by an error.
    try {
        Close();
    } catch (...) {
    }
}

void TTextWriter::Flush()
{
    const int err = WriteAll(FFd, FBuffer.data(), FBuffer.size());
    FBuffer.clear();
    if (err != 0) throw EInOutError(InOutErrorMessage(err, FFileName));
}

void TTextWriter::Write(const std::string& text)
{
    if (FFd < 0) throw EInOutError(InOutErrorMessage(EBADF, FFileName));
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
    if (FFd < 0) return;
    try {
        Flush();
    } catch (...) {
        ::close(FFd);
        FFd = -1;
        throw;
    }
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0) throw EInOutError(InOutErrorMessage(errno, FFileName));
}

}  // namespace platform
