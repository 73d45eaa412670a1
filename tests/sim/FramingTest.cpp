// Cutting the PC's byte stream into frames, and the instrument's answer to
// whatever frame it is given: bad input never makes it misbehave.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "sim/FrameParser.h"
#include "sim/Instrument.h"
#include "tests/sim/PcSide.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;
using sim::FrameParser;

// One chunk of the PC's stream, fed to the parser at its offset from the case's start time.
struct Piece {
    Bytes bytes;
    int atMs;  // when it arrives
};

// One frame as the parser hands it out: its bytes and whether the parser judged it a whole,
// correct frame.
struct Cut {
    bool valid;
    Bytes bytes;
};

// Pieces are fed in order at their times, and every cut taken after each piece and at the end is
// compared with expected, in order.
struct FramingCase {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<Cut> expected;  // after the line has been quiet
};

// Joins frames end to end so that several arrive in one piece, as in the glued and noisy cases.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Each case uses its own parser, so nothing held from one case can leak into the next.
TEST(FrameParserTest, CutsTheStreamIntoFrames)
{
    const Bytes read = ReadFrame(1, 100, 1074);
    const Bytes write = WriteFrame(1, 2000, Bytes(26, 0x11));
    const Bytes record = RecordFrame(1, 16, 4096, 4, 6);
    const Bytes other = WithCrc({0x01, 0x06, 0x00, 0x24, 0x00, 0x01});
    const Bytes noise{0x13, 0x88, 0xFF};
    // Flipping one bit of the last byte spoils the CRC, so the parser must hand this frame out as
    // invalid and still find the good read that follows it.
    Bytes broken = read;
    broken.back() ^= 1;
    // In the three-piece write the pieces come 0, 5 and 10 ms apart, all inside the 20 ms gap, so
    // they must join into one valid frame.
    const FramingCase cases[] = {
        {"one read", {{read, 0}}, {{true, read}}},
        {"a write in three pieces", {{Bytes(write.begin(), write.begin() + 3), 0},
                                     {Bytes(write.begin() + 3, write.begin() + 20), 5},
                                     {Bytes(write.begin() + 20, write.end()), 10}}, {{true, write}}},
        {"recording request", {{record, 0}}, {{true, record}}},
        {"two frames glued", {{Cat({read, record}), 0}}, {{true, read}, {true, record}}},
        {"noise before a frame", {{Cat({noise, write}), 0}}, {{false, noise}, {true, write}}},
        {"frame of another function, closed by the quiet line", {{other, 0}}, {{true, other}}},
        {"broken frame then a good one", {{broken, 0}, {read, 1}}, {{false, broken}, {true, read}}},
        {"noise alone", {{noise, 0}}, {{false, noise}}},
        {"a read to 5000 shorter than a recording request", {{ReadFrame(1, 5000, 1), 0}}, {{true, ReadFrame(1, 5000, 1)}}},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The 20 ms argument is the quiet gap that closes a frame; the next test shows the
        // deadline is the last byte's time plus 20 ms.
        FrameParser parser(20ms);
        const auto t0 = FrameParser::Clock::now();
        std::vector<sim::ReceivedFrame> got;
        for (const Piece& p : c.pieces) {
            const auto at = t0 + std::chrono::milliseconds(p.atMs);
            parser.Feed(p.bytes.data(), p.bytes.size(), at);
            // Taking right after each feed gets every frame that is already complete, without
            // waiting for the gap.
            for (auto& f : parser.Take(at))
                got.push_back(std::move(f));
        }
        // At one second the gap has long passed, so anything still held must come out here.
        for (auto& f : parser.Take(t0 + 1s))
            got.push_back(std::move(f));
        // After that final take nothing may be left waiting for a gap.
        EXPECT_FALSE(parser.Deadline());
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].valid, c.expected[k].valid) << k;
            EXPECT_EQ(got[k].bytes, c.expected[k].bytes) << k;
        }
    }
}

// Five bytes of a 13-register read come at t0; at 5 ms nothing is due, the deadline is t0 + 20 ms,
// and at 25 ms the fragment comes out as an invalid frame.
TEST(FrameParserTest, HoldsAnIncompleteFrameUntilTheGap)
{
    FrameParser parser(20ms);
    const Bytes read = ReadFrame(1, 2000, 13);
    const auto t0 = FrameParser::Clock::now();
    parser.Feed(read.data(), 5, t0);
    EXPECT_TRUE(parser.Take(t0 + 5ms).empty());
    ASSERT_TRUE(parser.Deadline());
    EXPECT_EQ(*parser.Deadline(), t0 + 20ms);
    const auto late = parser.Take(t0 + 25ms);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_FALSE(late[0].valid);
}

// None means no reply at all, Exactly means the reply must equal the given bytes, and Some accepts
// any reply whose CRC is right.
enum class Answer { None, Exactly, Some };

struct OddFrame {
    const char* name;
    Bytes frame;
    Answer answer;
    Bytes reply;  // for Answer::Exactly
};

TEST(InstrumentTest, OddFramesGetTheRightAnswer)
{
    const OddFrame cases[] = {
        {"count 0", ReadFrame(1, 100, 0), Answer::Exactly, WithCrc({1, 0x83, 2})},
        {"count past the block", ReadFrame(1, 100, 1075), Answer::Exactly, WithCrc({1, 0x83, 2})},
        {"last register alone", ReadFrame(1, 1173, 1), Answer::Some, {}},
        {"highest register number", ReadFrame(1, 0xFFFF, 0xFFFF), Answer::Exactly, WithCrc({1, 0x83, 2})},
        {"write of no bytes", WriteFrame(1, 36, {}), Answer::Exactly, WithCrc({1, 0x90, 3})},
        {"write of 255 bytes", WriteFrame(1, 2000, Bytes(255, 0xEE)), Answer::Exactly, WithCrc({1, 0x90, 3})},
        {"write to the measurement block", WriteFrame(1, 100, {1, 0}), Answer::Exactly, WithCrc({1, 0x90, 2})},
        {"write to the recording register", WriteFrame(1, 5000, {1, 0}), Answer::Exactly, WithCrc({1, 0x90, 2})},
        {"read of 5000 as a plain read", ReadFrame(1, 5000, 1), Answer::Exactly, WithCrc({1, 0x83, 2})},
        {"longest recording", RecordFrame(1, 128, 0xFFFFFC00u, 5, 6), Answer::Some, {}},
        {"stop without a recording", RecordFrame(1, 0, 0, 0, 0), Answer::None, {}},
        {"broadcast stop", RecordFrame(0, 0, 0, 0, 0), Answer::None, {}},
        {"broadcast of another function", WithCrc({0, 0x06, 0x1F, 0x40, 0, 1}), Answer::None, {}},
        {"read of four bytes", WithCrc({1, 0x03}), Answer::Exactly, WithCrc({1, 0x83, 2})},
        {"three bytes", WithCrc({1}), Answer::None, {}},
    };
    // A new instrument for each case keeps one case's state, such as a started recording, from
    // changing the answer to the next.
    const auto now = sim::Clock::now();
    for (const OddFrame& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Instrument instrument;
        const auto reply = instrument.Handle(c.frame.data(), c.frame.size(), now);
        // Whether a reply comes is checked first; its bytes are only compared for Exactly, but
        // every reply must carry a correct CRC.
        ASSERT_EQ(reply.has_value(), c.answer != Answer::None);
        if (c.answer == Answer::Exactly) {
            EXPECT_EQ(reply->bytes, c.reply);
        }
        if (reply) {
            EXPECT_TRUE(CrcOk(reply->bytes));
        }
    }
}

// Infinite or undefined waveform values and zero or undefined ratios must still give a 2153-byte
// reply to the 1074-register read and a recording packet.
TEST(InstrumentTest, NonsenseWaveformsAndSettingsStillGiveAWholeBlock)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    sim::Waveform huge;
    huge.voltageRms = inf;
    sim::Waveform undefined;
    undefined.currentRms = nan;
    undefined.frequency = nan;
    sim::SettingsRegisters zeroRatios = sim::FactorySettings();
    zeroRatios.PT = 0;
    zeroRatios.CT = static_cast<float>(nan);
    const auto now = sim::Clock::now();
    // Each pair is one waveform with the settings applied to it before the read and the recording
    // request.
    for (const auto& [wave, settings] : {std::pair{huge, sim::FactorySettings()}, std::pair{undefined, sim::FactorySettings()},
                                         std::pair{sim::Waveform{}, zeroRatios}}) {
        sim::Instrument instrument;
        instrument.SetWaveform(wave, now);
        instrument.SetSettings(settings, now);
        const Bytes request = ReadFrame(1, 100, 1074);
        const auto reply = instrument.Handle(request.data(), request.size(), now);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->bytes.size(), 2153u);
        const Bytes record = RecordFrame(1, 16, 1024, 0, 0);
        ASSERT_TRUE(instrument.Handle(record.data(), record.size(), now));
        // Two seconds after this recording request, exactly one packet must be due.
        EXPECT_EQ(instrument.DuePackets(now + std::chrono::seconds(2)).size(), 1u);
    }
}

TEST(InstrumentTest, RandomFramesNeverBreakIt)
{
    // The fixed seed makes every run send the same frames, so a failing round can be repeated.
    std::mt19937 rng(6);
    sim::Instrument instrument;
    FrameParser parser(20ms);
    auto t = sim::Clock::now();
    const int registers[] = {36, 100, 136, 144, 1173, 2000, 2012, 2100, 2108, 2116, 2120, 2122, 5000, 8000, 8002, 30000, 30001};
    for (int round = 0; round < 3000; ++round) {
        Bytes frame;
        // Adding -1, 0 or +1 to a listed register also tries the numbers just beside each one.
        const int reg = registers[rng() % std::size(registers)] + static_cast<int>(rng() % 3) - 1;
        // Addresses 0, 1 and 2 mix broadcasts, this instrument and another address.
        const uint8_t addr = static_cast<uint8_t>(rng() % 3);
        // Each round sends a read, a write of up to 39 random bytes, a recording request, or up to
        // 19 random bytes.
        switch (rng() % 4) {
        case 0: frame = ReadFrame(addr, static_cast<uint16_t>(reg), static_cast<uint16_t>(rng() % 1200)); break;
        case 1: {
            Bytes data(rng() % 40);
            for (auto& b : data)
                b = static_cast<uint8_t>(rng());
            frame = WriteFrame(addr, static_cast<uint16_t>(reg), data);
            break;
        }
        case 2: frame = RecordFrame(addr, static_cast<uint16_t>(rng() % 3 * 16), 1024u * (rng() % 3), rng() % 8, rng() % 8); break;
        default:
            frame.resize(rng() % 20);
            for (auto& b : frame)
                b = static_cast<uint8_t>(rng());
        }
        // Steps of 0 to 29 ms fall sometimes inside and sometimes past the 20 ms gap, so frames
        // both join and split.
        t += std::chrono::milliseconds(rng() % 30);
        parser.Feed(frame.data(), frame.size(), t);
        // Invalid cuts are skipped; only frames the parser judged valid reach the instrument.
        for (const auto& f : parser.Take(t)) {
            if (!f.valid)
                continue;
            if (const auto reply = instrument.Handle(f.bytes.data(), f.bytes.size(), t)) {
                EXPECT_TRUE(CrcOk(reply->bytes));
                EXPECT_GE(reply->bytes.size(), 5u);
            }
        }
        // Every recording packet that is due by this time must be 4109 bytes long, whatever was
        // asked for.
        for (const auto& p : instrument.DuePackets(t))
            EXPECT_EQ(p.bytes.size(), 4109u);
    }
}

}  // namespace
}  // namespace simtest
