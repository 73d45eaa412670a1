#include "platform/Timer.h"

#include <QObject>
#include <QTimerEvent>
#include <algorithm>
#include <chrono>

#include "platform/Forms.h"

namespace platform {

using Clock = std::chrono::steady_clock;

// Each arming takes a fresh toolkit timer, started before the handler runs:
// the toolkit does not deliver a timer again while its event is being handled,
// but a window timer must tick inside a nested loop of its own handler.
// The ticks keep their pace: each period ends one interval after the previous
// one was due, however late that tick was delivered, so the delays of the
// message loop do not add up over a long run.
struct TTimer::Impl : QObject {
    explicit Impl(TTimer* t) : owner(t) {}
    void timerEvent(QTimerEvent* ev) override { owner->Tick(ev->timerId()); }
    // A toolkit timer for the time left until due.
    void Start(Clock::time_point now)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
        id = startTimer(std::max(left, std::chrono::milliseconds(0)), Qt::PreciseTimer);
    }
    TTimer* owner;
    int id = 0;
    Clock::time_point due;  // when the running period ends
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FImpl(std::make_unique<Impl>(this)) { Rearm(); }

TTimer::~TTimer()
{
    if (FImpl->id) FImpl->killTimer(FImpl->id);
}

void TTimer::Rearm()
{
    if (FImpl->id) {
        FImpl->killTimer(FImpl->id);
        FImpl->id = 0;
    }
    if (FEnabled && FInterval > 0) {
        const Clock::time_point now = Clock::now();
        FImpl->due = now + std::chrono::milliseconds(FInterval);
        FImpl->Start(now);
    }
}

void TTimer::SetEnabled(bool value)
{
    if (value == FEnabled) return;
    FEnabled = value;
    Rearm();
}

void TTimer::SetInterval(unsigned value)
{
    if (value == FInterval) return;
    FInterval = value;
    Rearm();
}

void TTimer::Tick(int id)
{
    if (id != FImpl->id) {
        FImpl->killTimer(id);
        return;
    }
    FImpl->killTimer(id);
    FImpl->id = 0;
    // A tick later than whole periods fires once: the periods missed are
    // skipped, and the next tick comes at the pace's next point.
    const Clock::time_point now = Clock::now();
    const Clock::duration period = std::chrono::milliseconds(FInterval);
    FImpl->due += period;
    if (FImpl->due <= now) FImpl->due += ((now - FImpl->due) / period + 1) * period;
    FImpl->Start(now);
    if (OnTimer) Dispatch([this] { OnTimer(this); });
}

}  // namespace platform
