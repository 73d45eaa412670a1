#pragma once
// Serial ports for tests: a temporary folder used as COMPORTS_DIR, and
// pseudo-terminals linked in it as COMn. The program under test opens COMn
// (the slave end); the test, or a simulated instrument on its own thread, is
// the far end through the master descriptor.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder, set as COMPORTS_DIR while the object lives (the former
// value comes back afterwards) and removed with everything in it.
class TempPortsDir {
public:
    TempPortsDir();
    ~TempPortsDir();
    TempPortsDir(const TempPortsDir&) = delete;
    TempPortsDir& operator=(const TempPortsDir&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
    std::string FOldValue;
    bool FHadOldValue = false;
};

// A pseudo-terminal pair whose slave is linked as dir/COMn. The slave is set
// to raw mode and held open by the object, so the far end stays connected
// while the program closes and reopens the port. A non-empty pnpId is written
// to dir/COMn.pnp (the port's plug-and-play id in the port listing).
class PtyPort {
public:
    PtyPort(const std::string& dir, int number, const std::string& pnpId = "");
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    int Number() const { return FNumber; }
    std::string Name() const { return "COM" + std::to_string(FNumber); }
    const std::string& LinkPath() const { return FLink; }
    const std::string& SlavePath() const { return FSlavePath; }
    // The far end, non-blocking; -1 once the port vanished.
    int MasterFd() const { return FMaster; }

    // Writes the whole block to the far end (waiting at most deadlineMs while
    // the pseudo-terminal's buffers are full); false when it could not.
    bool Write(const std::vector<uint8_t>& bytes, int deadlineMs = 5000);
    bool Write(const std::string& bytes, int deadlineMs = 5000);
    // Queues bytes for the far end and writes what the pseudo-terminal takes
    // now; Flush writes more of them and tells whether all are written. The
    // pseudo-terminal holds about 12 KB until the program reads, so a larger
    // block sent to a program reading on the same thread goes like this:
    //   pty.Send(block); PumpUntil([&] { pty.Flush(); return ...; });
    void Send(const std::vector<uint8_t>& bytes);
    bool Flush();
    size_t Pending() const { return FPending.size() - FPendingAt; }
    // What the program has sent so far, without waiting.
    std::vector<uint8_t> ReadAvailable();
    // Waits until count bytes have come (or deadlineMs passed) and returns what
    // came, at most count bytes.
    std::vector<uint8_t> ReadExactly(size_t count, int deadlineMs = 5000);

    // The device goes away as an unplugged one does: the far end closes (the
    // program's descriptor is hung up) and the link and .pnp file vanish.
    void Vanish();

private:
    std::string FDir;
    int FNumber;
    std::string FLink;
    std::string FPnp;
    std::string FSlavePath;
    int FMaster = -1;
    int FSlave = -1;
    std::vector<uint8_t> FPending;
    size_t FPendingAt = 0;
};

}  // namespace testsupport
