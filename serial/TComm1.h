#pragma once
// TComm: the serial port component both programs place on their main window
// as Comm1. It opens one COM port exclusively, sets it up, writes blocks of
// bytes synchronously and polls the port every 100 ms from a timer of its
// own, raising OnReceiveData when input is queued and OnModemStateChange and
// OnReceiveError when the lines or the error bits say so. Everything runs on
// the user-interface thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "platform/SerialDevice.h"
#include "platform/Timer.h"

namespace serial {

// Raised for serial-port faults; carries only its message.
class ECommError : public platform::Exception {
public:
    using Exception::Exception;
};

// COMn has ordinal n - 1.
enum TComPortNumber : uint8_t {
    pnCOM1, pnCOM2, pnCOM3, pnCOM4, pnCOM5, pnCOM6, pnCOM7, pnCOM8, pnCOM9, pnCOM10,
    pnCOM11, pnCOM12, pnCOM13, pnCOM14, pnCOM15, pnCOM16, pnCOM17, pnCOM18, pnCOM19, pnCOM20,
    pnCOM21, pnCOM22, pnCOM23, pnCOM24, pnCOM25, pnCOM26, pnCOM27, pnCOM28, pnCOM29, pnCOM30,
    pnCOM31, pnCOM32, pnCOM33, pnCOM34, pnCOM35, pnCOM36, pnCOM37, pnCOM38, pnCOM39, pnCOM40,
    pnCOM41, pnCOM42, pnCOM43, pnCOM44, pnCOM45, pnCOM46, pnCOM47, pnCOM48, pnCOM49, pnCOM50,
    pnCOM51, pnCOM52, pnCOM53, pnCOM54, pnCOM55, pnCOM56, pnCOM57, pnCOM58, pnCOM59, pnCOM60,
    pnCOM61, pnCOM62, pnCOM63, pnCOM64, pnCOM65, pnCOM66, pnCOM67, pnCOM68, pnCOM69, pnCOM70,
    pnCOM71, pnCOM72, pnCOM73, pnCOM74, pnCOM75, pnCOM76, pnCOM77, pnCOM78, pnCOM79, pnCOM80,
    pnCOM81, pnCOM82, pnCOM83, pnCOM84, pnCOM85, pnCOM86, pnCOM87, pnCOM88, pnCOM89, pnCOM90,
    pnCOM91, pnCOM92, pnCOM93, pnCOM94, pnCOM95, pnCOM96, pnCOM97, pnCOM98, pnCOM99, pnCOM100,
    pnCOM101, pnCOM102, pnCOM103, pnCOM104, pnCOM105, pnCOM106, pnCOM107, pnCOM108, pnCOM109, pnCOM110,
    pnCOM111, pnCOM112, pnCOM113, pnCOM114, pnCOM115, pnCOM116, pnCOM117, pnCOM118, pnCOM119, pnCOM120,
    pnCOM121, pnCOM122, pnCOM123, pnCOM124, pnCOM125, pnCOM126, pnCOM127, pnCOM128, pnCOM129, pnCOM130,
    pnCOM131, pnCOM132, pnCOM133, pnCOM134, pnCOM135, pnCOM136, pnCOM137, pnCOM138, pnCOM139, pnCOM140,
    pnCOM141, pnCOM142, pnCOM143, pnCOM144, pnCOM145, pnCOM146, pnCOM147, pnCOM148, pnCOM149, pnCOM150,
    pnCOM151, pnCOM152, pnCOM153, pnCOM154, pnCOM155, pnCOM156, pnCOM157, pnCOM158, pnCOM159, pnCOM160,
    pnCOM161, pnCOM162, pnCOM163, pnCOM164, pnCOM165, pnCOM166, pnCOM167, pnCOM168, pnCOM169, pnCOM170,
    pnCOM171, pnCOM172, pnCOM173, pnCOM174, pnCOM175, pnCOM176, pnCOM177, pnCOM178, pnCOM179, pnCOM180,
    pnCOM181, pnCOM182, pnCOM183, pnCOM184, pnCOM185, pnCOM186, pnCOM187, pnCOM188, pnCOM189, pnCOM190,
    pnCOM191, pnCOM192, pnCOM193, pnCOM194, pnCOM195, pnCOM196, pnCOM197, pnCOM198, pnCOM199, pnCOM200,
    pnCOM201, pnCOM202, pnCOM203, pnCOM204, pnCOM205, pnCOM206, pnCOM207, pnCOM208, pnCOM209, pnCOM210,
    pnCOM211, pnCOM212, pnCOM213, pnCOM214, pnCOM215, pnCOM216, pnCOM217, pnCOM218, pnCOM219, pnCOM220,
    pnCOM221, pnCOM222, pnCOM223, pnCOM224, pnCOM225, pnCOM226, pnCOM227, pnCOM228, pnCOM229, pnCOM230,
    pnCOM231, pnCOM232, pnCOM233, pnCOM234, pnCOM235, pnCOM236, pnCOM237, pnCOM238, pnCOM239, pnCOM240,
    pnCOM241, pnCOM242, pnCOM243, pnCOM244, pnCOM245, pnCOM246, pnCOM247, pnCOM248, pnCOM249, pnCOM250,
    pnCOM251, pnCOM252, pnCOM253, pnCOM254, pnCOM255,
};
enum TBaudRate : uint8_t {
    br110, br300, br600, br1200, br2400, br4800, br9600, br14400,
    br19200, br38400, br56000, br57600, br76800, br115200, br230400,
};
// The bits per second a TBaudRate runs at.
uint32_t BitsPerSecond(TBaudRate Rate);
enum THWHandShaking : uint8_t { hhNone, hhNoneRTSON, hhRTSCTS };
enum TSWHandShaking : uint8_t { shNone, shXonXoff };
enum TDataBits : uint8_t { DB5, DB6, DB7, DB8 };
enum TParity : uint8_t { None, Odd, Even, Mark, Space };
enum TStopBits : uint8_t { SB1, SB1_5, SB2 };

using TReceiveDataEvent = std::function<void(platform::TObject* Sender)>;
using TReceiveErrorEvent = std::function<void(platform::TObject* Sender, uint32_t EventMask)>;
using TModemStateChangeEvent = std::function<void(platform::TObject* Sender, uint32_t ModemEvent)>;

// Size of the input buffer and of both driver queues asked for at opening.
constexpr uint32_t INPUTBUFFERSIZE = 16384;

// Modem-line change bits of CommEvent.
enum : uint32_t { EV_CTS = 8, EV_DSR = 16, EV_RLSD = 32, EV_RING = 256 };

// The input count remembered by the last poll that ended early under
// AfterTrigger; shared by every instance, cleared by every constructor.
extern int32_t Old_DataCount;

class TComm : public platform::TComponent {
public:
    explicit TComm(platform::TComponent* AOwner);
    ~TComm() override;

    // The open port, null while closed.
    platform::TSerialDevice* Handle() const { return hComm.get(); }

    // Takes effect at the next opening; never reopens an open port.
    TComPortNumber CommPort() const { return FCommPort; }
    void SetCommPort(TComPortNumber value) { FCommPort = value; }
    bool PortOpen() const { return FPortOpen; }
    void SetPortOpen(bool value);
    TBaudRate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TBaudRate value);
    THWHandShaking HwHandShaking() const { return FHwHandShaking; }
    void SetHwHandShaking(THWHandShaking value);
    TSWHandShaking SwHandShaking() const { return FSwHandShaking; }
    void SetSwHandShaking(TSWHandShaking value);
    TDataBits DataBits() const { return FDataBits; }
    void SetDataBits(TDataBits value);
    TParity Parity() const { return FParity; }
    void SetParity(TParity value);
    TStopBits StopBits() const { return FStopBits; }
    void SetStopBits(TStopBits value);
    uint32_t CommEvent() const { return ReadCommEvent(); }
    uint32_t CommError() const { return ReadCommError(); }
    // Reads the queued input as text (up to its first zero byte).
    std::string Input() { return ReadInputData(); }
    // Bytes to take per read; 0 takes all that is queued.
    uint32_t InputLen() const { return FInputLen; }
    void SetInputLen(uint32_t value) { FInputLen = value; }
    // Queued count that raises OnReceiveData; 0 never raises it.
    uint32_t RThreshold() const { return FRThreshold; }
    void SetRThreshold(uint32_t value);
    bool CDHolding() const { return ReadCDHolding(); }
    bool DSRHolding() const { return ReadDSRHolding(); }
    bool RIHolding() const { return ReadRIHolding(); }
    bool CTSHolding() const { return ReadCTSHolding(); }
    bool DTREnabled() const { return FDTR; }
    void SetDTREnabled(bool value) { SetDTRStatus(value); }
    bool RTSEnabled() const { return FRTS; }
    void SetRTSEnabled(bool value) { SetRTSStatus(value); }
    // The driver's queued input count now; writing 0 empties the input queue,
    // any other value does nothing.
    uint32_t DataCount() { return ReadInDataCount(); }
    void SetDataCount(uint32_t value) { SetInDataCount(value); }
    // The queued count the last poll saw.
    uint32_t DataCount2() const { return MyDataCount; }
    // True: the receive event waits until the queued count is unchanged for one
    // poll.
    bool AfterTrigger() const { return FTrigger; }
    void SetAfterTrigger(bool value);

    TReceiveDataEvent OnReceiveData;
    TReceiveErrorEvent OnReceiveError;
    TModemStateChangeEvent OnModemStateChange;

    // Writes the first Length bytes of Data in one block; true when every byte
    // was written. A closed port shows "COM Port is not opened yet!".
    bool OutputBlockByte(std::span<const uint8_t> Data, uint32_t Length);
    // Writes the bytes one at a time.
    bool OutputByte(std::span<const uint8_t> Data);
    // Writes the text's bytes in one block.
    bool OutputString(const std::string& Text);
    // Reads the queued input; AP points at its first byte (valid until the
    // next read) and the result is the index of the last one, -1 when nothing
    // was read.
    int32_t ReadInputByte(const uint8_t*& AP);

    // The poll (the timer's handler), also callable directly.
    void ProcTimer(platform::TObject* Sender);

private:
    void OpenComm();
    void CloseComm();
    bool _SetCommState();
    // Applies the settings again after a field changed on an open port; when
    // the port refuses, the field gets back its old value.
    template <class T>
    void ChangeSetting(T& field, T value);
    void SetDTRStatus(bool value);
    void SetRTSStatus(bool value);
    void ReceiveData();
    void ReceiveError(uint32_t EvtMask);
    void ModemStateChange(uint32_t ModemEvent);
    void GetModemState();
    void ReadProcess();
    std::string ReadInputData();
    uint32_t ReadInDataCount();
    void SetInDataCount(uint32_t value);
    uint32_t ReadCommEvent() const { return FCommEvent; }
    uint32_t ReadCommError() const { return FCommError; }
    bool ReadCDHolding() const { return FCDHolding; }
    bool ReadDSRHolding() const { return FDSRHolding; }
    bool ReadRIHolding() const { return FRIHolding; }
    bool ReadCTSHolding() const { return FCTSHolding; }
    void ShowError(const std::string& text);

    platform::TTimer* CommTimer = nullptr;  // owned through the component
    std::array<uint8_t, INPUTBUFFERSIZE> szInputBuffer{};
    std::unique_ptr<platform::TSerialDevice> hComm;
    TComPortNumber FCommPort = pnCOM2;
    bool FPortOpen = false;
    TBaudRate FBaudRate = br9600;
    bool FParityCheck = false;
    THWHandShaking FHwHandShaking = hhNone;
    TSWHandShaking FSwHandShaking = shNone;
    TDataBits FDataBits = DB8;
    TParity FParity = None;
    TStopBits FStopBits = SB1;
    uint32_t FInputLen = 0;
    uint32_t FRThreshold = 0;
    bool FTrigger = false;
    bool FDTR = false;
    bool FRTS = false;
    std::string FInputData;
    std::vector<uint8_t> FInputByteData;
    uint32_t FCommEvent = 0;
    uint32_t FCommError = 0;
    bool FCDHolding = false;
    bool FCTSHolding = false;
    bool FDSRHolding = false;
    bool FRIHolding = false;
    uint32_t MyDataCount = 0;
};

}  // namespace serial
