// The exchange: the sampling commands, the send and repeat timers and the
// receive event.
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

size_t Current() { return static_cast<size_t>(comData.CurrentChannel) % ChannelCountMax; }

// Sends the request of the current mode and channel; returns the slave asked.
uint8_t SendCurrentRequest()
{
    if (AddressingMode() == 0) {
        SendReadRegisters(comData.SlaveAddress[0], 0, BlockRegisterCount);
        return comData.SlaveAddress[0];
    }
    const size_t c = Current();
    SendReadRegisters(comData.SlaveAddress[c], comData.RegisterAddress[c], 2);
    return comData.SlaveAddress[c];
}

void StartSampling(TForm1& f, uint8_t mode)
{
    if (!f.ReSentTimer->Enabled()) DiscardFragment(f);
    SamplingMode = mode;
    comData.CurrentChannel = 0;
    f.ProgressBar1->SetPosition(0);
    f.SentTimer->SetEnabled(true);
    f.ReSentTimer->SetEnabled(true);
    f.SeSkinSpeedButton5->SetEnabled(false);
    f.SeSkinSpeedButton6->SetEnabled(false);
    TimeoutCount = 0;
}

// The end of a single sampling, or of the pass after a stop.
void EndSampling(TForm1& f)
{
    SamplingMode = 0;
    f.SeSkinSpeedButton5->SetEnabled(true);
    f.SeSkinSpeedButton6->SetEnabled(true);
}

void ArmTimers(TForm1& f)
{
    f.SentTimer->SetEnabled(true);
    f.ReSentTimer->SetEnabled(true);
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
    const uint8_t slave = SendCurrentRequest();
    SentTimer->SetEnabled(false);
    SetPanelText(0, "Requesting: Slave " + IntToStr(slave));
    if (AddressingMode() == 0) ProgressBar1->SetPosition(0);
}

void TForm1::ReSentTimerTimer(TObject* Sender)
{
    if (TimeoutCount < 999) ++TimeoutCount;
    if (TimeoutCount > 3 && RecordTimer->Enabled()) {
        // Off before the stop, whose save may open a box.
        ReSentTimer->SetEnabled(false);
        SeSkinSpeedButton9Click(SeSkinSpeedButton9);
        ShowMessage("  Communication failure, recording stop!   ");
        return;
    }
    DiscardFragment(*this);
    SendCurrentRequest();
}

void TForm1::Comm1ReceiveData(TObject* Sender)
{
    TimeoutCount = 0;
    if (Comm1->DataCount2() < 3) {
        FragmentQueued = true;
        return;
    }
    FragmentQueued = false;
    ReSentTimer->SetEnabled(false);
    const size_t channel = Current();
    if (!DecodeModbusReply(static_cast<uint16_t>(channel), comData.ChannelUnit[channel])) {
        ArmTimers(*this);
        return;
    }
    if (AddressingMode() == 0) {
        comData.CurrentChannel = 0;
        if (SamplingMode < 2) {
            EndSampling(*this);
            return;
        }
        ArmTimers(*this);
        return;
    }
    if (comData.CurrentChannel < comData.LastChannel) {
        ++comData.CurrentChannel;
    } else {
        comData.CurrentChannel = 0;
        if (SamplingMode < 2) {
            EndSampling(*this);
            return;
        }
        ProgressBar1->SetPosition(0);
    }
    // Channel A is always on; the bound keeps a table that was never filled
    // from looping.
    for (int tries = 0; tries < ChannelCountMax && !comData.ChannelSwitch[Current()]; ++tries)
        comData.CurrentChannel = comData.CurrentChannel < comData.LastChannel ? comData.CurrentChannel + 1 : 0;
    ArmTimers(*this);
}

}  // namespace rekvar
