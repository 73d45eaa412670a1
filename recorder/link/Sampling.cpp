// The exchange: the sampling commands, the send and repeat timers and the
// receive event.
#include <chrono>
#include <utility>

#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "recorder/Unit1.h"
#include "recorder/link/ModbusLink.h"
#include "recorder/views/ValueFormat.h"

namespace rekvar {

using namespace platform;

namespace {

// A receive event found fewer than 3 bytes: they wait for the next repeat or
// start, which throws them away so they never merge with a reply.
bool FragmentQueued = false;

void DiscardFragment(TForm1& f)
{
    if (FragmentQueued && f.Comm1->PortOpen()) f.Comm1->SetDataCount(0);
    FragmentQueued = false;
}

// The request of the current step was held back at its last try.
bool HeldBack = false;
// The give-up waited one tick for input that had come but was not yet read.
bool GiveUpWaited = false;

// The status bar names a slave only while a request to it stands.
void ShowNoRequest(TForm1& f)
{
    if (f.SeSkinStatusBar1->Panels()[0].Text().rfind("Requesting: ", 0) == 0) f.SetPanelText(0, std::string());
}

size_t Current() { return static_cast<size_t>(comData.CurrentChannel) % ChannelCountMax; }

// The request of the current mode and channel.
PendingRequest CurrentRequest()
{
    if (AddressingMode() == 0) return {comData.SlaveAddress[0], BlockRegisterCount, 0, 0};
    const size_t c = Current();
    return {comData.SlaveAddress[c], 2, comData.RegisterAddress[c], static_cast<int32_t>(c)};
}

// Sends the request of the current mode and channel, unless the link holds
// it back (ReadyToSend); then nothing is sent and false returned. Before a
// request while none waits, input left from an earlier exchange is thrown
// away.
bool SendCurrentRequest(TForm1& f, uint8_t& slave)
{
    const PendingRequest request = CurrentRequest();
    slave = request.Slave;
    const auto now = std::chrono::steady_clock::now();
    const bool open = f.Comm1->PortOpen();
    if (!ReadyToSend(request, now, open && f.Comm1->DataCount() > 0)) {
        HeldBack = true;
        ShowNoRequest(f);
        return false;
    }
    if (WaitingRequests().empty() && open) {
        f.Comm1->SetDataCount(0);
        FragmentQueued = false;
    }
    // A step's first request released after a hold is repeated a full period
    // after it went out; a repeat released late (bytes that were under way)
    // keeps the period, so a line of noise without replies counts its silent
    // ticks at the pace silence does.
    const bool first = !CurrentStepAsked();
    if (SendReadRegisters(request.Slave, request.FirstRegister, request.Count)) NoteRequestSent(request, now);
    if (std::exchange(HeldBack, false) && first && f.ReSentTimer->Enabled()) {
        f.ReSentTimer->SetEnabled(false);
        f.ReSentTimer->SetEnabled(true);
    }
    return true;
}

// The exchange runs while the repeat timer is on.
bool Exchanging(TForm1& f) { return f.ReSentTimer->Enabled(); }

// After a reply that did not answer the current step: the current step's
// request goes out 50 ms later unless one is already waiting.
void KeepAsking(TForm1& f)
{
    if (!Exchanging(f)) return;
    const uint32_t step = CurrentStep();
    for (const PendingRequest& w : WaitingRequests())
        if (w.Step == step) return;
    f.SentTimer->SetEnabled(true);
}

void StartSampling(TForm1& f, uint8_t mode)
{
    if (!f.ReSentTimer->Enabled()) DiscardFragment(f);
    SamplingMode = mode;
    comData.CurrentChannel = 0;
    // Replies to requests sent before this command are not this pass's.
    BeginSeries();
    f.ProgressBar1->SetPosition(0);
    f.SentTimer->SetEnabled(true);
    // The 1000 ms run from the start command, also when it restarts a pass.
    f.ReSentTimer->SetEnabled(false);
    f.ReSentTimer->SetEnabled(true);
    f.SeSkinSpeedButton5->SetEnabled(false);
    f.SeSkinSpeedButton6->SetEnabled(false);
    TimeoutCount = 0;
}

// The end of a single sampling, or of the pass after a stop.
void EndSampling(TForm1& f)
{
    SamplingMode = 0;
    if (!f.ReSentTimer->Enabled()) ShowNoRequest(f);
    f.SeSkinSpeedButton5->SetEnabled(true);
    f.SeSkinSpeedButton6->SetEnabled(true);
}

void ArmTimers(TForm1& f)
{
    f.SentTimer->SetEnabled(true);
    f.ReSentTimer->SetEnabled(true);
}

// The reply to the current step: the pass moves on.
void PassMovesOn(TForm1& f)
{
    TimeoutCount = 0;
    // A send still pending was the answered step's: the next step arms its own.
    f.SentTimer->SetEnabled(false);
    f.ReSentTimer->SetEnabled(false);
    NextStep();
    if (AddressingMode() == 0) {
        f.ProgressBar1->SetPosition(f.ProgressBar1->Max());
        comData.CurrentChannel = 0;
        if (SamplingMode < 2) {
            EndSampling(f);
            return;
        }
        ArmTimers(f);
        return;
    }
    f.ProgressBar1->SetPosition(f.ProgressBar1->Position() + 1);
    if (comData.CurrentChannel < comData.LastChannel) {
        ++comData.CurrentChannel;
    } else {
        comData.CurrentChannel = 0;
        if (SamplingMode < 2) {
            EndSampling(f);
            return;
        }
        f.ProgressBar1->SetPosition(0);
    }
    // Channel A is always on; the bound keeps a table that was never filled
    // from looping.
    for (int tries = 0; tries < ChannelCountMax && !comData.ChannelSwitch[Current()]; ++tries)
        comData.CurrentChannel = comData.CurrentChannel < comData.LastChannel ? comData.CurrentChannel + 1 : 0;
    ArmTimers(f);
}

}  // namespace

void ShowLiveValue(int channel, float value, const std::string& unit)
{
    ShowValueOnPanel(Form1->Panel[static_cast<size_t>(channel + 3)], unit, 6, value);
}

void TForm1::SeSkinSpeedButton5Click(TObject* Sender) { StartSampling(*this, 1); }

void TForm1::SeSkinSpeedButton6Click(TObject* Sender) { StartSampling(*this, 2); }

void TForm1::SeSkinSpeedButton7Click(TObject* Sender) { EndSampling(*this); }

void TForm1::SentTimerTimer(TObject* Sender)
{
    uint8_t slave = 0;
    // While a request of another step waits, the timer stays on and tries again.
    if (!SendCurrentRequest(*this, slave)) return;
    SentTimer->SetEnabled(false);
    SetPanelText(0, "Requesting: Slave " + IntToStr(slave));
    if (AddressingMode() == 0) ProgressBar1->SetPosition(0);
}

void TForm1::ReSentTimerTimer(TObject* Sender)
{
    // Silence is a request of the current step unanswered past its deadline
    // (or a port that cannot carry one); while the link holds the next
    // request back for a reply still owed to an earlier one, nothing counts.
    const auto now = std::chrono::steady_clock::now();
    DropStaleReplyTail(now);
    const bool silent = !Comm1->PortOpen() || CurrentStepOverdue(now);
    // Bytes that have come but wait for their receive event (a busy machine
    // runs this tick first) are read before the give-up: it waits one tick.
    if (silent && TimeoutCount == 3 && !GiveUpWaited && RecordTimer->Enabled() && Comm1->DataCount() > 0)
        GiveUpWaited = true;
    else if (silent && TimeoutCount < 999)
        ++TimeoutCount;
    if (TimeoutCount < 3) GiveUpWaited = false;
    if (TimeoutCount > 3 && RecordTimer->Enabled()) {
        // Off before the stop, whose save may open a box.
        ReSentTimer->SetEnabled(false);
        ShowNoRequest(*this);
        SeSkinSpeedButton9Click(SeSkinSpeedButton9);
        ShowMessage("  Communication failure, recording stop!   ");
        return;
    }
    // Sampling was stopped and the pass met silence (its step's request
    // overdue): it ends here, nothing more is asked. Until then the pass runs
    // on: a request held back goes when released, a reply within its
    // deadline is waited for (and asked again like any other).
    if (SamplingMode == 0 && silent) {
        ReSentTimer->SetEnabled(false);
        SentTimer->SetEnabled(false);
        ShowNoRequest(*this);
        return;
    }
    DiscardFragment(*this);
    // A request the send timer is about to send (or holds back while another
    // step's request waits) is not sent twice.
    if (SentTimer->Enabled()) return;
    uint8_t slave = 0;
    if (!SendCurrentRequest(*this, slave)) SentTimer->SetEnabled(true);
}

void TForm1::Comm1ReceiveData(TObject* Sender)
{
    // A few bytes alone wait (they are thrown away at the next repeat); the
    // rest of a reply cut short is taken however short.
    if (Comm1->DataCount2() < 3 && !ReplyTailWaiting()) {
        FragmentQueued = true;
        return;
    }
    FragmentQueued = false;
    const ReplyTally got = DecodeModbusReply();
    if (got.Taken()) {
        // The line is alive: every reply taken (also one dropped as an
        // earlier series') restarts the silence count and the repeat period.
        TimeoutCount = 0;
        if (got.Answered && Exchanging(*this)) {
            PassMovesOn(*this);
            return;
        }
        if (Exchanging(*this)) {
            ReSentTimer->SetEnabled(false);
            ReSentTimer->SetEnabled(true);
        }
        // After the exchange ended (a stop that met silence, the give-up) a
        // late reply is stored and asks for nothing more.
        KeepAsking(*this);
        return;
    }
    // A reply that came spoilt: the same request again 50 ms later; the
    // silence count goes on. Bytes that answer nothing leave the request
    // waiting for its reply (the repeat timer asks again); a reply cut short
    // waits for its rest.
    if (got.Spoilt > 0) KeepAsking(*this);
}

}  // namespace rekvar
