#include "platform/Timer.h"

#include <QObject>
#include <QTimerEvent>

#include "platform/Forms.h"

namespace platform {

// Each arming takes a fresh toolkit timer, started before the handler runs:
// the toolkit does not deliver a timer again while its event is being handled,
// but a window timer must tick inside a nested loop of its own handler.
struct TTimer::Impl : QObject {
    explicit Impl(TTimer* t) : owner(t) {}
    void timerEvent(QTimerEvent* ev) override { owner->Tick(ev->timerId()); }
    TTimer* owner;
    int id = 0;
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
    if (FEnabled && FInterval > 0) FImpl->id = FImpl->startTimer(static_cast<int>(FInterval), Qt::PreciseTimer);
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
    Rearm();
    if (OnTimer) Dispatch([this] { OnTimer(this); });
}

}  // namespace platform
