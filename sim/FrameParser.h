#pragma once
// Cuts the byte stream from the PC into frames. A read request is 8 bytes (14
// for a recording request to register 5000), a write 9 + n bytes; a frame is
// taken as soon as it is complete and its CRC is right, skipping any bytes in
// front of it. Whatever cannot be read as a frame is handed out as junk once
// the line has been quiet for the gap time; a quiet line also closes a frame
// of any other function, so that it can be refused.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

struct ReceivedFrame {
    std::vector<uint8_t> bytes;
    bool valid = false;  // a whole frame with a right CRC; false: bytes dropped
};

class FrameParser {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxPending = 1024;

    explicit FrameParser(std::chrono::milliseconds gap = std::chrono::milliseconds(20)) : gap_(gap) {}

    void Feed(const uint8_t* data, std::size_t length, Clock::time_point now);
    // Frames complete by now, in the order received.
    std::vector<ReceivedFrame> Take(Clock::time_point now);
    // When the pending bytes will be closed by the gap, if any are pending.
    std::optional<Clock::time_point> Deadline() const;
    void Clear() { pending_.clear(); }
    bool Pending() const { return !pending_.empty(); }

private:
    std::vector<uint8_t> pending_;
    Clock::time_point lastByte_{};
    std::chrono::milliseconds gap_;
};

// Length of the frame that starts at data, when its first bytes tell it:
// 0 when they do not yet (too few bytes) or the function has no known length.
std::size_t ExpectedLength(const uint8_t* data, std::size_t available);

}  // namespace sim
