#include "platform/SerialDevice.h"

#include <QSerialPort>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/Files.h"

namespace platform {

namespace {

// The kernel's termios with the speeds in numbers (TCGETS2); glibc's termios
// carries the speed only as a code, and not at all for rates such as 14400.
struct KernelTermios2 {
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};
const unsigned long kGetTermios2 = _IOR('T', 0x2A, KernelTermios2);
const unsigned long kSetTermios2 = _IOW('T', 0x2B, KernelTermios2);

using Clock = std::chrono::steady_clock;

// Longest wait for output to drain before the settings change.
constexpr auto kDrainLimit = std::chrono::milliseconds(2000);

// Why a device that is there could not be opened, when neither another
// opener nor a missing permission is the cause: the toolkit gives the
// system's error only as the system's text, which is told back into its
// number for the program's own words.
std::string OpenFailureReason(const QString& systemText)
{
    int err = 0;
    for (int e = 1; e < 256 && err == 0; ++e)
        if (qt_error_string(e) == systemText) err = e;
    if (err == EIO) return ReasonText("I/O error");
    std::string text = ReasonText("The port could not be opened (system error %d).");
    if (const size_t at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, err != 0 ? std::to_string(err) : systemText.toStdString());
    return text;
}

}  // namespace

int SerialPortNumber(const std::string& name)
{
    std::string s = name;
    if (s.rfind("\\\\.\\", 0) == 0) s.erase(0, 4);
    if (s.size() < 4 || s.size() > 6) return 0;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != "COM"[i]) return 0;
    if (s[3] == '0') return 0;
    int n = 0;
    for (size_t i = 3; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return 0;
        n = n * 10 + (s[i] - '0');
    }
    return n >= 1 && n <= 255 ? n : 0;
}

std::string SerialPortPath(const std::string& name)
{
    const int n = SerialPortNumber(name);
    if (n == 0) return "";
    if (const char* dir = std::getenv("COMPORTS_DIR"); dir && *dir)
        return (std::filesystem::path(dir) / ("COM" + std::to_string(n))).string();
    if (n <= 32) return "/dev/ttyS" + std::to_string(n - 1);
    if (n <= 64) return "/dev/ttyUSB" + std::to_string(n - 33);
    if (n <= 96) return "/dev/ttyACM" + std::to_string(n - 65);
    return "";
}

struct TSerialDevice::Impl {
    QSerialPort port;
    std::string devicePath;
    std::string lastError;
    qint64 queueLimit = SerialInputQueueSize;
    uint32_t baudRate = 9600;
    bool rtsHeldOn = false;  // RTS_CONTROL_ENABLE of the last settings

    int fd() const { return static_cast<int>(port.handle()); }

    // Whether the device still answers (an unplugged one fails every call).
    bool Alive() const
    {
        int n = 0;
        return port.isOpen() && ::ioctl(fd(), TIOCINQ, &n) == 0;
    }

    // Moves what the device holds into the queue without waiting.
    void TakeIn()
    {
        while (port.bytesAvailable() < queueLimit) {
            pollfd p{fd(), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
            const qint64 before = port.bytesAvailable();
            port.waitForReadyRead(0);
            if (port.bytesAvailable() == before) break;
        }
        port.clearError();
    }

    // Lets the device read in the background again after the queue was full.
    void Resume() { port.setReadBufferSize(queueLimit); }

    void Drain()
    {
        const auto end = Clock::now() + kDrainLimit;
        int pending = 0;
        while (::ioctl(fd(), TIOCOUTQ, &pending) == 0 && pending > 0 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TSerialDevice::TSerialDevice() : d(std::make_unique<Impl>()) {}

TSerialDevice::~TSerialDevice() { Close(); }

bool TSerialDevice::Open(const std::string& name)
{
    if (IsOpen()) return false;
    d->lastError = ReasonText("The port does not exist.");
    const std::string path = SerialPortPath(name);
    if (path.empty()) return false;
    // The lock is taken on the device itself, so two names for one device
    // (links in different folders) still exclude each other.
    std::error_code ec;
    const std::filesystem::path device = std::filesystem::canonical(path, ec);
    if (ec) return false;
    d->port.setPortName(QString::fromStdString(device.string()));
    if (!d->port.open(QIODevice::ReadWrite)) {
        // The lock file or the exclusive mode of another opener answers as a
        // refused permission.
        switch (d->port.error()) {
        case QSerialPort::PermissionError:
            d->lastError = ReasonText("The port is in use by another program, or access to it is denied.");
            break;
        case QSerialPort::DeviceNotFoundError: break;
        default: d->lastError = OpenFailureReason(d->port.errorString()); break;
        }
        d->port.clearError();
        return false;
    }
    d->lastError.clear();
    d->devicePath = device.string();
    d->queueLimit = SerialInputQueueSize;
    d->port.setReadBufferSize(d->queueLimit);
    d->baudRate = static_cast<uint32_t>(d->port.baudRate());
    d->rtsHeldOn = false;
    d->port.setDataTerminalReady(false);
    d->port.setRequestToSend(false);
    d->port.clearError();
    return true;
}

void TSerialDevice::Close()
{
    if (d->port.isOpen()) {
        // The module closes the device before it removes its lock file. Held
        // open a moment longer here, the device is not given back (a
        // pseudo-terminal's number handed out anew) while that file still
        // names this program: another one opening it would be refused.
        const int keep = ::fcntl(d->fd(), F_DUPFD_CLOEXEC, 0);
        d->port.close();
        if (keep >= 0) ::close(keep);
    }
    d->port.clearError();
    d->devicePath.clear();
}

bool TSerialDevice::IsOpen() const { return d->port.isOpen(); }

const std::string& TSerialDevice::DevicePath() const { return d->devicePath; }

const std::string& TSerialDevice::LastError() const { return d->lastError; }

bool TSerialDevice::SetupComm(uint32_t inQueue, uint32_t outQueue)
{
    if (!IsOpen() || inQueue == 0) return false;
    d->queueLimit = inQueue;
    d->Resume();
    return true;
}

bool TSerialDevice::GetCommState(TDCB& dcb) const
{
    if (!IsOpen()) return false;
    termios tio{};
    KernelTermios2 tio2{};
    if (::tcgetattr(d->fd(), &tio) != 0 || ::ioctl(d->fd(), kGetTermios2, &tio2) != 0) return false;
    dcb.BaudRate = tio2.c_ospeed;
    switch (tio.c_cflag & CSIZE) {
    case CS5: dcb.ByteSize = 5; break;
    case CS6: dcb.ByteSize = 6; break;
    case CS7: dcb.ByteSize = 7; break;
    default: dcb.ByteSize = 8; break;
    }
    if (!(tio.c_cflag & PARENB))
        dcb.Parity = NOPARITY;
    else if (tio.c_cflag & CMSPAR)
        dcb.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        dcb.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    dcb.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    dcb.Flags = DCB_fBinary;
    if (tio.c_cflag & PARENB) dcb.Flags |= DCB_fParity;
    if (tio.c_cflag & CRTSCTS)
        dcb.Flags |= DCB_fOutxCtsFlow | DCB_RTS_CONTROL_HANDSHAKE;
    else if (d->rtsHeldOn)
        dcb.Flags |= DCB_RTS_CONTROL_ENABLE;
    if (tio.c_iflag & IXON) dcb.Flags |= DCB_fOutX;
    if (tio.c_iflag & IXOFF) dcb.Flags |= DCB_fInX;
    return true;
}

bool TSerialDevice::SetCommState(const TDCB& dcb)
{
    if (!IsOpen()) return false;
    d->Drain();
    // What the device refuses leaves it as it was.
    KernelTermios2 before{};
    const bool saved = ::ioctl(d->fd(), kGetTermios2, &before) == 0;
    const bool rtsBefore = d->rtsHeldOn;
    if (ApplyCommState(dcb)) return true;
    if (saved) ::ioctl(d->fd(), kSetTermios2, &before);
    d->rtsHeldOn = rtsBefore;
    d->port.clearError();
    return false;
}

bool TSerialDevice::ApplyCommState(const TDCB& dcb)
{
    QSerialPort& port = d->port;

    QSerialPort::DataBits dataBits;
    switch (dcb.ByteSize) {
    case 5: dataBits = QSerialPort::Data5; break;
    case 6: dataBits = QSerialPort::Data6; break;
    case 7: dataBits = QSerialPort::Data7; break;
    case 8: dataBits = QSerialPort::Data8; break;
    default: return false;
    }
    QSerialPort::Parity parity;
    switch (dcb.Parity) {
    case NOPARITY: parity = QSerialPort::NoParity; break;
    case ODDPARITY: parity = QSerialPort::OddParity; break;
    case EVENPARITY: parity = QSerialPort::EvenParity; break;
    case MARKPARITY: parity = QSerialPort::MarkParity; break;
    case SPACEPARITY: parity = QSerialPort::SpaceParity; break;
    default: return false;
    }
    QSerialPort::StopBits stopBits;
    switch (dcb.StopBits) {
    case ONESTOPBIT: stopBits = QSerialPort::OneStop; break;
    case ONE5STOPBITS:
    case TWOSTOPBITS: stopBits = QSerialPort::TwoStop; break;
    default: return false;
    }
    const bool hardware = dcb.Flags & (DCB_fOutxCtsFlow | DCB_RTS_CONTROL_HANDSHAKE);
    const bool outX = dcb.Flags & DCB_fOutX;
    const bool inX = dcb.Flags & DCB_fInX;
    const QSerialPort::FlowControl flow = hardware       ? QSerialPort::HardwareControl
                                          : (outX || inX) ? QSerialPort::SoftwareControl
                                                          : QSerialPort::NoFlowControl;
    if (dcb.BaudRate == 0) return false;

    bool ok = port.setBaudRate(static_cast<qint32>(dcb.BaudRate)) && port.setDataBits(dataBits) &&
              port.setParity(parity) && port.setStopBits(stopBits) && port.setFlowControl(flow);
    // The module knows one flow control at a time and XON/XOFF only both ways.
    if (ok && (outX || inX)) {
        termios tio{};
        ok = ::tcgetattr(d->fd(), &tio) == 0;
        if (ok) {
            tio.c_iflag &= ~(IXON | IXOFF | IXANY);
            if (outX) tio.c_iflag |= IXON;
            if (inX) tio.c_iflag |= IXOFF;
            ok = ::tcsetattr(d->fd(), TCSANOW, &tio) == 0;
        }
    }
    // DTR is never under handshake control here and drops with every change;
    // RTS follows the flags. Lines a device lacks (a pseudo-terminal) are no
    // failure of the settings.
    d->rtsHeldOn = !hardware && (dcb.Flags & DCB_RTS_CONTROL_ENABLE);
    port.setDataTerminalReady(false);
    if (!hardware) port.setRequestToSend(d->rtsHeldOn);
    port.clearError();
    if (!ok) return false;

    TDCB back;
    if (!GetCommState(back)) return false;
    d->baudRate = back.BaudRate;
    const uint8_t stopWanted = dcb.StopBits == ONESTOPBIT ? ONESTOPBIT : TWOSTOPBITS;
    const uint32_t flowMask = DCB_fOutxCtsFlow | DCB_fOutX | DCB_fInX;
    const uint32_t flowWanted = (hardware ? uint32_t(DCB_fOutxCtsFlow) : 0u) | (outX ? uint32_t(DCB_fOutX) : 0u) |
                                (inX ? uint32_t(DCB_fInX) : 0u);
    return back.BaudRate == dcb.BaudRate && back.ByteSize == dcb.ByteSize && back.Parity == dcb.Parity &&
           back.StopBits == stopWanted && (back.Flags & flowMask) == flowWanted;
}

bool TSerialDevice::ClearCommError(uint32_t& errors, uint32_t& queued)
{
    errors = 0;
    queued = 0;
    if (!d->Alive()) return false;
    d->TakeIn();
    qint64 count = d->port.bytesAvailable();
    if (count >= d->queueLimit) {
        // The queue is full: what the device still holds shows the backlog.
        int more = 0;
        if (::ioctl(d->fd(), TIOCINQ, &more) == 0 && more > 0) count += more;
    }
    queued = static_cast<uint32_t>(std::min<qint64>(count, UINT32_MAX));
    return true;
}

int32_t TSerialDevice::Read(uint8_t* buffer, uint32_t count)
{
    if (!IsOpen() || (count > 0 && !buffer)) return -1;
    if (count == 0) return 0;
    if (d->port.bytesAvailable() < count) d->TakeIn();
    const qint64 got = d->port.read(reinterpret_cast<char*>(buffer), std::min<qint64>(count, INT32_MAX));
    d->Resume();
    d->port.clearError();
    return got < 0 ? -1 : static_cast<int32_t>(got);
}

int32_t TSerialDevice::Peek(uint8_t* buffer, uint32_t count)
{
    if (!IsOpen() || (count > 0 && !buffer)) return -1;
    if (count == 0) return 0;
    if (d->port.bytesAvailable() < count) d->TakeIn();
    const qint64 got = d->port.peek(reinterpret_cast<char*>(buffer), std::min<qint64>(count, INT32_MAX));
    d->port.clearError();
    return got < 0 ? -1 : static_cast<int32_t>(got);
}

bool TSerialDevice::Write(const uint8_t* data, uint32_t count)
{
    if (!IsOpen() || (count > 0 && !data)) return false;
    // Bounded by the time the block takes on the line, with a margin for
    // flow control and slow drivers.
    const auto limit = std::chrono::milliseconds(2000 + uint64_t(count) * 12000 / std::max<uint32_t>(d->baudRate, 110));
    const auto end = Clock::now() + limit;
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(d->fd(), data + done, count - done);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{d->fd(), POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100))) < 0 && errno != EINTR) return false;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    }
    return true;
}

bool TSerialDevice::Purge(uint32_t flags)
{
    if (!IsOpen()) return false;
    bool ok = true;
    if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) {
        ok = d->port.clear(QSerialPort::Input);
        d->Resume();
    }
    if (flags & (PURGE_TXABORT | PURGE_TXCLEAR)) ok = d->port.clear(QSerialPort::Output) && ok;
    d->port.clearError();
    return ok;
}

bool TSerialDevice::SetDTR(bool on)
{
    if (!IsOpen()) return false;
    const bool ok = d->port.setDataTerminalReady(on);
    d->port.clearError();
    return ok;
}

bool TSerialDevice::SetRTS(bool on)
{
    if (!IsOpen()) return false;
    const bool ok = d->port.setRequestToSend(on);
    d->port.clearError();
    return ok;
}

bool TSerialDevice::GetModemStatus(uint32_t& status)
{
    status = 0;
    if (!IsOpen()) return false;
    d->port.clearError();
    const QSerialPort::PinoutSignals lines = d->port.pinoutSignals();
    if (d->port.error() != QSerialPort::NoError) {
        d->port.clearError();
        return false;
    }
    if (lines & QSerialPort::ClearToSendSignal) status |= MS_CTS_ON;
    if (lines & QSerialPort::DataSetReadySignal) status |= MS_DSR_ON;
    if (lines & QSerialPort::RingIndicatorSignal) status |= MS_RING_ON;
    if (lines & QSerialPort::DataCarrierDetectSignal) status |= MS_RLSD_ON;
    return true;
}

bool ProbeSerialPort(const std::string& name, std::string* reason)
{
    // Most of the 255 names a search tries have no device behind them: those
    // are told apart without a device object.
    const std::string path = SerialPortPath(name);
    if (path.empty() || ::access(path.c_str(), F_OK) != 0) {
        if (reason) *reason = ReasonText("The port does not exist.");
        return false;
    }
    TSerialDevice device;
    const bool opened = device.Open(name);
    if (reason) *reason = device.LastError();
    return opened;
}

}  // namespace platform
