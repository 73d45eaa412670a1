// Recording control: the record tab's lists turned into the request, the
// recording's start, its end by itself, its stop on a broken or lost link, and
// starts while other replies are still on their way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analyser/files/DataRecords.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/Unit_Options.h"
#include "platform/Forms.h"
#include "tests/analyser/OvindraFixture.h"

using namespace ovindra;
using namespace ovindratest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

const char* const kFailure = "Communication error, please restart!";

const Bytes kStop = RecordRequest(0, 0, 0, 0);
const Bytes kKeepAlive = ReadFrame(1, 30001, 2);

// Set before a start: the header sets the count to 0 and every packet adds
// 1024, so a count of 1024 or more other than this means the recording took
// at least one packet (more may come before a wait looks again).
constexpr uint32_t kBeforeStart = 12345;
bool APacketTaken() { return i_shift != kBeforeStart && i_shift >= 1024; }

class Recording : public Ovindra {
protected:
    void SetUp() override
    {
        StartSim();
        StartProgram();
        ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
        ASSERT_TRUE(WaitLinkIdle());  // the start-up's replies are in
        analyser->ClearLog();
    }
};

}  // namespace

TEST(RecordingArithmetic, ListsGiveSamplesPerCycleSecondsAndWholePackets)
{
    const struct {
        int rate, length;
        uint16_t c;
        uint32_t points;
    } cases[] = {
        {2, 3, 64, 192512},    // 192000 rounded up to 188 packets
        {0, 0, 16, 4096},      // 4000 rounded up
        {1, 6, 32, 768000},    // exactly 750 packets
        {2, 6, 64, 1536000},   // the longest the offered items reach
        {3, 7, 128, 6144000},  // the last entries of both tables
        {-1, -1, 16, 4096},    // nothing chosen: 16 per cycle for 5 s
        {4, 8, 16, 4096},      // past the tables: the same
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.length));
        EXPECT_EQ(SamplesPerCycle(c.rate), c.c);
        EXPECT_EQ(RecordPoints(SamplesPerCycle(c.rate), RecordSeconds(c.length)), c.points);
    }
}

TEST_F(Recording, WithNothingChosenItRecordsFiveSecondsAtRangeZeroAndEndsByItselfThroughKeepAlives)
{
    form->sComboBox1->SetItemIndex(0);  // 800SPS: a packet every 1.28 s
    form->sComboBox2->SetItemIndex(-1);
    form->sComboBox3->SetItemIndex(-1);
    form->sComboBox4->SetItemIndex(-1);
    // Keep-alive answers arrive glued to packets, and the keep-alive is asked
    // for all through the recording.
    for (int packet : {1, 2}) {
        sim::Fault glued;
        glued.kind = sim::FaultKind::Merged;
        glued.packet = packet;
        analyser->InjectFault(glued);
    }
    form->sSpeedButton24->Click();
    EXPECT_EQ(form->sComboBox3->ItemIndex(), 0);
    EXPECT_EQ(form->sComboBox4->ItemIndex(), 0);
    EXPECT_EQ(Record_Length, 4096u);
    ASSERT_TRUE(PumpUntil([&] { return !form->Quirn_Connection_Timer1->Enabled(); }, 5000)) << "the header came";
    form->Quirn_Connection_Timer1->SetInterval(300);
    form->Quirn_Connection_Timer1->SetEnabled(true);

    ASSERT_TRUE(PumpUntil([&] { return Record_RUN == 0; }, 20000)) << "samples " << i_shift;
    EXPECT_EQ(i_shift, 4096u);
    EXPECT_EQ(uint32_t{RecordData.Total_Record_quantity}, 4096u);
    EXPECT_FLOAT_EQ(float{RecordData.Sampling_Rate}, 1.0f / 800);
    EXPECT_TRUE(form->sSpeedButton24->Enabled());
    EXPECT_EQ(form->PanelText(4), hString[15]);
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    EXPECT_EQ(Count(RecordRequest(16, 4096, 0, 0)), 1);
    EXPECT_GE(Count(kKeepAlive), 1) << "keep-alives went out during the recording";
    PumpFor(300);
    EXPECT_EQ(Count(kStop), 0) << "a recording that ends by itself sends no stop";
    EXPECT_EQ(analyser->Status().packetsSent, 4u);
}

TEST_F(Recording, TwentyStartsInARowSucceedWithoutARetryWhileOtherRepliesAreOnTheirWay)
{
    form->sComboBox1->SetItemIndex(2);  // 3200SPS: a packet every 0.32 s
    form->sComboBox2->SetItemIndex(0);
    int started = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        PumpFor(i * 29 % 300);
        // A request whose reply is still to come when the start is pressed.
        if (i % 2)
            form->sSpeedButton6->Click();
        else
            form->Frame_Instrument_Options->sButton1->Click();
        i_shift = kBeforeStart;
        form->sSpeedButton24->Click();
        started += PumpUntil([&] { return APacketTaken() || !responder.Shown.empty(); }, 15000) && responder.Shown.empty();
        form->sSpeedButton25->Click();
        ASSERT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    }
    EXPECT_EQ(started, 20);
}

TEST_F(Recording, ThePortLostDuringARecordingEndsItKeepingTheSamplesAndSaysSo)
{
    form->sComboBox1->SetItemIndex(2);
    form->sComboBox2->SetItemIndex(6);  // 480 s
    form->sSpeedButton24->Click();
    ASSERT_TRUE(PumpUntil([&] { return i_shift >= 2048; }, 10000));
    // The watchdog ticks every 2 s during a recording; quicker here.
    form->Frame_Options->Timer1->SetInterval(100);
    analyser->Vanish();
    ASSERT_TRUE(PumpUntil([&] { return !responder.Shown.empty(); }, 15000));
    EXPECT_EQ(responder.Shown[0].Text, kFailure);
    EXPECT_EQ(form->PanelText(0), dString[29]);
    EXPECT_EQ(Record_RUN, 0);
    EXPECT_TRUE(form->sSpeedButton24->Enabled());
    EXPECT_TRUE(form->sSpeedButton4->Enabled());
    const uint32_t kept = i_shift;
    EXPECT_GE(kept, 2048u);
    EXPECT_EQ(uint32_t{RecordData.Total_Record_quantity}, kept);
    EXPECT_TRUE(std::any_of(RecordData.U1_Sampling + kept - 1024, RecordData.U1_Sampling + kept,
                            [](int16_t s) { return s != 0; }))
        << "the last packet's samples are kept";

    // The port comes back: a new recording can start.
    analyser->Reappear();
    ASSERT_TRUE(WaitPanel(0, dString[30]));
    i_shift = kBeforeStart;
    form->sComboBox2->SetItemIndex(0);
    form->sSpeedButton24->Click();
    EXPECT_TRUE(PumpUntil(APacketTaken, 15000));
    form->sSpeedButton25->Click();
    EXPECT_EQ(responder.Shown.size(), 1u);
}

TEST_F(Ovindra, AStartOnAClosedPortShowsThePortErrorAndSendsNothing)
{
    StartProgram();  // no instrument: the port stays closed
    responder.Shown.clear();
    platform::Dispatch([&] { form->sSpeedButton24->Click(); });
    ASSERT_EQ(responder.Shown.size(), 1u);
    EXPECT_EQ(responder.Shown[0].Text, platform::ExceptionBoxText("COM Port is not opened yet!"));
    EXPECT_EQ(Record_RUN, 0);
    EXPECT_FALSE(form->sSpeedButton24->Enabled());
    EXPECT_FALSE(form->sSpeedButton4->Enabled());
    EXPECT_FALSE(form->sSpeedButton6->Enabled());
    EXPECT_TRUE(form->sSpeedButton8->Enabled());
}

TEST_F(Ovindra, PacketsFillTheArraysToCapacityAndThoseBeyondAreNotStoredAndStopTheRecordingOnce)
{
    // A plain port: no keep-alive comes between the frames checked here.
    testsupport::PtyPort port(ports.Path(), 2);
    StartProgram();
    PumpFor(300);
    // Nobody answers the start-up's settings read here: it is not repeated.
    form->Frame_Instrument_Options->CancelSettingsRead();
    port.ReadAvailable();
    form->sComboBox1->SetItemIndex(0);
    form->sComboBox2->SetItemIndex(0);
    form->sSpeedButton24->Click();
    ASSERT_EQ(Record_RUN, 1);
    EXPECT_EQ(port.ReadExactly(14), RecordRequest(16, 4096, 0, 4)) << "the form's own current range, index 4";

    Bytes header = {1, 3, 20};
    header.resize(23, 0);
    ASSERT_TRUE(port.Write(Sealed(header)));
    i_shift = kBeforeStart;
    ASSERT_TRUE(PumpUntil([&] { return i_shift == 0; }, 5000)) << "the header came";

    // The last packet that fits fills the arrays to their capacity.
    const uint32_t lastFits = kRecordCapacity - 1024;
    i_shift = lastFits;
    RecordData.U1_Sampling[kRecordCapacity - 1] = 0;
    RecordData.I1_Sampling[kRecordCapacity - 1] = 0;
    Bytes packet = {1, 3, 8};
    packet.resize(4107, 0x55);
    ASSERT_TRUE(port.Write(Sealed(packet)));
    ASSERT_TRUE(PumpUntil([&] { return i_shift == kRecordCapacity; }, 5000)) << "the last packet that fits is stored";
    EXPECT_EQ(RecordData.U1_Sampling[kRecordCapacity - 1], 0x5555);
    EXPECT_EQ(RecordData.I1_Sampling[kRecordCapacity - 1], 0x5555);
    EXPECT_EQ(uint32_t{RecordData.Total_Record_quantity}, kRecordCapacity);
    EXPECT_EQ(Record_RUN, 1);

    // The next does not fit: nothing stored, and the instrument is told to stop.
    ASSERT_TRUE(port.Write(Sealed(packet)));
    ASSERT_TRUE(PumpUntil([&] { return Record_RUN == 0; }, 5000));
    EXPECT_EQ(i_shift, kRecordCapacity) << "nothing stored";
    EXPECT_TRUE(form->sSpeedButton24->Enabled());
    EXPECT_EQ(port.ReadExactly(kStop.size(), 2000), kStop);

    // The next packet that does not fit asks for nothing more.
    ASSERT_TRUE(port.Write(Sealed(packet)));
    PumpFor(500);
    EXPECT_EQ(i_shift, kRecordCapacity);
    EXPECT_TRUE(port.ReadAvailable().empty());
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
}

TEST_F(Ovindra, AStartWhileAReplyIsArrivingWaitsForItAndThenRecords)
{
    StartSlowUsbSim();
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
    ASSERT_TRUE(WaitLinkIdle());  // the start-up's replies are in
    // The lowest rate: its first packet follows the header by 1.28 s, so the
    // header arrives alone however slowly the polls come.
    form->sComboBox1->SetItemIndex(0);
    form->sComboBox2->SetItemIndex(0);
    // The measurement reply takes 1.1 s on the line: the start comes while it
    // arrives, and must not send its request before the reply is in whole.
    form->sSpeedButton6->Click();
    PumpFor(300);
    // (The line is too slow for the packets; the header shows the start.)
    i_shift = kBeforeStart;
    form->sSpeedButton24->Click();
    EXPECT_TRUE(PumpUntil([&] { return i_shift == 0 || !responder.Shown.empty(); }, 10000)) << i_shift;
    form->sSpeedButton25->Click();
    PumpFor(300);
    EXPECT_EQ(i_shift, 0u) << "the header was taken";
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
}

namespace {

// A recording on a plain serial port, its bytes paced at the line's rate.
class PlainPortRecording : public Ovindra {
protected:
    void Record(sim::Baud baud, const char* baudIndex, int rateIndex, int lengthIndex = 0)
    {
        sim::SimOptions options;
        options.usbPort = false;
        options.baud = baud;
        StartSim(options);
        WriteSettings(std::string("[CommBaudrate]\r\nBaudrate=") + baudIndex + "\r\n");
        StartProgram();
        ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
        ASSERT_NE(CommPortType, 1);
        PumpFor(300);
        form->sComboBox1->SetItemIndex(rateIndex);
        form->sComboBox2->SetItemIndex(lengthIndex);  // 0: 5 s
        form->sSpeedButton24->Click();
        ASSERT_EQ(Record_RUN, 1);
    }
};

}  // namespace

TEST_F(PlainPortRecording, ARecordingTheLineCannotCarryEndsKeepingItsWholePackets)
{
    // 800 samples a second: a packet every 1.28 s, while its 4109 bytes take
    // 2.1 s at 19200 baud. Each packet is taken whole but comes later than
    // the one before; once one is overdue by more than the margin, the
    // recording (30 s) ends with the whole packets it has.
    Record(sim::Baud::k19200, "3", 0, 2);
    ASSERT_TRUE(PumpUntil([&] { return !responder.Shown.empty(); }, 30000)) << "the recording hangs";
    EXPECT_EQ(responder.Shown[0].Text, kFailure);
    EXPECT_EQ(Record_RUN, 0);
    EXPECT_TRUE(form->sSpeedButton24->Enabled());
    EXPECT_TRUE(PumpUntil([&] { return Count(kStop) == 1; }, 5000)) << "the instrument is told to stop";
    const uint32_t kept = i_shift;
    EXPECT_GE(kept, 1024u) << "the first packet had come in whole";
    EXPECT_EQ(kept % 1024, 0u);
    EXPECT_EQ(uint32_t{RecordData.Total_Record_quantity}, kept);
    EXPECT_TRUE(std::any_of(RecordData.U1_Sampling + kept - 1024, RecordData.U1_Sampling + kept,
                            [](int16_t s) { return s != 0; }))
        << "the last whole packet's samples are kept";
    // What was still on its way is dropped without another word.
    PumpFor(5000);
    EXPECT_EQ(responder.Shown.size(), 1u);
    EXPECT_EQ(i_shift % 1024, 0u);
}

TEST_F(PlainPortRecording, ARecordingTheLineCarriesEndsByItself)
{
    // 1600 samples a second: a packet every 0.64 s, 0.36 s on the line at
    // 115200 baud.
    Record(sim::Baud::k115200, "7", 1);
    ASSERT_TRUE(PumpUntil([&] { return Record_RUN == 0; }, 30000)) << "samples " << i_shift;
    EXPECT_EQ(i_shift, 8192u);
    EXPECT_EQ(form->PanelText(4), hString[15]);
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    EXPECT_EQ(Count(kStop), 0);
}
