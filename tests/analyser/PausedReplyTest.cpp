// Replies that pause on the line: each is waited for whole (pauses of up to a
// second), one that pauses longer is late and still taken when its rest
// comes (a recording's header and packets as long as the recording waits for
// them), one that never ends is given up as a lost one, and no request goes
// out and the USB watchdog sends and reopens nothing while a reply is awaited
// or under way; after a recording given up, only the stop goes out over its
// rest; a window that stalls while a header is half in, a header queued with
// more packets than the serial component reads at once, the scheduler's
// requests kept out of a recording's packets, a stop and a start at once
// while a packet is on the line, and a stop and a start while a header
// pauses.
#include <gtest/gtest.h>

#include <chrono>

#include "analyser/files/DataRecords.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/link/Communication.h"
#include "platform/SysUtils.h"
#include "tests/analyser/OvindraFixture.h"

using namespace ovindra;
using namespace ovindratest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

const Bytes kMeasure = ReadFrame(1, 100, 1074);
// Set before a start: the header sets the count to 0.
constexpr uint32_t kBeforeStart = 12345;

sim::Fault PauseAfter(int reg, int packet, size_t byte, int ms, bool every = false)
{
    sim::Fault f;
    f.kind = sim::FaultKind::Split;
    f.reg = reg;
    f.packet = packet;
    f.splitAt = byte;
    f.pause = std::chrono::milliseconds(ms);
    f.every = every;
    return f;
}

sim::Fault PacketChunks(size_t bytes, int ms)
{
    sim::Fault f = PauseAfter(sim::kAnyRegister, sim::kAnyPacket, bytes, ms, true);
    f.kind = sim::FaultKind::Chunks;
    return f;
}

// The reply begins only ms after its request.
sim::Fault Late(int reg, int ms)
{
    sim::Fault f = PauseAfter(reg, -1, 0, ms);
    f.kind = sim::FaultKind::Delay;
    return f;
}

sim::Fault Trickle(int reg, size_t bytes, int ms)
{
    sim::Fault f = PauseAfter(reg, -1, bytes, ms);
    f.kind = sim::FaultKind::Trickle;
    return f;
}

enum class Then {
    MeasureThenRecord,  // a single measurement, and a start while its reply pauses
    MeasureOnce,        // a single measurement
    MeasureOn,          // continuous measurement, three replies
    MeasureLost,        // a single measurement whose reply is lost: asked again, never taken
    Record,             // a recording of 5 s at 800 samples a second
    RecordLost,         // the same, whose header is not in when its first packet is due: ends with its message,
                        // and only the stop goes out, and no measurement is asked, until the line is quiet
};

struct PauseCase {
    const char* name;
    bool usbPort;  // the instrument's USB port, else a plain one (both paced at the baud rate)
    sim::Baud baud;
    const char* baudIndex;
    sim::Fault fault;
    Then then;
    int reads;  // measurement reads that go out (continuous or lost: at least)
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

const PauseCase kCases[] = {
    {"19200 baud, a measurement reply pauses 0.2 s after byte 200, a start while it pauses", true, sim::Baud::k19200,
     "3", PauseAfter(100, -1, 200, 200), Then::MeasureThenRecord, 1},
    {"19200 baud, a measurement reply pauses 0.6 s after byte 600, a start while it arrives", true, sim::Baud::k19200,
     "3", PauseAfter(100, -1, 600, 600), Then::MeasureThenRecord, 1},
    {"a plain port at 115200 baud, the same pause, a start while it pauses", false, sim::Baud::k115200, "7",
     PauseAfter(100, -1, 600, 600), Then::MeasureThenRecord, 1},
    {"115200 baud, every measurement reply pauses 0.6 s after byte 600", true, sim::Baud::k115200, "7",
     PauseAfter(100, -1, 600, 600, true), Then::MeasureOn, 3},
    {"a measurement reply that pauses 1.5 s is late, not lost: taken when its rest comes, not asked again", true,
     sim::Baud::k115200, "7", PauseAfter(100, -1, 600, 1500), Then::MeasureOnce, 1},
    {"the USB port, every measurement reply pauses 1.2 s after byte 200: the watchdog waits", true,
     sim::Baud::k115200, "7", PauseAfter(100, -1, 200, 1200, true), Then::MeasureOn, 3},
    {"the USB port at 19200 baud, a measurement reply begins 1 s late: the watchdog neither sends nor reopens "
     "while it is awaited",
     true, sim::Baud::k19200, "3", Late(100, 1000), Then::MeasureOnce, 1},
    {"a measurement reply that never ends (700 bytes, then a byte every 50 ms) is given up as a lost one", true,
     sim::Baud::k115200, "7", Trickle(100, 700, 50), Then::MeasureLost, 3},
    {"the recording header pauses 0.7 s after byte 19", false, sim::Baud::k115200, "7",
     PauseAfter(sim::kAnyRegister, -1, 19, 700), Then::Record, 0},
    {"the recording header pauses 1.5 s after byte 19, its packets follow: late, not lost", false,
     sim::Baud::k115200, "7", PauseAfter(sim::kAnyRegister, -1, 19, 1500), Then::Record, 0},
    {"the recording header pauses 2.5 s after byte 19, its packets follow: waited for as the first packet is",
     false, sim::Baud::k115200, "7", PauseAfter(sim::kAnyRegister, -1, 19, 2500), Then::Record, 0},
    {"the USB port at 19200 baud, the recording header pauses 2.5 s after byte 1", true, sim::Baud::k19200, "3",
     PauseAfter(sim::kAnyRegister, -1, 1, 2500), Then::Record, 0},
    {"the recording header pauses 3.5 s after byte 1, longer than any other input is waited for", false,
     sim::Baud::k115200, "7", PauseAfter(sim::kAnyRegister, -1, 1, 3500), Then::Record, 0},
    {"the recording header pauses 6 s after byte 19, past its first packet's time: the recording ends, the start "
     "is not sent again",
     false, sim::Baud::k115200, "7", PauseAfter(sim::kAnyRegister, -1, 19, 6000), Then::RecordLost, 0},
    {"the USB port, the recording header pauses 6 s after byte 1: neither the keep-alive nor the watchdog sends "
     "over its rest",
     true, sim::Baud::k115200, "7", PauseAfter(sim::kAnyRegister, -1, 1, 6000), Then::RecordLost, 0},
    {"the first packet pauses 0.5 s after byte 2000", false, sim::Baud::k115200, "7", PauseAfter(0, 0, 2000, 500),
     Then::Record, 0},
    {"packet 1 pauses 2.5 s after byte 2000: waited for as the recording waits for it", false, sim::Baud::k115200,
     "7", PauseAfter(0, 1, 2000, 2500), Then::Record, 0},
    {"the USB port, packet 1 pauses 2.5 s after byte 1", true, sim::Baud::k115200, "7", PauseAfter(0, 1, 1, 2500),
     Then::Record, 0},
    {"every packet comes in chunks of 1024 bytes 0.25 s apart", false, sim::Baud::k115200, "7",
     PacketChunks(1024, 250), Then::Record, 0},
    {"every packet comes in chunks of 512 bytes 0.1 s apart", false, sim::Baud::k115200, "7", PacketChunks(512, 100),
     Then::Record, 0},
};

class PausedReply : public Ovindra, public ::testing::WithParamInterface<PauseCase> {};

}  // namespace

TEST_P(PausedReply, IsWaitedForWholeAndNothingGoesOutOverIt)
{
    const PauseCase& c = GetParam();
    sim::SimOptions options;
    options.usbPort = false;  // paced at the line's rate
    if (c.usbPort) options.pnpId = sim::kInstrumentPnpId;
    options.baud = c.baud;
    StartSim(options);
    WriteSettings(std::string("[CommBaudrate]\r\nBaudrate=") + c.baudIndex + "\r\n");
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
    ASSERT_TRUE(WaitLinkIdle());  // the start-up's replies are in
    analyser->ClearLog();
    const unsigned overBefore = analyser->RequestsOverReplies();
    analyser->InjectFault(c.fault);
    form->sComboBox1->SetItemIndex(0);  // 800SPS
    form->sComboBox2->SetItemIndex(0);  // 5 s: four packets
    Sampling_Data.TestTime = 0;
    auto boxShown = [&] { return !responder.Shown.empty(); };
    // Panel 0 says so when the watchdog loses or reopens the port.
    bool reopened = false;
    auto portKept = [&] {
        reopened = reopened || form->PanelText(0) == dString[29] || form->PanelText(0) == dString[30];
        return !reopened;
    };

    switch (c.then) {
    case Then::MeasureThenRecord:
        form->sSpeedButton6->Click();
        PumpFor(300);
        i_shift = kBeforeStart;
        form->sSpeedButton24->Click();
        // The header sets the count to 0 and each packet adds 1024; a busy
        // window may take the header and the packets behind it in one go.
        EXPECT_TRUE(PumpUntil([&] { return i_shift != kBeforeStart || boxShown(); }, 15000)) << i_shift;
        EXPECT_EQ(i_shift % 1024, 0u) << "the header was taken: " << i_shift;
        EXPECT_EQ(analyser->RequestsOverReplies(), overBefore);
        form->sSpeedButton25->Click();
        break;
    case Then::MeasureOnce:
        form->sSpeedButton6->Click();
        EXPECT_TRUE(PumpUntil(
            [&] {
                portKept();
                return Sampling_Data.TestTime != 0 || boxShown();
            },
            15000));
        PumpFor(300);
        break;
    case Then::MeasureOn: {
        int taken = 0;
        double last = 0;
        bool broken = false;
        form->sSpeedButton4->Click();
        EXPECT_TRUE(PumpUntil(
            [&] {
                broken = broken || !Communication_data.CRC_Equal_flag;
                portKept();
                if (Sampling_Data.TestTime != last) {
                    last = Sampling_Data.TestTime;
                    ++taken;
                }
                return taken >= 3 || boxShown();
            },
            20000))
            << taken;
        form->sSpeedButton8->Click();
        EXPECT_FALSE(broken) << "a part was taken for the whole";
        break;
    }
    case Then::MeasureLost:
        // Asked again as a reply that never came is, and nothing of it taken.
        form->sSpeedButton6->Click();
        EXPECT_TRUE(PumpUntil([&] { return Count(kMeasure) >= c.reads || boxShown(); }, 20000)) << Count(kMeasure);
        EXPECT_EQ(double{Sampling_Data.TestTime}, 0.0);
        break;
    case Then::Record:
        i_shift = kBeforeStart;
        form->sSpeedButton24->Click();
        EXPECT_TRUE(PumpUntil([&] { return Record_RUN == 0; }, 30000)) << "samples " << i_shift;
        EXPECT_EQ(i_shift, 4096u);
        EXPECT_EQ(form->PanelText(4), hString[15]);
        break;
    case Then::RecordLost: {
        form->sSpeedButton24->Click();
        EXPECT_TRUE(PumpUntil([&] { return Record_RUN == 0; }, 30000));
        // The header's rest and the packets behind it come (within 2.5 s of
        // the give-up), and the line falls quiet: until then only the start
        // and the stop went out (the start was not sent again).
        PumpFor(2500);
        EXPECT_TRUE(PumpUntil([] { return !LinkBusy(); }, 20000));
        const std::vector<Bytes> sent = Frames();
        EXPECT_EQ(sent.size(), 2u) << "requests went out before the line was quiet";
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[0], RecordRequest(16, 4096, static_cast<uint8_t>(form->sComboBox3->ItemIndex()),
                                         static_cast<uint8_t>(form->sComboBox4->ItemIndex())));
        EXPECT_EQ(sent[1], RecordRequest(0, 0, 0, 0));
        // Nor is anything left for the scheduler to ask once it is quiet:
        // the recording's loss is no failed measurement.
        EXPECT_TRUE(PumpUntil([&] { return !form->Continuous_Read_Timer->Enabled(); }, 5000));
        EXPECT_TRUE(WaitLinkIdle());
        EXPECT_EQ(double{Sampling_Data.TestTime}, 0.0) << "a measurement was taken off the recording's rest";
        ASSERT_EQ(responder.Shown.size(), 1u);
        EXPECT_EQ(responder.Shown[0].Text, "Communication error, please restart!");
        responder.Shown.clear();
        break;
    }
    }
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    EXPECT_TRUE(portKept()) << "the watchdog reopened the port over a reply";
    // (A start throws away the measurement reply it waited for.)
    if (c.then == Then::MeasureOnce || c.then == Then::MeasureOn) { EXPECT_NE(double{Sampling_Data.TestTime}, 0.0); }
    if (c.then == Then::MeasureOn || c.then == Then::MeasureLost)
        EXPECT_GE(Count(kMeasure), c.reads);
    else
        EXPECT_EQ(Count(kMeasure), c.reads);
    // (A reply that never ends is no reply: the read goes out again over it;
    // the stop goes out over a header's rest as over packets.)
    if (c.then == Then::RecordLost) {
        EXPECT_EQ(analyser->RequestsOverReplies(), overBefore + 1) << "more than the stop went out over the rest";
    } else if (c.then != Then::MeasureThenRecord && c.then != Then::MeasureLost) {
        EXPECT_EQ(analyser->RequestsOverReplies(), overBefore) << "a request went out while a reply was under way";
    }
}

INSTANTIATE_TEST_SUITE_P(Ovindra, PausedReply, ::testing::ValuesIn(kCases));

namespace {

// A recording on a pseudo-terminal driven by the test.
class ScriptedRecording : public Ovindra {
protected:
    void SetUp() override
    {
        port = std::make_unique<testsupport::PtyPort>(ports.Path(), 2);
        StartProgram();
        PumpFor(300);
        // Nobody answers the start-up's settings read here: it is not repeated
        // over the header.
        form->Frame_Instrument_Options->CancelSettingsRead();
        port->ReadAvailable();
        form->sComboBox1->SetItemIndex(0);
        form->sComboBox2->SetItemIndex(0);
        form->sSpeedButton24->Click();
        ASSERT_EQ(port->ReadExactly(14), RecordRequest(16, 4096, 0, 4));
        startedAt = std::chrono::steady_clock::now();
    }
    std::unique_ptr<testsupport::PtyPort> port;
    // No sooner than the start went out: at 800 samples a second, packet k
    // cannot come before (k + 1) * 1.28 s after that.
    std::chrono::steady_clock::time_point startedAt;
};

}  // namespace

TEST_F(ScriptedRecording, AWindowStallWhileAHeaderIsPartlyInWaitsForItsRest)
{
    Bytes head = {1, 3, 20};
    head.resize(23, 0);
    const Bytes header = Sealed(head);
    for (int stallMs : {300, 700}) {
        SCOPED_TRACE(stallMs);
        i_shift = kBeforeStart;
        // 19 of the 25 bytes come while the window stalls; the serial poll's
        // late tick and the next then come within a few ms of each other.
        ASSERT_TRUE(port->Write(Bytes(header.begin(), header.begin() + 19)));
        platform::Sleep(stallMs);
        PumpFor(300);
        EXPECT_EQ(i_shift, kBeforeStart) << "a part was taken for the header";
        ASSERT_TRUE(port->Write(Bytes(header.begin() + 19, header.end())));
        EXPECT_TRUE(PumpUntil([&] { return i_shift == 0; }, 5000));
        EXPECT_EQ(Record_RUN, 1);
        EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
        // The next header is awaited as the answer of a new start.
        ReadInstrumentRecdorCommand(1, 5000, 16, 4096, 0, 4);
        port->ReadAvailable();
    }
}

// A header and four packets, more than the serial component reads at once,
// queued while the program does not look: the header is taken first, then
// every packet behind it.
TEST_F(ScriptedRecording, AHeaderQueuedWithMoreThanOneReadHoldsIsTakenWithItsPackets)
{
    Bytes head = {1, 3, 20};
    head.resize(23, 0);
    Bytes stream = Sealed(head);
    for (uint8_t k = 0; k < 4; ++k) {
        Bytes packet = {1, 3, 0, k};
        packet.resize(kRecordPacketBytes - 2, k);
        const Bytes sealed = Sealed(packet);
        stream.insert(stream.end(), sealed.begin(), sealed.end());
    }
    i_shift = kBeforeStart;
    form->Comm1->SetRThreshold(0);  // no receive event until all is queued
    port->Send(stream);
    ASSERT_TRUE(PumpUntil([&] { return port->Flush() && form->Comm1->DataCount() == stream.size(); }, 5000))
        << form->Comm1->DataCount();
    form->Comm1->SetRThreshold(1);
    EXPECT_TRUE(PumpUntil([&] { return Record_RUN == 0 || !responder.Shown.empty(); }, 10000)) << i_shift;
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    EXPECT_NE(double{RecordData.RecordDateTime}, 0.0) << "the header was taken";
    EXPECT_EQ(i_shift, 4096u);
    EXPECT_EQ(RecordData.I1_Sampling[4095], 0x0303);
}

TEST_F(Ovindra, AStopAndAStartAtOnceWhileAPacketIsPartlyInWaitForItAndRecord)
{
    sim::SimOptions options;
    options.usbPort = false;
    options.baud = sim::Baud::k115200;
    StartSim(options);
    WriteSettings("[CommBaudrate]\r\nBaudrate=7\r\n");
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
    ASSERT_TRUE(WaitLinkIdle());  // the start-up's replies are in
    form->sComboBox1->SetItemIndex(1);  // 1600SPS: a packet every 0.64 s, 0.36 s on the line
    form->sComboBox2->SetItemIndex(2);  // 30 s
    form->sSpeedButton24->Click();
    ASSERT_TRUE(PumpUntil([&] { return Record_RUN == 1 && i_shift >= 1024 && i_shift < 30000; }, 10000));
    // Stop and start at once while 400 to 3000 bytes of a packet are queued.
    ASSERT_TRUE(PumpUntil(
        [&] {
            const uint32_t queued = form->Comm1->DataCount();
            return queued >= 400 && queued <= 3000;
        },
        10000));
    const unsigned overBefore = analyser->RequestsOverReplies();
    form->sSpeedButton25->Click();
    i_shift = kBeforeStart;
    form->sSpeedButton24->Click();
    EXPECT_TRUE(PumpUntil([&] { return (i_shift != kBeforeStart && i_shift >= 1024) || !responder.Shown.empty(); },
                          15000))
        << i_shift;
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    EXPECT_EQ(Record_RUN, 1);
    EXPECT_EQ(analyser->RequestsOverReplies(), overBefore + 1) << "only the stop went out over the packet";
    form->sSpeedButton25->Click();
}

// What the scheduler sends during a recording goes out only where the next
// packet cannot begin before it and its answer are through: never once a
// packet may come, however late it is.
TEST_F(ScriptedRecording, TheSchedulerSendsNothingWhereTheNextPacketMayBegin)
{
    using namespace std::chrono_literals;
    Bytes head = {1, 3, 20};
    head.resize(23, 0);
    ASSERT_TRUE(port->Write(Sealed(head)));
    i_shift = kBeforeStart;
    ASSERT_TRUE(PumpUntil([&] { return i_shift == 0; }, 5000)) << "the header came";
    ASSERT_TRUE(PumpUntil([&] { return std::chrono::steady_clock::now() >= startedAt + 1100ms; }, 5000));
    // An integration start left pending by its button, and the scheduler due:
    // packet 0 may begin before the command and its answer are through.
    Communication_data.Task_flag[2] = true;
    form->Continuous_Read_Timer->SetEnabled(true);
    Bytes sent;
    PumpUntil([&] {
        const Bytes more = port->ReadAvailable();
        sent.insert(sent.end(), more.begin(), more.end());
        return std::chrono::steady_clock::now() >= startedAt + 1400ms;
    }, 5000);
    EXPECT_TRUE(sent.empty()) << sent.size() << " bytes went out where packet 0 may come";
    // Packet 0 comes: packet 1 cannot begin for over a second, and the
    // command goes out then (or, on a machine too slow to take the packet in
    // time, after a later one).
    const Bytes command = WriteFrame(1, 36, {1, 0});
    for (uint8_t k = 0; k < 4 && sent.empty(); ++k) {
        Bytes packet = {1, 3, 0, k};
        packet.resize(kRecordPacketBytes - 2, 0);
        ASSERT_TRUE(port->Write(Sealed(packet)));
        PumpUntil([&] {
            const Bytes more = port->ReadAvailable();
            sent.insert(sent.end(), more.begin(), more.end());
            return sent.size() >= command.size() || std::chrono::steady_clock::now() >= startedAt + (k + 2) * 1280ms;
        }, 5000);
    }
    EXPECT_EQ(sent, command);
    EXPECT_GE(i_shift, 1024u);
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    form->sSpeedButton25->Click();
}

// Stop and then Start while a header pauses, the instrument dropping the
// header's rest at the stop: the stopped recording's header is no longer
// awaited, so the start goes out at once on the quiet line (the window does
// not wait for a rest that is not coming), and the new recording is whole.
TEST_F(Ovindra, AStopAndThenAStartWhileAHeaderPausesSendTheStartAtOnceAndRecordWhole)
{
    using namespace std::chrono_literals;
    sim::SimOptions options;
    options.usbPort = false;  // paced at the line's rate...
    options.pnpId = sim::kInstrumentPnpId;  // ...on the instrument's USB port
    options.baud = sim::Baud::k115200;
    StartSim(options);
    WriteSettings("[CommBaudrate]\r\nBaudrate=7\r\n");
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
    ASSERT_TRUE(WaitLinkIdle());  // the start-up's replies are in
    const unsigned overBefore = analyser->RequestsOverReplies();
    sim::Fault pause = PauseAfter(sim::kAnyRegister, -1, 19, 4000);
    pause.stopDropsRest = true;
    analyser->InjectFault(pause);
    form->sComboBox1->SetItemIndex(0);  // 800SPS
    form->sComboBox2->SetItemIndex(0);  // 5 s: four packets
    analyser->ClearLog();
    form->sSpeedButton24->Click();
    ASSERT_TRUE(PumpUntil([&] { return form->Comm1->DataCount() >= 19; }, 5000));
    PumpFor(1000);
    form->sSpeedButton25->Click();
    PumpFor(700);
    i_shift = kBeforeStart;
    const auto clicked = std::chrono::steady_clock::now();
    form->sSpeedButton24->Click();
    EXPECT_TRUE(PumpUntil([&] { return Record_RUN == 0 || !responder.Shown.empty(); }, 30000)) << i_shift;
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    EXPECT_EQ(i_shift, 4096u);
    EXPECT_EQ(form->PanelText(4), hString[15]);
    std::vector<sim::FrameLogEntry> starts;
    for (const sim::FrameLogEntry& e : Log())
        if (e.bytes.size() == 14 && (e.bytes[4] != 0 || e.bytes[5] != 0)) starts.push_back(e);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_LT(starts[1].at - clicked, 500ms)
        << "the start went out "
        << std::chrono::duration_cast<std::chrono::milliseconds>(starts[1].at - clicked).count() << " ms after the click";
    EXPECT_EQ(Count(kMeasure), 0) << "the stopped header's part was taken for a broken reply";
    EXPECT_EQ(analyser->RequestsOverReplies(), overBefore + 1) << "more than the stop went out over a reply";
}
