/*
 * Cuts received bytes into frames. Feed appends bytes and stamps when the last ones arrived. Take
 * scans for the earliest whole frame whose CRC checks, and hands out any skipped bytes as junk
 * just before that frame. Deadline tells the caller when a quiet gap will close whatever is left.
 */
#include "sim/FrameParser.h"

#include "sim/Crc.h"

namespace sim {

namespace {

bool CrcRight(const uint8_t* data, std::size_t length)
{
    // Address, function and a two-byte CRC need at least four bytes, so anything shorter never
    // counts as a frame.
    if (length < 4)
        return false;
    const uint16_t crc = Crc16(data, length - 2);
    // The CRC goes low byte first: for a CRC of 0x1234, the frame must end 0x34, 0x12.
    return data[length - 2] == (crc & 0xFF) && data[length - 1] == (crc >> 8);
}

// A complete frame with a right CRC at data, or 0.
std::size_t WholeFrameAt(const uint8_t* data, std::size_t available)
{
    const std::size_t n = ExpectedLength(data, available);
    return n != 0 && n <= available && CrcRight(data, n) ? n : 0;
}

}  // namespace

std::size_t ExpectedLength(const uint8_t* data, std::size_t available)
{
    if (available < 4)
        return 0;
    switch (data[1]) {
    case 0x03:
        // A read of register 5000 is the 14-byte recording request; any other read is 8 bytes.
        return (data[2] << 8 | data[3]) == 5000 ? 14 : 8;
    case 0x10:
        // Byte 6 of a write is its data byte count, so 4 data bytes make a 13-byte frame.
        return available < 7 ? 0 : 9u + data[6];
    default:
        return 0;
    }
}

void FrameParser::Feed(const uint8_t* data, std::size_t length, Clock::time_point now)
{
    if (length == 0)
        return;
    pending_.insert(pending_.end(), data, data + length);
    lastByte_ = now;
}

std::vector<ReceivedFrame> FrameParser::Take(Clock::time_point now)
{
    std::vector<ReceivedFrame> out;
    std::vector<uint8_t> junk;
    auto flushJunk = [&] {
        if (!junk.empty())
            out.push_back({std::move(junk), false});
        junk.clear();
    };

    std::size_t start = 0;
    while (start < pending_.size()) {
        // The first position from which a whole, right frame can be read.
        std::size_t at = start, length = 0;
        // Trying each offset in turn means a corrupt prefix costs only the bytes before the next
        // right frame.
        for (; at < pending_.size(); ++at)
            if ((length = WholeFrameAt(pending_.data() + at, pending_.size() - at)) != 0)
                break;
        if (length == 0)
            break;
        junk.insert(junk.end(), pending_.begin() + start, pending_.begin() + at);
        flushJunk();
        out.push_back({std::vector<uint8_t>(pending_.begin() + at, pending_.begin() + at + length), true});
        start = at + length;
    }
    pending_.erase(pending_.begin(), pending_.begin() + start);

    const bool quiet = now - lastByte_ >= gap_;
    // Past kMaxPending the leftover is cut even on a busy line, which keeps the buffer bounded; it
    // then counts as junk, because the CRC is only checked when the line is quiet.
    if (!pending_.empty() && (quiet || pending_.size() > kMaxPending)) {
        // A quiet line ends whatever is left: one frame of another function
        // if its CRC is right, else junk.
        out.push_back({pending_, quiet && CrcRight(pending_.data(), pending_.size())});
        pending_.clear();
    }
    return out;
}

std::optional<FrameParser::Clock::time_point> FrameParser::Deadline() const
{
    if (pending_.empty())
        return std::nullopt;
    return lastByte_ + gap_;
}

}  // namespace sim
