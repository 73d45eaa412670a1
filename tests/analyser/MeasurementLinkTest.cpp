// Measuring against the simulated instrument: the scheduler, the time-out,
// the integration commands, broken replies and the USB watchdog.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "analyser/files/DataRecords.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/Unit_Options.h"
#include "tests/analyser/OvindraFixture.h"

using namespace ovindra;
using namespace ovindratest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

const Bytes kMeasure = ReadFrame(1, 100, 1074);
const Bytes kKeepAlive = ReadFrame(1, 30001, 2);

// Waits, without running the program's message loop, until the port's input
// queue holds count bytes.
bool QueuedReaches(serial::TComm& comm, size_t count, int deadlineMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    uint32_t errors = 0, queued = 0;
    while (comm.Handle() && comm.Handle()->ClearCommError(errors, queued) && queued < count) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return queued == count;
}

Bytes Command(uint16_t reg, uint16_t word) { return WriteFrame(1, reg, {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)}); }

class Measuring : public Ovindra {
protected:
    void SetUp() override
    {
        StartSim();
        StartProgram();
        ASSERT_TRUE(WaitPanel(0, dString[5]));
        ASSERT_TRUE(WaitLinkIdle());  // the start-up's replies are in
        analyser->ClearLog();
    }
    // Frames after the start-up, without keep-alive reads.
    std::vector<Bytes> Requests() const
    {
        std::vector<Bytes> r;
        for (auto& f : Frames())
            if (f != kKeepAlive) r.push_back(f);
        return r;
    }
};

}  // namespace

TEST_F(Measuring, ContinuousMeasurementReadsAgainAfterEachReplyUntilStopped)
{
    Sampling_Data.U_rms = 0;
    form->sSpeedButton4->Click();
    EXPECT_FALSE(form->sSpeedButton4->Enabled());
    EXPECT_TRUE(form->sSpeedButton8->Enabled());
    ASSERT_TRUE(PumpUntil([&] { return Count(kMeasure) >= 4; }, 15000));
    EXPECT_NEAR(Sampling_Data.U_rms, analyser->Measurement().U_rms, 1.0);
    EXPECT_NEAR(Sampling_Data.U_rms, 230.0, 5.0);
    EXPECT_EQ(form->PanelText(3).empty(), false);
    EXPECT_TRUE(form->Timer_UpdataDisplay->Enabled() || form->PanelText(2).rfind("Test Time: ", 0) == 0);

    form->sSpeedButton8->Click();
    // A reply still on its way is taken, then the next tick only enables the buttons.
    ASSERT_TRUE(PumpUntil([&] { return form->sSpeedButton4->Enabled() && !AwaitingReply(); }));
    const int reads = Count(kMeasure);
    PumpFor(800);
    EXPECT_EQ(Count(kMeasure), reads) << "reads went on after stop";
    EXPECT_TRUE(form->sSpeedButton4->Enabled());
    EXPECT_TRUE(form->sSpeedButton6->Enabled());
    EXPECT_FALSE(form->sSpeedButton8->Enabled());
}

TEST_F(Measuring, IntegrationButtonsWaitForTheNextTickWhileAReadIsOutstanding)
{
    form->sSpeedButton4->Click();  // the read goes out; the link is busy
    form->sSpeedButton9->Click();   // start
    form->sSpeedButton7->Click();   // clear
    form->sSpeedButton23->Click();  // stop
    ASSERT_TRUE(PumpUntil([&] { return Count(kMeasure) >= 2; }, 15000));
    form->sSpeedButton8->Click();
    const auto r = Requests();
    ASSERT_GE(r.size(), 5u);
    // Stop, start and clear to register 36, then the next read.
    EXPECT_EQ(r[0], kMeasure);
    EXPECT_EQ(r[1], Command(36, 2));
    EXPECT_EQ(r[2], Command(36, 1));
    EXPECT_EQ(r[3], Command(36, 3));
    EXPECT_EQ(r[4], kMeasure);
    EXPECT_EQ(Count(Command(136, 1)), 0);

    // Idle, a button writes to register 136 at once.
    ASSERT_TRUE(PumpUntil([&] { return Communication_data.commBusy; }, 15000));
    analyser->ClearLog();
    form->sSpeedButton9->Click();
    ASSERT_TRUE(PumpUntil([&] { return !Requests().empty(); }, 15000));
    EXPECT_EQ(Requests().front(), Command(136, 1));
}

TEST_F(Measuring, AReplyThatNeverComesIsAskedForAgainEveryTwoSeconds)
{
    analyser->SetSilent(true);
    form->sSpeedButton6->Click();
    ASSERT_TRUE(PumpUntil([&] { return Count(kMeasure) >= 3; }, 20000)) << Count(kMeasure);
    analyser->SetSilent(false);
    ASSERT_TRUE(PumpUntil([&] { return form->PanelText(3) == dString[14]; }, 15000));
    EXPECT_FALSE(form->ReReadTimer->Enabled());
}

TEST_F(Measuring, BrokenRepliesAreDroppedAndTheReadRepeated)
{
    struct Case {
        const char* name;
        sim::FaultKind kind;
        int reads;  // measurement reads at least, until a good reply
        int most;   // and at most
    } cases[] = {
        {"bad CRC", sim::FaultKind::BadCrc, 2, 99},
        // Taken apart from the keep-alive answer in front of it: no repeat.
        {"merged with another reply", sim::FaultKind::Merged, 1, 1},
        // Joined: the first part alone is never taken for a reply.
        {"split across two polls", sim::FaultKind::Split, 1, 1},
    };
    for (const Case& c : cases) {
        PumpFor(300);
        analyser->ClearLog();
        Sampling_Data.TestTime = 0;
        sim::Fault fault;
        fault.kind = c.kind;
        fault.reg = 100;
        fault.pause = std::chrono::milliseconds(60);  // the parts reach consecutive polls
        analyser->InjectFault(fault);
        form->sSpeedButton6->Click();
        ASSERT_TRUE(PumpUntil([&] { return Sampling_Data.TestTime != 0; }, 15000)) << c.name;
        EXPECT_GE(Count(kMeasure), c.reads) << c.name;
        EXPECT_LE(Count(kMeasure), c.most) << c.name;
        EXPECT_NEAR(Sampling_Data.U_rms, 230.0, 5.0) << c.name;
        ASSERT_TRUE(PumpUntil([&] { return form->sSpeedButton6->Enabled(); }, 15000)) << c.name;
    }
}

TEST_F(Measuring, TheUsbWatchdogKeepsASilentLinkAliveAndReopensAVanishedPort)
{
    // Nothing comes in: a keep-alive read after six 100 ms ticks.
    analyser->SetSilent(true);
    ASSERT_TRUE(PumpUntil([&] { return Count(kKeepAlive) >= 1; }, 15000));

    analyser->SetSilent(false);
    analyser->Vanish();
    ASSERT_TRUE(WaitPanel(0, dString[29], 15000)) << form->PanelText(0);
    EXPECT_FALSE(form->Comm1->PortOpen());
    analyser->Reappear();
    ASSERT_TRUE(WaitPanel(0, dString[30], 15000)) << form->PanelText(0);
    EXPECT_TRUE(form->Comm1->PortOpen());
    // The reopened port works, and once the instrument answers again the
    // reopen is no longer news.
    form->sSpeedButton6->Click();
    ASSERT_TRUE(PumpUntil([&] { return form->PanelText(3) == dString[14]; }, 15000));
    EXPECT_TRUE(WaitPanel(0, dString[28], 3000)) << form->PanelText(0);
}

TEST_F(Ovindra, AReplyArrivingInPartsIsTakenOnceItIsWhole)
{
    testsupport::PtyPort port(ports.Path(), 2, sim::kInstrumentPnpId);
    StartProgram();
    form->sSpeedButton6->Click();  // a measurement read: 2153 bytes expected
    ASSERT_EQ(int32_t{Communication_data.MaxRxByte}, 2153);

    Bytes reply = {1, 3, 0x64};
    Bytes data(2148, 0);
    const float rms = 123.5f;
    std::memcpy(data.data(), &rms, sizeof rms);
    reply.insert(reply.end(), data.begin(), data.end());
    const uint16_t crc = GetCRC(reply, static_cast<uint16_t>(reply.size()));
    reply.push_back(static_cast<uint8_t>(crc));
    reply.push_back(static_cast<uint8_t>(crc >> 8));

    // The rest is queued by the poll that first sees the first part, right
    // after the program's handler: whenever the polls come, the next one finds
    // more bytes, as it would on a line that pauses for less than a poll.
    const Bytes first(reply.begin(), reply.begin() + 1000);
    const Bytes rest(reply.begin() + 1000, reply.end());
    serial::TComm& comm = *form->Comm1;
    bool restQueued = false;
    int positionAtPart = -1, maxAtPart = -1;
    double takenAtPart = -1;
    struct Restore {
        serial::TComm& comm;
        serial::TReceiveDataEvent handler;
        ~Restore() { comm.OnReceiveData = handler; }
    } restore{comm, comm.OnReceiveData};
    comm.OnReceiveData = [&](platform::TObject* sender) {
        restore.handler(sender);
        if (positionAtPart >= 0 || comm.DataCount2() != first.size()) return;
        positionAtPart = form->sProgressBar1->Position();
        maxAtPart = form->sProgressBar1->Max();
        takenAtPart = Sampling_Data.TestTime;
        restQueued = port.Write(rest) && QueuedReaches(comm, reply.size(), 5000);
    };

    Sampling_Data.TestTime = 0;
    ASSERT_TRUE(port.Write(first));
    ASSERT_TRUE(PumpUntil([&] { return positionAtPart >= 0; }, 15000));
    EXPECT_EQ(positionAtPart, 1000);
    EXPECT_EQ(maxAtPart, 2153);
    EXPECT_EQ(takenAtPart, 0.0) << "a part was taken for the whole";
    ASSERT_TRUE(restQueued);
    ASSERT_TRUE(PumpUntil([&] { return Sampling_Data.TestTime != 0; }, 15000));
    EXPECT_EQ(float{Sampling_Data.U_rms}, rms);
    EXPECT_EQ(form->sProgressBar1->Position(), 2153);
    EXPECT_TRUE(bool{Communication_data.CRC_Equal_flag});
}

namespace {

Bytes Reply(Bytes head, size_t dataBytes, uint8_t fill)
{
    head.resize(head.size() + dataBytes, fill);
    const uint16_t crc = GetCRC(head, static_cast<uint16_t>(head.size()));
    head.push_back(static_cast<uint8_t>(crc));
    head.push_back(static_cast<uint8_t>(crc >> 8));
    return head;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST_F(Ovindra, RepliesThatCameTogetherAreTakenApartAndEachHandled)
{
    // A plain port: the watchdog leaves it alone between the blocks.
    testsupport::PtyPort port(ports.Path(), 2);
    StartProgram();
    PumpFor(300);
    port.ReadAvailable();

    // A settings block whose stop time reads 4660 (bytes 22 to 25 of the data).
    Bytes settings = Reply({1, 3, 26}, 26, 0);
    settings[3 + 22] = 0x34;
    settings[3 + 23] = 0x12;
    const uint16_t crc = GetCRC(settings, 29);
    settings[29] = static_cast<uint8_t>(crc);
    settings[30] = static_cast<uint8_t>(crc >> 8);
    const Bytes keepAlive = Reply({1, 3, 4}, 4, 0);
    const Bytes measurement = Reply({1, 3, 0x64}, 2148, 0);
    const Bytes saved = Reply({1, 9, 0, 0xD0, 0x07}, 0, 0);
    const Bytes garbage = {0x00, 0xFF, 0x3C};

    const struct {
        const char* name;
        Bytes block;
        bool settingsShown, measurementTaken, saidSaved, lastGood;
    } cases[] = {
        {"keep-alive answer and settings", Join({keepAlive, settings}), true, false, false, true},
        {"settings and keep-alive answer", Join({settings, keepAlive}), true, false, false, true},
        {"acknowledgement and measurement", Join({saved, measurement}), false, true, true, true},
        {"settings, then bytes that make no reply", Join({settings, garbage}), true, false, false, false},
        {"bytes in front: nothing can be cut", Join({garbage, settings}), false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFrame_Instrument_Options& page = *form->Frame_Instrument_Options;
        page.sEdit1->SetText("");
        page.sLabel42->SetCaption("");
        Sampling_Data.TestTime = 0;
        Communication_data.CRC_Equal_flag = !c.lastGood;
        ASSERT_TRUE(port.Write(c.block));
        ASSERT_TRUE(PumpUntil([&] { return bool{Communication_data.CRC_Equal_flag} == c.lastGood; }, 5000));
        PumpFor(300);
        EXPECT_EQ(page.sEdit1->Text() == "4660", c.settingsShown);
        EXPECT_EQ(Sampling_Data.TestTime != 0, c.measurementTaken);
        EXPECT_EQ(page.sLabel42->Caption() == dString[15], c.saidSaved);
        port.ReadAvailable();
    }
}

TEST_F(Ovindra, MeasurementSettingsAndPhaseRepliesCountOnlyFromTheInstrumentsOwnAddress)
{
    testsupport::PtyPort port(ports.Path(), 2);
    StartProgram();
    PumpFor(300);
    port.ReadAvailable();
    TFrame_Instrument_Options& page = *form->Frame_Instrument_Options;
    std::string phaseShown;
    ShowPhaseReadBack = [&](const std::string& text) { phaseShown = text; };

    const struct {
        const char* name;
        uint16_t reg, count;
        std::function<bool()> taken;
    } cases[] = {
        {"measurement", 100, 1074, [] { return Sampling_Data.TestTime != 0; }},
        {"settings", 2000, 13, [&] { return page.sEdit1->Text() == "4660"; }},
        {"phase read-back", 2116, 2, [&] { return !phaseShown.empty(); }},
    };
    for (const auto& c : cases) {
        for (const uint8_t from : {2, 1}) {
            SCOPED_TRACE(std::string(c.name) + " from address " + std::to_string(from));
            Sampling_Data.TestTime = 0;
            page.sEdit1->SetText("");
            phaseShown.clear();
            const bool own = from == InstrumentAddress;
            Communication_data.CRC_Equal_flag = !own;
            ASSERT_TRUE(ReadInstrumentCommand(InstrumentAddress, c.reg, c.count));
            Bytes reply = Reply({from, 3, static_cast<uint8_t>(c.count * 2)}, c.count * 2u, 0);
            if (c.reg == 2000) {  // a stop time of 4660 (bytes 22 and 23 of the data)
                reply[3 + 22] = 0x34;
                reply[3 + 23] = 0x12;
                reply = Sealed(Bytes(reply.begin(), reply.end() - 2));
            }
            ASSERT_TRUE(port.Write(reply));
            EXPECT_TRUE(PumpUntil([&] { return bool{Communication_data.CRC_Equal_flag} == own; }, 5000));
            PumpFor(100);
            EXPECT_EQ(c.taken(), own);
            port.ReadAvailable();
        }
    }
    ShowPhaseReadBack = nullptr;
}

TEST_F(Ovindra, ContinuousMeasurementAsksForTheNextReadOnceTheReplyIsTakenNotAtItsDeadline)
{
    // At 110 baud the deadline of a measurement reply is more than three
    // minutes after its read; the pseudo-terminal brings the reply at once. So
    // three measurements in a row come only if each read follows the reply
    // before it.
    testsupport::PtyPort port(ports.Path(), 2);
    StartProgram();
    PumpFor(300);
    form->Frame_Instrument_Options->CancelSettingsRead();  // nobody answers it here
    form->Comm1->SetBaudRate(serial::br110);
    ReplyTaken();
    port.ReadAvailable();
    const Bytes reply = Reply({1, 3, 0x64}, 2148, 0);
    Bytes sent;
    int reads = 0;
    auto readsArrived = [&](int n) {
        const Bytes more = port.ReadAvailable();
        sent.insert(sent.end(), more.begin(), more.end());
        for (auto at = std::search(sent.begin(), sent.end(), kMeasure.begin(), kMeasure.end()); at != sent.end();
             at = std::search(sent.begin(), sent.end(), kMeasure.begin(), kMeasure.end())) {
            ++reads;
            sent.erase(sent.begin(), at + static_cast<std::ptrdiff_t>(kMeasure.size()));
        }
        return reads >= n;
    };
    form->sSpeedButton4->Click();
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(PumpUntil([&] { return readsArrived(i); }, 20000)) << "the read follows the reply";
        Sampling_Data.TestTime = 0;
        ASSERT_TRUE(port.Write(reply));
        ASSERT_TRUE(PumpUntil([&] { return Sampling_Data.TestTime != 0; }, 20000));
    }
    form->sSpeedButton8->Click();
}

TEST_F(Measuring, ReadFromInstrumentRefreshesThePageEveryTimeWithTheWatchdogRunning)
{
    ASSERT_TRUE(form->Frame_Options->Timer1->Enabled());
    TFrame_Instrument_Options& page = *form->Frame_Instrument_Options;
    sim::SettingsRegisters settings{};
    settings.CT = 1;
    settings.PT = 1;
    settings.Model = 10;
    settings.Crossover_Filter = 1;
    int refreshed = 0;
    for (int i = 1; i <= 50; ++i) {
        settings.StopTime = static_cast<uint32_t>(i);
        analyser->SetSettings(settings);
        // Presses at every phase of the watchdog's keep-alive.
        PumpFor(i * 37 % 500);
        page.sButton1->Click();
        refreshed += PumpUntil([&] { return page.sEdit1->Text() == std::to_string(i); }, 5000);
    }
    EXPECT_EQ(refreshed, 50);
    // Keep-alives came in between: the 5 s keep-alive timer's, and the
    // watchdog's after 0.6 s without a byte, which the presses seldom leave.
    EXPECT_GE(Count(kKeepAlive), 2) << "the watchdog ran";
    EXPECT_EQ(Count(kMeasure), 0) << "no measurement read was asked for";
    EXPECT_TRUE(responder.Shown.empty());
}

TEST_F(Ovindra, NoKeepAliveGoesOutWhileAReplyIsStillArriving)
{
    StartSlowUsbSim();
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
    ASSERT_EQ(CommPortType, 1);
    ASSERT_TRUE(WaitLinkIdle());  // the start-up's replies are in
    analyser->ClearLog();

    // The 2153-byte reply takes 1.1 s on the line; the watchdog is due at once.
    Sampling_Data.TestTime = 0;
    form->sSpeedButton6->Click();
    UsbConnCounter = 100;
    ASSERT_TRUE(PumpUntil([&] { return Sampling_Data.TestTime != 0; }, 10000));
    const auto log = Log();
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(log[0].bytes, kMeasure);
    for (const auto& e : log)
        EXPECT_FALSE(e.bytes == kKeepAlive && e.at - log[0].at < std::chrono::milliseconds(1000))
            << "a keep-alive went out while the measurement reply was arriving";
    EXPECT_TRUE(bool{Communication_data.CRC_Equal_flag});
    // Once the line is quiet the keep-alive goes out.
    EXPECT_TRUE(PumpUntil([&] { return Count(kKeepAlive) > 0; }, 5000));
}

namespace {

const Bytes kSettingsRead = ReadFrame(1, 2000, 13);

sim::Fault SettingsFault(sim::FaultKind kind)
{
    sim::Fault fault;
    fault.kind = kind;
    fault.reg = 2000;
    return fault;
}

}  // namespace

TEST_F(Measuring, ASettingsReadWithoutAGoodReplyIsAskedForAgainAndAtLastSaysSo)
{
    TFrame_Instrument_Options& page = *form->Frame_Instrument_Options;
    const struct {
        const char* name;
        sim::FaultKind kind;
        int spoiled;  // replies spoiled in a row
        int reads;    // settings reads sent
        int most;     // and at most
        bool synchronised;
    } cases[] = {
        {"bad CRC", sim::FaultKind::BadCrc, 1, 2, 2, true},
        {"lost", sim::FaultKind::NoReply, 1, 2, 2, true},
        {"split across polls", sim::FaultKind::Split, 1, 1, 4, true},
        {"after garbage", sim::FaultKind::Garbage, 1, 1, 2, true},
        {"merged with another reply, taken apart", sim::FaultKind::Merged, 1, 1, 1, true},
        {"bad CRC every time", sim::FaultKind::BadCrc, 4, 4, 4, false},
        {"lost every time", sim::FaultKind::NoReply, 4, 4, 4, false},
    };
    uint32_t stopTime = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SettingsRegisters settings{};
        settings.CT = 1;
        settings.PT = 1;
        settings.Model = 10;
        settings.StopTime = ++stopTime;
        analyser->SetSettings(settings);
        page.sEdit1->SetText("old");
        analyser->ClearLog();
        for (int k = 0; k < c.spoiled; ++k) analyser->InjectFault(SettingsFault(c.kind));
        page.sButton1->Click();
        if (c.synchronised) {
            ASSERT_TRUE(PumpUntil([&] { return page.sEdit1->Text() == std::to_string(stopTime); }, 15000));
            EXPECT_EQ(page.sLabel42->Caption(), dString[5]);
            EXPECT_EQ(form->PanelText(0), dString[5]);
        } else {
            ASSERT_TRUE(WaitPanel(0, page.NotSynchronisedText, 20000)) << form->PanelText(0);
            EXPECT_EQ(page.sLabel42->Caption(), page.NotSynchronisedText);
            EXPECT_EQ(page.sEdit1->Text(), "old") << "the old values stay, marked as not synchronised";
        }
        // Nothing more is asked for once the read has its answer or has failed.
        PumpFor(2500);
        EXPECT_GE(Count(kSettingsRead), c.reads);
        EXPECT_LE(Count(kSettingsRead), c.most);
        EXPECT_EQ(Count(kMeasure), 0) << "a broken settings reply is no lost measurement";
        EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
        analyser->ClearFaults();
    }
}

TEST_F(Ovindra, ABrokenReplyToTheStartUpSettingsReadIsReadAgain)
{
    StartSim();
    analyser->InjectFault(SettingsFault(sim::FaultKind::BadCrc));
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
    PumpFor(2500);
    EXPECT_EQ(Count(kSettingsRead), 2);
    EXPECT_EQ(Count(kMeasure), 0);
    EXPECT_FALSE(form->ReReadTimer->Enabled());
}
