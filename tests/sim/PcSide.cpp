/*
 * Builds and checks the Modbus-style request frames the tests send, and drives a serial device as
 * the PC end of the link. Each frame builder ends in WithCrc, which appends ModbusCrc of the frame
 * low byte first, the order CrcOk expects on replies. PcPort opens the device raw and
 * non-blocking, so its waits are polls with timeouts. Ask calls Read, which calls ReadChunks, and
 * JoinAtLongestPause takes ReadChunks' timed pieces to find a gap inside a reply. The last four
 * functions handle the temporary directory and files a test works in.
 */
#include "tests/sim/PcSide.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace simtest {

namespace {

// Builds the 256-entry lookup for the reflected CRC-16/MODBUS polynomial 0xA001. Entry i is byte
// value i put through eight shift-and-xor steps, so ModbusCrc can process a whole byte with one
// lookup.
std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t v = static_cast<uint16_t>(i);
        for (int k = 0; k < 8; ++k)
            v = (v & 1) ? static_cast<uint16_t>((v >> 1) ^ 0xA001) : static_cast<uint16_t>(v >> 1);
        table[i] = v;
    }
    return table;
}

// Gives the milliseconds left until deadline, clamped at 0. A passed deadline then makes poll
// return at once; poll treats a negative timeout as waiting forever.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

uint16_t ModbusCrc(const uint8_t* data, std::size_t length)
{
    // Built on the first call only; a function-local static is initialised once even when several
    // threads call.
    static const std::array<uint16_t, 256> table = MakeTable();
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

bool CrcOk(const Bytes& frame)
{
    // A frame under three bytes has no byte besides a CRC, so it is rejected before frame.size() -
    // 2 is used.
    if (frame.size() < 3)
        return false;
    const uint16_t crc = ModbusCrc(frame.data(), frame.size() - 2);
    // The CRC is stored low byte first: byte size-2 must be crc & 0xFF and the last byte crc >> 8.
    return frame[frame.size() - 2] == (crc & 0xFF) && frame.back() == (crc >> 8);
}

Bytes WithCrc(Bytes frame)
{
    const uint16_t crc = ModbusCrc(frame);
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

Bytes ReadFrame(uint8_t addr, uint16_t reg, uint16_t count)
{
    // Register and count go high byte first. For example, ReadFrame(1, 100, 1074) gives 01 03 00
    // 64 04 32 plus two CRC bytes, eight bytes in all.
    return WithCrc({addr, 0x03, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), static_cast<uint8_t>(count >> 8),
                    static_cast<uint8_t>(count)});
}

Bytes WriteFrame(uint8_t addr, uint16_t reg, const Bytes& data)
{
    // The register count is half the data length and the byte count its full length, each cut to
    // one byte. For example, 26 data bytes give count 00 0D and byte count 26.
    Bytes f{addr, 0x10, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0x00,
            static_cast<uint8_t>(data.size() >> 1), static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    return WithCrc(f);
}

Bytes RecordFrame(uint8_t addr, uint16_t samplesPerCycle, uint32_t points, uint8_t uRange, uint8_t iRange)
{
    // The frame is function 3 with the fixed register bytes 0x13 0x88, then samplesPerCycle in two
    // bytes and points in four, both high byte first, then the two range indexes: 12 bytes before
    // the CRC.
    return WithCrc({addr, 0x03, 0x13, 0x88, static_cast<uint8_t>(samplesPerCycle >> 8), static_cast<uint8_t>(samplesPerCycle),
                    static_cast<uint8_t>(points >> 24), static_cast<uint8_t>(points >> 16), static_cast<uint8_t>(points >> 8),
                    static_cast<uint8_t>(points), uRange, iRange});
}

PausedRead JoinAtLongestPause(const std::vector<Chunk>& chunks)
{
    PausedRead r;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        // A gap counts only when it is strictly longer than the longest so far, so among equal
        // gaps the first wins. beforePause is the byte count joined before the chunk that ended
        // the gap. Chunks at 0, 5 and 40 ms holding 3, 2 and 4 bytes give longestPause 35 ms and
        // beforePause 5; a single chunk leaves both at zero.
        if (k > 0 && chunks[k].at - chunks[k - 1].at > r.longestPause) {
            r.longestPause = chunks[k].at - chunks[k - 1].at;
            r.beforePause = r.all.size();
        }
        r.all.insert(r.all.end(), chunks[k].bytes.begin(), chunks[k].bytes.end());
    }
    return r;
}

PcPort::PcPort(const std::string& path, speed_t speed)
{
    // Non-blocking, so a read or write never stalls the test and each wait below is a poll with a
    // timeout. If open fails, fd_ stays negative and IsOpen reports it.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    termios t{};
    tcgetattr(fd_, &t);
    // Raw mode turns off line editing, echo and byte translation, so frames pass through
    // unchanged. CLOCAL ignores the modem lines and CREAD enables the receiver.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd_, TCSANOW, &t);
    // Drops anything already queued in either direction, so no stale bytes reach the first read.
    tcflush(fd_, TCIOFLUSH);
}

PcPort::~PcPort()
{
    if (fd_ >= 0)
        close(fd_);
}

void PcPort::SetSpeed(speed_t speed)
{
    termios t{};
    // Starts from the current attributes, so only the speed changes and raw mode stays.
    tcgetattr(fd_, &t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd_, TCSANOW, &t);
}

void PcPort::Write(const Bytes& frame)
{
    std::size_t done = 0;
    // A non-blocking write may take only part of the frame, or none; the loop sends the rest from
    // where it stopped.
    while (fd_ >= 0 && done < frame.size()) {
        const ssize_t n = write(fd_, frame.data() + done, frame.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            // Waits up to a second for room. If none comes, Write returns with the frame only
            // partly sent and reports nothing.
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0)
                return;
        }
    }
}

std::vector<Chunk> PcPort::ReadChunks(std::size_t count, int deadlineMs)
{
    std::vector<Chunk> chunks;
    std::size_t got = 0;
    // One absolute deadline covers the whole call, so many small reads cannot stretch the total
    // wait beyond deadlineMs.
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    uint8_t buffer[8192];
    while (fd_ >= 0 && got < count) {
        pollfd p{fd_, POLLIN, 0};
        const int left = RemainingMs(deadline);
        // Stops on timeout, on a poll error, and on a hang-up reported without data.
        if (poll(&p, 1, left) <= 0 || (p.revents & POLLIN) == 0)
            break;
        // Never asks for more than count - got bytes, so bytes past the requested length stay
        // queued for the next call.
        const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - got));
        if (n <= 0)
            break;
        // The time is taken after read returns, so it marks when the chunk reached this side, not
        // when it was sent.
        chunks.push_back({Clock::now(), Bytes(buffer, buffer + n)});
        got += static_cast<std::size_t>(n);
    }
    return chunks;
}

Bytes PcPort::Read(std::size_t count, int deadlineMs)
{
    // The result is shorter than count when the deadline passed first; callers compare its size.
    Bytes all;
    for (const Chunk& c : ReadChunks(count, deadlineMs))
        all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    return all;
}

Bytes PcPort::ReadUntilQuiet(int quietMs, int deadlineMs)
{
    Bytes all;
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    uint8_t buffer[8192];
    while (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        // Each wait is the quiet time or what is left of the deadline, whichever is less. With
        // quietMs 1000 and deadlineMs 3000, a steady stream is cut at 3 s, and a 1 s gap ends the
        // read sooner.
        const int wait = std::min(quietMs, RemainingMs(deadline));
        if (wait <= 0 || poll(&p, 1, wait) <= 0 || (p.revents & POLLIN) == 0)
            break;
        // Unlike ReadChunks, this reads whatever is there, with no length limit.
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        all.insert(all.end(), buffer, buffer + n);
    }
    return all;
}

Bytes PcPort::Ask(const Bytes& request, std::size_t replyLength, int deadlineMs)
{
    // No input is discarded first, so bytes left unread by an earlier call are counted into the
    // reply.
    Write(request);
    return Read(replyLength, deadlineMs);
}

bool PcPort::HungUp()
{
    // A zero timeout makes poll only look, never wait.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) < 0)
        return true;
    if (p.revents & (POLLHUP | POLLERR))
        return true;
    if (p.revents & POLLIN) {
        // This check consumes any readable byte. Only an EIO read counts as gone; a byte read or
        // EAGAIN means the other side is still there.
        uint8_t b;
        return read(fd_, &b, 1) < 0 && errno == EIO;
    }
    return false;
}

std::string MakeTempDir()
{
    // mkdtemp replaces the trailing XXXXXX in place, which std::string::data allows since C++17.
    // An empty string signals failure.
    std::string pattern = (std::filesystem::temp_directory_path() / "simports-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

void RemoveTree(const std::string& dir)
{
    // The error_code overload keeps a failed removal from throwing, and the error is then ignored.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

bool PathExists(const std::string& path)
{
    struct stat st;
    // lstat does not follow symlinks, so a link whose target has gone still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::string ReadText(const std::string& path)
{
    // A file that cannot be opened gives an empty string rather than an error.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace simtest
