#pragma once
// Simulated Modbus RTU slaves: several slave addresses on one pseudo-terminal
// linked as $portsDir/COMn, served on their own thread. The replies are built
// by libmodbus; only the bytes of an injected fault are written by hand.
//
// Every slave holds `registers` holding registers. Register pair 2q, 2q + 1
// holds float q so that its four data bytes, in the order sent, are the
// float's little-endian image. Floats 0 to 13 are the measured quantities
// (RMS voltage, peak voltage, frequency, RMS current, peak current, current
// phase in degrees, power factor, power, apparent power, reactive power,
// voltage THD and current THD as fractions, voltage and current crest
// factors), changing smoothly over time and differently per slave; 14 to 18
// are spare values (temperature, the slave's address, seconds served, -1.5
// and 1.0); the rest are 0.
//
// Function 3 is answered; any other function of a present slave gets the
// illegal-function exception, a range beyond the map libmodbus's
// illegal-data-address exception, and a request to an absent slave nothing.
// Every member is thread-safe.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// The name the port listing shows for the slaves' port.
inline constexpr const char* kModbusPortName = "Simulated Modbus slaves";
// The number of measured quantities at the start of every slave's map.
inline constexpr int kModbusQuantities = 14;

struct ModbusSimOptions {
    std::string portsDir;          // $COMPORTS_DIR
    int com = 2;                   // serves $portsDir/COMn
    std::vector<int> slaves{1, 2, 3};
    int registers = 130;           // holding registers per slave
    std::string pnpId;             // optional COMn.pnp id (none by default)
    std::string logFile;           // optional request log
    uint32_t seed = 1;             // of the faults' chances and random delays
};

enum class ModbusFaultKind {
    NoReply,    // the reply is lost
    Delay,      // the reply goes out `pause` after the request
    BadCrc,     // the reply's CRC is wrong
    Exception,  // an exception reply with `exceptionCode` instead of the values
    Split,      // the reply goes out in two parts, `pause` between them
    Merged,     // two copies of the reply go out glued together in one block
    Garbage,    // `garbage` goes out just before the reply
    Silence,    // the slave (or the line) stops answering until ClearFaults; `count` plays no part
    Vanish,     // the port goes away instead of replying, back after `pause` (0: on Reappear)
    Busy,       // as Delay, and the slave hears no request until that reply is out
    Together,   // the reply waits for the slave's next one (at most kTogetherHold) and goes out glued in front of it, `pause` after that request
    Noise,      // the line carries `garbage` every `pause`, replies or not, until ClearFaults; `slave`, `count` and `percent` play no part
};

// A Together reply goes out by itself once it has waited this long for the
// slave's next one.
inline constexpr std::chrono::milliseconds kTogetherHold{2000};
// A Noise burst held back by its `when` is asked for again this often.
inline constexpr std::chrono::milliseconds kNoiseRecheck{10};

struct ModbusFault {
    ModbusFaultKind kind;
    int slave = 0;                 // 0: any slave
    int count = 1;                 // how many replies it hits (-1: until ClearFaults)
    std::chrono::milliseconds pause{1200};  // Delay, Busy, Together: reply delay; Split: pause between parts; Vanish: absence (0: until Reappear); Noise: period
    std::chrono::milliseconds spread{0};    // Delay, Busy, Together: up to this much more, at random
    int percent = 100;             // the chance that it takes a reply it aims at (the others pass it by)
    std::size_t splitAt = 0;       // Split: bytes in the first part (0: half)
    uint8_t exceptionCode = 2;     // Exception
    std::vector<uint8_t> garbage = DefaultGarbage();  // Garbage: what goes out first; Noise: what goes out each period
    // Noise: a burst that is due also waits until this says yes (null: the
    // period alone). It is asked on the simulator's thread, again every
    // kNoiseRecheck while it says no, with the simulator locked (so it must
    // not call the simulator); a yes sends the burst.
    std::function<bool()> when = nullptr;

    // (A function rather than a braced list: GCC 12 warns falsely about the list.)
    static std::vector<uint8_t> DefaultGarbage() { return {0x00, 0xFF, 0x3C, 0x81, 0x7E}; }
};

// A request frame received (to any address), with the time it was complete.
struct ModbusRequestLogEntry {
    std::chrono::steady_clock::time_point at;
    std::vector<uint8_t> bytes;
};

class ModbusSim {
public:
    explicit ModbusSim(ModbusSimOptions options);
    ~ModbusSim();  // stops
    ModbusSim(const ModbusSim&) = delete;
    ModbusSim& operator=(const ModbusSim&) = delete;

    // Creates the port and serves on its own thread; false with a reason when
    // the port, the log file or libmodbus's context cannot be made.
    bool Start(std::string* error = nullptr);
    // Stops serving and removes the link (and .pnp file).
    void Stop();
    std::string PortPath() const;  // the COMn link

    // The float a read of register 2 * index of the slave would return now; 0
    // for an absent slave or a float beyond the map.
    float Value(int slave, int index) const;
    // Pins that float (NaN, infinities and 1e30 allowed) until ClearValue.
    void SetValue(int slave, int index, float v);
    void ClearValue(int slave, int index);
    // Stops (or resumes) the values' change over time.
    void SetFrozen(bool frozen);

    // Faults are checked in the order injected; the first that aims at a
    // reply (and wins its chance) takes it.
    void InjectFault(const ModbusFault& f);
    // Drops every fault (a silence ends, held and delayed bytes are dropped).
    void ClearFaults();
    // Takes the port away now: link, .pnp file and terminal gone; the PC's
    // side sees a hang-up. Stays away until Reappear(). Both return once done.
    void Vanish();
    void Reappear();
    bool Vanished() const;

    // The request frames received so far (the oldest are dropped past
    // kMaxLogEntries).
    std::vector<ModbusRequestLogEntry> Requests() const;
    void ClearRequests();
    static constexpr std::size_t kMaxLogEntries = 100000;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
