// Values per minute through Rekvar's link: the real main window samples
// twelve channels continuously (bus mode on slave 1, bus mode on slaves 1-3,
// or single-slave mode) from simulated slaves that answer every request
// after a fixed delay, for LINK_SECONDS (default 60) per case. Each case
// prints the channel readings per minute (the steps of the pass that were
// answered: one channel in bus mode, all twelve with one block in
// single-slave mode), the values stored per minute (every reply taken, also
// a repeat's; a block counts once) and the requests sent per minute. A slave slower than the link's
// 2.5 s give-up costs the give-ups' waits: these figures show how much. The
// Loss cases have a prompt slave lose 1, 5 or 20 % of its replies at random:
// each loss costs a repeat, and a copy left in doubt holds the next request
// to that slave back until the slave has had the time to answer it.
//   bench_rekvar_link [--gtest_filter=Delays/LinkPace.ValuesPerMinute/Bus1At2600]
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recorder/link/ModbusLink.h"
#include "tests/recorder/RekvarFixture.h"

using namespace rekvar;
using namespace rekvartest;

namespace {

struct PaceCase {
    const char* name;
    int mode;    // 0 single-slave mode, 1 bus mode
    int slaves;  // bus mode: 1 or 3
    int delayMs;
    int lostPercent = 0;
};

const PaceCase kCases[] = {
    {"Bus1At500", 1, 1, 500},       {"Bus1At1500", 1, 1, 1500},     {"Bus1At2600", 1, 1, 2600},
    {"Bus1At3000", 1, 1, 3000},     {"Bus1At5000", 1, 1, 5000},     {"Bus3At500", 1, 3, 500},
    {"Bus3At1500", 1, 3, 1500},     {"Bus3At2600", 1, 3, 2600},     {"Bus3At3000", 1, 3, 3000},
    {"Bus3At5000", 1, 3, 5000},     {"SingleAt500", 0, 1, 500},     {"SingleAt1500", 0, 1, 1500},
    {"SingleAt2600", 0, 1, 2600},   {"SingleAt3000", 0, 1, 3000},   {"SingleAt5000", 0, 1, 5000},
};

const PaceCase kLossCases[] = {
    {"Bus1Lost0", 1, 1, 0, 0},   {"Bus1Lost1", 1, 1, 0, 1},   {"Bus1Lost5", 1, 1, 0, 5},   {"Bus1Lost20", 1, 1, 0, 20},
    {"Bus3Lost0", 1, 3, 0, 0},   {"Bus3Lost1", 1, 3, 0, 1},   {"Bus3Lost5", 1, 3, 0, 5},   {"Bus3Lost20", 1, 3, 0, 20},
    {"SingleLost0", 0, 1, 0, 0}, {"SingleLost1", 0, 1, 0, 1}, {"SingleLost5", 0, 1, 0, 5}, {"SingleLost20", 0, 1, 0, 20},
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class LinkPace : public Rekvar, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(LinkPace, ValuesPerMinute)
{
    const PaceCase& pace = GetParam();
    const char* env = std::getenv("LINK_SECONDS");
    const int seconds = env && std::atoi(env) > 0 ? std::atoi(env) : 60;
    StartSim();
    slaves->SetFrozen(true);
    if (pace.lostPercent > 0) {
        sim::ModbusFault lost{sim::ModbusFaultKind::NoReply, 0, -1};
        lost.percent = pace.lostPercent;
        slaves->InjectFault(lost);
    }
    if (pace.delayMs > 0)
        slaves->InjectFault({sim::ModbusFaultKind::Delay, 0, -1, std::chrono::milliseconds(pace.delayMs)});
    std::vector<ChannelSetting> channels;
    for (int c = 0; c < 12; ++c) channels.push_back({c, pace.mode == 1 && pace.slaves == 3 ? std::to_string(1 + c / 4) : "1", c});
    WriteSettings(SettingsFor(pace.mode, channels));
    StartProgram();
    comData.LiveValues.fill(NoValue);
    form->SeSkinSpeedButton6->Click();
    const uint32_t firstStep = CurrentStep();
    int stored = 0;
    testsupport::PumpUntil(
        [&] {
            for (size_t i = 0; i < (pace.mode == 1 ? 12u : 1u); ++i)
                if (!std::isnan(comData.LiveValues[i])) ++stored;
            comData.LiveValues.fill(NoValue);
            return false;
        },
        seconds * 1000);
    const double minutes = seconds / 60.0;
    std::printf("%-14s channel readings/min %6.1f   values stored/min %6.1f   requests/min %6.1f\n", pace.name,
                (CurrentStep() - firstStep) * (pace.mode == 1 ? 1.0 : 12.0) / minutes, stored / minutes,
                static_cast<double>(Requests().size()) / minutes);
}

INSTANTIATE_TEST_SUITE_P(Delays, LinkPace, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PaceCase>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Losses, LinkPace, ::testing::ValuesIn(kLossCases),
                         [](const ::testing::TestParamInfo<PaceCase>& info) { return std::string(info.param.name); });

}  // namespace
