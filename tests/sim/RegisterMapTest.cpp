// The instrument's register map as the PC sees it over the port: reply
// lengths and layouts, addressing, the settings block, calibration, address
// and baud discovery and change, pause and resume, integration.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "sim/Crc.h"
#include "tests/sim/SimFixture.h"
#include "tests/support/TestSupport.h"

namespace simtest {
namespace {

// The unlock word the instrument checks, taken from the simulator rather than written here.
constexpr uint16_t kUnlock = sim::kCalibrationUnlockCode;

// Builds a little-endian register value: Word(0x1234) gives 34 12, unlike the big-endian register
// and count fields of a request header.
Bytes Word(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

TEST(ModbusCrcTest, MatchesTheStandardCheckValueAndTheInstrumentsOwn)
{
    const Bytes check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(ModbusCrc(check), 0x4B37);
    // The instrument's own CRC and the table-driven one here must agree on the same input.
    EXPECT_EQ(sim::Crc16(check.data(), check.size()), 0x4B37);
    // A frame followed by its own CRC checks to zero.
    const Bytes frame = ReadFrame(1, 100, 1074);
    // The header bytes encode register 100 as 00 64 and 1074 registers as 04 32.
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), (Bytes{0x01, 0x03, 0x00, 0x64, 0x04, 0x32}));
    // Running the CRC over a frame plus its own low-byte-first CRC yields 0, a property of this
    // CRC.
    EXPECT_EQ(sim::Crc16(frame.data(), frame.size()), 0);
}

// One request, with the reply length to read and the bytes the reply must start with.
struct MapCase {
    const char* name;
    Bytes request;
    std::size_t length;
    Bytes head;  // expected first bytes of the reply
};

class RegisterMap : public SimTest {};

TEST_F(RegisterMap, EachRequestGetsItsReplyOfTheRightLengthAndLayout)
{
    // The raw bytes of the factory settings struct, the exact size a settings write must have.
    const Bytes settings = BytesOf(sim::FactorySettings());
    // Reply lengths follow from the counts: 1074 registers are 2148 data bytes plus 5, and 13
    // registers are 26 plus 5. A write is acknowledged in 7 bytes: function 0x09, then 0x00, then
    // the register low byte first, so 2000 gives D0 07. Refusals are 5 bytes: the function with
    // 0x80 set, then a code. The code is 2 for an unknown register or function and 3 for a bad
    // value or size.
    const MapCase cases[] = {
        {"measurement", ReadFrame(1, 100, 1074), 2153, {0x01, 0x03}},
        {"settings read", ReadFrame(1, 2000, 13), 31, {0x01, 0x03, 26}},
        {"phase read-back", ReadFrame(1, 2116, 2), 9, {0x01, 0x03, 4}},
        {"discovery", ReadFrame(0, 8000, 1), 7, {0x00, 0x03, 2, 1, 1}},
        {"response speed read", ReadFrame(1, 8002, 1), 7, {0x01, 0x03, 2}},
        {"pause", ReadFrame(1, 30000, 1), 7, {0x01, 0x03, 2}},
        {"resume", ReadFrame(1, 30001, 1), 7, {0x01, 0x03, 2}},
        {"keep-alive", ReadFrame(1, 30001, 2), 9, {0x01, 0x03, 4}},
        {"integration start (36)", WriteFrame(1, 36, Word(1)), 7, {0x01, 0x09, 0x00, 36, 0}},
        {"integration clear (136)", WriteFrame(1, 136, Word(3)), 7, {0x01, 0x09, 0x00, 136, 0}},
        {"settings write", WriteFrame(1, 2000, settings), 7, {0x01, 0x09, 0x00, 0xD0, 0x07}},
        {"calibration unlock", WriteFrame(1, 2120, Word(kUnlock)), 7, {0x01, 0x09, 0x00, 0x48, 0x08}},
        {"response speed write", WriteFrame(1, 8002, Word(2)), 7, {0x01, 0x09, 0x00, 0x42, 0x1F}},
        {"unknown register", ReadFrame(1, 4321, 1), 5, {0x01, 0x83, 0x02}},
        {"measurement read past the block", ReadFrame(1, 1100, 100), 5, {0x01, 0x83, 0x02}},
        {"unknown function", WithCrc({0x01, 0x06, 0x00, 0x24, 0x00, 0x01}), 5, {0x01, 0x86, 0x02}},
        {"integration command out of range", WriteFrame(1, 36, Word(9)), 5, {0x01, 0x90, 0x03}},
        {"settings write of the wrong size", WriteFrame(1, 2000, Bytes(24)), 5, {0x01, 0x90, 0x03}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads exactly its expected length, so any extra bytes would be caught by the
        // silence check after it.
        const Bytes reply = pc_->Ask(c.request, c.length);
        ASSERT_EQ(reply.size(), c.length);
        EXPECT_TRUE(CrcOk(reply));
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + c.head.size()), c.head);
        ExpectSilence(50);  // nothing beyond the reply
    }
}

TEST_F(RegisterMap, PartialReadsOfTheMeasurementBlockGiveThoseRegisters)
{
    const Bytes whole = pc_->Ask(ReadFrame(1, 100, 1074), 2153);
    ASSERT_EQ(whole.size(), 2153u);
    // Registers 144 to 149: SamplingNumber, N and the two scale factors.
    const Bytes part = pc_->Ask(ReadFrame(1, 144, 6), 17);
    ASSERT_EQ(part.size(), 17u);
    EXPECT_EQ(Bytes(part.begin() + 3, part.end() - 2), Bytes(whole.begin() + 3 + 88, whole.begin() + 3 + 100));
}

TEST_F(RegisterMap, FramesNotForThisInstrumentOrDamagedGetNoAnswer)
{
    Bytes damaged = ReadFrame(1, 2000, 13);
    // Flipping one bit of the register byte leaves the frame's CRC wrong.
    damaged[3] ^= 0x01;
    const struct {
        const char* name;
        Bytes frame;
    } ignored[] = {
        {"other address", ReadFrame(2, 2000, 13)},
        {"broadcast of a register other than 8000", ReadFrame(0, 100, 1074)},
        {"broadcast write of the settings", WriteFrame(0, 2000, BytesOf(sim::FactorySettings()))},
        {"wrong CRC", damaged},
        {"half a frame", Bytes{0x01, 0x03, 0x07}},
        {"noise", Bytes{0xFF, 0x00, 0x13, 0x88, 0x42}},
    };
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.name);
        pc_->Write(c.frame);
        // Each ignored frame must get no reply at all.
        ExpectSilence(150);
        // The instrument is not confused: the next good request is answered alone.
        const Bytes reply = pc_->Ask(ReadFrame(1, 8002, 1), 7);
        ASSERT_EQ(reply.size(), 7u);
        EXPECT_TRUE(CrcOk(reply));
        // Nothing more may follow, which would show if a leftover piece had been joined to the
        // request.
        ExpectSilence(50);
    }
}

TEST_F(RegisterMap, LogKeepsEveryFrameReceivedInOrderWithItsTime)
{
    // The frame for another address has a good CRC and is logged as valid, and the noise as
    // invalid; each write shows as one entry.
    const Bytes forOther = ReadFrame(2, 100, 1074);
    const Bytes noise{0xFF, 0x00, 0x42};
    const Bytes settings = ReadFrame(1, 2000, 13);
    const auto before = Clock::now();
    pc_->Write(forOther);
    ExpectSilence(100);
    pc_->Write(noise);
    ExpectSilence(100);
    ASSERT_EQ(pc_->Ask(settings, 31).size(), 31u);

    const std::vector<sim::FrameLogEntry> log = sim_->Received();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].bytes, forOther);
    EXPECT_TRUE(log[0].valid);
    EXPECT_EQ(log[1].bytes, noise);
    EXPECT_FALSE(log[1].valid);
    EXPECT_EQ(log[2].bytes, settings);
    // In order, from the first write on, each stamped when the simulator's
    // thread read it (a busy machine may read all three at once).
    EXPECT_GE(log[0].at, before);
    EXPECT_LE(log[0].at, log[1].at);
    EXPECT_LE(log[1].at, log[2].at);
    EXPECT_LE(log[2].at, Clock::now());
    sim_->ClearLog();
    EXPECT_TRUE(sim_->Received().empty());
}

TEST_F(RegisterMap, SettingsWriteIsKeptButModelAndSlopeSwitchStayTheInstruments)
{
    sim::SettingsRegisters s{};
    s.External_CT_Delay = -2.5f;
    s.CT = 100.0f;
    s.PT = 0.1f;
    s.Trigger = 4;
    s.ThdArithmetic = 1;
    s.FT = 39;
    s.FtSlopeSwitch = 7;
    s.LockRangeSwitch = 1;
    s.LockRangeVolBand = 5;
    s.LockRangeAmpBand = 6;
    s.Model = 40;
    s.Crossover_Filter = 500;
    s.StopTime = 100000000;
    // A settings write is acknowledged in 7 bytes.
    ASSERT_EQ(pc_->Ask(WriteFrame(1, 2000, BytesOf(s)), 7).size(), 7u);

    const Bytes reply = pc_->Ask(ReadFrame(1, 2000, 13), 31);
    ASSERT_EQ(reply.size(), 31u);
    // The read-back must equal what was written, except Model, which shows 10 instead of 40, and
    // FtSlopeSwitch, which keeps its factory value.
    sim::SettingsRegisters expected = s;
    expected.Model = 10;
    expected.FtSlopeSwitch = sim::FactorySettings().FtSlopeSwitch;
    EXPECT_EQ(Bytes(reply.begin() + 3, reply.end() - 2), BytesOf(expected));

    // Out-of-range list indexes are refused and change nothing.
    sim::SettingsRegisters bad = s;
    // One field out of range is enough to refuse the whole block with code 3.
    bad.LockRangeAmpBand = 7;
    const Bytes refused = pc_->Ask(WriteFrame(1, 2000, BytesOf(bad)), 5);
    EXPECT_EQ(refused, WithCrc({0x01, 0x90, 0x03}));
    // The settings must read back byte for byte as before the refused write.
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 2000, 13), 31), reply);
}

TEST_F(RegisterMap, ModelChosenAtStartIsReportedInTheSettingsBlock)
{
    // Each model needs a restart with new options, and data byte 19 of the settings read reports
    // it.
    for (uint8_t model : {5, 20, 40}) {
        sim::SimOptions o;
        o.model = model;
        Restart(o);
        const Bytes reply = pc_->Ask(ReadFrame(1, 2000, 13), 31);
        ASSERT_EQ(reply.size(), 31u);
        EXPECT_EQ(reply[3 + 19], model);
    }
}

TEST_F(RegisterMap, CalibrationWritesNeedTheUnlockWord)
{
    // 90/360 of 0.02 is 0.005, the float stored at register 2116.
    const float phase = 90.0f / 360.0f * 0.02f;
    // While locked, calibration writes get function 0x90 with code 1.
    const Bytes locked = WithCrc({0x01, 0x90, 0x01});
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2100, BytesOf(220.05f)), 5), locked);
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2122, Word(1)), 5), locked);
    // A wrong word keeps it locked.
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2120, Word(kUnlock ^ 1)), 7).size(), 7u);
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2116, BytesOf(phase)), 5), locked);

    // The right word unlocks. Each write then gets its ack with the register low byte first, e.g.
    // 2100 as 34 08 and 2122 as 4A 08.
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2120, Word(kUnlock)), 7), WithCrc({0x01, 0x09, 0x00, 0x48, 0x08}));
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2100, BytesOf(220.05f)), 7), WithCrc({0x01, 0x09, 0x00, 0x34, 0x08}));
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2108, BytesOf(0.20005f)), 7), WithCrc({0x01, 0x09, 0x00, 0x3C, 0x08}));
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2116, BytesOf(phase)), 7), WithCrc({0x01, 0x09, 0x00, 0x44, 0x08}));
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2122, Word(1)), 7), WithCrc({0x01, 0x09, 0x00, 0x4A, 0x08}));
    // Values are still checked once unlocked: 2 is refused at 2122, and so is a 2-byte write to
    // 2116, where the float needs 4.
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2122, Word(2)), 5), WithCrc({0x01, 0x90, 0x03}));
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2116, Bytes(2)), 5), WithCrc({0x01, 0x90, 0x03}));

    // Writing 0 to the unlock register locks again, as the refused write after it shows.
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2120, Word(0)), 7).size(), 7u);
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 2108, BytesOf(1.0f)), 5), locked);
    // The read-back works locked too and gives the stored float, not degrees.
    const Bytes back = pc_->Ask(ReadFrame(1, 2116, 2), 9);
    // The expected reply is address, function 3, 4 data bytes and the phase float's raw bytes,
    // then the CRC.
    EXPECT_EQ(back, WithCrc([&] { Bytes b{0x01, 0x03, 4}; const Bytes f = BytesOf(phase); b.insert(b.end(), f.begin(), f.end()); return b; }()));

    // After relocking, the values stored while unlocked remain, and rangeDelay holds the 1 written
    // to 2122.
    const sim::InstrumentStatus st = sim_->Status();
    EXPECT_TRUE(st.calibrationLocked);
    EXPECT_FLOAT_EQ(st.voltageReference, 220.05f);
    EXPECT_FLOAT_EQ(st.currentReference, 0.20005f);
    EXPECT_EQ(st.rangeDelay, 1);
}

TEST_F(RegisterMap, AddressAndBaudChangeThroughBroadcast)
{
    // Discovery on address 0 reads register 8000 and gets two data bytes, address then speed, here
    // 1 and 1.
    EXPECT_EQ(pc_->Ask(ReadFrame(0, 8000, 1), 7), WithCrc({0x00, 0x03, 0x02, 0x01, 0x01}));
    // New address 7 at 19200 baud: acknowledged from address 0, then in force.
    EXPECT_EQ(pc_->Ask(WriteFrame(0, 8000, {7, 0}), 7), WithCrc({0x00, 0x09, 0x00, 0x40, 0x1F}));
    // The new address and speed byte read back as 07 00.
    EXPECT_EQ(pc_->Ask(ReadFrame(0, 8000, 1), 7), WithCrc({0x00, 0x03, 0x02, 0x07, 0x00}));
    // Address 1 now gets no answer. The PC side has kept its line speed and is still answered at
    // address 7.
    pc_->Write(ReadFrame(1, 8002, 1));
    ExpectSilence();
    EXPECT_EQ(pc_->Ask(ReadFrame(7, 8002, 1), 7).size(), 7u);
    // Speed byte 0 shows as 19200 in the status.
    EXPECT_EQ(sim_->Status().baud, sim::Baud::k19200);
    // Address 0 cannot be given.
    EXPECT_EQ(pc_->Ask(WriteFrame(0, 8000, {0, 1}), 5), WithCrc({0x00, 0x90, 0x03}));
}

TEST_F(RegisterMap, WithLineSpeedCheckingOnlyTheInstrumentsOwnBaudIsAnswered)
{
    sim::SimOptions o;
    o.checkLineSpeed = true;  // the instrument runs at 115200
    // Restarts with line-speed checking on and the PC side at 19200.
    Restart(o, B19200);
    // The analyser's discovery: first at 19200, unanswered, then at 115200.
    // The speed is changed only once the simulator has read the frame: it
    // knows the line's speed when it reads, not when the bytes were sent.
    const auto readFrames = [&] { return sim_->Received().size(); };
    pc_->Write(ReadFrame(0, 8000, 1));
    // Waits until the simulator has logged the frame before judging the silence.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return readFrames() == 1; }));
    ExpectSilence(250);
    pc_->SetSpeed(B115200);
    EXPECT_EQ(pc_->Ask(ReadFrame(0, 8000, 1), 7), WithCrc({0x00, 0x03, 0x02, 0x01, 0x01}));
    // The change to 19200 is made at 115200; then only 19200 is answered.
    EXPECT_EQ(pc_->Ask(WriteFrame(0, 8000, {1, 0}), 7).size(), 7u);
    // The old speed now gets no answer.
    pc_->Write(ReadFrame(1, 8002, 1));
    ExpectSilence(250);
    pc_->SetSpeed(B19200);
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 8002, 1), 7).size(), 7u);
}

TEST_F(RegisterMap, ResponseSpeedPauseAndResume)
{
    // Response speed 2 is accepted and reads back little-endian as 02 00; 3 is refused with code
    // 3.
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 8002, Word(2)), 7).size(), 7u);
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 8002, 1), 7), WithCrc({0x01, 0x03, 0x02, 0x02, 0x00}));
    EXPECT_EQ(pc_->Ask(WriteFrame(1, 8002, Word(3)), 5), WithCrc({0x01, 0x90, 0x03}));

    // Reading register 30000 pauses the instrument.
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 30000, 1), 7).size(), 7u);
    EXPECT_TRUE(sim_->Status().paused);
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 100, 1074), 2153).size(), 2153u);  // a paused instrument still answers
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 30001, 2), 9).size(), 9u);          // a keep-alive does not resume
    EXPECT_TRUE(sim_->Status().paused);
    // A one-register read of 30001 resumes, and the keep-alive before it was counted once.
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 30001, 1), 7).size(), 7u);
    EXPECT_FALSE(sim_->Status().paused);
    EXPECT_EQ(sim_->Status().keepAlives, 1u);
}

// Integration figures of a measurement reply.
struct Integrated {
    float ah, wh, averagePower, activePower, current;
    uint32_t seconds;
};

// Reads the whole measurement block: Ah at 134, Wh at 136, average power at 140, active power at
// 124, current at 112 and seconds at 138. On a short reply the EXPECT records a failure, and Image
// returns zeros for registers past its data, so the helper still returns.
Integrated ReadIntegration(PcPort& pc)
{
    const Bytes reply = pc.Ask(ReadFrame(1, 100, 1074), 2153);
    EXPECT_EQ(reply.size(), 2153u);
    const Image m(reply, 100);
    return {m.F(134), m.F(136), m.F(140), m.F(124), m.F(112), m.U32(138)};
}

TEST_F(RegisterMap, IntegrationFollowsStartStopAndClear)
{
    Integrated i = ReadIntegration(*pc_);
    EXPECT_EQ(i.seconds, 0u);
    EXPECT_EQ(i.wh, 0.0f);

    // Word 1 at register 36 starts integrating; words 2 and 3 at 136 stop and clear.
    ASSERT_EQ(pc_->Ask(WriteFrame(1, 36, Word(1)), 7).size(), 7u);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Polls every 100 ms for up to 10 s until two seconds have been counted.
    while ((i = ReadIntegration(*pc_)).seconds < 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GE(i.seconds, 2u);
    // Energy and charge agree with the power, current and time of the same reply.
    EXPECT_NEAR(i.averagePower, i.activePower, 1e-3 * std::fabs(i.activePower));
    // Wh times 3600 gives watt-seconds, which must lie between P times the counted seconds and P
    // times one second more, for a partial second, each with 0.1 % slack. For example, P = 200 W
    // and 2 s give 399.6 to 600.6.
    EXPECT_GE(i.wh * 3600.0, i.activePower * i.seconds * 0.999);
    EXPECT_LE(i.wh * 3600.0, i.activePower * (i.seconds + 1) * 1.001);
    // Ah over Wh must equal current over active power within 0.1 %.
    EXPECT_NEAR(i.ah / i.wh, i.current / i.activePower, 1e-3 * i.current / i.activePower);

    ASSERT_EQ(pc_->Ask(WriteFrame(1, 136, Word(2)), 7).size(), 7u);
    const Integrated stopped = ReadIntegration(*pc_);
    EXPECT_FALSE(sim_->Status().integrating);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // time passing must not count
    const Integrated later = ReadIntegration(*pc_);
    // Seconds and Wh stay at their values from when integration stopped.
    EXPECT_EQ(later.seconds, stopped.seconds);
    EXPECT_EQ(later.wh, stopped.wh);

    ASSERT_EQ(pc_->Ask(WriteFrame(1, 136, Word(3)), 7).size(), 7u);
    // A clear resets all counted figures to zero.
    const Integrated cleared = ReadIntegration(*pc_);
    EXPECT_EQ(cleared.seconds, 0u);
    EXPECT_EQ(cleared.wh, 0.0f);
    EXPECT_EQ(cleared.ah, 0.0f);
    EXPECT_EQ(cleared.averagePower, 0.0f);
}

TEST_F(RegisterMap, IntegrationEndsItselfAtTheStopTime)
{
    sim::SettingsRegisters s = sim::FactorySettings();
    // A stop time of 1 ends integration on its own after one second.
    s.StopTime = 1;
    ASSERT_EQ(pc_->Ask(WriteFrame(1, 2000, BytesOf(s)), 7).size(), 7u);
    ASSERT_EQ(pc_->Ask(WriteFrame(1, 36, Word(1)), 7).size(), 7u);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Waits up to 10 s for the status to show that integration has ended.
    while (sim_->Status().integrating && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Integrated i = ReadIntegration(*pc_);
    EXPECT_EQ(i.seconds, 1u);
    // One second at power P gives P watt-seconds, that is Wh times 3600, within 0.1 %.
    EXPECT_NEAR(i.wh * 3600.0, i.activePower, 1e-3 * i.activePower);
}

}  // namespace
}  // namespace simtest
