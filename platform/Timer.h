#pragma once
// Window timers: they tick only from a message loop (the main loop,
// ProcessMessages, a modal box or dialog), a late tick fires once, and a timer
// can tick again while its own handler waits in a nested loop.
#include <memory>

#include "platform/Classes.h"

namespace platform {

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    // Switching on a running timer does not restart its period; switching off
    // and on starts a full period.
    void SetEnabled(bool value);
    unsigned Interval() const { return FInterval; }
    // A different interval restarts a running timer; 0 never fires.
    void SetInterval(unsigned value);

    TNotifyEvent OnTimer;

private:
    struct Impl;
    void Rearm();
    void Tick(int id);
    bool FEnabled = true;
    unsigned FInterval = 1000;
    std::unique_ptr<Impl> FImpl;
};

}  // namespace platform
