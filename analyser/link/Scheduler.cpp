// The request scheduler, the reply time-out, the keep-alive timer and the
// measure tab's measurement and integration buttons. Nothing waits for a
// reply: the dispatcher arms the scheduler after every block it reads.
#include "analyser/Main.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/link/Communication.h"
#include "platform/SysUtils.h"

namespace ovindra {

using namespace platform;

namespace {

void WriteCommand(uint16_t reg, uint16_t word)
{
    const uint8_t data[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    WriteInstrumentBlockByte(InstrumentAddress, reg, data, 2);
}

void MeasurementRead() { ReadInstrumentCommand(InstrumentAddress, 100, 1074); }

// An integration button: at once to register 136 while the link is free,
// else left pending for the scheduler.
void IntegrationButton(uint16_t word, uint8_t pointer, int flag)
{
    CommunicationType& c = Communication_data;
    if (c.commBusy) {
        WriteCommand(136, word);
        c.commBusy = false;
        c.Communication_Pointer = pointer;
    } else {
        c.Task_flag[flag] = true;
    }
}

// The pause after each request the scheduler sends; the next goes out only
// once its reply is in.
constexpr uint32_t kPauseAfterRequestMs = 50;
void PauseAfterRequest()
{
    Sleep(kPauseAfterRequestMs);
    WaitForFreeLink();
}

// Whether what the tick is about to send, with the answers and the pauses,
// is through before a running recording's next packet can begin.
bool RoomForTick(const CommunicationType& c)
{
    constexpr uint32_t kMeasurement = 8 + 2153;  // the read and its reply
    uint32_t bytes = 0, pauses = 0;
    if (!c.CRC_Equal_flag) {
        bytes = kMeasurement;  // the most a failure path repeats
    } else {
        if (c.Task_flag[4] && CommPortType == 1) bytes += 8 + 9, pauses += kPauseAfterRequestMs;
        for (int flag : {3, 2, 1})
            if (c.Task_flag[flag]) bytes += 11 + 7, pauses += kPauseAfterRequestMs;
        if (c.Task_flag[0] && c.Comm_Mode == 1) bytes += kMeasurement;
    }
    return bytes == 0 || RoomBeforeNextPacket(bytes, pauses);
}

}  // namespace

void TForm1::Continuous_Read_TimerTimer(TObject* Sender)
{
    CommunicationType& c = Communication_data;
    // A reply still on its way, or in and not yet taken: the tick comes again,
    // and runs once that reply is taken or given up (it decides what to send
    // by the last block taken).
    if (LinkBusy() || Comm1->DataCount() > 0) return;
    // During a recording the instrument streams its packets unasked: what the
    // tick sends waits, and the tick comes again, where it could still be on
    // the line when the next packet may begin.
    if (!RoomForTick(c)) return;
    Continuous_Read_Timer->SetEnabled(false);
    c.commBusy = true;
    if (c.CRC_Equal_flag) {
        if (c.Task_flag[4]) {
            c.Task_flag[4] = false;
            if (CommPortType == 1) ReadInstrumentCommand(InstrumentAddress, 30001, 2);
            PauseAfterRequest();
        }
        struct Pending {
            int flag;
            uint16_t word;
            uint8_t pointer;
        };
        // Stop, start, clear: in this order, each followed by a pause.
        for (const Pending& p : {Pending{3, 2, 3}, Pending{2, 1, 2}, Pending{1, 3, 1}}) {
            if (!c.Task_flag[p.flag]) continue;
            WriteCommand(36, p.word);
            c.commBusy = false;
            c.Communication_Pointer = p.pointer;
            c.Task_flag[p.flag] = false;
            PauseAfterRequest();
        }
        if (c.Task_flag[0] && c.Comm_Mode == 1) {
            MeasurementRead();
            c.commBusy = false;
            c.Communication_Pointer = 0;
            ReReadTimer->SetEnabled(true);
            SetPanelText(3, dString[20]);
        }
        if (c.Task_flag[0] && c.Comm_Mode == 0) {
            sSpeedButton4->SetEnabled(true);
            sSpeedButton6->SetEnabled(true);
        }
    } else if (Frame_Instrument_Options->RepeatBrokenSettingsRead()) {
        // The broken block was the settings reply: only its read goes again.
    } else if (c.Communication_Pointer == 0) {
        MeasurementRead();
        c.commBusy = false;
        ReReadTimer->SetEnabled(true);
    }
}

void TForm1::ReReadTimerTimer(TObject* Sender)
{
    Communication_data.CRC_Equal_flag = false;
    Continuous_Read_Timer->SetEnabled(true);
}

void TForm1::Quirn_Connection_Timer1Timer(TObject* Sender)
{
    if (CommPortType == 1) Communication_data.Task_flag[4] = true;
}

// What the single and the continuous measurement buttons share, from the read
// on.
static void StartMeasuring(TForm1& f)
{
    MeasurementRead();
    f.sProgressBar1->SetPosition(0);
    Communication_data.commBusy = false;
    f.SetPanelText(3, dString[20]);
    f.sSpeedButton4->SetEnabled(false);
    f.sSpeedButton6->SetEnabled(false);
    f.sSpeedButton8->SetEnabled(true);
    f.ReReadTimer->SetEnabled(true);
    UsbConnCounter = 0;
    UsbResetcount = 0;
}

void TForm1::sSpeedButton4Click(TObject* Sender)
{
    Communication_data.Task_flag[0] = true;
    Communication_data.Comm_Mode = 1;
    StartMeasuring(*this);
}

void TForm1::sSpeedButton6Click(TObject* Sender)
{
    Communication_data.Task_flag[0] = true;
    Communication_data.Comm_Mode = 0;
    Communication_data.CRC_Equal_flag = true;
    StartMeasuring(*this);
}

void TForm1::sSpeedButton8Click(TObject* Sender)
{
    Communication_data.Comm_Mode = 0;
    sSpeedButton4->SetEnabled(true);
    sSpeedButton6->SetEnabled(true);
    sSpeedButton8->SetEnabled(false);
    ReReadTimer->SetEnabled(false);
}

void TForm1::sSpeedButton9Click(TObject* Sender) { IntegrationButton(1, 2, 2); }
void TForm1::sSpeedButton23Click(TObject* Sender) { IntegrationButton(2, 3, 3); }
void TForm1::sSpeedButton7Click(TObject* Sender) { IntegrationButton(3, 1, 1); }

}  // namespace ovindra
