// The polling link: frames, reply acceptance, and the exchange driven through
// the main window's buttons against the simulated slaves or a hand-driven one;
// every value shown or recorded is its own channel's, or none.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/Forms.h"
#include "recorder/dialogs/Communication.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"
#include "recorder/records/RecordFile.h"
#include "recorder/records/RecordSet.h"
#include "recorder/views/ValueFormat.h"
#include "tests/recorder/RekvarFixture.h"
#include "tests/support/UserInput.h"

using namespace rekvar;
using namespace rekvartest;
using testsupport::PtyPort;
using testsupport::PumpUntil;

TEST(ModbusFrames, CrcRequestAndFloatImage)
{
    const Bytes request = ReadRequest(1, 0, 2);
    EXPECT_EQ(request, (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
    EXPECT_EQ(ReadRequest(17, 0x006B, 3), (Bytes{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87}));
    EXPECT_EQ(BytesToSingle(0x00, 0x00, 0x80, 0x3F), 1.0f);
    EXPECT_EQ(BytesToSingle(0x00, 0x00, 0x20, 0xC1), -10.0f);
    EXPECT_EQ(ModbusCRC16(request, 100), ModbusCRC16(request, request.size())) << "never reads past the data";
}

TEST(ModbusFrames, ReplyAcceptance)
{
    const PendingRequest bus{1, 2}, block{1, 38};
    Bytes badCrc = BusReply(1, 2.5f);
    badCrc.back() ^= 0xFF;
    Bytes wrongFunction = {1, 4, 4, 0, 0, 0x80, 0x3F};
    AddCrc(wrongFunction);
    Bytes wrongCount = {1, 3, 5, 0, 0, 0x80, 0x3F};
    AddCrc(wrongCount);
    Bytes shortValue = {1, 3, 4, 0, 0};
    AddCrc(shortValue);
    Bytes exceptionOfOther = ExceptionReply(2, 2);
    struct Case {
        const char* what;
        Bytes reply;
        int32_t n;  // -1: the reply's length
        PendingRequest request;
        ReplyKind kind;
    };
    const Case cases[] = {
        {"bus value", BusReply(1, 2.5f), -1, bus, ReplyKind::Value},
        {"block value", BlockReply(1, {1.0f}), -1, block, ReplyKind::Value},
        {"exception of the slave asked", ExceptionReply(1, 2), -1, bus, ReplyKind::Exception},
        {"exception of another slave", exceptionOfOther, -1, bus, ReplyKind::Rejected},
        {"another slave's value", BusReply(2, 2.5f), -1, bus, ReplyKind::Rejected},
        {"CRC wrong", badCrc, -1, bus, ReplyKind::Rejected},
        {"function 4", wrongFunction, -1, bus, ReplyKind::Rejected},
        {"byte count 5", wrongCount, -1, bus, ReplyKind::Rejected},
        {"bus reply to a block request", BusReply(1, 2.5f), -1, block, ReplyKind::Rejected},
        {"block reply to a bus request", BlockReply(1, {}), -1, bus, ReplyKind::Rejected},
        {"short with a right CRC", shortValue, -1, bus, ReplyKind::Rejected},
        {"four bytes", Bytes{1, 3, 4, 0}, -1, bus, ReplyKind::Rejected},
        {"nothing after a purge", Bytes{}, -1, bus, ReplyKind::Rejected},
        {"longer than the buffer", Bytes(12000, 0), 12000, bus, ReplyKind::Rejected},
    };
    for (const Case& c : cases) {
        const int32_t n = c.n >= 0 ? c.n : static_cast<int32_t>(c.reply.size());
        EXPECT_EQ(ClassifyReply(c.reply, c.reply.empty() ? -1 : n, c.request), c.kind) << c.what;
    }
}

// ------------------------------------------------------------ end to end

TEST_F(Rekvar, BusModeReadsTheSwitchedOnChannelsInOrderAndEndsASingleSampling)
{
    StartSim();
    slaves->SetFrozen(true);
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {2, "2", 2}, {3, "3", 5}}));
    StartProgram();
    EXPECT_EQ(comData.ChannelCount, 3);
    EXPECT_EQ(comData.LastChannel, 3);
    EXPECT_EQ(form->ProgressBar1->Max(), 2);

    form->SeSkinSpeedButton5->Click();
    EXPECT_FALSE(form->SeSkinSpeedButton5->Enabled());
    ASSERT_TRUE(PumpUntil([] { return SamplingMode == 0; }));
    EXPECT_EQ(Requests(), (std::vector<Bytes>{ReadRequest(1, 0, 2), ReadRequest(2, 4, 2), ReadRequest(3, 10, 2)}));
    EXPECT_TRUE(form->SeSkinSpeedButton5->Enabled());
    EXPECT_TRUE(form->SeSkinSpeedButton6->Enabled());
    EXPECT_EQ(form->ProgressBar1->Position(), 2);
    EXPECT_EQ(form->PanelText(0), "") << "no request stands: the status bar names no slave";
    EXPECT_EQ(comData.LiveValues[0], slaves->Value(1, 0));
    EXPECT_EQ(comData.LiveValues[2], slaves->Value(2, 2));
    EXPECT_EQ(comData.LiveValues[3], slaves->Value(3, 5));
    testsupport::PumpFor(300);
    EXPECT_EQ(Requests().size(), 3u) << "a finished single sampling sends nothing more";
}

TEST_F(Rekvar, ContinuousBusModeWrapsToChannelAAndResetsTheProgress)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {2, "2", 2}, {3, "3", 5}}));
    StartProgram();
    HoldRepeats();
    form->SeSkinSpeedButton6->Click();
    const Bytes order[] = {ReadRequest(1, 0, 2), ReadRequest(2, 4, 2), ReadRequest(3, 10, 2)};
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(NextRequest(), order[k]) << "pass " << pass << " channel " << k;
            EXPECT_EQ(form->ProgressBar1->Position(), k);
            Reply(BusReply(order[k][0], 10.0f * pass + k));
        }
    }
    ASSERT_EQ(NextRequest(), order[0]);
    EXPECT_EQ(form->ProgressBar1->Position(), 0);
    EXPECT_EQ(SamplingMode, 2);
    EXPECT_EQ(comData.LiveValues[3], 12.0f);
}

TEST_F(Rekvar, BusModeWithOnlyChannelAAsksItAgainEveryTime)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "7", 3}}));
    StartProgram();
    EXPECT_EQ(form->ProgressBar1->Max(), 0);
    form->SeSkinSpeedButton6->Click();
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(NextRequest(), ReadRequest(7, 6, 2));
        Reply(BusReply(7, 1.5f));
    }
    ASSERT_EQ(NextRequest(), ReadRequest(7, 6, 2));
}

TEST_F(Rekvar, SingleSlaveModeReadsOneBlockAndShowsEachChannelsQuantity)
{
    StartSim();
    slaves->SetFrozen(true);
    // Channel C reads quantity 5; channel E's stored quantity is beyond the
    // list, so it has no selection and reads quantity 0.
    WriteSettings(SettingsFor(0, {{0, "1", 2}, {2, "1", 5}, {4, "1", 99}}));
    StartProgram();
    EXPECT_EQ(RecSetForm->Edit[3]->Text(), "1") << "single-slave mode copies channel A's address";
    EXPECT_EQ(RecSetForm->QuantityBox(4)->ItemIndex(), -1);
    EXPECT_EQ(comData.RegisterAddress[4], 0);

    form->SeSkinSpeedButton6->Click();
    ASSERT_TRUE(WaitRequests(3));
    form->SeSkinSpeedButton7->Click();
    ASSERT_TRUE(PumpUntil([this] { return form->SeSkinSpeedButton5->Enabled() && !form->ReSentTimer->Enabled(); }));
    for (const Bytes& r : Requests()) EXPECT_EQ(r, ReadRequest(1, 0, 38));
    for (int k = 0; k < 19; ++k) EXPECT_EQ(comData.LiveValues[static_cast<size_t>(k)], slaves->Value(1, k)) << k;
    EXPECT_EQ(BlockValue(2), slaves->Value(1, 5));
    EXPECT_EQ(BlockValue(4), slaves->Value(1, 0));
    EXPECT_EQ(form->ProgressBar1->Position(), form->ProgressBar1->Max());
}

TEST_F(Rekvar, AQuantityBeyondTheBlockHasNoValueInSingleSlaveMode)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(0, {{0, "1", 2}}));
    StartProgram();
    comData.RegisterAddress[1] = 2 * 200;
    comData.RegisterAddress[2] = 2 * 19;
    std::vector<float> block(19);
    for (size_t k = 0; k < 19; ++k) block[k] = static_cast<float>(k) + 0.5f;
    form->SeSkinSpeedButton5->Click();
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 38));
    Reply(BlockReply(1, block));
    ASSERT_TRUE(PumpUntil([] { return SamplingMode == 0; }));
    EXPECT_EQ(BlockValue(0), 2.5f);
    EXPECT_TRUE(std::isnan(BlockValue(1)));
    EXPECT_TRUE(std::isnan(BlockValue(2)));
    EXPECT_EQ(form->Panel[5]->Caption(), NoValueText);
}

// Replies the link must not take as values: each is dropped and the same
// request goes out again: after a spoilt reply from the send timer, after
// bytes that answer nothing at the repeat timer's next tick.
TEST_F(Rekvar, RejectedRepliesRepeatTheSameRequest)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}}));
    StartProgram();
    Bytes badCrc = BusReply(1, 9.0f);
    badCrc[4] ^= 0x10;
    const std::pair<const char*, Bytes> replies[] = {
        {"CRC wrong", badCrc},
        {"another slave", BusReply(2, 9.0f)},
        {"block reply in bus mode", BlockReply(1, {9.0f})},
    };
    comData.LiveValues[0] = 4.0f;
    form->SeSkinSpeedButton6->Click();
    for (const auto& [what, reply] : replies) {
        ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2)) << what;
        // A spoilt reply is asked again by the send timer: the repeat timer
        // is kept from ticking meanwhile.
        const bool spoilt = std::string(what) == "CRC wrong";
        if (spoilt) form->ReSentTimer->SetInterval(3600000);
        Reply(reply);
        ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2)) << what;
        if (spoilt) form->ReSentTimer->SetInterval(1000);
        // The repeat timer's tick asks again and counts silence only once the
        // step is past its deadline; a busy machine can hold that tick (and
        // this test, the slave) until then.
        if (!CurrentStepOverdue(std::chrono::steady_clock::now())) EXPECT_EQ(TimeoutCount, 0) << what;
        else std::printf("%s: NOT SHOWN, the repeat came past the step's deadline\n", what);
        EXPECT_EQ(comData.LiveValues[0], 4.0f) << what;
        Reply(BusReply(1, 4.0f));
    }
}

TEST_F(Rekvar, ABusReplyInSingleSlaveModeIsRepeated)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(0, {{0, "1", 0}}));
    StartProgram();
    form->SeSkinSpeedButton5->Click();
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 38));
    Reply(BusReply(1, 9.0f));
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 38));
    EXPECT_EQ(comData.LiveValues[0], 0.0f);
    EXPECT_EQ(SamplingMode, 1);
}

// In single-slave mode every request asks the same block, so the reply to a
// repeat after a lost reply ends the lost request's copy as well: a spoilt
// reply after it is asked again by the send timer (the repeat timer is kept
// from ticking), and after another loss a stop ends the pass with the next
// block and a new start sends its first request without holding it back.
TEST_F(Rekvar, InSingleSlaveModeAReplyToTheBlockEndsEveryCopyOfItsRequest)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(0, {{0, "1", 0}}));
    StartProgram();
    const Bytes block = ReadRequest(1, 0, 38);
    Bytes spoilt = BlockReply(1, {9.0f});
    spoilt[10] ^= 0x10;
    // The request read last gets no reply: the repeat timer asks again.
    const auto loseOne = [&] {
        form->ReSentTimer->SetInterval(1000);
        ASSERT_EQ(NextRequest(3000), block) << "the repeat";
        form->ReSentTimer->SetInterval(3600000);
    };
    form->SeSkinSpeedButton6->Click();
    form->ReSentTimer->SetInterval(3600000);
    ASSERT_EQ(NextRequest(), block);
    Reply(BlockReply(1, {1.0f}));
    ASSERT_EQ(NextRequest(), block);
    loseOne();
    Reply(BlockReply(1, {2.0f}));
    ASSERT_EQ(NextRequest(), block);
    EXPECT_EQ(comData.LiveValues[0], 2.0f);
    Reply(spoilt);
    ASSERT_EQ(NextRequest(), block) << "a spoilt reply after a lost one is asked again by the send timer";
    EXPECT_EQ(comData.LiveValues[0], 2.0f);
    Reply(BlockReply(1, {3.0f}));
    ASSERT_EQ(NextRequest(), block);
    EXPECT_EQ(comData.LiveValues[0], 3.0f);

    loseOne();
    form->SeSkinSpeedButton7->Click();
    Reply(BlockReply(1, {4.0f}));
    ASSERT_TRUE(PumpUntil([] { return comData.LiveValues[0] == 4.0f; }));
    EXPECT_TRUE(NextRequest(300).empty()) << "the block ended the pass";
    const uint32_t held = RequestsHeldBack();
    form->SeSkinSpeedButton6->Click();
    ASSERT_EQ(NextRequest(), block);
    EXPECT_EQ(RequestsHeldBack(), held) << "the start waited for a copy of a request already answered";
    Reply(BlockReply(1, {5.0f}));
    ASSERT_EQ(NextRequest(), block);
    EXPECT_EQ(comData.LiveValues[0], 5.0f);
}

// In single-slave mode a reply that may be the late one of a copy the block's
// reply ended teaches no reply time: a slave that has answered 19 requests
// asked once loses a reply, and the reply to the request after the repeat
// does not make it known. So a request left unanswered at a new start holds
// the start's request back for an unknown slave's time (6 s), not 3.5 s.
TEST_F(Rekvar, InSingleSlaveModeAReplyThatMayBeAnEndedCopysTeachesNoReplyTime)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(0, {{0, "1", 0}}));
    StartProgram();
    const Bytes block = ReadRequest(1, 0, 38);
    form->SeSkinSpeedButton6->Click();
    form->ReSentTimer->SetInterval(3600000);
    for (int k = 0; k < 19; ++k) {
        ASSERT_EQ(NextRequest(), block) << k;
        Reply(BlockReply(1, {float(k)}));
    }
    ASSERT_EQ(NextRequest(), block);
    form->ReSentTimer->SetInterval(1000);
    ASSERT_EQ(NextRequest(3000), block) << "the repeat";
    form->ReSentTimer->SetInterval(3600000);
    Reply(BlockReply(1, {20.0f}));
    ASSERT_EQ(NextRequest(), block);
    Reply(BlockReply(1, {21.0f}));
    ASSERT_EQ(NextRequest(), block);  // left unanswered
    form->SeSkinSpeedButton6->Click();
    EXPECT_TRUE(NextRequest(4500).empty()) << "the slave was taken for known";
    ASSERT_EQ(NextRequest(), block);
    Reply(BlockReply(1, {22.0f}));
    ASSERT_TRUE(PumpUntil([] { return comData.LiveValues[0] == 22.0f; }));
}

TEST_F(Rekvar, AnExceptionReplyGivesNoValueAndThePassGoesOn)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {1, "2", 0}}));
    StartProgram();
    HoldRepeats();
    comData.LiveValues[0] = 3.0f;
    form->SeSkinSpeedButton5->Click();
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    Reply(ExceptionReply(1, 2));
    ASSERT_EQ(NextRequest(), ReadRequest(2, 0, 2));
    EXPECT_TRUE(std::isnan(comData.LiveValues[0]));
    EXPECT_EQ(form->Panel[3]->Caption(), NoValueText);
    Reply(BusReply(2, 6.0f));
    ASSERT_TRUE(PumpUntil([] { return SamplingMode == 0; }));
    EXPECT_EQ(comData.LiveValues[1], 6.0f);
}

TEST_F(Rekvar, ABacklogLongerThanTheReplyBufferIsDroppedAndAskedAgain)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}}));
    StartProgram();
    form->SeSkinSpeedButton5->Click();
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    Bytes backlog(12000, 0x55);
    const Bytes tail = BusReply(1, 8.0f);
    backlog.insert(backlog.end(), tail.begin(), tail.end());
    scripted->Send(backlog);
    Bytes again;
    ASSERT_TRUE(PumpUntil([&] {
        scripted->Flush();
        again = NextRequest(10);
        return !again.empty();
    }));
    EXPECT_EQ(again, ReadRequest(1, 0, 2));
    EXPECT_EQ(comData.LiveValues[0], 0.0f);
    Reply(BusReply(1, 8.0f));
    ASSERT_TRUE(PumpUntil([] { return SamplingMode == 0; }));
    EXPECT_EQ(comData.LiveValues[0], 8.0f);
}

TEST_F(Rekvar, SilenceRepeatsTheRequestEachSecondAndAFragmentIsThrownAway)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}}));
    StartProgram();
    form->SeSkinSpeedButton6->Click();
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    Reply(Bytes{0x01, 0x03});  // two bytes, then nothing
    ASSERT_EQ(NextRequest(3000), ReadRequest(1, 0, 2));
    EXPECT_EQ(TimeoutCount, 0) << "a wait within the request's deadline is no silence";
    // The fragment did not stay in front of the next reply.
    Reply(BusReply(1, 5.0f));
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    EXPECT_EQ(comData.LiveValues[0], 5.0f);

    // Without a stop the repeats go on; silence counts from the request's
    // deadline on, and the count stays at 999.
    TimeoutCount = 998;
    for (int k = 0; k < 4; ++k) ASSERT_EQ(NextRequest(3000), ReadRequest(1, 0, 2)) << k;
    EXPECT_EQ(TimeoutCount, 999);
    // Stopped while nothing answers: the pass ends at the next silent tick,
    // nothing more is asked.
    form->SeSkinSpeedButton7->Click();
    EXPECT_TRUE(form->SeSkinSpeedButton6->Enabled());
    ASSERT_TRUE(PumpUntil([this] { return !form->ReSentTimer->Enabled(); }, 3000));
    EXPECT_FALSE(form->SentTimer->Enabled());
    EXPECT_TRUE(NextRequest(2500).empty());
    EXPECT_TRUE(responder.Shown.empty());
}

// Bytes the driver holds but the window has not read yet may be the reply
// itself: they hold a request back for as long as the window takes to read
// them, however long a busy machine makes that.
TEST(ModbusLinkHold, BytesNotYetReadHoldTheRepeatBackUntilRead)
{
    ForgetWaitingRequests();
    BeginSeries();
    const PendingRequest request{1, 2, 0, 0};
    const auto t0 = std::chrono::steady_clock::now();
    NoteRequestSent(request, t0);
    EXPECT_FALSE(ReadyToSend(request, t0 + std::chrono::seconds(1), true));
    EXPECT_FALSE(ReadyToSend(request, t0 + std::chrono::seconds(3), true)) << "the repeat went over bytes not yet read";
    EXPECT_TRUE(ReadyToSend(request, t0 + std::chrono::seconds(3), false));
    ForgetWaitingRequests();
}

// Reply starts that keep coming (each read as the last outlives its rest's
// time, the next already queued) hold the repeat of a lost request back at
// most that time from the first read of them: it goes out while the lost
// request is still awaited, not only once that is forgotten.
TEST_F(Rekvar, BytesThatKeepComingHoldTheRepeatBackOnlyForAWhile)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}}));
    StartProgram();
    // No reply: a stray byte and a reply's first two bytes are on the line
    // from the request on, the next put there as soon as the receive event
    // has taken the last, before the window does anything else.
    const Bytes start = {0xAA, 0x01, 0x03};
    const auto keepOnTheLine = [this, &start] {
        if (form->Comm1->DataCount() > 0) return;
        Reply(start);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (form->Comm1->DataCount() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const auto heard = form->Comm1->OnReceiveData;
    form->Comm1->OnReceiveData = [&](platform::TObject* sender) {
        heard(sender);
        keepOnTheLine();
    };
    form->SeSkinSpeedButton6->Click();
    const Bytes request = ReadRequest(1, 0, 2);
    ASSERT_EQ(NextRequest(), request);
    keepOnTheLine();
    const Bytes repeat = NextRequest(30000);
    form->Comm1->OnReceiveData = heard;
    ASSERT_EQ(repeat, request);
    EXPECT_EQ(WaitingRequests().size(), 2u) << "the repeat went only once the lost request was forgotten";
}

// A stop lets the pass under way run to its end, whatever it waits for when
// pressed: the reply to the request sent, a reply that comes after the repeat
// timer asked again, or a request held back for the copy its slave still owes
// after a lost reply. A and B read slave 1, C to E slaves 3 to 5.
TEST_F(Rekvar, StopLetsTheBusPassFinish)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {1, "1", 1}, {2, "3", 0}, {3, "4", 0}, {4, "5", 0}}));
    StartProgram();
    // The repeat of B last: the copy of B left owed would hold the next case's A.
    const char* const cases[] = {"a reply awaited", "a request held back", "a reply after a repeat"};
    float v = 1.0f;
    for (const std::string at : cases) {
        SCOPED_TRACE(at);
        form->SeSkinSpeedButton6->Click();
        ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
        if (at == "a request held back") {
            // A's reply is lost; the repeat is answered, the first copy's
            // reply may still come, so B (same slave and length) waits.
            ASSERT_EQ(NextRequest(3000), ReadRequest(1, 0, 2));
            const uint32_t held = RequestsHeldBack();
            Reply(BusReply(1, v));
            ASSERT_TRUE(PumpUntil([&] { return RequestsHeldBack() > held; }));
            form->SeSkinSpeedButton7->Click();
            ASSERT_EQ(NextRequest(UnknownSlaveTime.count() + 4000), ReadRequest(1, 2, 2));
        } else {
            Reply(BusReply(1, v));
            ASSERT_EQ(NextRequest(), ReadRequest(1, 2, 2));
            form->SeSkinSpeedButton7->Click();
            // Within its deadline the request is asked again, not given up.
            if (at == "a reply after a repeat") {
                ASSERT_EQ(NextRequest(3000), ReadRequest(1, 2, 2));
            }
        }
        EXPECT_EQ(SamplingMode, 0);
        Reply(BusReply(1, v + 1));
        for (uint8_t slave = 3; slave <= 5; ++slave) {
            ASSERT_EQ(NextRequest(), ReadRequest(slave, 0, 2));
            Reply(BusReply(slave, v + slave));
        }
        ASSERT_TRUE(PumpUntil([this] { return !form->ReSentTimer->Enabled(); }));
        EXPECT_TRUE(NextRequest(300).empty());
        EXPECT_TRUE(form->SeSkinSpeedButton6->Enabled());
        EXPECT_EQ(comData.LiveValues[0], v);
        EXPECT_EQ(comData.LiveValues[1], v + 1);
        EXPECT_EQ(comData.LiveValues[4], v + 5);
        v += 10;
    }
}

// The request is repeated every second; the ticks count as silence from the
// request's 2.5 s deadline on, and the fourth of them gives up.
TEST_F(Rekvar, SilenceDuringARecordingGivesUpAtTheFourthTickPastTheDeadline)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}}));
    StartProgram();
    form->SeSkinSpeedButton6->Click();
    form->RecordTimer->SetInterval(3600000);
    form->RecordTimer->SetEnabled(true);  // a recording runs (no file behind it)
    ASSERT_EQ(NextRequest(3000), ReadRequest(1, 0, 2));
    const auto asked = std::chrono::steady_clock::now();
    // No tick counts before the deadline; each silent tick counts one, the
    // request is asked again meanwhile, and the give-up comes with the fourth.
    ASSERT_TRUE(PumpUntil([] { return TimeoutCount > 0; }, 6000));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, RequestDeadline);
    int seen = TimeoutCount;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const Bytes got = scripted->ReadAvailable();
            scriptedInput.insert(scriptedInput.end(), got.begin(), got.end());
            if (responder.Shown.empty()) seen = std::max(seen, static_cast<int>(TimeoutCount));
            return !responder.Shown.empty();
        },
        8000));
    EXPECT_EQ(seen, 3) << "the recording went on through three silent ticks";
    EXPECT_EQ(TimeoutCount, 4);
    EXPECT_GE(scriptedInput.size(), 16u) << "the request was asked again while the ticks counted";
    scriptedInput.clear();
    EXPECT_EQ(responder.Shown[0].Text, "  Communication failure, recording stop!   ");
    EXPECT_FALSE(form->ReSentTimer->Enabled());
    EXPECT_FALSE(form->RecordTimer->Enabled()) << "the recording stopped";
    EXPECT_EQ(SamplingMode, 0) << "and the sampling with it";
    EXPECT_TRUE(form->SeSkinSpeedButton5->Enabled());
    EXPECT_TRUE(form->SeSkinSpeedButton6->Enabled());
    EXPECT_TRUE(NextRequest(1500).empty());
}

TEST_F(Rekvar, WithThePortClosedTheCommandsRunButNothingIsWritten)
{
    StartScriptedSlave(5);  // the saved port 2 is missing
    WriteSettings(SettingsFor(1, {{0, "1", 0}}));
    StartProgram();
    EXPECT_FALSE(form->Comm1->PortOpen());
    form->SeSkinSpeedButton6->Click();
    EXPECT_EQ(SamplingMode, 2);
    ASSERT_TRUE(PumpUntil([] { return TimeoutCount >= 1; }, 3000));
    EXPECT_TRUE(NextRequest(10).empty());
}

TEST_F(Rekvar, AModeSwitchTakesEffectAtTheNextSend)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {1, "2", 1}}));
    StartProgram();
    HoldRepeats();
    form->SeSkinSpeedButton6->Click();
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    RecSetForm->RadioGroup1->SetItemIndex(0);  // single-slave mode; not saved
    // The answer to the bus-mode request sent before the switch is dropped.
    Reply(BusReply(1, 1.0f));
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 38));
    EXPECT_TRUE(std::isnan(comData.LiveValues[0]));
    Reply(BlockReply(1, {7.0f, 8.0f}));
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 38));
    EXPECT_EQ(BlockValue(1), 8.0f);
    EXPECT_NE(SettingsText().find("Mode=1"), std::string::npos);
}

TEST_F(Rekvar, NotANumberAndHugeValuesFromASlaveAreShownWithoutAnErrorBox)
{
    StartSim();
    slaves->SetValue(1, 0, std::nanf(""));
    slaves->SetValue(2, 0, 1e30f);
    slaves->SetValue(3, 0, -std::numeric_limits<float>::infinity());
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {1, "2", 0}, {2, "3", 0}}));
    StartProgram();
    form->SeSkinSpeedButton5->Click();
    ASSERT_TRUE(PumpUntil([] { return SamplingMode == 0; }));
    EXPECT_TRUE(std::isnan(comData.LiveValues[0]));
    EXPECT_EQ(comData.LiveValues[1], 1e30f);
    EXPECT_EQ(form->Panel[3]->Caption(), NoValueText);
    EXPECT_EQ(form->Panel[5]->Caption().substr(0, 4), "-INF");
    EXPECT_FALSE(form->Panel[4]->Caption().empty());
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
}

TEST_F(Rekvar, AFragmentLeftAfterTheExchangeEndedIsThrownAwayByTheNextStart)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}}));
    StartProgram();
    form->SeSkinSpeedButton5->Click();
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    Reply(BusReply(1, 1.0f));
    ASSERT_TRUE(PumpUntil([] { return SamplingMode == 0; }));
    Reply(Bytes{0x01, 0x03});
    testsupport::PumpFor(400);  // the receive event sees the two bytes
    form->SeSkinSpeedButton5->Click();
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    Reply(BusReply(1, 2.0f));
    ASSERT_TRUE(PumpUntil([] { return SamplingMode == 0; }));
    EXPECT_EQ(comData.LiveValues[0], 2.0f);
    EXPECT_TRUE(NextRequest(300).empty());
}

// ------------------------------------------------------------ values under their own channel

namespace {

class RekvarTruth : public Rekvar {
protected:
    // A new record file in the test's folder, then a recording with a row
    // every rowMs.
    void StartRecording(const std::string& name, unsigned rowMs)
    {
        responder.FileAnswers.push_back(folder.filePath(QString::fromStdString(name)).toStdString());
        platform::Dispatch([this] { form->SeSkinSpeedButton1->Click(); });
        platform::Dispatch([this] { form->SeSkinSpeedButton8->Click(); });
        ASSERT_TRUE(form->RecordTimer->Enabled());
        form->RecordTimer->SetInterval(rowMs);
    }
    void StopRecording() { platform::Dispatch([this] { form->SeSkinSpeedButton9->Click(); }); }
    ::testing::AssertionResult WaitRows(int32_t n, int ms = 15000)
    {
        if (PumpUntil([n] { return LiveRecord.Count >= n; }, ms)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << LiveRecord.Count << " rows, recording "
                                             << (form->RecordTimer->Enabled() ? "on" : "off") << ", "
                                             << responder.Shown.size() << " boxes: "
                                             << (responder.Shown.empty() ? "" : responder.Shown[0].Text);
    }
    // Every recorded value of channel c is own(c) or no value; returns how
    // many rows hold a value.
    template <class Own>
    int ExpectRowsOwnOrNone(int c, Own own)
    {
        int values = 0;
        for (int32_t i = 0; i < LiveRecord.Count; ++i) {
            const float v = LiveRecord.ChannelData[size_t(c)][size_t(i)];
            if (std::isnan(v)) continue;
            ++values;
            EXPECT_EQ(v, own(c)) << "row " << i << " channel " << c;
        }
        return values;
    }
    static bool ShowsNoValue(platform::TPanel* panel) { return panel->Caption() == NoValueText; }
    // The next request other than `asked`: the repeats of a request the test
    // answered late (a loaded machine) come before it.
    Bytes NextRequestAfter(const Bytes& asked)
    {
        Bytes next = NextRequest();
        for (int k = 0; k < 8 && next == asked; ++k) next = NextRequest();
        return next;
    }
};

}  // namespace

// A slave answering after 300 ms and start commands given while a reply is
// under way (to any channel of the pass), then a recording started the same
// way: a reply to a request sent before the start is dropped, never stored
// under the new pass's channel.
TEST_F(RekvarTruth, ARestartWhileAReplyIsUnderWayNeverMovesItToAnotherChannel)
{
    StartSim();
    slaves->SetFrozen(true);
    slaves->InjectFault({sim::ModbusFaultKind::Delay, 0, -1, std::chrono::milliseconds(300)});
    const int quantity[12] = {0, 0, 2, 3};
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {2, "1", 2}, {3, "1", 3}}));
    StartProgram();
    const auto own = [&](int c) { return slaves->Value(1, quantity[c]); };
    ASSERT_NE(own(0), own(2));
    ASSERT_NE(own(2), own(3));
    for (int k = 0; k < 9; ++k) {
        for (int c : {0, 2, 3}) {
            const float v = comData.LiveValues[size_t(c)];
            EXPECT_TRUE(v == 0.0f || std::isnan(v) || v == own(c)) << "restart " << k << " channel " << c << ": " << v;
        }
        // Restart while the request to A, C or D is under way.
        const size_t sent = Requests().size() + 1 + size_t(k % 3);
        (k % 2 ? form->SeSkinSpeedButton5 : form->SeSkinSpeedButton6)->Click();
        ASSERT_TRUE(WaitRequests(sent)) << k;
    }
    form->SeSkinSpeedButton6->Click();
    ASSERT_TRUE(PumpUntil([&] { return comData.LiveValues[0] == own(0) && comData.LiveValues[2] == own(2) &&
                                       comData.LiveValues[3] == own(3); }));

    // The recording's start runs the continuous command while C's request is under way.
    const size_t sent = Requests().size();
    ASSERT_TRUE(PumpUntil([&] { return comData.CurrentChannel == 2 && Requests().size() > sent; }));
    StartRecording("restart", 40);
    ASSERT_TRUE(PumpUntil([&] { return LiveRecord.Count > 20 && !std::isnan(LiveRecord.ChannelData[3][size_t(LiveRecord.Count - 1)]); }));
    StopRecording();
    for (int c : {0, 2, 3}) EXPECT_GT(ExpectRowsOwnOrNone(c, own), 0) << c;
    for (int c : {1, 4, 11}) EXPECT_EQ(ExpectRowsOwnOrNone(c, own), 0) << "switched off: " << c;
    EXPECT_TRUE(responder.Shown.empty());
}

// A slave whose replies come after the repeat timer asked again (1.1 s, 1.3 s,
// then 1.9 s), twelve channels of one slave: every value recorded is its own
// channel's or none, and the time the link holds the next channel back for
// the repeats' replies is no silence (the slower slaves are the table's in
// LinkLineTest.cpp). The repeat goes about 0.95 s after a request: a busy
// machine's repeat tick may come after a reply 1.1 s or 1.3 s late has come,
// and nothing goes out over a reply under way, so the row runs until four
// replies have come after their repeats (the 1.9 s ones always do).
TEST_F(RekvarTruth, LateRepliesAfterARepeatLandUnderTheirOwnChannel)
{
    StartSim();
    slaves->SetFrozen(true);
    for (int ms : {1100, 1300})
        slaves->InjectFault({sim::ModbusFaultKind::Delay, 0, 6, std::chrono::milliseconds(ms)});
    slaves->InjectFault({sim::ModbusFaultKind::Delay, 0, -1, std::chrono::milliseconds(1900)});
    std::vector<ChannelSetting> all;
    for (int c = 0; c < 12; ++c) all.push_back({c, "1", c});
    WriteSettings(SettingsFor(1, all));
    StartProgram();
    const auto own = [this](int c) { return slaves->Value(1, c); };
    for (int c = 1; c < 12; ++c) ASSERT_NE(own(c), own(c - 1)) << c;
    StartRecording("late", 100);
    int steps = 0;
    int last = comData.CurrentChannel;
    // Requests asked again: twelve channels, so a repeat is the same request twice in a row.
    const auto repeats = [this] {
        const std::vector<Bytes> sent = Requests();
        int n = 0;
        for (size_t i = 1; i < sent.size(); ++i) n += sent[i] == sent[i - 1];
        return n;
    };
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (comData.CurrentChannel != last) ++steps;
            last = comData.CurrentChannel;
            return steps >= 6 && repeats() >= 4;
        },
        60000))
        << steps << " steps, " << repeats() << " repeats";
    StopRecording();
    int read = 0;
    for (int c = 0; c < 12; ++c) read += ExpectRowsOwnOrNone(c, own) > 0;
    EXPECT_GE(read, 5);
    for (int c = 0; c < 12; ++c) {
        const float v = comData.LiveValues[size_t(c)];
        EXPECT_TRUE(v == 0.0f || std::isnan(v) || v == own(c)) << c;
    }
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
}

// A channel without a value of its own shows "no value": after an exception
// reply, OK in the record settings with another quantity, a mode switch,
// another port; the next value reply gives it a number again.
TEST_F(RekvarTruth, AChannelWithoutAValueOfItsOwnShowsNoValue)
{
    StartScriptedSlave();
    PtyPort com3(ports.Path(), 3);
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {1, "2", 7}}));
    StartProgram();
    HoldRepeats();
    const auto readBoth = [&](float a, bool bAnswers) {
        form->SeSkinSpeedButton5->Click();
        ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
        Reply(BusReply(1, a));
        ASSERT_EQ(NextRequest(), ReadRequest(2, 14, 2));
        Reply(bAnswers ? BusReply(2, a + 1) : ExceptionReply(2, 2));
        ASSERT_TRUE(PumpUntil([] { return SamplingMode == 0; }));
        EXPECT_EQ(comData.LiveValues[0], a);
        EXPECT_FALSE(ShowsNoValue(form->Panel[3]));
    };
    const auto expectNoValue = [&](const char* what, std::initializer_list<int> channels) {
        for (int c : channels) {
            EXPECT_TRUE(std::isnan(comData.LiveValues[size_t(c)])) << what << " " << c;
            EXPECT_TRUE(ShowsNoValue(form->Panel[size_t(c + 3)])) << what << " " << c << ": " << form->Panel[size_t(c + 3)]->Caption();
        }
    };
    readBoth(1.0f, false);
    expectNoValue("an exception reply", {1});
    readBoth(2.0f, true);
    EXPECT_EQ(comData.LiveValues[1], 3.0f);
    // OK with nothing a value depends on changed keeps every value (a new
    // unit shows at once); a channel that reads another quantity has none
    // until it is read, while the others keep theirs.
    RecSetForm->UnitEdit(0)->SetText("kV");
    RecSetForm->Button1->Click();
    EXPECT_EQ(RowValue(0), 2.0f);
    EXPECT_EQ(RowValue(1), 3.0f);
    EXPECT_EQ(form->Panel[3]->Caption(), "2.0kV");
    RecSetForm->QuantityBox(1)->SetItemIndex(8);
    RecSetForm->Button1->Click();
    expectNoValue("OK with another quantity", {1});
    EXPECT_EQ(RowValue(0), 2.0f);
    RecSetForm->QuantityBox(1)->SetItemIndex(7);
    RecSetForm->Button1->Click();
    readBoth(4.0f, true);
    RecSetForm->RadioGroup1->UserChose(0);
    expectNoValue("a switch to single-slave mode", {0, 1});
    RecSetForm->RadioGroup1->UserChose(1);
    readBoth(5.0f, true);
    CommForm->RadioGroup1->UserChose(1);  // COM3
    ASSERT_EQ(form->Comm1->CommPort(), serial::pnCOM3);
    expectNoValue("another port", {0, 1});
}

// Rows recorded before a channel's first reply within the recording hold no
// value (the panels keep the last value meanwhile); a switched-off channel
// records none in bus mode; the record file holds what the rows hold.
TEST_F(RekvarTruth, ARecordingTakesNoValueFromBeforeItsStart)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {1, "2", 7}}));
    StartProgram();
    HoldRepeats();
    form->SeSkinSpeedButton5->Click();
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    Reply(BusReply(1, 1.0f));
    ASSERT_EQ(NextRequest(), ReadRequest(2, 14, 2));
    Reply(BusReply(2, 2.0f));
    ASSERT_TRUE(PumpUntil([] { return SamplingMode == 0; }));
    const std::string panelA = form->Panel[3]->Caption();

    StartRecording("first", 150);
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    ASSERT_TRUE(WaitRows(3));
    EXPECT_EQ(form->Panel[3]->Caption(), panelA);
    Reply(BusReply(1, 5.0f));
    ASSERT_EQ(NextRequestAfter(ReadRequest(1, 0, 2)), ReadRequest(2, 14, 2));
    const int32_t afterA = LiveRecord.Count;
    ASSERT_TRUE(WaitRows(afterA + 3));
    Reply(BusReply(2, 6.0f));
    ASSERT_EQ(NextRequestAfter(ReadRequest(2, 14, 2)), ReadRequest(1, 0, 2));
    const int32_t afterB = LiveRecord.Count;
    ASSERT_TRUE(WaitRows(afterB + 2));
    StopRecording();
    const int32_t rows = LiveRecord.Count;
    ASSERT_GE(rows, 8);
    for (int32_t i = 0; i < rows; ++i) {
        const float a = LiveRecord.ChannelData[0][size_t(i)], b = LiveRecord.ChannelData[1][size_t(i)];
        if (i < 3) { EXPECT_TRUE(std::isnan(a)) << i; }
        if (i >= afterA) { EXPECT_EQ(a, 5.0f) << i; }
        if (i < afterA) { EXPECT_TRUE(std::isnan(b)) << i; }
        if (i >= afterB) { EXPECT_EQ(b, 6.0f) << i; }
        EXPECT_TRUE(std::isnan(LiveRecord.ChannelData[2][size_t(i)])) << "switched off, row " << i;
    }
    ASSERT_TRUE(LoadRecordFile(LiveRecord.FileName, OpenRecord));
    ASSERT_EQ(OpenRecord.ShowCount, rows);
    for (int32_t i = 0; i < rows; ++i)
        for (int c = 0; c < 3; ++c) {
            const float live = LiveRecord.ChannelData[size_t(c)][size_t(i)];
            const float read = OpenRecord.ChannelData[size_t(c)][size_t(i)];
            EXPECT_TRUE(std::isnan(live) ? std::isnan(read) : read == live) << i << " " << c;
        }
}

// Replies that are never valid keep no recording alive: four seconds without
// a valid reply end it as silence does, with its message. (A reply behind
// garbage is found and taken: LinkLineTest.cpp.)
TEST_F(RekvarTruth, OnlyValidRepliesKeepARecordingGoing)
{
    StartSim();
    WriteSettings(SettingsFor(1, {{0, "1", 0}}));
    StartProgram();
    const std::pair<const char*, sim::ModbusFaultKind> faults[] = {
        {"bad CRC", sim::ModbusFaultKind::BadCrc},
    };
    int n = 0;
    for (const auto& [what, kind] : faults) {
        slaves->ClearFaults();
        slaves->InjectFault({kind, 0, -1});
        responder.Shown.clear();
        const size_t sent = Requests().size();
        StartRecording("bad" + std::to_string(n++), 40);
        ASSERT_TRUE(PumpUntil([&] { return !responder.Shown.empty(); }, 15000)) << what;
        EXPECT_EQ(responder.Shown[0].Text, "  Communication failure, recording stop!   ") << what;
        EXPECT_FALSE(form->RecordTimer->Enabled()) << what;
        EXPECT_EQ(SamplingMode, 0) << what;
        EXPECT_GT(Requests().size(), sent + 4) << what << ": each bad reply was asked again";
        EXPECT_EQ(ExpectRowsOwnOrNone(0, [](int) { return 0.0f; }), 0) << what;
    }
}

// A line that echoes each request ahead of the reply: the echo is skipped
// and the reply behind it taken, whether it comes with the reply or alone.
TEST_F(RekvarTruth, AnEchoOfTheRequestIsSkipped)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {1, "2", 7}}));
    StartProgram();
    form->SeSkinSpeedButton6->Click();
    // The next request after a reply; a repeat of the one answered (the
    // repeat timer may tick first on a busy machine) is passed over.
    const auto nextAfter = [&](const Bytes& answered) {
        Bytes next = NextRequest();
        while (next == answered) next = NextRequest();
        return next;
    };
    Bytes request = NextRequest();
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(request, ReadRequest(1, 0, 2)) << pass;
        Bytes echoed = request;
        const Bytes reply = BusReply(1, 1.0f + pass);
        echoed.insert(echoed.end(), reply.begin(), reply.end());
        Reply(echoed);
        request = nextAfter(ReadRequest(1, 0, 2));
        ASSERT_EQ(request, ReadRequest(2, 14, 2)) << pass;
        EXPECT_EQ(comData.LiveValues[0], 1.0f + pass);
        Reply(request);  // the echo alone, the reply after it
        testsupport::PumpFor(400);
        Reply(BusReply(2, 3.0f + pass));
        request = nextAfter(ReadRequest(2, 14, 2));
        EXPECT_EQ(comData.LiveValues[1], 3.0f + pass);
    }
    ASSERT_EQ(request, ReadRequest(1, 0, 2));
    EXPECT_EQ(TimeoutCount, 0);
}

// A slave that has answered 19 requests at once loses the 20th's reply and
// answers its repeat: that reply may be either copy's, so it teaches no reply
// time and does not make the slave known. The copy left over holds the other
// channel of the slave back for an unknown slave's time, and a reply that
// comes 4.5 s later is the copy's, never the other channel's.
TEST_F(RekvarTruth, AReplyToARepeatedQuestionTeachesNoReplyTime)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {1, "1", 1}}));
    StartProgram();
    form->SeSkinSpeedButton6->Click();
    const auto channelOf = [](const Bytes& request) { return request == ReadRequest(1, 2, 2) ? 1 : 0; };
    for (int k = 0; k < 19; ++k) {
        const Bytes request = NextRequestAfter(k > 0 ? ReadRequest(1, uint16_t(2 * (1 - (k % 2))), 2) : Bytes{});
        ASSERT_EQ(request, ReadRequest(1, uint16_t(2 * (k % 2)), 2)) << k;
        Reply(BusReply(1, 1.0f + float(k % 2)));
    }
    // The last question answered above was channel A's (k = 18).
    const Bytes asked = NextRequestAfter(ReadRequest(1, 0, 2));
    ASSERT_EQ(asked, ReadRequest(1, 2, 2));
    const int x = channelOf(asked), y = 1 - x;
    ASSERT_EQ(NextRequest(3000), asked) << "the repeat";
    ASSERT_EQ(WaitingRequests().size(), 2u);
    const auto repeatSent = WaitingRequests().back().SentAt;
    Reply(BusReply(1, 10.0f));
    // The late reply comes 4.75 s after the repeat, by the link's own stamp of
    // it: past the 3.5 s a slave known by its replies would be held, well
    // within the 6 s of one not known yet, so a test read late under load
    // does not shift it. The other channel waits until then.
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(repeatSent + milliseconds(4750) - steady_clock::now());
    Bytes next = NextRequest(int(std::max<int64_t>(left.count(), 0)));
    Reply(BusReply(1, 11.0f));
    if (next.empty()) next = NextRequest();
    ASSERT_EQ(next, ReadRequest(1, uint16_t(2 * y), 2));
    Reply(BusReply(1, 20.0f));
    ASSERT_EQ(NextRequestAfter(next), asked);
    EXPECT_EQ(comData.LiveValues[size_t(x)], 11.0f);
    EXPECT_EQ(comData.LiveValues[size_t(y)], 20.0f);
}

// A slave known by 20 prompt replies answers a request late, after its repeat
// was answered at once: the copy left over is the repeat, and it holds the
// slave's other channel back for the deadline and the margin (3.5 s) from the
// repeat's send. A lost reply holds the other channel that long (read off
// the link's own stamp of the repeat: the request is read no sooner than it
// went); a late original that comes within it (2.8 s after the repeat, the
// polls' time and more to spare) is the copy's, never the other channel's.
TEST_F(RekvarTruth, ALateOriginalWithinTheHoldAfterItsRepeatLandsUnderItsOwnChannel)
{
    using namespace std::chrono;
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {1, "1", 1}}));
    StartProgram();
    form->SeSkinSpeedButton6->Click();
    // No repeat meanwhile: every reply below answers a question asked once.
    form->ReSentTimer->SetInterval(3600000);
    const auto request = [](int c) { return ReadRequest(1, uint16_t(2 * c), 2); };
    for (int k = 0; k < 20; ++k) {
        ASSERT_EQ(NextRequest(), request(k % 2)) << k;
        Reply(BusReply(1, 1.0f + float(k % 2)));
    }
    for (const bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "lost" : "late");
        ASSERT_EQ(NextRequest(), request(0));
        form->ReSentTimer->SetInterval(1000);
        ASSERT_EQ(NextRequest(3000), request(0)) << "the repeat";
        form->ReSentTimer->SetInterval(3600000);
        ASSERT_EQ(WaitingRequests().size(), 2u);
        const steady_clock::time_point repeatSent = WaitingRequests().back().SentAt;
        // The reply to the repeat is taken for the first request.
        Reply(BusReply(1, 10.0f));
        Bytes next;
        if (lost) {
            next = NextRequest(8000);
            EXPECT_GE(steady_clock::now() - repeatSent, milliseconds(3500)) << "channel B waited for the copy";
        } else {
            const auto left = duration_cast<milliseconds>(repeatSent + milliseconds(2800) - steady_clock::now());
            EXPECT_TRUE(NextRequest(int(std::max<int64_t>(left.count(), 0))).empty()) << "channel B waits for the copy";
            Reply(BusReply(1, 11.0f));
            next = NextRequest();
        }
        ASSERT_EQ(next, request(1));
        const float a = lost ? 10.0f : 11.0f, b = lost ? 20.0f : 21.0f;
        EXPECT_EQ(comData.LiveValues[0], a);
        Reply(BusReply(1, b));
        ASSERT_TRUE(PumpUntil([b] { return comData.LiveValues[1] == b; }));
        EXPECT_EQ(comData.LiveValues[0], a);
    }
}
