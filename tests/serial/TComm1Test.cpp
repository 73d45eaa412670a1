// TComm over pseudo-terminals: opening and its failures, the settings on the
// device, block writes, the 100 ms poll with and without AfterTrigger, and
// the input reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "serial/TComm1.h"
#include "tests/support/PtyFixture.h"
#include "tests/support/TestSupport.h"

using namespace serial;
using testsupport::PtyPort;
using testsupport::PumpUntil;

namespace {

const std::string kCannotConnect = "  Can not connect the instrument!  ";
const std::string kNotOpen = "COM Port is not opened yet!";

// Deterministic test bytes whose value depends on the position, so a lost, repeated or shifted
// chunk changes the comparison. The i >> 7 term makes bytes 256 apart differ: at i = 0 the byte is
// 5, at i = 256 it is (3333 ^ 2) & 0xFF = 7.
std::vector<uint8_t> Pattern(size_t n, unsigned seed = 5)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 13 + seed) ^ (i >> 7));
    return v;
}

// Port ordinals are zero based, so COM130 is ordinal 129; StartsClosedWithTheDefaults pins
// pnCOM255 at 254 to match.
TComPortNumber Port(int n) { return static_cast<TComPortNumber>(n - 1); }

// Returns the message of an ECommError thrown by fn, or an empty string when fn returns normally;
// any other exception escapes and fails the test.
std::string CommErrorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const ECommError& e) {
        return e.Message;
    }
    return "";
}

// Reads the settings the device itself holds, not the component's properties; a closed port or a
// failed read records a test failure and returns the default-constructed state.
platform::TDCB DeviceState(TComm& comm)
{
    platform::TDCB dcb;
    EXPECT_TRUE(comm.Handle() && comm.Handle()->GetCommState(dcb));
    return dcb;
}

class CommTest : public ::testing::Test {
protected:
    // A component as the main windows stream it, on port n of the test's
    // ports folder.
    std::unique_ptr<TComm> MakeComm(int n, bool afterTrigger = false)
    {
        // The component is created without an owner, so the unique_ptr alone decides when it is
        // destroyed and its port released.
        auto comm = std::make_unique<TComm>(nullptr);
        comm->SetCommPort(Port(n));
        // A threshold of 1 lets a poll that finds any queued byte raise OnReceiveData;
        // ThresholdZeroNeverRaisesTheEvent shows that 0 keeps the event quiet.
        comm->SetRThreshold(1);
        comm->SetAfterTrigger(afterTrigger);
        // On a port that is not yet open this write has no effect:
        // OnlyZeroWrittenToDataCountPurges shows that only a zero purges, and only while the port
        // is open.
        comm->SetDataCount(100);
        return comm;
    }
    // The poll timer off, so that a test runs the polls itself.
    static void StopPolling(TComm& comm)
    {
        // The poll timer is found among the component's owned children by type, so a test needs no
        // accessor for it and then drives ProcTimer by hand.
        for (int i = 0; i < comm.ComponentCount(); ++i)
            if (auto* t = dynamic_cast<platform::TTimer*>(comm.Components(i))) t->SetEnabled(false);
    }
    // Waits until the device holds count bytes.
    static bool Queued(TComm& comm, uint32_t count)
    {
        // Runs the event loop until the device reports exactly count queued bytes; the bool tells
        // the caller whether that state was reached.
        return PumpUntil([&] { return comm.DataCount() == count; });
    }

    // Temporary folder in which each PtyPort publishes its pseudo-terminal under a COMn name, so
    // the component can find it by port number.
    testsupport::TempPortsDir dir;
    // Records every message box instead of showing it, so tests can check Shown for text, icon and
    // buttons, or run code while a box is up.
    testsupport::ScriptedResponder boxes;
};

}  // namespace

TEST_F(CommTest, StartsClosedWithTheDefaults)
{
    // Constructing a TComm resets this global, so it is set to a non-zero value first to make the
    // reset visible.
    Old_DataCount = 77;
    TComm comm(nullptr);
    EXPECT_EQ(Old_DataCount, 0);
    // The default port is COM2, ordinal 1.
    EXPECT_EQ(comm.CommPort(), pnCOM2);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(comm.Handle(), nullptr);
    EXPECT_EQ(comm.BaudRate(), br9600);
    EXPECT_EQ(comm.HwHandShaking(), hhNone);
    EXPECT_EQ(comm.SwHandShaking(), shNone);
    EXPECT_EQ(comm.DataBits(), DB8);
    EXPECT_EQ(comm.Parity(), None);
    EXPECT_EQ(comm.StopBits(), SB1);
    EXPECT_EQ(comm.InputLen(), 0u);
    EXPECT_EQ(comm.RThreshold(), 0u);
    EXPECT_FALSE(comm.AfterTrigger());
    EXPECT_FALSE(comm.DTREnabled());
    EXPECT_FALSE(comm.RTSEnabled());
    EXPECT_EQ(comm.DataCount2(), 0u);
    // These pin the enum ordinals: 255 ports numbered from zero, and 15 baud rates ending at
    // ordinal 14, which the rate table in SettersApplyToTheOpenPort relies on.
    EXPECT_EQ(pnCOM255, 254);
    EXPECT_EQ(br230400, 14);
}

TEST_F(CommTest, StreamedSettingsLeaveAClosedPortAlone)
{
    // Creates a pseudo-terminal that the component opens as COM130.
    PtyPort pty(dir.Path(), 130);
    auto comm = MakeComm(130);
    comm->SetPortOpen(false);
    comm->SetBaudRate(br115200);
    comm->SetParity(Even);
    comm->SetDTREnabled(true);
    comm->SetRTSEnabled(true);
    EXPECT_FALSE(comm->PortOpen());
    // While the port is closed the DTR and RTS setters drop their values, unlike the baud rate,
    // which is kept for the next opening.
    EXPECT_FALSE(comm->DTREnabled()) << "nothing is stored while closed";
    EXPECT_FALSE(comm->RTSEnabled());
    EXPECT_EQ(comm->BaudRate(), br115200);
    EXPECT_EQ(comm->DataCount(), 0u);
    EXPECT_TRUE(boxes.Shown.empty());
    // Nobody holds the port.
    EXPECT_TRUE(platform::ProbeSerialPort("COM130"));
}

TEST_F(CommTest, OpensExclusivelyAndOnlyOnce)
{
    PtyPort pty(dir.Path(), 131);
    auto comm = MakeComm(131);
    comm->SetPortOpen(true);
    ASSERT_TRUE(comm->PortOpen());
    ASSERT_NE(comm->Handle(), nullptr);
    // The component opens the slave side of the pseudo-terminal, which the test keeps as the far
    // end.
    EXPECT_EQ(comm->Handle()->DevicePath(), pty.SlavePath());
    const auto state = DeviceState(*comm);
    EXPECT_EQ(state.BaudRate, 9600u);
    EXPECT_EQ(state.ByteSize, 8);
    EXPECT_EQ(state.Parity, platform::NOPARITY);
    EXPECT_EQ(state.StopBits, platform::ONESTOPBIT);

    // A second component cannot have it.
    auto other = MakeComm(131);
    // The first component holds the port exclusively, so a second one gets an ECommError and keeps
    // no handle.
    EXPECT_EQ(CommErrorOf([&] { other->SetPortOpen(true); }), kCannotConnect);
    EXPECT_FALSE(other->PortOpen());
    EXPECT_EQ(other->Handle(), nullptr);

    // Opening again only says so.
    comm->SetPortOpen(true);
    // Opening an open port raises nothing; it shows exactly one error box and the port stays open.
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "COM Port has been opened!");
    EXPECT_EQ(boxes.Shown[0].Icon(), unsigned(platform::MB_ICONERROR));
    EXPECT_EQ(boxes.Shown[0].Buttons(), unsigned(platform::MB_OK));
    EXPECT_TRUE(comm->PortOpen());

    comm->SetPortOpen(false);
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_EQ(comm->Handle(), nullptr);
    // Closing an already closed port does not raise.
    comm->SetPortOpen(false);
    // Once the first component has let go, the second can open the port.
    other->SetPortOpen(true);
    EXPECT_TRUE(other->PortOpen());
}

TEST_F(CommTest, PortHeldByAnotherProgramCannotConnect)
{
    PtyPort pty(dir.Path(), 153);
    const std::string mark = dir.Path() + "/held";
    // PORT_HOLDER names the holder program. Opening the pipe for writing keeps the holder's
    // standard input open, so it keeps the port until pclose. The mark file appears only through a
    // rename, so once it exists its contents are complete.
    FILE* holder = ::popen((std::string(PORT_HOLDER) + " COM153 " + mark).c_str(), "w");
    ASSERT_NE(holder, nullptr);
    // The holder is a program of its own: a sanitizer build of it may take
    // long to start on a busy machine.
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(mark); }, 60000));
    std::string state;
    std::ifstream(mark) >> state;
    ASSERT_EQ(state, "held");

    auto comm = MakeComm(153);
    EXPECT_EQ(CommErrorOf([&] { comm->SetPortOpen(true); }), kCannotConnect);
    EXPECT_FALSE(comm->PortOpen());
    ::pclose(holder);
    comm->SetPortOpen(true);
    EXPECT_TRUE(comm->PortOpen()) << "free again once the other program let go";
}

TEST_F(CommTest, EveryPortNumberOpensThroughTheSameName)
{
    // One-, two- and three-digit numbers and the highest port all map to the same naming scheme.
    for (int n : {1, 12, 99, 255}) {
        PtyPort pty(dir.Path(), n);
        auto comm = MakeComm(n);
        comm->SetPortOpen(true);
        ASSERT_TRUE(comm->PortOpen()) << n;
        EXPECT_EQ(comm->Handle()->DevicePath(), pty.SlavePath());
    }
}

TEST_F(CommTest, MissingPortCannotConnect)
{
    // No pseudo-terminal exists for COM132, so opening fails with the same message as a port held
    // by someone else.
    auto comm = MakeComm(132);
    EXPECT_EQ(CommErrorOf([&] { comm->SetPortOpen(true); }), kCannotConnect);
    EXPECT_FALSE(comm->PortOpen());
}

TEST_F(CommTest, CommPortTakesEffectAtTheNextOpening)
{
    PtyPort first(dir.Path(), 133);
    PtyPort second(dir.Path(), 134);
    auto comm = MakeComm(133);
    comm->SetPortOpen(true);
    // Changing the port number while open keeps the current device, and COM133 stays held until
    // the port is closed and reopened.
    comm->SetCommPort(Port(134));
    EXPECT_EQ(comm->Handle()->DevicePath(), first.SlavePath());
    EXPECT_FALSE(platform::ProbeSerialPort("COM133"));
    comm->SetPortOpen(false);
    comm->SetPortOpen(true);
    EXPECT_EQ(comm->Handle()->DevicePath(), second.SlavePath());
}

TEST_F(CommTest, SettersApplyToTheOpenPort)
{
    PtyPort pty(dir.Path(), 135);
    auto comm = MakeComm(135);
    // Set while closed, the rate is stored and written to the device at the next opening.
    comm->SetBaudRate(br14400);  // stored only
    comm->SetPortOpen(true);
    EXPECT_EQ(DeviceState(*comm).BaudRate, 14400u);

    // Indexed by TBaudRate ordinal: b = 7, br14400, expects 14400 on the device.
    const uint32_t rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400,
                              19200, 38400, 56000, 57600, 76800, 115200, 230400};
    for (int b = 0; b <= br230400; ++b) {
        comm->SetBaudRate(static_cast<TBaudRate>(b));
        EXPECT_EQ(DeviceState(*comm).BaudRate, rates[b]) << b;
    }
    // Ordinal 20 lies past br230400 and falls back to 230400.
    comm->SetBaudRate(static_cast<TBaudRate>(20));
    EXPECT_EQ(DeviceState(*comm).BaudRate, 230400u) << "any other ordinal runs at 230400";

    // The same value does not touch the port.
    comm->SetBaudRate(br56000);
    // The device rate is changed behind the component's back. Setting the same br56000 again
    // leaves it at 300, so an unchanged value is not written. The different br76800 writes the
    // whole state again.
    platform::TDCB dcb = DeviceState(*comm);
    dcb.BaudRate = 300;
    ASSERT_TRUE(comm->Handle()->SetCommState(dcb));
    comm->SetBaudRate(br56000);
    EXPECT_EQ(DeviceState(*comm).BaudRate, 300u);
    comm->SetBaudRate(br76800);
    EXPECT_EQ(DeviceState(*comm).BaudRate, 76800u);

    comm->SetStopBits(SB1_5);
    // The device reports 1.5 stop bits as two stop bits.
    EXPECT_EQ(DeviceState(*comm).StopBits, platform::TWOSTOPBITS);
    comm->SetStopBits(SB2);
    comm->SetHwHandShaking(hhRTSCTS);
    EXPECT_EQ(DeviceState(*comm).Flags & (platform::DCB_fOutxCtsFlow | platform::DCB_RTS_CONTROL_HANDSHAKE),
              uint32_t(platform::DCB_fOutxCtsFlow | platform::DCB_RTS_CONTROL_HANDSHAKE));
    comm->SetHwHandShaking(hhNoneRTSON);
    EXPECT_EQ(DeviceState(*comm).Flags & 0x3004u, uint32_t(platform::DCB_RTS_CONTROL_ENABLE));
    comm->SetSwHandShaking(shXonXoff);
    EXPECT_EQ(DeviceState(*comm).Flags & (platform::DCB_fOutX | platform::DCB_fInX),
              uint32_t(platform::DCB_fOutX | platform::DCB_fInX));
    comm->SetHwHandShaking(hhNone);
    comm->SetSwHandShaking(shNone);
    const auto state = DeviceState(*comm);
    // With both handshakes back to none, only the binary flag stays set, while the rate and stop
    // bits survive the flag changes.
    EXPECT_EQ(state.Flags, uint32_t(platform::DCB_fBinary));
    EXPECT_EQ(state.BaudRate, 76800u);
    EXPECT_EQ(state.StopBits, platform::TWOSTOPBITS);
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(CommTest, SettingsThePortRefusesRaiseAndAreUndone)
{
    // A pseudo-terminal carries 8 data bits without parity only.
    PtyPort pty(dir.Path(), 136);
    auto comm = MakeComm(136);
    comm->SetBaudRate(br19200);
    comm->SetPortOpen(true);
    // A refused setting raises and the property returns to its old value, while the port stays
    // open at its earlier rate.
    EXPECT_EQ(CommErrorOf([&] { comm->SetParity(Even); }), "Cannot set comm state");
    EXPECT_EQ(comm->Parity(), None);
    EXPECT_EQ(CommErrorOf([&] { comm->SetDataBits(DB7); }), "Cannot set comm state");
    EXPECT_EQ(comm->DataBits(), DB8);
    EXPECT_TRUE(comm->PortOpen());
    EXPECT_EQ(DeviceState(*comm).BaudRate, 19200u);

    // Opening with settings the port refuses leaves it closed and free.
    comm->SetPortOpen(false);
    auto odd = MakeComm(136);
    odd->SetParity(Odd);
    // An opening whose settings the device refuses raises, leaves no handle and releases the port,
    // which the first component then reopens.
    EXPECT_EQ(CommErrorOf([&] { odd->SetPortOpen(true); }), "Cannot set comm state");
    EXPECT_FALSE(odd->PortOpen());
    EXPECT_EQ(odd->Handle(), nullptr);
    comm->SetPortOpen(true);
    EXPECT_TRUE(comm->PortOpen());
}

TEST_F(CommTest, DeviceGoneMakesSettingsFail)
{
    PtyPort pty(dir.Path(), 137);
    auto comm = MakeComm(137);
    comm->SetPortOpen(true);
    // Once the device is gone, applying a setting raises and keeps the old rate, and a block write
    // reports failure rather than raising.
    pty.Vanish();
    EXPECT_EQ(CommErrorOf([&] { comm->SetBaudRate(br115200); }), "Cannot set comm state");
    EXPECT_EQ(comm->BaudRate(), br9600);
    const uint8_t frame[] = {1, 2, 3};
    EXPECT_FALSE(comm->OutputBlockByte(frame, 3));
}

TEST_F(CommTest, WritesOnAClosedPortShowTheBoxAndFail)
{
    PtyPort pty(dir.Path(), 138);
    auto comm = MakeComm(138);
    const uint8_t frame[] = {1, 3, 0, 100};
    // Each of the three write forms on a closed port returns false and shows a "not opened" error
    // box.
    const std::function<bool()> writes[] = {
        [&] { return comm->OutputBlockByte(frame, 4); },
        [&] { return comm->OutputByte(frame); },
        [&] { return comm->OutputString("text"); },
    };
    for (const auto& write : writes) EXPECT_FALSE(write());
    ASSERT_EQ(boxes.Shown.size(), 3u);
    for (const auto& box : boxes.Shown) {
        EXPECT_EQ(box.Text, kNotOpen);
        EXPECT_EQ(box.Icon(), unsigned(platform::MB_ICONERROR));
    }
    comm->SetPortOpen(true);
    // Opening the port afterwards shows that none of the failed writes was queued for the far end.
    EXPECT_TRUE(pty.ReadExactly(1, 100).empty()) << "nothing was sent";
}

TEST_F(CommTest, WritesReachTheFarEnd)
{
    PtyPort pty(dir.Path(), 139);
    auto comm = MakeComm(139);
    comm->SetPortOpen(true);
    std::array<uint8_t, 128> buffer{};
    std::iota(buffer.begin(), buffer.end(), 0);
    EXPECT_TRUE(comm->OutputBlockByte(buffer, 6));
    EXPECT_EQ(pty.ReadExactly(6), std::vector<uint8_t>({0, 1, 2, 3, 4, 5}));
    // The count is checked against the array's size of 128, so 129 is refused.
    EXPECT_FALSE(comm->OutputBlockByte(buffer, 129)) << "never past the caller's array";
    const uint8_t bytes[] = {9, 0, 8};
    // The whole three-byte array is sent, including its zero byte.
    EXPECT_TRUE(comm->OutputByte(bytes));
    EXPECT_TRUE(comm->OutputString("AT\r"));
    EXPECT_EQ(pty.ReadExactly(6), std::vector<uint8_t>({9, 0, 8, 'A', 'T', '\r'}));
    EXPECT_TRUE(pty.ReadExactly(1, 100).empty());
    const auto block = Pattern(5000);
    // A block larger than a typical device buffer arrives whole and in order.
    EXPECT_TRUE(comm->OutputBlockByte(block, 5000));
    EXPECT_EQ(pty.ReadExactly(5000), block);
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(CommTest, ABlockOfOneRecordingPacketIsCountedAndReadWhole)
{
    PtyPort pty(dir.Path(), 140);
    auto comm = MakeComm(140);
    comm->SetPortOpen(true);
    int events = 0;
    comm->OnReceiveData = [&](platform::TObject* sender) {
        EXPECT_EQ(sender, comm.get());
        ++events;
    };
    const auto packet = Pattern(4109);
    ASSERT_TRUE(pty.Write(packet));
    ASSERT_TRUE(PumpUntil([&] { return comm->DataCount2() == 4109; }));
    EXPECT_GE(events, 1);
    const uint8_t* p = nullptr;
    // ReadInputByte returns the index of the last byte read, one less than the count: 4109 bytes
    // give 4108. The returned pointer gives access to all 4109 bytes.
    ASSERT_EQ(comm->ReadInputByte(p), 4108);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4109), packet);
}

TEST_F(CommTest, WithoutAfterTriggerEveryPollWithInputRaisesTheEvent)
{
    PtyPort pty(dir.Path(), 141);
    auto comm = MakeComm(141);
    StopPolling(*comm);
    comm->SetPortOpen(true);
    std::vector<uint32_t> seen;
    // Each event records how many bytes were queued when it was raised.
    comm->OnReceiveData = [&](platform::TObject*) { seen.push_back(comm->DataCount2()); };

    const auto reply = Pattern(2153);
    // The chunks carry 700, 800 and 653 bytes, so the counts seen are 700, 1500 and 2153. The
    // extra poll finds no new input but unread bytes, and still raises a fourth event.
    const size_t parts[][2] = {{0, 700}, {700, 1500}, {1500, 2153}};
    for (const auto& part : parts) {
        ASSERT_TRUE(pty.Write(std::vector<uint8_t>(reply.begin() + part[0], reply.begin() + part[1])));
        ASSERT_TRUE(Queued(*comm, static_cast<uint32_t>(part[1])));
        comm->ProcTimer(nullptr);
    }
    comm->ProcTimer(nullptr);
    EXPECT_EQ(seen, std::vector<uint32_t>({700, 1500, 2153, 2153}));

    const uint8_t* p = nullptr;
    // After the read the queue is empty, so the next poll raises nothing.
    ASSERT_EQ(comm->ReadInputByte(p), 2152);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 2153), reply);
    comm->ProcTimer(nullptr);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(comm->DataCount2(), 0u);
}

TEST_F(CommTest, AfterTriggerWaitsForAStableCount)
{
    PtyPort pty(dir.Path(), 142);
    auto comm = MakeComm(142, true);
    StopPolling(*comm);
    comm->SetPortOpen(true);
    std::vector<uint32_t> seen;
    comm->OnReceiveData = [&](platform::TObject*) { seen.push_back(comm->DataCount2()); };

    const auto reply = Pattern(2153);
    const size_t parts[][2] = {{0, 700}, {700, 1500}, {1500, 2153}};
    for (const auto& part : parts) {
        ASSERT_TRUE(pty.Write(std::vector<uint8_t>(reply.begin() + part[0], reply.begin() + part[1])));
        ASSERT_TRUE(Queued(*comm, static_cast<uint32_t>(part[1])));
        comm->ProcTimer(nullptr);
        EXPECT_TRUE(seen.empty()) << "the count is still changing";
        // Each poll stores the count it saw in Old_DataCount, and the event waits until a poll
        // finds the same count again.
        EXPECT_EQ(Old_DataCount, int32_t(part[1]));
    }
    // Unread input raises the event at every second poll.
    std::vector<size_t> after;
    for (int i = 0; i < 4; ++i) {
        comm->ProcTimer(nullptr);
        after.push_back(seen.size());
    }
    // Trace: the first extra poll sees 2153 again and raises; the second does not; the third
    // raises and the fourth does not.
    EXPECT_EQ(after, std::vector<size_t>({1, 1, 2, 2}));
    EXPECT_EQ(seen, std::vector<uint32_t>({2153, 2153}));
}

TEST_F(CommTest, ThresholdZeroNeverRaisesTheEvent)
{
    PtyPort pty(dir.Path(), 143);
    auto comm = MakeComm(143);
    // With a zero threshold, queued bytes are still counted but never announced.
    comm->SetRThreshold(0);
    StopPolling(*comm);
    comm->SetPortOpen(true);
    int events = 0, modem = 0, errors = 0;
    comm->OnReceiveData = [&](platform::TObject*) { ++events; };
    comm->OnModemStateChange = [&](platform::TObject*, uint32_t) { ++modem; };
    comm->OnReceiveError = [&](platform::TObject*, uint32_t) { ++errors; };
    ASSERT_TRUE(pty.Write(Pattern(10)));
    ASSERT_TRUE(Queued(*comm, 10));
    comm->ProcTimer(nullptr);
    EXPECT_EQ(comm->DataCount2(), 10u);
    EXPECT_EQ(events, 0);
    // The lines of a pseudo-terminal cannot be read: nothing changes.
    EXPECT_EQ(modem, 0);
    EXPECT_EQ(errors, 0);
    // Neither the event nor the error word changes on a pseudo-terminal.
    EXPECT_EQ(comm->CommEvent(), 0u);
    EXPECT_EQ(comm->CommError(), 0u);
    EXPECT_FALSE(comm->CDHolding());
    EXPECT_FALSE(comm->CTSHolding());
}

TEST_F(CommTest, PollOfAClosedPortDoesNothing)
{
    // No pseudo-terminal exists and the port is never opened.
    auto comm = MakeComm(144);
    int events = 0;
    comm->OnReceiveData = [&](platform::TObject*) { ++events; };
    // A manual poll and 250 ms of timer polls on a closed port raise no event and show no box.
    comm->ProcTimer(nullptr);
    testsupport::PumpFor(250);
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(CommTest, HandlerThatClosesThePortEndsThePollWithTheError)
{
    PtyPort pty(dir.Path(), 145);
    auto comm = MakeComm(145);
    comm->SetPortOpen(true);
    int events = 0;
    comm->OnReceiveData = [&](platform::TObject*) {
        ++events;
        // Closing the port inside the handler makes the rest of that poll fail. The failure shows
        // up as an exception box around the "not opened" text, and later polls find the port
        // closed.
        comm->SetPortOpen(false);
    };
    ASSERT_TRUE(pty.Write(Pattern(7)));
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Shown.empty(); }));
    EXPECT_EQ(boxes.Shown[0].Text, platform::ExceptionBoxText(kNotOpen));
    testsupport::PumpFor(250);
    EXPECT_EQ(events, 1) << "the next polls find the port closed";
    EXPECT_EQ(boxes.Shown.size(), 1u);
}

TEST_F(CommTest, PollGoesOnInsideAMessageBoxOfTheHandler)
{
    PtyPort pty(dir.Path(), 146);
    auto comm = MakeComm(146);
    comm->SetPortOpen(true);
    int events = 0;
    comm->OnReceiveData = [&](platform::TObject*) {
        if (++events == 1) platform::ShowMessage("reply");
    };
    // Runs while the handler's box is up. Pumping there must let further polls raise the event, so
    // polling goes on inside the handler's own box.
    boxes.WhileOpen = [&](const platform::MessageBoxRequest&) {
        EXPECT_TRUE(PumpUntil([&] { return events >= 3; }));
    };
    ASSERT_TRUE(pty.Write(Pattern(3)));
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Shown.empty(); }));
    EXPECT_GE(events, 3);
}

TEST_F(CommTest, ReadsTakeTheWholeQueueAndNothingTwice)
{
    PtyPort pty(dir.Path(), 147);
    auto comm = MakeComm(147);
    const uint8_t* p = nullptr;
    // Reads on a closed port raise ECommError, unlike writes, which show a box and return false.
    EXPECT_EQ(CommErrorOf([&] { comm->ReadInputByte(p); }), kNotOpen);
    EXPECT_EQ(CommErrorOf([&] { comm->Input(); }), kNotOpen);
    StopPolling(*comm);
    comm->SetPortOpen(true);

    // An empty queue gives -1 and a null pointer.
    EXPECT_EQ(comm->ReadInputByte(p), -1);
    EXPECT_EQ(p, nullptr);
    ASSERT_TRUE(pty.Write(std::vector<uint8_t>{0x41, 0x42, 0x00, 0x43, 0x44}));
    ASSERT_TRUE(Queued(*comm, 5));
    ASSERT_EQ(comm->ReadInputByte(p), 4);
    // A zero byte in the middle is returned like any other byte.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 5), std::vector<uint8_t>({0x41, 0x42, 0x00, 0x43, 0x44}));
    // A read with nothing queued gives nothing, not the earlier bytes.
    EXPECT_EQ(comm->ReadInputByte(p), -1);
    EXPECT_EQ(p, nullptr);

    // The text stops at the first zero byte.
    ASSERT_TRUE(pty.Write(std::vector<uint8_t>{0x41, 0x42, 0x00, 0x43}));
    ASSERT_TRUE(Queued(*comm, 4));
    // Input consumes the whole queue but returns text only up to the first zero byte, so the
    // trailing 0x43 is lost and the next call gives an empty string.
    EXPECT_EQ(comm->Input(), "AB");
    EXPECT_EQ(comm->Input(), "");
}

TEST_F(CommTest, InputLenTakesAtMostWhatIsQueued)
{
    PtyPort pty(dir.Path(), 148);
    auto comm = MakeComm(148);
    StopPolling(*comm);
    comm->SetPortOpen(true);
    ASSERT_TRUE(pty.Write(std::vector<uint8_t>{1, 2, 3, 4, 5}));
    ASSERT_TRUE(Queued(*comm, 5));
    const uint8_t* p = nullptr;
    // InputLen caps a read: 3 of 5 queued bytes give last index 2. A limit of 10 with 2 bytes left
    // gives index 1.
    comm->SetInputLen(3);
    ASSERT_EQ(comm->ReadInputByte(p), 2);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>({1, 2, 3}));
    comm->SetInputLen(10);
    ASSERT_EQ(comm->ReadInputByte(p), 1);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 2), std::vector<uint8_t>({4, 5}));
}

TEST_F(CommTest, BacklogBeyondTheBufferIsDiscarded)
{
    PtyPort pty(dir.Path(), 149);
    auto comm = MakeComm(149);
    StopPolling(*comm);
    comm->SetPortOpen(true);
    pty.Send(Pattern(20000));
    // The loop waits until the pseudo-terminal has sent all 20000 bytes and the device has queued
    // them all. Such a backlog is then discarded by the read, which returns -1 and empties the
    // queue.
    ASSERT_TRUE(PumpUntil([&] { return pty.Flush() && comm->DataCount() == 20000; }));
    const uint8_t* p = nullptr;
    EXPECT_EQ(comm->ReadInputByte(p), -1);
    EXPECT_EQ(comm->DataCount(), 0u);

    ASSERT_TRUE(pty.Write(std::vector<uint8_t>{7, 8, 9}));
    ASSERT_TRUE(Queued(*comm, 3));
    ASSERT_EQ(comm->ReadInputByte(p), 2);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>({7, 8, 9}));
}

TEST_F(CommTest, OnlyZeroWrittenToDataCountPurges)
{
    PtyPort pty(dir.Path(), 150);
    auto comm = MakeComm(150);
    StopPolling(*comm);
    EXPECT_EQ(comm->DataCount(), 0u);
    // On a closed port even a zero does nothing.
    comm->SetDataCount(0);  // closed: nothing
    comm->SetPortOpen(true);
    ASSERT_TRUE(pty.Write(Pattern(40)));
    ASSERT_TRUE(Queued(*comm, 40));
    // Non-zero values leave the queue alone, whether they match the count or not; only zero
    // empties it.
    comm->SetDataCount(40);
    comm->SetDataCount(1);
    EXPECT_EQ(comm->DataCount(), 40u);
    comm->SetDataCount(0);
    EXPECT_EQ(comm->DataCount(), 0u);
}

TEST_F(CommTest, DtrAndRtsAreStoredOnlyWhileOpen)
{
    PtyPort pty(dir.Path(), 151);
    auto comm = MakeComm(151);
    comm->SetPortOpen(true);
    comm->SetDTREnabled(true);
    comm->SetRTSEnabled(true);
    EXPECT_TRUE(comm->DTREnabled());
    EXPECT_TRUE(comm->RTSEnabled());
    comm->SetPortOpen(false);
    // While closed, the DTR setter is ignored, so the value stored while open remains.
    comm->SetDTREnabled(false);
    EXPECT_TRUE(comm->DTREnabled());
}

TEST_F(CommTest, DestroyingTheComponentClosesItsPort)
{
    PtyPort pty(dir.Path(), 152);
    {
        // The owner deletes the component it owns when it goes out of scope, and that closes the
        // port without showing a box.
        platform::TComponent owner(nullptr);
        auto* comm = new TComm(&owner);
        comm->SetCommPort(Port(152));
        comm->SetPortOpen(true);
        EXPECT_FALSE(platform::ProbeSerialPort("COM152"));
    }
    EXPECT_TRUE(platform::ProbeSerialPort("COM152"));
    testsupport::PumpFor(250);
    EXPECT_TRUE(boxes.Shown.empty());
}
