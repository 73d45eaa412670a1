/*
 * Provides serial ports for tests. TempPortsDir makes a unique temporary folder and points
 * COMPORTS_DIR at it; on destruction it restores or unsets the variable and deletes the folder.
 * PtyPort opens a pseudo-terminal, sets the slave to raw mode, keeps the slave open and links it
 * as COMn in the folder. The test talks through the master. Write waits up to a deadline, polling
 * at most 50 ms at a time, while Send and Flush keep a queue for callers that must not block.
 * Vanish closes both ends and removes the files; afterwards the descriptors are -1 and every I/O
 * method stops.
 */
#include "tests/support/PtyFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "sim/Pty.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point end)
{
    // The count is clamped at zero, so a passed deadline gives 0; callers treat 0 as timed out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

TempPortsDir::TempPortsDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "comports-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern's own buffer is passed. On
    // failure, errno becomes the system_error.
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    FPath = pattern;
    // The former value is saved before setenv overwrites it, so the destructor can put it back, or
    // unset the variable if there was none.
    if (const char* old = std::getenv("COMPORTS_DIR")) {
        FHadOldValue = true;
        FOldValue = old;
    }
    ::setenv("COMPORTS_DIR", FPath.c_str(), 1);
}

TempPortsDir::~TempPortsDir()
{
    if (FHadOldValue)
        ::setenv("COMPORTS_DIR", FOldValue.c_str(), 1);
    else
        ::unsetenv("COMPORTS_DIR");
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

PtyPort::PtyPort(const std::string& dir, int number, const std::string& pnpId) : FDir(dir), FNumber(number)
{
    std::string why;
    FMaster = sim::OpenPtyMaster(FSlavePath, &why);
    if (FMaster < 0) throw std::runtime_error(why);
    // O_NOCTTY stops the test process from taking the slave as its controlling terminal.
    FSlave = ::open(FSlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FSlave < 0) throw std::system_error(errno, std::generic_category(), "open slave");
    termios tio{};
    ::tcgetattr(FSlave, &tio);
    ::cfmakeraw(&tio);
    // cfmakeraw turns off echo and line editing, so bytes pass through unchanged. CLOCAL ignores
    // the modem lines and CREAD enables receiving.
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(FSlave, TCSANOW, &tio);
    FLink = (std::filesystem::path(dir) / Name()).string();
    // A stale link of the same name is removed first, because create_symlink fails on an existing
    // path.
    std::filesystem::remove(FLink);
    std::filesystem::create_symlink(FSlavePath, FLink);
    if (!pnpId.empty()) {
        FPnp = FLink + ".pnp";
        std::ofstream(FPnp) << pnpId << "\n";
    }
}

PtyPort::~PtyPort() { Vanish(); }

void PtyPort::Vanish()
{
    std::error_code ec;
    if (!FLink.empty()) std::filesystem::remove(FLink, ec);
    if (!FPnp.empty()) std::filesystem::remove(FPnp, ec);
    if (FMaster >= 0) ::close(FMaster);
    if (FSlave >= 0) ::close(FSlave);
    // Setting both descriptors to -1 makes a second Vanish, such as the destructor after an
    // explicit call, close nothing twice.
    FMaster = FSlave = -1;
}

bool PtyPort::Write(const std::vector<uint8_t>& bytes, int deadlineMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
    size_t done = 0;
    while (done < bytes.size()) {
        if (FMaster < 0) return false;
        const ssize_t n = ::write(FMaster, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // EAGAIN means the buffers are full and EINTR means the call was interrupted; both retry
        // after a poll. Any other error fails at once.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        // The check comes after the first attempt, so even a zero deadline tries one write.
        // Capping the poll at 50 ms makes the deadline get rechecked.
        if (MillisecondsLeft(end) == 0) return false;
        pollfd p{FMaster, POLLOUT, 0};
        ::poll(&p, 1, std::min(MillisecondsLeft(end), 50));
    }
    return true;
}

bool PtyPort::Write(const std::string& bytes, int deadlineMs)
{
    return Write(std::vector<uint8_t>(bytes.begin(), bytes.end()), deadlineMs);
}

void PtyPort::Send(const std::vector<uint8_t>& bytes)
{
    // Written bytes are dropped from the front before appending. For example, with 10 queued and 4
    // written, the 4 are erased, the index goes back to 0 and the new bytes follow the 6 left.
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(FPendingAt));
    FPendingAt = 0;
    FPending.insert(FPending.end(), bytes.begin(), bytes.end());
    Flush();
}

bool PtyPort::Flush()
{
    while (FPendingAt < FPending.size() && FMaster >= 0) {
        const ssize_t n = ::write(FMaster, FPending.data() + FPendingAt, FPending.size() - FPendingAt);
        // A full buffer stops the loop without waiting; the rest stays queued for the next Flush.
        if (n <= 0) break;
        FPendingAt += static_cast<size_t>(n);
    }
    return Pending() == 0;
}

std::vector<uint8_t> PtyPort::ReadAvailable()
{
    std::vector<uint8_t> out;
    uint8_t buf[4096];
    while (FMaster >= 0) {
        // The master is non-blocking, so an empty buffer ends the loop with -1 instead of waiting.
        const ssize_t n = ::read(FMaster, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::vector<uint8_t> PtyPort::ReadExactly(size_t count, int deadlineMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
    std::vector<uint8_t> out;
    uint8_t buf[4096];
    while (out.size() < count && FMaster >= 0) {
        // Each read asks for at most the bytes still missing, so never more than count come back.
        const ssize_t n = ::read(FMaster, buf, std::min(sizeof buf, count - out.size()));
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        const int left = MillisecondsLeft(end);
        if (left == 0) break;
        pollfd p{FMaster, POLLIN, 0};
        ::poll(&p, 1, std::min(left, 50));
    }
    return out;
}

}  // namespace testsupport
