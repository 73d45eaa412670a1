#pragma once
// Serial ports as the programs know them: COM1 to COM255, opened exclusively,
// set up through a device control block, polled for their input queue, and
// written a whole block at a time.
//
// Port map: when COMPORTS_DIR is set, COMn is the path $COMPORTS_DIR/COMn
// (normally a link to a tty or a pseudo-terminal); otherwise COM1-COM32 are
// /dev/ttyS0-31, COM33-COM64 /dev/ttyUSB0-31 and COM65-COM96 /dev/ttyACM0-31.
//
// Input queue: the device's own read buffer, limited to the size given to
// SetupComm (16384 bytes by default), is the driver queue the programs know.
// The status query first takes in whatever the device holds without waiting,
// so a 4109-byte block is counted whole although a tty reports at most 4095
// queued bytes.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Line settings in the shape of the Windows device control block.
struct TDCB {
    uint32_t BaudRate = 9600;
    uint32_t Flags = 0x1;   // DCB_* bits
    uint8_t ByteSize = 8;   // 5 to 8
    uint8_t Parity = 0;     // NOPARITY ... SPACEPARITY
    uint8_t StopBits = 0;   // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
};

enum : uint32_t {
    DCB_fBinary = 0x1,
    DCB_fParity = 0x2,
    DCB_fOutxCtsFlow = 0x4,
    DCB_fOutX = 0x100,
    DCB_fInX = 0x200,
    DCB_RTS_CONTROL_ENABLE = 0x1000,
    DCB_RTS_CONTROL_HANDSHAKE = 0x2000,
};
enum : uint8_t { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4 };
// One and a half stop bits are sent as two.
enum : uint8_t { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };

// Purge flags.
enum : uint32_t { PURGE_TXABORT = 0x1, PURGE_RXABORT = 0x2, PURGE_TXCLEAR = 0x4, PURGE_RXCLEAR = 0x8 };
// Modem status bits.
enum : uint32_t { MS_CTS_ON = 0x10, MS_DSR_ON = 0x20, MS_RING_ON = 0x40, MS_RLSD_ON = 0x80 };

// The default size of the input queue.
constexpr uint32_t SerialInputQueueSize = 16384;

// The path behind a port name: "COMn" or the Windows device form "\\.\COMn"
// (n from 1 to 255, no leading zeros). "" for any other name and for a COMn
// that the fixed map does not cover.
std::string SerialPortPath(const std::string& name);
// The number of a port name as above, 0 when it is not one.
int SerialPortNumber(const std::string& name);

class TSerialDevice {
public:
    TSerialDevice();
    ~TSerialDevice();
    TSerialDevice(const TSerialDevice&) = delete;
    TSerialDevice& operator=(const TSerialDevice&) = delete;

    // Opens the port for reading and writing, exclusively: a second opener,
    // in this program or another, fails. DTR and RTS are cleared.
    bool Open(const std::string& name);
    void Close();
    bool IsOpen() const;
    // The device opened (links resolved), "" while closed.
    const std::string& DevicePath() const;
    // Why the last Open failed, in the program's language (ReasonText): the
    // port does not exist; it is in use or denied; an I/O error; else that
    // it could not be opened, with the system's error number ("" after a
    // success).
    const std::string& LastError() const;

    // Limits the input queue to inQueue bytes (the output side needs no
    // queue: writes are synchronous).
    bool SetupComm(uint32_t inQueue, uint32_t outQueue);

    // The settings the device really has (read back from it).
    bool GetCommState(TDCB& dcb) const;
    // Applies every field after pending output has drained, then reads the
    // settings back; false when the device refused or kept something else,
    // and then the device keeps its former settings. (A pseudo-terminal takes
    // any speed, stop bits and flow control, but only 8 data bits without
    // parity.) DTR is dropped, and RTS unless the flags hold it on or hand it
    // to the handshake.
    bool SetCommState(const TDCB& dcb);

    // Takes in what the device holds, then reports the error bits and the
    // queued byte count (beyond a full queue: what the device still holds).
    // False when the device no longer answers (unplugged).
    bool ClearCommError(uint32_t& errors, uint32_t& queued);
    // Takes up to count queued bytes in order; the number taken, -1 on failure.
    int32_t Read(uint8_t* buffer, uint32_t count);
    // Copies up to count queued bytes from the front of the queue and leaves
    // them queued; the number copied, -1 on failure.
    int32_t Peek(uint8_t* buffer, uint32_t count);
    // Writes the whole block, waiting (bounded) while the device takes it;
    // false when not every byte was written.
    bool Write(const uint8_t* data, uint32_t count);
    // PURGE_* flags: RXCLEAR empties the input queue and the device's input,
    // TXCLEAR drops output the device has not sent yet.
    bool Purge(uint32_t flags);

    bool SetDTR(bool on);
    bool SetRTS(bool on);
    // MS_* bits of the modem lines; false when the device cannot tell (a
    // pseudo-terminal).
    bool GetModemStatus(uint32_t& status);

private:
    bool ApplyCommState(const TDCB& dcb);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Whether COMn can be opened now (opened and closed again at once); reason,
// when given, receives why not.
bool ProbeSerialPort(const std::string& name, std::string* reason = nullptr);

}  // namespace platform
