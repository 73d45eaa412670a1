// Slow, busy and lossy slaves, spoilt replies, replies that come together,
// noise on the line, and new series started while replies are still coming:
// one table of recordings against the simulated slaves, each row its own
// test. Every slave's float q holds 1000 x slave + q, so each recorded cell
// can be checked against its channel: it holds its own channel's value or no
// value; no recording ends while the slaves answer, and one that gets no
// valid reply ends as silence ends it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "recorder/dialogs/Communication.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"
#include "recorder/records/RecordSet.h"
#include "tests/recorder/RekvarFixture.h"

using namespace rekvar;
using namespace rekvartest;
using testsupport::PumpUntil;
using std::chrono::milliseconds;

namespace {

enum class During { Nothing, SearchAgain, RecordSetOk, FaultAgain };

struct LineRow {
    const char* name;
    int mode;    // 0 single-slave mode, 1 bus mode
    int slaves;  // bus mode: twelve channels on slave 1 (1); A-D on 1, E-H on 2, I-L on 3 (3); on 1, 2, 3 in turn (4)
    sim::ModbusFault fault;
    During during = During::Nothing;
    int values = 12;  // the values to be stored before the row ends
    int faultAtMs = 0;  // the fault comes this long into the recording
    bool fails = false;  // no valid reply comes: the recording ends as in silence
    bool rate = false;   // the row prints the polling rate and holds each doubt to one hold
    std::vector<sim::ModbusFault> more = {};  // faults beside `fault`
    std::vector<sim::ModbusFault> always = {};  // faults from the start on, behind `fault` once it comes
};

sim::ModbusFault Fault(sim::ModbusFaultKind kind, int pauseMs, int spreadMs = 0, int percent = 100)
{
    sim::ModbusFault f{kind, 0, -1, milliseconds(pauseMs)};
    f.spread = milliseconds(spreadMs);
    f.percent = percent;
    return f;
}

sim::ModbusFault Once(sim::ModbusFault f)
{
    f.count = 1;
    return f;
}

// When the window's first receive event since the last burst of noise came
// (steady clock ticks; 0: none yet).
std::atomic<int64_t> HeardSinceBurst{0};

// Noise on the line: a burst every `everyMs` from the window's first receive
// event after the last burst. The port raises the event once its count has
// stood for a poll, and nothing goes out while bytes wait or a reply cut short
// may still be coming; so a window that polls late (a busy machine) still
// reads each burst and keeps the room between them that it has when its
// polls come on time.
sim::ModbusFault Noise(std::vector<uint8_t> bytes, int everyMs)
{
    sim::ModbusFault f{sim::ModbusFaultKind::Noise, 0, -1, milliseconds(everyMs)};
    f.garbage = std::move(bytes);
    f.when = [pace = std::chrono::steady_clock::duration(milliseconds(everyMs))] {
        const int64_t heard = HeardSinceBurst.load();
        if (heard == 0 ||
            std::chrono::steady_clock::now().time_since_epoch() < std::chrono::steady_clock::duration(heard) + pace)
            return false;
        HeardSinceBurst = 0;
        return true;
    };
    return f;
}

using K = sim::ModbusFaultKind;
const sim::ModbusFault late26 = Fault(K::Delay, 2600), late30 = Fault(K::Delay, 3000), late45 = Fault(K::Delay, 4500),
                       busy20 = Fault(K::Busy, 2000), random03 = Fault(K::Delay, 0, 3000),
                       lost20 = Fault(K::NoReply, 0, 0, 20), together = Fault(K::Together, 300),
                       late15 = Fault(K::Delay, 1500), lost1 = Fault(K::NoReply, 0, 0, 1),
                       lost5 = Fault(K::NoReply, 0, 0, 5), lostOnce = Once(Fault(K::NoReply, 0)),
                       badCrcOnce = Once(Fault(K::BadCrc, 0)), garbage = Fault(K::Garbage, 0),
                       silent = Fault(K::Silence, 0);
// Four bytes of a reply, then nothing more of it.
const sim::ModbusFault cutShort = [] {
    sim::ModbusFault f = Once(Fault(K::Split, 3600000));
    f.splitAt = 4;
    return f;
}();

// Values to be stored: a few passes where the slave is quick, a few
// channels where each step takes a give-up and its quiet. The slowest slave
// answers after 4.5 s: a recording gives up at the fourth silent second past
// the 2.5 s deadline, and a busy machine may take the rest of that second to
// read a reply.
const LineRow kRows[] = {
    {"Bus1Late2600", 1, 1, late26, During::Nothing, 6},
    {"Bus3Late2600", 1, 3, late26, During::Nothing, 6},
    {"SingleLate2600", 0, 1, late26, During::Nothing, 4},
    {"Bus1Late3000", 1, 1, late30, During::Nothing, 5},
    {"Bus3Late3000", 1, 3, late30, During::Nothing, 5},
    {"SingleLate3000", 0, 1, late30, During::Nothing, 4},
    {"Bus1Late4500", 1, 1, late45, During::Nothing, 3},
    {"Bus3Late4500", 1, 3, late45, During::Nothing, 3},
    {"SingleLate4500", 0, 1, late45, During::Nothing, 3},
    {"Bus1Busy2000", 1, 1, busy20, During::Nothing, 5},
    {"Bus3Busy2000", 1, 3, busy20, During::Nothing, 5},
    {"SingleBusy2000", 0, 1, busy20, During::Nothing, 4},
    {"Bus1Random0To3000", 1, 1, random03, During::Nothing, 12},
    {"Bus3Random0To3000", 1, 3, random03, During::Nothing, 12},
    {"SingleRandom0To3000", 0, 1, random03, During::Nothing, 6},
    {"Bus1OneLostThenPrompt", 1, 1, lostOnce, During::Nothing, 60, 4000, false, true},
    {"InTurnOneLostThenPrompt", 1, 4, lostOnce, During::Nothing, 100, 4000, false, true},
    {"InTurnOneBadCrcThenPrompt", 1, 4, badCrcOnce, During::Nothing, 100, 4000, false, true},
    {"Bus1Lost1Percent", 1, 1, lost1, During::Nothing, 60, 0, false, true},
    {"Bus1Lost5Percent", 1, 1, lost5, During::Nothing, 60, 0, false, true},
    {"Bus1Lost20Percent", 1, 1, lost20, During::Nothing, 36, 0, false, true},
    {"Bus3Lost20Percent", 1, 3, lost20, During::Nothing, 36, 0, false, true},
    {"SingleLost20Percent", 0, 1, lost20, During::Nothing, 12},
    {"Bus1TwoRepliesTogether", 1, 1, together, During::Nothing, 24},
    {"Bus3TwoRepliesTogether", 1, 3, together, During::Nothing, 24},
    {"SingleTwoRepliesTogether", 0, 1, together, During::Nothing, 12},
    {"Bus1StrayByte01Every900", 1, 1, Noise({0x01}, 900), During::Nothing, 60, 0, false, true},
    {"InTurnStrayByteAAEvery900", 1, 4, Noise({0xAA}, 900), During::Nothing, 60, 0, false, true},
    {"Bus1GarbageBeforeEachReply", 1, 1, garbage, During::Nothing, 24},
    {"Bus1CutShortThenSilent", 1, 1, cutShort, During::Nothing, 12},
    // A lost reply while the start of a reply keeps coming behind a stray
    // byte, more often than its rest's time: the repeat goes out once the
    // cut-short "reply" has outlived that time from its first byte.
    {"Bus1LostOnceReplyStartEvery300", 1, 1, lostOnce, During::Nothing, 60, 4000, false, false,
     {Noise({0xAA, 0x01, 0x03}, 300)}},
    // A slave answering in 0.1-0.4 s, known by its 24 replies, delays one
    // reply by 3.8-4.2 s after every eight values and answers its repeat at
    // once: the late reply is the copy's, never the next channel's, and a
    // doubt teaches no reply time.
    {"Bus1LateOriginalsAfterPromptRepeats", 1, 1, Once(Fault(K::Delay, 3800, 400)), During::FaultAgain, 64, 0, false,
     false, {}, {Fault(K::Delay, 100, 300)}},
    // No valid reply from 3 s on: silence alone, and noise that reaches the
    // decoder (bursts 300 ms after the window heard the last).
    {"Bus1SilentNeverAReply", 1, 1, silent, During::Nothing, 1000, 3000, true},
    {"Bus1TrickleNeverAReply", 1, 1, silent, During::Nothing, 1000, 3000, true, false, {Noise({0x01}, 300)}},
    {"SingleRandomNoiseNeverAReply", 0, 1, silent, During::Nothing, 1000, 3000, true, false,
     {Noise({0x01, 0x03, 0x4C, 0x5A, 0xA5, 0x00, 0x01, 0xFF}, 300)}},
    {"Bus1SearchAgainAt1500", 1, 1, late15, During::SearchAgain, 12},
    {"Bus3SearchAgainAt1500", 1, 3, late15, During::SearchAgain, 12},
    {"SingleSearchAgainAt1500", 0, 1, late15, During::SearchAgain, 6},
    {"Bus1RecordSetOkAt1500", 1, 1, late15, During::RecordSetOk, 12},
    {"Bus3RecordSetOkAt1500", 1, 3, late15, During::RecordSetOk, 12},
    {"SingleRecordSetOkAt1500", 0, 1, late15, During::RecordSetOk, 6},
};

void PrintTo(const LineRow& row, std::ostream* os) { *os << row.name; }

class RekvarLine : public Rekvar, public ::testing::WithParamInterface<LineRow> {
protected:
    static int SlaveOf(const LineRow& row, int c)
    {
        if (row.mode != 1) return 1;
        return row.slaves == 3 ? 1 + c / 4 : row.slaves == 4 ? 1 + c % 3 : 1;
    }
    static float Own(const LineRow& row, int c) { return static_cast<float>(1000 * SlaveOf(row, c) + c); }
};

TEST_P(RekvarLine, EveryCellIsItsOwnChannelsValueOrNoneAndOnlyALineWithoutRepliesEndsTheRecording)
{
    const LineRow& row = GetParam();
    sim::ModbusSimOptions options;
    options.seed = 7;
    StartSim(options);
    slaves->SetFrozen(true);
    for (int s = 1; s <= 3; ++s)
        for (int q = 0; q < 19; ++q) slaves->SetValue(s, q, static_cast<float>(1000 * s + q));
    std::vector<ChannelSetting> channels;
    for (int c = 0; c < 12; ++c) channels.push_back({c, std::to_string(SlaveOf(row, c)), c});
    WriteSettings(SettingsFor(row.mode, channels));
    StartProgram();
    form->Comm1->OnReceiveData = [heard = form->Comm1->OnReceiveData](platform::TObject* sender) {
        int64_t none = 0;
        HeardSinceBurst.compare_exchange_strong(none, std::chrono::steady_clock::now().time_since_epoch().count());
        heard(sender);
    };
    const auto inject = [&] {
        if (!row.always.empty()) slaves->ClearFaults();
        slaves->InjectFault(row.fault);
        for (const sim::ModbusFault& f : row.more) slaves->InjectFault(f);
        for (const sim::ModbusFault& f : row.always) slaves->InjectFault(f);
    };
    for (const sim::ModbusFault& f : row.always) slaves->InjectFault(f);
    // A fault that comes again begins once the slave is known by its replies.
    bool injected = row.faultAtMs == 0 && row.during != During::FaultAgain;
    if (injected) inject();

    // A recording with a row every 200 ms; the values stored are counted
    // as they come (a block is one value in single-slave mode).
    responder.FileAnswers.push_back(folder.filePath("line").toStdString());
    platform::Dispatch([this] { form->SeSkinSpeedButton1->Click(); });
    platform::Dispatch([this] { form->SeSkinSpeedButton8->Click(); });
    ASSERT_TRUE(form->RecordTimer->Enabled());
    form->RecordTimer->SetInterval(200);
    const auto started = std::chrono::steady_clock::now();
    auto injectedAt = started;
    const uint32_t heldBefore = RequestsHeldBack();

    // Each value stored is counted and taken off the live table again (the
    // rows keep theirs), so the next reply to the same channel counts too; a
    // block counts once.
    comData.LiveValues.fill(NoValue);
    std::mt19937 rng(11);
    auto nextAction = std::chrono::steady_clock::now() + milliseconds(2000);
    int stored = 0, actions = 0;
    int32_t rowsAtLastValue = 0;
    int storedAtFault = 0;
    const bool done = PumpUntil(
        [&] {
            for (size_t i = 0; i < (row.mode == 1 ? 12u : 1u); ++i)
                if (!std::isnan(comData.LiveValues[i])) {
                    ++stored;
                    rowsAtLastValue = LiveRecord.Count;
                }
            comData.LiveValues.fill(NoValue);
            if (!injected && (row.during == During::FaultAgain
                                  ? stored >= 24
                                  : std::chrono::steady_clock::now() - started >= milliseconds(row.faultAtMs))) {
                inject();
                injected = true;
                injectedAt = std::chrono::steady_clock::now();
                storedAtFault = stored;
            }
            if (row.during == During::FaultAgain && injected && stored >= storedAtFault + 8) {
                // Again once eight more values came.
                ++actions;
                inject();
                storedAtFault = stored;
            } else if (row.during != During::Nothing && row.during != During::FaultAgain &&
                       std::chrono::steady_clock::now() >= nextAction) {
                ++actions;
                if (row.during == During::SearchAgain) CommForm->Button1->Click();
                else RecSetForm->Button1->Click();
                nextAction = std::chrono::steady_clock::now() + milliseconds(2000 + rng() % 4000);
            }
            return stored >= row.values || !form->RecordTimer->Enabled();
        },
        // Within the rows' own limit (link.cmake), with room for the checks.
        240000);
    const auto ended = std::chrono::steady_clock::now();
    if (row.fails) {
        // Bytes on the line but no valid reply: the recording ends as in
        // silence, with the same message.
        EXPECT_FALSE(form->RecordTimer->Enabled()) << "the recording ran on without a reply";
        ASSERT_FALSE(responder.Shown.empty());
        EXPECT_EQ(responder.Shown[0].Text, "  Communication failure, recording stop!   ");
        // Silence gives up at the sixth repeat tick after the last reply (the
        // fourth past the 2.5 s deadline), bytes waiting to be read at the
        // seventh: counted in rows of the recording (200 ms), which the same
        // window loop makes, so a busy machine delays both alike.
        EXPECT_LE(LiveRecord.Count - rowsAtLastValue, 7 * 5 + 2) << "rows from the last value to the give-up";
    } else {
        EXPECT_TRUE(form->RecordTimer->Enabled()) << "the recording ended while the slaves answer";
        EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
        EXPECT_TRUE(done) << stored << " values stored";
    }
    platform::Dispatch([this] { form->SeSkinSpeedButton9->Click(); });
    if (row.rate) {
        // A doubt (a request asked again) costs the next request at most one
        // hold for the reply it may still owe; a lasting slowdown holds
        // requests back pass after pass. The rates are printed, not asserted.
        const std::vector<sim::ModbusRequestLogEntry> log = slaves->Requests();
        int repeats = 0, before = 0, after = 0;
        for (size_t i = 0; i < log.size(); ++i) {
            if (i > 0 && log[i].bytes == log[i - 1].bytes) ++repeats;
            if (log[i].at < started) continue;
            if (log[i].at < injectedAt) ++before;
            else if (log[i].at >= injectedAt + std::chrono::seconds(10)) ++after;
        }
        EXPECT_LE(RequestsHeldBack() - heldBefore, static_cast<uint32_t>(repeats)) << repeats << " requests repeated";
        const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
        if (row.faultAtMs > 0 && ended > injectedAt + std::chrono::seconds(10))
            std::printf("%s: requests/s before %.2f, from 10 s after the fault on %.2f\n", row.name,
                        before / seconds(injectedAt - started), after / seconds(ended - injectedAt - std::chrono::seconds(10)));
        else
            std::printf("%s: requests/s %.2f, values/min %.1f, %d repeated\n", row.name,
                        static_cast<double>(log.size()) / seconds(ended - started), 60.0 * stored / seconds(ended - started),
                        repeats);
    }
    if (row.during != During::Nothing) {
        EXPECT_GT(actions, 0);
    }

    int values = 0;
    for (int c = 0; c < 12; ++c) {
        for (int32_t i = 0; i < LiveRecord.Count; ++i) {
            const float v = LiveRecord.ChannelData[size_t(c)][size_t(i)];
            if (std::isnan(v)) continue;
            ++values;
            ASSERT_EQ(v, Own(row, c)) << "row " << i << " channel " << char('A' + c);
        }
    }
    EXPECT_GT(values, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, RekvarLine, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LineRow>& info) { return std::string(info.param.name); });

}  // namespace
