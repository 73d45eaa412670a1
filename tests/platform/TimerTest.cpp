// Window-timer rules the programs' redraw coalescing, one-shots and serial poll
// rely on.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/Timer.h"
#include "tests/support/TestSupport.h"

using namespace platform;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

struct TickLog {
    QElapsedTimer clock;
    std::vector<qint64> at;
    TickLog() { clock.start(); }
    TNotifyEvent Handler()
    {
        return [this](TObject*) { at.push_back(clock.elapsed()); };
    }
};

}  // namespace

// The layer's timers never fire early: a first tick after a poke that comes
// before the poke's time plus the interval shows the period was not
// restarted, and a restarted period cannot tick before then. The poke comes
// 300 ms into a 3000 ms period, so a tick that is not restarted may come up
// to 2.7 s late on a busy machine and still be told apart, and the 300 ms
// before the poke may take as long (a 1 s period was overrun at load 59).
constexpr int kPeriod = 3000;
constexpr int kPokeAfter = 300;

TEST(Timer, EnablingARunningTimerDoesNotRestartIt)
{
    TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(kPeriod);
    TickLog log;
    timer.OnTimer = [&](TObject* s) {
        log.Handler()(s);
        timer.SetEnabled(false);  // one-shot
    };
    timer.SetEnabled(true);
    PumpFor(kPokeAfter);
    ASSERT_TRUE(log.at.empty()) << "ticked before the second enabling";
    const qint64 poked = log.clock.elapsed();
    timer.SetEnabled(true);  // within the interval: no restart
    ASSERT_TRUE(PumpUntil([&] { return !log.at.empty(); }, 5000));
    EXPECT_LT(log.at[0], poked + kPeriod) << "the second enabling restarted the period";
    PumpFor(kPeriod + 200);
    EXPECT_EQ(log.at.size(), 1u) << "a one-shot handler ticked again";
}

TEST(Timer, SwitchingOffAndOnOrChangingIntervalRestarts)
{
    struct Case {
        const char* name;
        std::function<void(TTimer&)> poke;
        bool restarts;
    } cases[] = {
        {"off and on", [](TTimer& t) { t.SetEnabled(false); t.SetEnabled(true); }, true},
        {"other interval", [](TTimer& t) { t.SetInterval(kPeriod + 1); }, true},
        {"same interval", [](TTimer& t) { t.SetInterval(kPeriod); }, false},
    };
    for (const auto& c : cases) {
        TTimer timer(nullptr);
        timer.SetEnabled(false);
        timer.SetInterval(kPeriod);
        TickLog log;
        timer.OnTimer = log.Handler();
        timer.SetEnabled(true);
        PumpFor(kPokeAfter);
        ASSERT_TRUE(log.at.empty()) << c.name << ": ticked before the poke";
        const qint64 poked = log.clock.elapsed();
        c.poke(timer);
        ASSERT_TRUE(PumpUntil([&] { return !log.at.empty(); }, 5000)) << c.name;
        if (c.restarts) EXPECT_GE(log.at[0], poked + kPeriod) << c.name;
        else EXPECT_LT(log.at[0], poked + kPeriod) << c.name;
    }
}

TEST(Timer, IntervalZeroOrDisabledNeverFires)
{
    TTimer zero(nullptr), off(nullptr);
    zero.SetInterval(0);
    off.SetInterval(10);
    off.SetEnabled(false);
    int ticks = 0;
    zero.OnTimer = off.OnTimer = [&](TObject*) { ++ticks; };
    PumpFor(100);
    EXPECT_EQ(ticks, 0);
}

TEST(Timer, TicksAgainWhileItsHandlerWaitsInAMessageBox)
{
    testsupport::ScriptedResponder responder;
    TTimer timer(nullptr);
    timer.SetInterval(20);
    int depth = 0, maxDepth = 0, ticks = 0;
    responder.WhileOpen = [&](const MessageBoxRequest&) { PumpUntil([&] { return ticks >= 4; }, 3000); };
    timer.OnTimer = [&](TObject*) {
        ++ticks;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (ticks == 1) ShowMessage("wait");  // the box's loop must keep this timer going
        --depth;
    };
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 4; }, 3000));
    EXPECT_GE(maxDepth, 2) << "the timer did not fire inside its own handler's box";
    timer.SetEnabled(false);
}

TEST(Timer, ExceptionInHandlerIsShownPerTickAndTimerKeepsRunning)
{
    testsupport::ScriptedResponder responder;
    TTimer timer(nullptr);
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        ++ticks;
        throw Exception("Cannot setup comm buffer");
    };
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }, 2000));
    timer.SetEnabled(false);
    ASSERT_EQ(responder.Shown.size(), static_cast<size_t>(ticks));
    EXPECT_EQ(responder.Shown[0].Text, "Cannot setup comm buffer.");
    EXPECT_EQ(responder.Shown[0].Icon(), MB_ICONSTOP);
}
