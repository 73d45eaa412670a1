// The polling link: frames, reply acceptance, and the exchange driven through
// the main window's buttons against the simulated slaves or a hand-driven one.
#include <gtest/gtest.h>

#include <cmath>

#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"
#include "tests/recorder/RekvarFixture.h"

using namespace rekvar;
using namespace rekvartest;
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
    EXPECT_EQ(form->PanelText(0), "Requesting: Slave 3");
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

TEST_F(Rekvar, AQuantityBeyondTheTableShowsZeroInSingleSlaveMode)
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
    EXPECT_EQ(BlockValue(1), 0.0f);
    EXPECT_EQ(BlockValue(2), 0.0f);
}

// Replies the link must not take as values: each is dropped and the same
// request goes out again from the send timer (the repeat timer has not ticked).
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
        Reply(reply);
        ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2)) << what;
        EXPECT_EQ(TimeoutCount, 0) << what;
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

TEST_F(Rekvar, AnExceptionReplyKeepsTheValueAndThePassGoesOn)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {1, "2", 0}}));
    StartProgram();
    comData.LiveValues[0] = 3.0f;
    form->SeSkinSpeedButton5->Click();
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    Reply(ExceptionReply(1, 2));
    ASSERT_EQ(NextRequest(), ReadRequest(2, 0, 2));
    EXPECT_EQ(comData.LiveValues[0], 3.0f);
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
    EXPECT_EQ(TimeoutCount, 1) << "the repeat came from the repeat timer";
    // The fragment did not stay in front of the next reply.
    Reply(BusReply(1, 5.0f));
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    EXPECT_EQ(comData.LiveValues[0], 5.0f);

    // Stopped while nothing answers: the repeats go on, the count stays at 999.
    form->SeSkinSpeedButton7->Click();
    EXPECT_TRUE(form->SeSkinSpeedButton6->Enabled());
    TimeoutCount = 998;
    ASSERT_EQ(NextRequest(3000), ReadRequest(1, 0, 2));
    ASSERT_EQ(NextRequest(3000), ReadRequest(1, 0, 2));
    EXPECT_EQ(TimeoutCount, 999);
    EXPECT_TRUE(responder.Shown.empty());
}

TEST_F(Rekvar, StopLetsTheBusPassFinish)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}, {1, "2", 0}, {2, "3", 0}, {3, "4", 0}, {4, "5", 0}}));
    StartProgram();
    form->SeSkinSpeedButton6->Click();
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    Reply(BusReply(1, 1.0f));
    ASSERT_EQ(NextRequest(), ReadRequest(2, 0, 2));
    form->SeSkinSpeedButton7->Click();
    EXPECT_EQ(SamplingMode, 0);
    Reply(BusReply(2, 2.0f));
    for (uint8_t slave = 3; slave <= 5; ++slave) {
        ASSERT_EQ(NextRequest(), ReadRequest(slave, 0, 2));
        Reply(BusReply(slave, slave));
    }
    ASSERT_TRUE(PumpUntil([this] { return !form->ReSentTimer->Enabled(); }));
    EXPECT_TRUE(NextRequest(300).empty());
    EXPECT_EQ(comData.LiveValues[4], 5.0f);
}

TEST_F(Rekvar, SilenceDuringARecordingGivesUpAtTheFourthTick)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}}));
    StartProgram();
    form->SeSkinSpeedButton6->Click();
    form->RecordTimer->SetInterval(3600000);
    form->RecordTimer->SetEnabled(true);  // a recording runs
    for (int k = 0; k < 4; ++k) ASSERT_EQ(NextRequest(3000), ReadRequest(1, 0, 2)) << k;
    ASSERT_TRUE(PumpUntil([this] { return !responder.Shown.empty(); }, 3000));
    EXPECT_EQ(responder.Shown[0].Text, "  Communication failure, recording stop!   ");
    EXPECT_FALSE(form->ReSentTimer->Enabled());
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
    form->SeSkinSpeedButton6->Click();
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 2));
    RecSetForm->RadioGroup1->SetItemIndex(0);  // single-slave mode; not saved
    Reply(BusReply(1, 1.0f));  // still the answer to the bus-mode request
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 38));
    EXPECT_EQ(comData.LiveValues[0], 1.0f);
    Reply(BlockReply(1, {7.0f, 8.0f}));
    ASSERT_EQ(NextRequest(), ReadRequest(1, 0, 38));
    EXPECT_EQ(BlockValue(1), 8.0f);
    EXPECT_NE(SettingsText().find("Mode=1"), std::string::npos);
}
