// Faults on request, aimed at one slave or at all, and what the master then
// sees on the line; the slaves answer again once a fault is spent or cleared.
#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "tests/sim/ModbusFixture.h"
#include "tests/support/TestSupport.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;
using sim::ModbusFault;
using sim::ModbusFaultKind;

ModbusFault Aim(ModbusFaultKind kind, int slave = 0, int count = 1)
{
    ModbusFault f{kind};
    f.slave = slave;
    f.count = count;
    return f;
}

class ModbusFaults : public ModbusSimTest {
protected:
    // Slave 2's reply for float 0 as it comes when nothing goes wrong.
    Bytes Clean(uint8_t slave = 2) { return pc_->Ask(ReadFrame(slave, 0, 2), 9); }
    bool CleanComes(uint8_t slave = 2)
    {
        const Bytes reply = Clean(slave);
        return reply.size() == 9 && CrcOk(reply) && reply[0] == slave;
    }
    // Waits (polling the simulator from this thread) until cond holds.
    static bool Until(const std::function<bool()>& cond, std::chrono::milliseconds deadline = 15s)
    {
        const auto end = Clock::now() + deadline;
        while (!cond() && Clock::now() < end)
            std::this_thread::sleep_for(1ms);
        return cond();
    }
    // Waits until the port is (or is no longer) away.
    bool AwayBecomes(bool away) { return Until([&] { return sim_->Vanished() == away; }); }
    // Waits until the simulator has received a request.
    bool RequestCame() { return Until([&] { return !sim_->Requests().empty(); }); }
};

TEST_F(ModbusFaults, ReplyFaultsHitTheirSlaveForTheirCount)
{
    const Bytes clean = Clean();
    ASSERT_EQ(clean.size(), 9u);
    const Bytes garbage{0xAA, 0x55, 0x01};
    const struct {
        const char* name;
        ModbusFault fault;
        std::function<void(const Bytes&)> check;  // on everything that came
    } cases[] = {
        {"no reply", Aim(ModbusFaultKind::NoReply, 2), [](const Bytes& got) { EXPECT_TRUE(got.empty()); }},
        {"wrong CRC", Aim(ModbusFaultKind::BadCrc, 2),
         [&](const Bytes& got) {
             ASSERT_EQ(got.size(), clean.size());
             EXPECT_FALSE(CrcOk(got));
             EXPECT_TRUE(std::equal(clean.begin(), clean.end() - 2, got.begin()));
         }},
        {"exception", [] { ModbusFault f = Aim(ModbusFaultKind::Exception, 2); f.exceptionCode = 4; return f; }(),
         [](const Bytes& got) { EXPECT_EQ(got, WithCrc({0x02, 0x83, 0x04})); }},
        {"two replies merged", Aim(ModbusFaultKind::Merged, 2),
         [&](const Bytes& got) {
             Bytes twice = clean;
             twice.insert(twice.end(), clean.begin(), clean.end());
             EXPECT_EQ(got, twice);
             EXPECT_FALSE(CrcOk(got)) << "read as one block the CRC cannot match";
         }},
        {"garbage first", [&] { ModbusFault f = Aim(ModbusFaultKind::Garbage, 2); f.garbage = garbage; return f; }(),
         [&](const Bytes& got) {
             Bytes dirty = garbage;
             dirty.insert(dirty.end(), clean.begin(), clean.end());
             EXPECT_EQ(got, dirty);
         }},
        {"default garbage", Aim(ModbusFaultKind::Garbage, 0),
         [&](const Bytes& got) {
             Bytes dirty{0x00, 0xFF, 0x3C, 0x81, 0x7E};
             dirty.insert(dirty.end(), clean.begin(), clean.end());
             EXPECT_EQ(got, dirty);
         }},
    };
    for (const auto& c : cases) {
        for (int count : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.name << ", count " << count);
            ModbusFault f = c.fault;
            f.count = count;
            sim_->InjectFault(f);
            // A fault aimed at slave 2 leaves slave 1 alone.
            if (f.slave == 2) {
                EXPECT_TRUE(CleanComes(1));
            }
            for (int hit = 0; hit < count; ++hit) {
                pc_->Write(ReadFrame(2, 0, 2));
                c.check(pc_->ReadUntilQuiet(300));
            }
            // Spent: the next reply is clean.
            EXPECT_EQ(Clean(), clean);
        }
    }
}

TEST_F(ModbusFaults, FaultWithoutCountAndSilenceLastUntilCleared)
{
    sim_->InjectFault(Aim(ModbusFaultKind::NoReply, 1, -1));
    sim_->InjectFault(Aim(ModbusFaultKind::Silence, 3, 1));
    for (int round = 0; round < 3; ++round) {
        for (uint8_t slave : {1, 3}) {
            pc_->Write(ReadFrame(slave, 0, 2));
            ExpectSilence(200);
        }
        EXPECT_TRUE(CleanComes(2));
    }
    sim_->ClearFaults();
    EXPECT_TRUE(CleanComes(1));
    EXPECT_TRUE(CleanComes(3));

    // A silence aimed at no slave quiets the whole line.
    sim_->InjectFault(Aim(ModbusFaultKind::Silence));
    for (uint8_t slave : {1, 2, 3}) {
        pc_->Write(ReadFrame(slave, 0, 2));
        ExpectSilence(200);
    }
    sim_->ClearFaults();
    EXPECT_TRUE(CleanComes(2));
}

TEST_F(ModbusFaults, NoiseComesEachPeriodOnlyOnceItsConditionSaysYes)
{
    // The condition outlives this body: the simulator may ask it until torn down.
    struct Gate {
        std::atomic<bool> open{false};
        std::atomic<int> asked{0};
    };
    const auto gate = std::make_shared<Gate>();
    ModbusFault f = Aim(ModbusFaultKind::Noise);
    f.pause = 50ms;
    f.garbage = {0xAA, 0x55};
    f.when = [gate] {
        ++gate->asked;
        return gate->open.load();
    };
    sim_->InjectFault(f);
    // Asked again and again while it says no, and nothing goes out.
    ASSERT_TRUE(Until([&] { return gate->asked >= 5; }));
    ExpectSilence(300);
    // Once it says yes, a burst every period.
    gate->open = true;
    EXPECT_EQ(pc_->Read(6), (Bytes{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}));
    sim_->ClearFaults();
    pc_->ReadUntilQuiet(300);
    ExpectSilence(300);
}

TEST_F(ModbusFaults, DelayedReplyComesAfterTheRepeatWouldHaveGone)
{
    ModbusFault f = Aim(ModbusFaultKind::Delay, 3);
    f.pause = 1200ms;
    sim_->InjectFault(f);
    pc_->Write(ReadFrame(3, 0, 2));
    // Past the master's 1000 ms repeat nothing has come; then the whole reply.
    const std::vector<Chunk> early = pc_->ReadChunks(9, 1050);
    EXPECT_TRUE(early.empty());
    const Bytes late = pc_->Read(9, 3000);
    ASSERT_EQ(late.size(), 9u);
    EXPECT_TRUE(CrcOk(late));
    EXPECT_EQ(late[0], 3);
    EXPECT_TRUE(CleanComes(3));

    // Cleared before it is due, a delayed reply never comes. (The simulator
    // logs a request and holds its delayed reply in one step.)
    sim_->InjectFault(f);
    sim_->ClearRequests();
    pc_->Write(ReadFrame(3, 0, 2));
    ASSERT_TRUE(RequestCame()) << "the simulator has the request";
    sim_->ClearFaults();
    ExpectSilence(1500);
}

TEST_F(ModbusFaults, SplitReplyComesInTwoPartsWithThePauseBetween)
{
    const Bytes clean = pc_->Ask(ReadFrame(1, 0, 38), 81);
    ASSERT_EQ(clean.size(), 81u);
    ModbusFault f = Aim(ModbusFaultKind::Split, 1);
    f.pause = 300ms;
    f.splitAt = 20;
    sim_->InjectFault(f);
    pc_->Write(ReadFrame(1, 0, 38));
    const PausedRead got = JoinAtLongestPause(pc_->ReadChunks(81, 3000));
    EXPECT_EQ(got.all, clean);
    EXPECT_EQ(got.beforePause, 20u);
    EXPECT_GE(got.longestPause, 250ms);
}

TEST_F(ModbusFaults, SplitReplySeenByTheSerialComponentAsOneBlockOrAsTwoEvents)
{
    serial::TComm& comm = Comm();
    comm.SetAfterTrigger(true);
    comm.SetRThreshold(1);
    std::vector<Bytes> events;
    comm.OnReceiveData = [&](platform::TObject*) {
        const uint8_t* data = nullptr;
        const int32_t last = comm.ReadInputByte(data);
        if (last >= 0)
            events.emplace_back(data, data + last + 1);
    };
    // A pause of six polls always comes as two receive events, the reply cut
    // where it was asked. A pause shorter than the 100 ms poll comes as one
    // block or as the same two parts (a poll may fall within the pause, or a
    // busy machine run the simulator's thread late): whole either way and cut
    // nowhere else. That such a pause is joined into one block is not shown
    // here: load decides it.
    using Sizes = std::vector<std::size_t>;  // of the blocks the receive events take
    const struct {
        std::chrono::milliseconds pause;
        std::vector<Sizes> seen;  // what load cannot shift
    } cases[] = {{30ms, {{9}, {4, 5}}}, {600ms, {{4, 5}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pause.count());
        events.clear();
        ModbusFault f = Aim(ModbusFaultKind::Split, 2);
        f.pause = c.pause;
        f.splitAt = 4;
        sim_->InjectFault(f);
        const Bytes request = ReadFrame(2, 0, 2);
        comm.OutputBlockByte(request, 8);
        auto total = [&] {
            std::size_t n = 0;
            for (const Bytes& e : events)
                n += e.size();
            return n;
        };
        ASSERT_TRUE(testsupport::PumpUntil([&] { return total() >= 9; }, 5000));
        testsupport::PumpFor(300);
        Sizes sizes;
        Bytes joined;
        for (const Bytes& e : events) {
            sizes.push_back(e.size());
            joined.insert(joined.end(), e.begin(), e.end());
        }
        EXPECT_THAT(c.seen, ::testing::Contains(sizes));
        EXPECT_EQ(joined.size(), 9u);
        EXPECT_TRUE(CrcOk(joined));
        EXPECT_EQ(joined.front(), 2);
    }
}

TEST_F(ModbusFaults, PortVanishesOnAReplyAndComesBack)
{
    const std::string link = sim_->PortPath();
    ModbusFault f = Aim(ModbusFaultKind::Vanish, 2);
    f.pause = 500ms;
    sim_->InjectFault(f);
    EXPECT_TRUE(CleanComes(1));
    pc_->Write(ReadFrame(2, 0, 2));
    ASSERT_TRUE(AwayBecomes(true));
    EXPECT_TRUE(pc_->HungUp());
    ASSERT_TRUE(AwayBecomes(false));
    EXPECT_TRUE(PathExists(link));

    pc_ = std::make_unique<PcPort>(link);
    ASSERT_TRUE(pc_->IsOpen());
    EXPECT_TRUE(CleanComes(2));
}

TEST_F(ModbusFaults, PortTakenAwayByHandStaysAwayUntilBroughtBack)
{
    sim::ModbusSimOptions o;
    o.pnpId = "USB\\VID_1A86&PID_7523\\MB01";
    Restart(o);
    const std::string link = sim_->PortPath();
    EXPECT_EQ(ReadText(link + ".pnp"), "USB\\VID_1A86&PID_7523\\MB01\nSimulated Modbus slaves\n");
    sim_->Vanish();
    EXPECT_TRUE(sim_->Vanished());
    EXPECT_FALSE(PathExists(link));
    EXPECT_FALSE(PathExists(link + ".pnp"));
    EXPECT_TRUE(pc_->HungUp());
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(sim_->Vanished());

    sim_->Reappear();
    EXPECT_FALSE(sim_->Vanished());
    ASSERT_TRUE(PathExists(link + ".pnp"));
    pc_ = std::make_unique<PcPort>(link);
    EXPECT_TRUE(CleanComes(3));
}

TEST_F(ModbusFaults, SerialComponentReadsAgainAfterThePortCameBack)
{
    const Bytes request = ReadFrame(1, 0, 2);
    ASSERT_EQ(AskThroughComm(request, 9).size(), 9u);
    testsupport::ScriptedResponder boxes;
    sim_->Vanish();
    sim_->Reappear();
    serial::TComm& comm = Comm();
    comm.SetPortOpen(false);
    comm.SetPortOpen(true);
    ASSERT_TRUE(comm.PortOpen());
    const Bytes reply = AskThroughComm(request, 9);
    ASSERT_EQ(reply.size(), 9u);
    EXPECT_EQ(FloatAt(reply, 3), sim_->Value(1, 0));
}

}  // namespace
}  // namespace simtest
