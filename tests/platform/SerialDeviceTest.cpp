// The serial device layer over pseudo-terminals: the port map, exclusive
// opening, settings read back from the device, the input queue, whole-block
// writes, and the port listing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QLockFile>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>

#include "platform/Files.h"
#include "platform/SerialDevice.h"
#include "platform/SerialPorts.h"
#include "sim/Pty.h"
#include "tests/support/PtyFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UnopenablePort.h"

using namespace platform;
using testsupport::PtyPort;
using testsupport::PumpUntil;
using testsupport::TempPortsDir;

namespace {

// The term i*31+seed repeats every 256 bytes, so i>>8 is mixed in to make each 256-byte run
// differ. With seed 7, byte 0 is 7 and byte 256 is 7 xor 1, that is 6. A block read back out of
// place then fails the compare.
std::vector<uint8_t> Pattern(size_t n, unsigned seed = 7)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 8));
    return v;
}

// Returns how many bytes wait in the input queue, and marks the test failed when the query fails
// or reports error flags.
uint32_t Queued(TSerialDevice& dev)
{
    uint32_t errors = 0, queued = 0;
    EXPECT_TRUE(dev.ClearCommError(errors, queued));
    EXPECT_EQ(errors, 0u);
    return queued;
}

// The lock file the serial module keeps for an open device, found where the
// module may put it; "" when there is none.
std::string LockFileOf(const std::string& device)
{
    // The device name after /dev/ has its slashes turned to underscores, so /dev/pts/3 gives
    // LCK..pts_3. The first listed folder that holds such a file is taken.
    std::string name = device.substr(std::string("/dev/").size());
    std::replace(name.begin(), name.end(), '/', '_');
    for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                               "/var/lock/lockdev", "/run/lock"}) {
        const std::string path = std::string(folder) + "/LCK.." + name;
        if (std::filesystem::exists(path)) return path;
    }
    return "";
}

}  // namespace

TEST(SerialPortMap, FixedMapWithoutPortsFolder)
{
    ::unsetenv("COMPORTS_DIR");
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "/dev/ttyS0"},       {"COM32", "/dev/ttyS31"},   {"COM33", "/dev/ttyUSB0"},
        {"COM64", "/dev/ttyUSB31"},   {"COM65", "/dev/ttyACM0"},  {"COM96", "/dev/ttyACM31"},
        {"\\\\.\\COM3", "/dev/ttyS2"}, {"com5", "/dev/ttyS4"},     {"COM97", ""},
        {"COM255", ""},               {"COM0", ""},               {"COM256", ""},
        {"COM012", ""},               {"COM", ""},                {"COM1x", ""},
        {"LPT1", ""},                 {"\\\\.\\", ""},            {"", ""},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(SerialPortPath(name), path) << name;
}

TEST(SerialPortMap, PortsFolderMapsEveryNumber)
{
    TempPortsDir dir;
    // With a ports folder, each number up to 255 maps to a file of that name in it, and 256 stays
    // out of range.
    EXPECT_EQ(SerialPortPath("COM1"), dir.Path() + "/COM1");
    EXPECT_EQ(SerialPortPath("\\\\.\\COM255"), dir.Path() + "/COM255");
    EXPECT_EQ(SerialPortPath("COM256"), "");
}

TEST(SerialDevice, OpensExclusively)
{
    TempPortsDir dir;
    PtyPort pty(dir.Path(), 101);
    TSerialDevice first;
    ASSERT_TRUE(first.Open("COM101"));
    EXPECT_EQ(first.DevicePath(), pty.SlavePath());
    // Exclusivity holds per device, not per name. Another object, the probe, and a second link to
    // the same device all fail until Close, after which the other object opens it.
    EXPECT_FALSE(first.Open("COM101")) << "an open device opens nothing else";

    TSerialDevice second;
    EXPECT_FALSE(second.Open("COM101"));
    EXPECT_FALSE(ProbeSerialPort("COM101"));
    // A second name for the same device is held too.
    std::filesystem::create_symlink(pty.SlavePath(), dir.Path() + "/COM102");
    EXPECT_FALSE(second.Open("COM102"));

    first.Close();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_TRUE(second.Open("COM101"));
}

TEST(SerialDevice, RefusesWhatIsNoSerialDevice)
{
    TempPortsDir dir;
    std::filesystem::create_symlink(dir.Path() + "/nowhere", dir.Path() + "/COM103");
    std::ofstream(dir.Path() + "/plain") << "x";
    std::filesystem::create_symlink(dir.Path() + "/plain", dir.Path() + "/COM104");
    TSerialDevice dev;
    EXPECT_FALSE(dev.Open("COM103"));   // dangling link
    EXPECT_FALSE(dev.Open("COM104"));   // not a tty
    EXPECT_FALSE(dev.Open("COM105"));   // nothing there
    EXPECT_FALSE(dev.Open("LPT1"));
    EXPECT_FALSE(ProbeSerialPort("COM105"));
    uint32_t errors, queued;
    // An object that never opened fails both the queue query and the write.
    EXPECT_FALSE(dev.ClearCommError(errors, queued));
    EXPECT_FALSE(dev.Write(reinterpret_cast<const uint8_t*>("x"), 1));
}

// Why a port could not be opened, for each cause, as the probe and the
// device say it: in English, and in the words the program gives for each
// reason, the system's error number put into them where none fits.
TEST(SerialDevice, SaysWhyAPortCouldNotBeOpened)
{
    using testsupport::UnopenablePort;
    TempPortsDir dir;
    PtyPort held(dir.Path(), 111);
    // holder keeps COM111 open, so that case finds the port in use, while COM110 has nothing
    // behind it.
    TSerialDevice holder;
    ASSERT_TRUE(holder.Open("COM111"));
    UnopenablePort io(dir.Path(), 112, UnopenablePort::IoError);
    UnopenablePort plain(dir.Path(), 113, UnopenablePort::NotATerminal);
    const std::string notTty = std::to_string(ENOTTY);
    const struct {
        const char* port;
        std::string english;
        std::string translated;
    } cases[] = {
        {"COM110", "The port does not exist.", "[missing]"},
        {"COM111", "The port is in use by another program, or access to it is denied.", "[in use]"},
        {"COM112", "I/O error", "[io]"},
        {"COM113", "The port could not be opened (system error " + notTty + ").", "[not opened " + notTty + "]"},
    };
    // These words stand in for the program's own. In a reason with %d the system's error number is
    // put in, as notTty shows, and any text missing from the map comes back unchanged.
    const std::map<std::string, std::string> words = {
        {"The port does not exist.", "[missing]"},
        {"The port is in use by another program, or access to it is denied.", "[in use]"},
        {"I/O error", "[io]"},
        {"The port could not be opened (system error %d).", "[not opened %d]"},
    };
    // The destructor clears the translation even when an ASSERT leaves the test early, so later
    // tests see English.
    struct Untranslated {
        ~Untranslated() { SetReasonTranslation(nullptr); }
    } untranslated;
    for (bool translated : {false, true}) {
        if (translated)
            SetReasonTranslation([&](const std::string& english) {
                const auto it = words.find(english);
                return it == words.end() ? english : it->second;
            });
        for (const auto& c : cases) {
            // The probe and a failed Open must give the same reason, in English on the first pass
            // and translated on the second.
            const std::string& want = translated ? c.translated : c.english;
            std::string reason;
            EXPECT_FALSE(ProbeSerialPort(c.port, &reason));
            EXPECT_EQ(reason, want) << c.port;
            TSerialDevice dev;
            EXPECT_FALSE(dev.Open(c.port));
            EXPECT_EQ(dev.LastError(), want) << c.port;
        }
    }
}

TEST(SerialDevice, SettingsAreReadBackFromTheDevice)
{
    TempPortsDir dir;
    PtyPort pty(dir.Path(), 106);
    TSerialDevice dev;
    ASSERT_TRUE(dev.Open("COM106"));

    // Every rate, standard or not (such as 14400, 56000 and 76800), must read back exactly as it
    // was set.
    for (uint32_t rate : {110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 38400u, 56000u, 57600u,
                          76800u, 115200u, 230400u}) {
        TDCB dcb;
        dcb.BaudRate = rate;
        ASSERT_TRUE(dev.SetCommState(dcb)) << rate;
        TDCB back;
        ASSERT_TRUE(dev.GetCommState(back));
        EXPECT_EQ(back.BaudRate, rate);
    }

    // Stop bits and flow control the pseudo-terminal keeps as given.
    struct Case {
        uint8_t stopBits;
        uint32_t flags;
        uint8_t stopBack;
    } kept[] = {
        {ONESTOPBIT, DCB_fBinary, ONESTOPBIT},
        {ONE5STOPBITS, DCB_fBinary, TWOSTOPBITS},
        {TWOSTOPBITS, DCB_fBinary | DCB_fOutxCtsFlow | DCB_RTS_CONTROL_HANDSHAKE, TWOSTOPBITS},
        {ONESTOPBIT, DCB_fBinary | DCB_fOutX | DCB_fInX, ONESTOPBIT},
        {ONESTOPBIT, DCB_fBinary | DCB_fOutxCtsFlow | DCB_RTS_CONTROL_HANDSHAKE | DCB_fOutX | DCB_fInX, ONESTOPBIT},
        {ONESTOPBIT, DCB_fBinary | DCB_RTS_CONTROL_ENABLE, ONESTOPBIT},
    };
    // Each row gives what is set and the stop bits read back. One and a half stop bits come back
    // as two, while the flow-control flags return unchanged and the line stays at 8 bits without
    // parity.
    for (const Case& c : kept) {
        TDCB dcb;
        dcb.BaudRate = 14400;
        dcb.StopBits = c.stopBits;
        dcb.Flags = c.flags;
        ASSERT_TRUE(dev.SetCommState(dcb)) << std::hex << c.flags;
        TDCB back;
        ASSERT_TRUE(dev.GetCommState(back));
        EXPECT_EQ(back.BaudRate, 14400u);
        EXPECT_EQ(back.ByteSize, 8);
        EXPECT_EQ(back.Parity, NOPARITY);
        EXPECT_EQ(back.StopBits, c.stopBack);
        EXPECT_EQ(back.Flags, c.flags);
    }
}

TEST(SerialDevice, RefusedSettingsLeaveTheDeviceAsItWas)
{
    TempPortsDir dir;
    PtyPort pty(dir.Path(), 113);
    TSerialDevice dev;
    ASSERT_TRUE(dev.Open("COM113"));
    TDCB good;
    good.BaudRate = 56000;
    good.StopBits = TWOSTOPBITS;
    ASSERT_TRUE(dev.SetCommState(good));

    // A pseudo-terminal has no line: it carries 8 data bits without parity
    // only. Values outside the block's ranges are refused by any device.
    struct {
        uint8_t byteSize, parity;
    } refused[] = {{5, NOPARITY}, {6, NOPARITY}, {7, NOPARITY}, {8, ODDPARITY}, {8, EVENPARITY},
                   {8, MARKPARITY}, {8, SPACEPARITY}, {9, NOPARITY}, {4, NOPARITY}, {8, 5}};
    // Each refused block must leave the device as the accepted one set it: 56000 baud, two stop
    // bits, and only the binary flag, not the XON/XOFF flags the refused block asked for.
    for (const auto& c : refused) {
        TDCB dcb;
        dcb.BaudRate = 19200;
        dcb.ByteSize = c.byteSize;
        dcb.Parity = c.parity;
        dcb.Flags = DCB_fBinary | DCB_fOutX | DCB_fInX;
        EXPECT_FALSE(dev.SetCommState(dcb)) << int(c.byteSize) << " " << int(c.parity);
        TDCB back;
        ASSERT_TRUE(dev.GetCommState(back));
        EXPECT_EQ(back.BaudRate, 56000u);
        EXPECT_EQ(back.StopBits, TWOSTOPBITS);
        EXPECT_EQ(back.Flags, uint32_t(DCB_fBinary));
    }
}

TEST(SerialDevice, QueueCountsABlockBeyondTheTtyLimitWhole)
{
    TempPortsDir dir;
    PtyPort pty(dir.Path(), 107);
    TSerialDevice dev;
    ASSERT_TRUE(dev.Open("COM107"));
    ASSERT_TRUE(dev.SetupComm(SerialInputQueueSize, SerialInputQueueSize));
    // The 4109 bytes are counted in full before any read. One read asking for 5000 returns exactly
    // 4109, and the 0xEE fill after them is cut off before the compare.
    const auto block = Pattern(4109);
    ASSERT_TRUE(pty.Write(block));
    EXPECT_TRUE(PumpUntil([&] { return Queued(dev) == 4109; }));

    std::vector<uint8_t> got(5000, 0xEE);
    ASSERT_EQ(dev.Read(got.data(), 5000), 4109);
    got.resize(4109);
    EXPECT_EQ(got, block);
    EXPECT_EQ(Queued(dev), 0u);
}

TEST(SerialDevice, BacklogBeyondTheQueueShowsAndPurges)
{
    TempPortsDir dir;
    PtyPort pty(dir.Path(), 108);
    TSerialDevice dev;
    ASSERT_TRUE(dev.Open("COM108"));
    pty.Send(Pattern(20000));
    // The pump waits until Flush reports success and the device counts all 20000 bytes. Purge must
    // then drop the whole backlog at once.
    EXPECT_TRUE(PumpUntil([&] { return pty.Flush() && Queued(dev) == 20000; }));

    ASSERT_TRUE(dev.Purge(PURGE_RXCLEAR));
    EXPECT_EQ(Queued(dev), 0u);
    // Three bytes written after the purge must be the only ones read, in order.
    ASSERT_TRUE(pty.Write(std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(PumpUntil([&] { return Queued(dev) == 3; }));
    uint8_t buf[8] = {};
    ASSERT_EQ(dev.Read(buf, sizeof buf), 3);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[2], 3);
    EXPECT_TRUE(PumpUntil([&] { return Queued(dev) == 0; }, 300)) << "nothing of the backlog comes back";
}

TEST(SerialDevice, QueueKeepsFillingBetweenQueries)
{
    TempPortsDir dir;
    PtyPort pty(dir.Path(), 109);
    TSerialDevice dev;
    ASSERT_TRUE(dev.Open("COM109"));
    // Filled to the limit and read, the queue takes in the rest in the
    // background while the loop runs.
    pty.Send(Pattern(SerialInputQueueSize + 2000));
    // After a read of SerialInputQueueSize bytes, the remaining 2000 must show up in the queue.
    // They must match the pattern's tail, compared from offset SerialInputQueueSize.
    ASSERT_TRUE(PumpUntil([&] { return pty.Flush() && Queued(dev) == SerialInputQueueSize + 2000; }));
    std::vector<uint8_t> buf(SerialInputQueueSize);
    ASSERT_EQ(dev.Read(buf.data(), SerialInputQueueSize), int32_t(SerialInputQueueSize));
    EXPECT_TRUE(PumpUntil([&] { return Queued(dev) == 2000; }));
    ASSERT_EQ(dev.Read(buf.data(), 2000), 2000);
    const auto all = Pattern(SerialInputQueueSize + 2000);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 2000, all.begin() + SerialInputQueueSize));
}

TEST(SerialDevice, WritesWholeBlocks)
{
    TempPortsDir dir;
    PtyPort pty(dir.Path(), 110);
    TSerialDevice dev;
    ASSERT_TRUE(dev.Open("COM110"));
    const auto block = Pattern(6000, 3);
    // 6000 bytes go in a single Write and must arrive whole and in order on the terminal side. A
    // zero-length write with a null pointer succeeds.
    ASSERT_TRUE(dev.Write(block.data(), static_cast<uint32_t>(block.size())));
    EXPECT_EQ(pty.ReadExactly(block.size()), block);
    EXPECT_TRUE(dev.Write(nullptr, 0));
}

TEST(SerialDevice, ModemLinesFailOnAPseudoTerminal)
{
    TempPortsDir dir;
    PtyPort pty(dir.Path(), 111);
    TSerialDevice dev;
    ASSERT_TRUE(dev.Open("COM111"));
    // status starts non-zero so the check below shows that a failed query sets it to 0.
    uint32_t status = 0xFFFF;
    EXPECT_FALSE(dev.GetModemStatus(status));
    EXPECT_EQ(status, 0u);
    EXPECT_FALSE(dev.SetDTR(true));
    EXPECT_FALSE(dev.SetRTS(true));
    // The failed line calls leave the port working.
    ASSERT_TRUE(pty.Write(std::vector<uint8_t>{9}));
    EXPECT_TRUE(PumpUntil([&] { return Queued(dev) == 1; }));
}

TEST(SerialDevice, UnpluggedDeviceFails)
{
    TempPortsDir dir;
    PtyPort pty(dir.Path(), 112);
    TSerialDevice dev;
    ASSERT_TRUE(dev.Open("COM112"));
    // After Vanish the pump waits until the queue query fails. From then on writes and settings
    // fail, and after Close the name no longer opens.
    pty.Vanish();
    uint32_t errors = 0, queued = 0;
    EXPECT_TRUE(PumpUntil([&] { return !dev.ClearCommError(errors, queued); }));
    const uint8_t byte = 1;
    EXPECT_FALSE(dev.Write(&byte, 1));
    TDCB dcb;
    EXPECT_FALSE(dev.SetCommState(dcb));
    dev.Close();
    EXPECT_FALSE(dev.Open("COM112"));
}

// The device is given back only once its lock file is gone: a
// pseudo-terminal's number handed out again at once must not find a lock that
// names a live program.
TEST(SerialDevice, ClosingRemovesTheLockBeforeGivingTheDeviceBack)
{
    TempPortsDir dir;
    std::string slave, why;
    // The master is made directly and the slave linked as COM113 by hand. The master stays open
    // until the events are read.
    const int master = sim::OpenPtyMaster(slave, &why);
    ASSERT_GE(master, 0) << why;
    std::filesystem::create_symlink(slave, dir.Path() + "/COM113");
    TSerialDevice dev;
    ASSERT_TRUE(dev.Open("COM113"));
    const std::string lock = LockFileOf(slave);
    ASSERT_FALSE(lock.empty()) << "no lock file for " << slave;

    // One queue of events shows the order: the lock's removal, and the last
    // close of the device by this program.
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    const int deviceWatch = ::inotify_add_watch(events, slave.c_str(), IN_CLOSE_WRITE);
    const int folderWatch =
        ::inotify_add_watch(events, std::filesystem::path(lock).parent_path().c_str(), IN_DELETE);
    ASSERT_GE(deviceWatch, 0);
    ASSERT_GE(folderWatch, 0);
    dev.Close();

    std::vector<std::string> order;
    alignas(inotify_event) char buffer[4096];
    // read gives 0 or less once the non-blocking queue is empty. Each record is the fixed header
    // followed by len bytes of name, so the next record starts sizeof(inotify_event) plus len
    // further on.
    for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->wd == deviceWatch && (e->mask & IN_CLOSE_WRITE)) order.push_back("device given back");
            // Deletes of other files in the lock folder are ignored; only the name that ends the
            // lock path counts.
            if (e->wd == folderWatch && e->len > 0 && lock.ends_with(std::string("/") + e->name))
                order.push_back("lock removed");
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    ::close(events);
    ::close(master);
    EXPECT_EQ(order, (std::vector<std::string>{"lock removed", "device given back"}));
}

// A pseudo-terminal made for a test never has a number that a lock file still
// names: such a lock, left by the number's last user of the same program name
// that lives on, would refuse the port.
TEST(SerialDevice, NewPseudoTerminalsPassOverNumbersALockNames)
{
    TempPortsDir dir;
    std::string lockFolder;
    {
        PtyPort pty(dir.Path(), 114);
        TSerialDevice dev;
        ASSERT_TRUE(dev.Open("COM114"));
        // Opening a device shows which lock folder the serial module uses here. The block closes
        // the device again before the rows below.
        lockFolder = std::filesystem::path(LockFileOf(pty.SlavePath())).parent_path().string();
    }
    ASSERT_FALSE(lockFolder.empty());

    for (const char* maker : {"fixture", "simulator"}) {
        SCOPED_TRACE(maker);
        // The lowest free numbers, taken for a moment: each gets a lock that
        // names this program, as one that has just closed it would leave.
        std::vector<int> held;
        std::vector<std::unique_ptr<QLockFile>> locks;
        // posix_openpt hands out the lowest free numbers, which are the ones a new pseudo-terminal
        // would take next. grantpt and unlockpt each return 0 or -1, so their OR is 0 only when
        // both succeed.
        for (int i = 0; i < 3; ++i) {
            const int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::grantpt(fd) | ::unlockpt(fd), 0);
            held.push_back(fd);
            std::string name = std::string(::ptsname(fd)).substr(std::string("/dev/").size());
            std::replace(name.begin(), name.end(), '/', '_');
            // Each lock file names its number the way LockFileOf does, in the folder found above.
            // The locks stay held while the vector lives, through the Open below.
            locks.push_back(std::make_unique<QLockFile>(QString::fromStdString(lockFolder + "/LCK.." + name)));
            // A lock another live process holds on it (this row in a suite
            // run beside this one) serves as well.
            ASSERT_TRUE(locks.back()->tryLock(0) || locks.back()->error() == QLockFile::LockFailedError);
        }
        // Closing the masters frees the numbers while their locks remain, which is the state a
        // program leaves after closing a port.
        for (const int fd : held) ::close(fd);

        std::unique_ptr<PtyPort> pty;
        sim::PtyLink link;
        if (std::string(maker) == "fixture") {
            pty = std::make_unique<PtyPort>(dir.Path(), 115);
        } else {
            std::string why;
            ASSERT_TRUE(link.Open(dir.Path(), 115, "", "", &why)) << why;
        }
        TSerialDevice dev;
        // Open succeeds only if the fixture or the simulator took a number that none of the held
        // locks names.
        EXPECT_TRUE(dev.Open("COM115")) << dev.LastError();
    }
}

TEST(SerialPorts, ListsLinkedPortsWithTheirIds)
{
    TempPortsDir dir;
    // COM114 carries a device id. COM116's .pnp file gives the id on its first line and the name
    // on its second. COM117 is a dangling link and COM118 has vanished, so neither is listed.
    PtyPort usb(dir.Path(), 114, "USB\\VID_0483&PID_5737\\6D8F1A");
    PtyPort plain(dir.Path(), 115);
    PtyPort named(dir.Path(), 116);
    std::ofstream(dir.Path() + "/COM116.pnp") << "FTDIBUS\\VID_0403+PID_6001\n" << "USB Serial Port\n";
    std::filesystem::create_symlink(dir.Path() + "/gone", dir.Path() + "/COM117");
    PtyPort vanished(dir.Path(), 118);
    vanished.Vanish();

    const auto ports = ListSerialPorts();
    // Ports come in number order. A port without a name gets the generic one, and every name ends
    // in (COMn) with its own number.
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].Number, 114);
    EXPECT_EQ(ports[0].PNPDeviceID, "USB\\VID_0483&PID_5737\\6D8F1A");
    EXPECT_EQ(ports[1].Number, 115);
    EXPECT_EQ(ports[1].PNPDeviceID.find("5737"), std::string::npos);
    EXPECT_EQ(ports[1].Name, "Communications Port (COM115)");
    EXPECT_EQ(ports[2].PNPDeviceID, "FTDIBUS\\VID_0403+PID_6001");
    EXPECT_EQ(ports[2].Name, "USB Serial Port (COM116)");
    for (const auto& p : ports) {
        const std::string tail = "(COM" + std::to_string(p.Number) + ")";
        EXPECT_EQ(p.Name.substr(p.Name.size() - tail.size()), tail);
    }
}

TEST(SerialPorts, FixedMapListsOnlyMappedDevices)
{
    ::unsetenv("COMPORTS_DIR");
    // Without a ports folder, only the fixed map's numbers 1 to 96 appear, each with a device file
    // that exists. The loop checks nothing on a machine with no ports.
    for (const auto& p : ListSerialPorts()) {
        EXPECT_GE(p.Number, 1);
        EXPECT_LE(p.Number, 96);
        EXPECT_NE(p.Name.find("(COM" + std::to_string(p.Number) + ")"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(SerialPortPath("COM" + std::to_string(p.Number))));
    }
}
