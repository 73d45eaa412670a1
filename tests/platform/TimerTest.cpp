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

TEST(Timer, EnablingARunningTimerDoesNotRestartIt)
{
    TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(300);
    TickLog log;
    timer.OnTimer = [&](TObject* s) {
        log.Handler()(s);
        timer.SetEnabled(false);  // one-shot
    };
    timer.SetEnabled(true);
    PumpFor(150);
    timer.SetEnabled(true);  // within the interval: no restart
    ASSERT_TRUE(PumpUntil([&] { return !log.at.empty(); }, 2000));
    EXPECT_LT(log.at[0], 420) << "the second enabling restarted the period";
    PumpFor(400);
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
        {"other interval", [](TTimer& t) { t.SetInterval(301); }, true},
        {"same interval", [](TTimer& t) { t.SetInterval(300); }, false},
    };
    for (const auto& c : cases) {
        TTimer timer(nullptr);
        timer.SetEnabled(false);
        timer.SetInterval(300);
        TickLog log;
        timer.OnTimer = log.Handler();
        timer.SetEnabled(true);
        PumpFor(200);
        c.poke(timer);
        ASSERT_TRUE(PumpUntil([&] { return !log.at.empty(); }, 2000)) << c.name;
        if (c.restarts) EXPECT_GE(log.at[0], 480) << c.name;
        else EXPECT_LT(log.at[0], 420) << c.name;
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
