// Faults on request, each aimed at the next reply to one register or at one
// recording packet, and what the PC then sees on the line.
#include <gtest/gtest.h>

#include <thread>

#include "tests/sim/SimFixture.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;
using sim::Fault;
using sim::FaultKind;

Fault Aim(FaultKind kind, int reg)
{
    Fault f;
    f.kind = kind;
    f.reg = reg;
    return f;
}

Fault AimPacket(FaultKind kind, int packet)
{
    Fault f;
    f.kind = kind;
    f.packet = packet;
    return f;
}

class Faults : public SimTest {
protected:
    // The settings reply as it comes when nothing goes wrong.
    Bytes CleanSettingsReply() { return pc_->Ask(ReadFrame(1, 2000, 13), 31); }
};

TEST_F(Faults, ReplyFaultsHitOnlyTheNextReplyOfTheirRegister)
{
    const Bytes clean = CleanSettingsReply();
    ASSERT_EQ(clean.size(), 31u);
    const Bytes keepAlive = WithCrc({0x01, 0x03, 0x04, 0, 0, 0, 0});
    const Bytes garbage{0xAA, 0x55, 0x01};

    const struct {
        const char* name;
        Fault fault;
        std::function<void(const Bytes&)> check;  // on everything that came
    } cases[] = {
        {"no reply", Aim(FaultKind::NoReply, 2000), [](const Bytes& got) { EXPECT_TRUE(got.empty()); }},
        {"wrong CRC", Aim(FaultKind::BadCrc, 2000),
         [&](const Bytes& got) {
             ASSERT_EQ(got.size(), clean.size());
             EXPECT_FALSE(CrcOk(got));
             EXPECT_TRUE(std::equal(clean.begin(), clean.end() - 2, got.begin()));
         }},
        {"merged with a keep-alive reply", Aim(FaultKind::Merged, 2000),
         [&](const Bytes& got) {
             Bytes expected = keepAlive;
             expected.insert(expected.end(), clean.begin(), clean.end());
             EXPECT_EQ(got, expected);
             EXPECT_FALSE(CrcOk(Bytes(got.begin(), got.end() - 2)));
         }},
        {"garbage first", [&] { Fault f = Aim(FaultKind::Garbage, 2000); f.garbage = garbage; return f; }(),
         [&](const Bytes& got) {
             Bytes expected = garbage;
             expected.insert(expected.end(), clean.begin(), clean.end());
             EXPECT_EQ(got, expected);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->InjectFault(c.fault);
        // A reply to another register passes untouched.
        EXPECT_EQ(pc_->Ask(ReadFrame(1, 8002, 1), 7), WithCrc({0x01, 0x03, 0x02, 0x00, 0x00}));
        pc_->Write(ReadFrame(1, 2000, 13));
        c.check(pc_->ReadUntilQuiet(300));
        // The fault was spent on that reply.
        EXPECT_EQ(CleanSettingsReply(), clean);
    }
}

TEST_F(Faults, SplitReplyArrivesInTwoPartsWithAPauseLongerThanAPoll)
{
    Fault f = Aim(FaultKind::Split, 100);
    f.pause = 300ms;
    f.splitAt = 1000;
    sim_->InjectFault(f);
    pc_->Write(ReadFrame(1, 100, 1074));
    const PausedRead got = JoinAtLongestPause(pc_->ReadChunks(2153, 3000));
    ASSERT_EQ(got.all.size(), 2153u);
    EXPECT_TRUE(CrcOk(got.all));
    EXPECT_EQ(got.beforePause, 1000u);
    EXPECT_GE(got.longestPause, 250ms);
}

// A delayed reply: the line stays quiet for the pause after the request, then
// the whole reply comes, and only the next reply is delayed.
TEST_F(Faults, DelayedReplyBeginsNoSoonerThanItsPauseAfterTheRequest)
{
    Fault f = Aim(FaultKind::Delay, 2000);
    f.pause = 400ms;
    sim_->InjectFault(f);
    const Clock::time_point asked = Clock::now();
    pc_->Write(ReadFrame(1, 2000, 13));
    const std::vector<Chunk> chunks = pc_->ReadChunks(31, 3000);
    ASSERT_FALSE(chunks.empty());
    EXPECT_GE(chunks.front().at - asked, 400ms);
    EXPECT_EQ(JoinAtLongestPause(chunks).all, CleanSettingsReply());
    EXPECT_EQ(sim_->RequestsOverReplies(), 0u);
}

// A request counts as sent over a reply only while that reply is on the line
// (its pauses included): two requests read together, as a simulator held up
// by its machine reads them, came before any reply had begun.
TEST_F(Faults, ARequestIsOverAReplyOnlyWhileThatReplyIsOnTheLine)
{
    Bytes both = ReadFrame(1, 2000, 13);
    const Bytes second = ReadFrame(1, 2000, 13);
    both.insert(both.end(), second.begin(), second.end());
    pc_->Write(both);
    EXPECT_EQ(pc_->Read(62).size(), 62u);
    EXPECT_EQ(sim_->RequestsOverReplies(), 0u);

    Fault f = Aim(FaultKind::Split, 100);
    f.pause = 500ms;
    f.splitAt = 1000;
    sim_->InjectFault(f);
    pc_->Write(ReadFrame(1, 100, 1074));
    EXPECT_EQ(pc_->Read(1000).size(), 1000u);
    pc_->Write(ReadFrame(1, 2000, 13));  // in the pause
    EXPECT_EQ(pc_->Read(1153 + 31).size(), 1184u);
    EXPECT_EQ(sim_->RequestsOverReplies(), 1u);
}

TEST_F(Faults, SilenceLastsUntilCleared)
{
    sim_->InjectFault(Aim(FaultKind::Silence, 100));
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 2000, 13), 31).size(), 31u);
    pc_->Write(ReadFrame(1, 100, 1074));
    ExpectSilence();
    pc_->Write(ReadFrame(1, 2000, 13));
    ExpectSilence();
    sim_->ClearFaults();
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 2000, 13), 31).size(), 31u);
}

TEST_F(Faults, PortVanishesAndComesBackUnderTheSameNumber)
{
    const std::string link = sim_->PortPath();
    ASSERT_TRUE(PathExists(link + ".pnp"));
    Fault f = Aim(FaultKind::Vanish, 100);
    f.pause = 500ms;
    sim_->InjectFault(f);
    pc_->Write(ReadFrame(1, 100, 1074));

    const auto deadline = Clock::now() + 3s;
    while (!sim_->Vanished() && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(sim_->Vanished());
    EXPECT_TRUE(pc_->HungUp());
    while (sim_->Vanished() && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(sim_->Vanished());
    EXPECT_TRUE(PathExists(link));
    EXPECT_NE(ReadText(link + ".pnp").find("PID_5737"), std::string::npos);

    PcPort again(link);
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ(again.Ask(ReadFrame(1, 2000, 13), 31).size(), 31u);
}

TEST_F(Faults, PortTakenAwayByHandStaysAwayUntilBroughtBack)
{
    const std::string link = sim_->PortPath();
    sim_->Vanish();
    EXPECT_FALSE(PathExists(link));
    EXPECT_FALSE(PathExists(link + ".pnp"));
    EXPECT_TRUE(pc_->HungUp());
    sim_->Reappear();
    ASSERT_TRUE(PathExists(link));
    PcPort again(link);
    EXPECT_EQ(again.Ask(ReadFrame(1, 2000, 13), 31).size(), 31u);
}

TEST_F(Faults, PacketFaultsHitTheirPacket)
{
    const struct {
        const char* name;
        Fault fault;
        std::size_t packets;  // whole packets that still come of 3
        int badCrcAt;         // the packet whose CRC is wrong, or -1
    } cases[] = {
        {"packets stop after the first", AimPacket(FaultKind::StopPackets, 1), 1, -1},
        {"second packet corrupt", AimPacket(FaultKind::BadCrc, 1), 3, 1},
        {"second packet lost", AimPacket(FaultKind::NoReply, 1), 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->InjectFault(c.fault);
        pc_->Write(RecordFrame(1, 64, 3 * 1024, 4, 4));  // 0.32 s per packet
        ASSERT_EQ(pc_->Read(25).size(), 25u);
        const Bytes all = pc_->ReadUntilQuiet(800, 5000);
        ASSERT_EQ(all.size(), c.packets * 4109);
        for (std::size_t p = 0; p < c.packets; ++p) {
            const Bytes packet(all.begin() + p * 4109, all.begin() + (p + 1) * 4109);
            EXPECT_EQ(CrcOk(packet), static_cast<int>(p) != c.badCrcAt) << p;
        }
        EXPECT_FALSE(sim_->Status().recording);
    }
}

class LineTiming : public SimTest {};

TEST_F(LineTiming, PlainPortPacesBytesAtTheBaudRate)
{
    sim::SimOptions o;
    o.usbPort = false;
    Restart(o);
    EXPECT_FALSE(PathExists(sim_->PortPath() + ".pnp"));
    // 2153 bytes at 115200 baud take about 187 ms: several 100 ms polls. The
    // time runs from before the request was written, since the reply cannot
    // begin before it; a late reader only makes it longer.
    const Clock::time_point asked = Clock::now();
    pc_->Write(ReadFrame(1, 100, 1074));
    const std::vector<Chunk> chunks = pc_->ReadChunks(2153, 3000);
    std::size_t total = 0;
    for (const Chunk& c : chunks)
        total += c.bytes.size();
    ASSERT_EQ(total, 2153u);
    ASSERT_FALSE(chunks.empty());
    EXPECT_GE(chunks.back().at - asked, 150ms);

    // A plain port may still carry another device's id when asked to.
    o.pnpId = "USB\\VID_1A86&PID_7523\\5";
    Restart(o);
    EXPECT_EQ(ReadText(sim_->PortPath() + ".pnp"), "USB\\VID_1A86&PID_7523\\5\nSimulated power analyser\n");
}

}  // namespace
}  // namespace simtest
