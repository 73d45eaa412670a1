// Recording: the header, the packets paced in real time, continuous samples
// across packets, the stop request and refused requests.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/sim/SimFixture.h"

namespace simtest {
namespace {

constexpr std::size_t kHeader = 25;
constexpr std::size_t kPacket = 4109;
constexpr int kPacketSamples = 1024;

struct Packet {
    Clock::time_point at;
    Bytes bytes;
    uint32_t number() const { return Image(bytes, 0).U32(0); }
    float timeStamp() const { return Image(bytes, 0).F(2); }
    int16_t u(int k) const { return Image(bytes, 0).S16(4 + k); }
    int16_t i(int k) const { return Image(bytes, 0).S16(4 + kPacketSamples + k); }
};

// Reads whole packets as they come, each with the time its last byte came.
std::vector<Packet> ReadPackets(PcPort& pc, int count, int deadlineMs)
{
    std::vector<Packet> packets;
    Bytes pending;
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (static_cast<int>(packets.size()) < count) {
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0)
            break;
        for (const Chunk& c : pc.ReadChunks(kPacket - pending.size(), left)) {
            pending.insert(pending.end(), c.bytes.begin(), c.bytes.end());
            if (pending.size() == kPacket) {
                packets.push_back({c.at, pending});
                pending.clear();
            }
        }
    }
    return packets;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class Recording : public SimTest {};

TEST_F(Recording, EightHundredSamplesPerSecondForFiveSecondsGivesFourContinuousPacketsInRealTime)
{
    sim::Waveform w;
    w.frequency = 47;  // not a divisor of the packet length: a restart per packet would show
    w.voltageRms = 100;
    w.currentRms = 2;
    w.phaseDeg = 60;
    w.voltageHarmonics = {};
    w.currentHarmonics = {};
    sim_->SetWaveform(w);

    pc_->Write(RecordFrame(1, 16, 4096, 4, 5));  // 800 SPS, 5 s rounded up to 4096 points
    const auto asked = Clock::now();
    const Bytes header = pc_->Read(kHeader);
    ASSERT_EQ(header.size(), kHeader);
    EXPECT_TRUE(CrcOk(header));
    EXPECT_EQ(header[0], 1);
    EXPECT_EQ(header[1], 3);
    const Image h(header, 0);
    const float uGene = h.F(6), iGene = h.F(8);  // U1Gene, I1Gene
    ASSERT_GT(uGene, 0.0f);
    ASSERT_GT(iGene, 0.0f);

    const std::vector<Packet> packets = ReadPackets(*pc_, 4, 15000);
    ASSERT_EQ(packets.size(), 4u);
    const double rate = 800.0, period = kPacketSamples / rate;  // 1.28 s per packet
    const double w0 = 2 * std::numbers::pi * w.frequency;
    for (uint32_t p = 0; p < packets.size(); ++p) {
        SCOPED_TRACE(p);
        const Packet& pk = packets[p];
        EXPECT_TRUE(CrcOk(pk.bytes));
        EXPECT_EQ(pk.bytes[0], 1);
        EXPECT_EQ(pk.bytes[1], 3);
        EXPECT_EQ(pk.number(), p);
        EXPECT_NEAR(pk.timeStamp(), p * period, 1e-4);
        // Not before its samples exist, and not far behind (a generous band).
        const double after = Seconds(pk.at - asked);
        EXPECT_GE(after, (p + 1) * period - 0.05);
        EXPECT_LE(after, (p + 1) * period + 5.0);
        // One continuous waveform across all packets.
        int worst = 0;
        for (int k = 0; k < kPacketSamples; ++k) {
            const double t = (p * kPacketSamples + k) / rate;
            const double u = std::sqrt(2.0) * 100 * std::sin(w0 * t);
            const double i = std::sqrt(2.0) * 2 * std::sin(w0 * t - std::numbers::pi / 3);
            worst = std::max({worst, std::abs(pk.u(k) - static_cast<int>(std::lround(u / uGene))),
                              std::abs(pk.i(k) - static_cast<int>(std::lround(i / iGene)))});
        }
        EXPECT_LE(worst, 2) << "samples off the waveform by " << worst << " counts";
    }
    // The recording is complete: no fifth packet.
    ExpectSilence(static_cast<int>(period * 1000) + 300);
    EXPECT_FALSE(sim_->Status().recording);
}

TEST_F(Recording, StopRequestEndsTheStream)
{
    pc_->Write(RecordFrame(1, 64, 1024 * 200, 5, 6));  // 3200 SPS: a packet every 0.32 s
    ASSERT_EQ(pc_->Read(kHeader).size(), kHeader);
    ASSERT_EQ(ReadPackets(*pc_, 2, 5000).size(), 2u);
    pc_->Write(RecordFrame(1, 0, 0, 0, 0));
    // At most a packet already on its way, then nothing: the stop has no reply.
    const Bytes rest = pc_->ReadUntilQuiet(1000, 3000);
    EXPECT_TRUE(rest.empty() || rest.size() == kPacket) << rest.size();
    EXPECT_FALSE(sim_->Status().recording);
    // And the instrument answers requests again as before.
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 2000, 13), 31).size(), 31u);
}

TEST_F(Recording, RequestsAreAnsweredBetweenPackets)
{
    pc_->Write(RecordFrame(1, 32, 1024 * 3, 3, 3));  // 1600 SPS: 0.64 s per packet
    ASSERT_EQ(pc_->Read(kHeader).size(), kHeader);
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 8002, 1), 7).size(), 7u);
    const std::vector<Packet> packets = ReadPackets(*pc_, 3, 5000);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[2].number(), 2u);
}

TEST_F(Recording, MalformedRequestsAreRefused)
{
    const struct {
        const char* name;
        uint16_t c;
        uint32_t points;
        uint8_t u, i;
    } refused[] = {
        {"samples per cycle not offered", 20, 4096, 0, 0},
        {"points not a multiple of 1024", 16, 4000, 0, 0},
        {"no points", 16, 0, 0, 0},
        {"voltage range past the list", 16, 4096, 6, 0},
        {"current range past the list", 16, 4096, 0, 7},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pc_->Ask(RecordFrame(1, c.c, c.points, c.u, c.i), 5), WithCrc({0x01, 0x83, 0x03}));
        EXPECT_FALSE(sim_->Status().recording);
    }
    // 128 samples per cycle and range index 0 are accepted.
    EXPECT_EQ(pc_->Ask(RecordFrame(1, 128, 1024, 0, 0), kHeader).size(), kHeader);
    ASSERT_EQ(ReadPackets(*pc_, 1, 3000).size(), 1u);
}

}  // namespace
}  // namespace simtest
