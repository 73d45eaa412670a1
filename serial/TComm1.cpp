/*
 * Drives one serial port through a device object: OpenComm opens the port by number, then sizes
 * and flushes its buffers, and _SetCommState applies the fields as one driver state block.
 * CommTimer polls every 100 ms. Each tick reads the error bits and the queued byte count, then
 * calls the receive, modem-state and error callbacks in turn. The setters re-apply that state
 * block at once while a port is held. Reads empty the receive queue into FInputByteData, and into
 * FInputData up to the first zero byte.
 */
#include "serial/TComm1.h"

#include <algorithm>

#include "platform/Dialogs.h"
#include "platform/Forms.h"

namespace serial {

// Shared by every TComm, not kept per object. In trigger mode it holds the queued count seen at
// the previous tick, so a reply is taken only once the count stops growing.
int32_t Old_DataCount = 0;

namespace {

const char* const kCannotConnect = "  Can not connect the instrument!  ";
const char* const kCannotSetupBuffer = "Cannot setup comm buffer";
const char* const kCannotSetState = "Cannot set comm state";
const char* const kAlreadyOpen = "COM Port has been opened!";
const char* const kNotOpen = "COM Port is not opened yet!";

// Baud rates of TBaudRate in ordinal order; any other ordinal runs at 230400.
constexpr uint32_t kBaudRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400,
                                   19200, 38400, 56000, 57600, 76800, 115200, 230400};

// Driver status bits of the modem lines.
constexpr uint32_t MS_CTS_ON = platform::MS_CTS_ON;
constexpr uint32_t MS_DSR_ON = platform::MS_DSR_ON;
constexpr uint32_t MS_RING_ON = platform::MS_RING_ON;
constexpr uint32_t MS_RLSD_ON = platform::MS_RLSD_ON;

}  // namespace

// The timer is enabled from the start, but ProcTimer returns at once until a device is held. The
// defaults are 9600 baud, 8 data bits, no parity, one stop bit and no handshaking.
TComm::TComm(platform::TComponent* AOwner) : TComponent(AOwner)
{
    CommTimer = new platform::TTimer(this);
    CommTimer->SetInterval(100);
    CommTimer->OnTimer = [this](platform::TObject* Sender) { ProcTimer(Sender); };
    hComm.reset();
    FPortOpen = false;
    FCommPort = pnCOM2;
    FBaudRate = br9600;
    FHwHandShaking = hhNone;
    FSwHandShaking = shNone;
    FDataBits = DB8;
    FParity = None;
    FStopBits = SB1;
    FInputLen = 0;
    CommTimer->SetEnabled(true);
    FTrigger = false;
    Old_DataCount = 0;
}

// The timer is stopped before the port closes, so no tick can poll a device that is being
// released.
TComm::~TComm()
{
    CommTimer->SetInterval(0);
    CommTimer->SetEnabled(false);
    CloseComm();
}

void TComm::ShowError(const std::string& text)
{
    platform::MessageBox(nullptr, text, platform::Application ? platform::Application->Title() : std::string(),
                         platform::MB_OK | platform::MB_ICONERROR);
}

// Opening an open port only shows an error and keeps the existing connection. Closing a port that
// is not open does nothing.
void TComm::SetPortOpen(bool value)
{
    if (!value) {
        CloseComm();
    } else if (!FPortOpen) {
        OpenComm();
    } else {
        ShowError(kAlreadyOpen);
    }
}

// Each failed step releases the device and throws ECommError, so FPortOpen turns true only after
// open, buffer setup and state all succeed.
void TComm::OpenComm()
{
    // The Windows device form of the name; the device layer maps it.
    const std::string name = "\\\\.\\COM" + std::to_string(static_cast<int>(FCommPort) + 1);
    auto device = std::make_unique<platform::TSerialDevice>();
    if (!device->Open(name)) throw ECommError(kCannotConnect);
    if (!device->SetupComm(INPUTBUFFERSIZE, INPUTBUFFERSIZE)) {
        device->Close();
        throw ECommError(kCannotSetupBuffer);
    }
    // hComm must be set before _SetCommState, which works through it; on failure it is reset
    // again, so no half-set port stays behind.
    hComm = std::move(device);
    hComm->Purge(platform::PURGE_TXABORT | platform::PURGE_RXABORT | platform::PURGE_TXCLEAR |
                 platform::PURGE_RXCLEAR);
    if (!_SetCommState()) {
        hComm->Close();
        hComm.reset();
        throw ECommError(kCannotSetState);
    }
    FPortOpen = true;
}

void TComm::CloseComm()
{
    if (!hComm) return;
    hComm->Close();
    FPortOpen = false;
    hComm.reset();
}

// The enum ordinal indexes the table; for example, ordinal 6 gives 9600.
uint32_t BitsPerSecond(TBaudRate Rate)
{
    const size_t rate = Rate;
    return rate < std::size(kBaudRates) ? kBaudRates[rate] : 230400;
}

bool TComm::_SetCommState()
{
    // Fields not set here keep what the driver has.
    platform::TDCB dcb;
    hComm->GetCommState(dcb);
    dcb.BaudRate = BitsPerSecond(FBaudRate);
    FParityCheck = FParity != None;
    uint32_t flags = platform::DCB_fBinary;
    if (FParityCheck) flags |= platform::DCB_fParity;
    if (FHwHandShaking == hhNoneRTSON) flags |= platform::DCB_RTS_CONTROL_ENABLE;
    if (FHwHandShaking == hhRTSCTS) flags |= platform::DCB_RTS_CONTROL_HANDSHAKE | platform::DCB_fOutxCtsFlow;
    if (FSwHandShaking == shXonXoff) flags |= platform::DCB_fOutX | platform::DCB_fInX;
    // The flags word is replaced whole, so every flag not set above is cleared, not kept from the
    // driver.
    dcb.Flags = flags;
    // The data-bit ordinal is offset by 5, so ordinal 0 means 5 bits. Parity and stop bits are
    // passed as raw ordinals, so those enums' order must match the driver's codes.
    dcb.ByteSize = static_cast<uint8_t>(FDataBits + 5);
    dcb.Parity = static_cast<uint8_t>(FParity);
    dcb.StopBits = static_cast<uint8_t>(FStopBits);
    return hComm->SetCommState(dcb);
}

// Without a port the value is only stored. If the driver rejects it, the old value is put back and
// re-applied before the throw, so field and port stay in step.
template <class T>
void TComm::ChangeSetting(T& field, T value)
{
    if (value == field) return;
    const T old = field;
    field = value;
    if (hComm && !_SetCommState()) {
        field = old;
        _SetCommState();
        throw ECommError(kCannotSetState);
    }
}

void TComm::SetBaudRate(TBaudRate value) { ChangeSetting(FBaudRate, value); }
void TComm::SetHwHandShaking(THWHandShaking value) { ChangeSetting(FHwHandShaking, value); }
void TComm::SetSwHandShaking(TSWHandShaking value) { ChangeSetting(FSwHandShaking, value); }
void TComm::SetDataBits(TDataBits value) { ChangeSetting(FDataBits, value); }
void TComm::SetParity(TParity value) { ChangeSetting(FParity, value); }
void TComm::SetStopBits(TStopBits value) { ChangeSetting(FStopBits, value); }

void TComm::SetRThreshold(uint32_t value) { FRThreshold = value; }
void TComm::SetAfterTrigger(bool value) { FTrigger = value; }

// With no port, the call changes neither the port nor FDTR.
void TComm::SetDTRStatus(bool value)
{
    if (!hComm) return;
    FDTR = value;
    hComm->SetDTR(value);
}

void TComm::SetRTSStatus(bool value)
{
    if (!hComm) return;
    FRTS = value;
    hComm->SetRTS(value);
}

bool TComm::OutputBlockByte(std::span<const uint8_t> Data, uint32_t Length)
{
    if (!hComm) {
        ShowError(kNotOpen);
        return false;
    }
    // A length beyond the caller's array is a fault of the caller: nothing is
    // sent rather than bytes from outside the array.
    if (Length > Data.size()) return false;
    return hComm->Write(Data.data(), Length);
}

bool TComm::OutputByte(std::span<const uint8_t> Data)
{
    if (!hComm) {
        ShowError(kNotOpen);
        return false;
    }
    bool all = true;
    // Bytes go out one at a time, and a failed byte does not stop the rest; the result is false if
    // any byte failed.
    for (uint8_t b : Data) all = hComm->Write(&b, 1) && all;
    return all;
}

bool TComm::OutputString(const std::string& Text)
{
    if (!hComm) {
        ShowError(kNotOpen);
        return false;
    }
    return hComm->Write(reinterpret_cast<const uint8_t*>(Text.data()), static_cast<uint32_t>(Text.size()));
}

void TComm::ReceiveData()
{
    if (OnReceiveData) OnReceiveData(this);
}

void TComm::ReceiveError(uint32_t EvtMask)
{
    if (OnReceiveError) OnReceiveError(this, EvtMask);
}

void TComm::ModemStateChange(uint32_t ModemEvent)
{
    if (OnModemStateChange) OnModemStateChange(this, ModemEvent);
}

// In trigger mode, a tick whose count differs from the last one only records it and returns. For
// example, counts 5 then 12 both wait; a second 12 resets Old_DataCount to 0 and goes on to the
// threshold test.
void TComm::ProcTimer(platform::TObject* Sender)
{
    if (!hComm) return;
    uint32_t errors = 0, count = 0;
    hComm->ClearCommError(errors, count);
    FCommError = errors;
    MyDataCount = count;
    if (FTrigger) {
        if (static_cast<int64_t>(MyDataCount) != Old_DataCount) {
            Old_DataCount = static_cast<int32_t>(MyDataCount);
            return;
        }
        Old_DataCount = 0;
    }
    // A threshold of 0 turns the receive callback off.
    if (FRThreshold > 0 && MyDataCount >= FRThreshold) ReceiveData();
    GetModemState();
    platform::Application->ProcessMessages();
    if (FCommEvent != 0) ModemStateChange(FCommEvent);
    platform::Application->ProcessMessages();
    if (FCommError != 0) ReceiveError(FCommError);
    platform::Application->ProcessMessages();
}

// Each modem line is compared with its held state, and every line that changed sets its event bit.
// When the status cannot be read, FCommEvent stays 0 and the held states are kept.
void TComm::GetModemState()
{
    if (!hComm) throw ECommError(kNotOpen);
    FCommEvent = 0;
    uint32_t status = 0;
    if (!hComm->GetModemStatus(status)) return;
    const struct {
        uint32_t line;
        bool* held;
        uint32_t bit;
    } lines[] = {
        {MS_RLSD_ON, &FCDHolding, EV_RLSD},
        {MS_DSR_ON, &FDSRHolding, EV_DSR},
        {MS_RING_ON, &FRIHolding, EV_RING},
        {MS_CTS_ON, &FCTSHolding, EV_CTS},
    };
    for (const auto& l : lines) {
        const bool on = (status & l.line) != 0;
        if (on != *l.held) FCommEvent |= l.bit;
        *l.held = on;
    }
}

void TComm::ReadProcess()
{
    // A read that takes nothing leaves nothing behind: old bytes must never
    // come back as a new reply.
    FInputByteData.clear();
    FInputData.clear();
    uint32_t errors = 0, queued = 0;
    hComm->ClearCommError(errors, queued);
    FCommError = errors;
    if (queued == 0) return;
    // A queue larger than the buffer is thrown away whole, and the read returns empty.
    if (queued > INPUTBUFFERSIZE) {
        hComm->Purge(platform::PURGE_RXCLEAR);
        return;
    }
    // An FInputLen of 0 takes everything queued; any count is capped at the queue and the buffer
    // size.
    uint32_t take = FInputLen != 0 ? FInputLen : queued;
    take = std::min({take, queued, INPUTBUFFERSIZE});
    const int32_t got = hComm->Read(szInputBuffer.data(), take);
    if (got <= 0) return;
    const auto* begin = szInputBuffer.data();
    const auto* end = begin + got;
    FInputData.assign(begin, std::find(begin, end, uint8_t{0}));
    FInputByteData.assign(begin, end);
}

int32_t TComm::ReadInputByte(const uint8_t*& AP)
{
    if (!hComm) throw ECommError(kNotOpen);
    ReadProcess();
    AP = FInputByteData.empty() ? nullptr : FInputByteData.data();
    // Returns the index of the last byte, not the count: -1, with AP null, when nothing was read.
    // AP points into FInputByteData and is valid only until the next read.
    return static_cast<int32_t>(FInputByteData.size()) - 1;
}

std::string TComm::ReadInputData()
{
    if (!hComm) throw ECommError(kNotOpen);
    ReadProcess();
    return FInputData;
}

// Returns 0 when no port is held. The error bits it clears are not stored in FCommError.
uint32_t TComm::ReadInDataCount()
{
    uint32_t errors = 0, queued = 0;
    if (hComm) hComm->ClearCommError(errors, queued);
    return queued;
}

// Only 0 has an effect: it flushes the receive queue. Any other value is ignored.
void TComm::SetInDataCount(uint32_t value)
{
    if (value == 0 && hComm) hComm->Purge(platform::PURGE_RXCLEAR);
}

}  // namespace serial
