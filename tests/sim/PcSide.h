#pragma once
// The PC's end of the simulated instrument's port, as the tests use it: the
// COMn link opened raw, request frames built here with their own CRC, replies
// read with a deadline, and the register image read by register number.
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// CRC-16/MODBUS, table-driven (the instrument computes it bit by bit).
uint16_t ModbusCrc(const uint8_t* data, std::size_t length);
inline uint16_t ModbusCrc(const Bytes& b) { return ModbusCrc(b.data(), b.size()); }
// True when the last two bytes are the CRC of the rest, low byte first.
bool CrcOk(const Bytes& frame);
Bytes WithCrc(Bytes frame);

Bytes ReadFrame(uint8_t addr, uint16_t reg, uint16_t count);
Bytes WriteFrame(uint8_t addr, uint16_t reg, const Bytes& data);
Bytes RecordFrame(uint8_t addr, uint16_t samplesPerCycle, uint32_t points, uint8_t uRange, uint8_t iRange);
template <typename T>
Bytes BytesOf(const T& value)
{
    Bytes b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

struct Chunk {
    Clock::time_point at;
    Bytes bytes;
};

// Chunks read joined, with the longest pause between two of them and the
// bytes that came before it (a reply split in two shows its parts).
struct PausedRead {
    Bytes all;
    std::size_t beforePause = 0;
    Clock::duration longestPause{};
};
PausedRead JoinAtLongestPause(const std::vector<Chunk>& chunks);

class PcPort {
public:
    explicit PcPort(const std::string& path, speed_t speed = B115200);
    ~PcPort();
    PcPort(const PcPort&) = delete;
    PcPort& operator=(const PcPort&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    void SetSpeed(speed_t speed);
    void Write(const Bytes& frame);
    // Reads until count bytes came or the deadline passed; returns what came.
    Bytes Read(std::size_t count, int deadlineMs = 3000);
    // The same, keeping each read with the time it returned.
    std::vector<Chunk> ReadChunks(std::size_t count, int deadlineMs);
    // Reads until the line has been quiet for quietMs (or deadlineMs passed).
    Bytes ReadUntilQuiet(int quietMs, int deadlineMs = 3000);
    // Sends a request and waits for a reply of the given length.
    Bytes Ask(const Bytes& request, std::size_t replyLength, int deadlineMs = 3000);
    // True when the other side has gone (hang-up or read error).
    bool HungUp();

private:
    int fd_ = -1;
};

// The data bytes of a function 3 reply read by register number.
class Image {
public:
    Image(const Bytes& reply, int firstRegister) : data_(reply.begin() + 3, reply.end() - 2), first_(firstRegister) {}
    float F(int reg) const { return Get<float>(reg); }
    uint32_t U32(int reg) const { return Get<uint32_t>(reg); }
    uint16_t U16(int reg) const { return Get<uint16_t>(reg); }
    int16_t S16(int reg) const { return Get<int16_t>(reg); }
    uint8_t Low(int reg) const { return data_.at(2 * (reg - first_)); }
    uint8_t High(int reg) const { return data_.at(2 * (reg - first_) + 1); }
    std::size_t Size() const { return data_.size(); }

private:
    template <typename T>
    T Get(int reg) const
    {
        const std::size_t at = 2 * (reg - first_);
        T v{};
        if (at + sizeof v <= data_.size())
            std::memcpy(&v, data_.data() + at, sizeof v);
        return v;
    }
    Bytes data_;
    int first_;
};

std::string MakeTempDir();
void RemoveTree(const std::string& dir);
bool PathExists(const std::string& path);
std::string ReadText(const std::string& path);

}  // namespace simtest
