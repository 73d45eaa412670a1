#pragma once
// The simulated power analyser: an Instrument served over a pseudo-terminal
// linked as COMn, on its own thread. Every setter is thread-safe and takes
// effect for the next request. Faults can be aimed at the next reply to a
// register or at a recording packet.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/FrameParser.h"
#include "sim/Instrument.h"
#include "sim/Pty.h"

namespace sim {

// The plug-and-play id of the instrument's USB serial bridge.
inline constexpr const char* kInstrumentPnpId = "USB\\VID_0483&PID_5737\\SIM0001";
// The name the port listing shows for the simulator's port.
inline constexpr const char* kPortName = "Simulated power analyser";

enum class FaultKind {
    NoReply,      // the reply is lost (the request still takes effect)
    Delay,        // the reply begins only pause after the request
    BadCrc,       // the reply's CRC is wrong
    Split,        // the reply pauses after byte splitAt (0: half) for pause
    Chunks,       // the reply goes out in chunks of splitAt bytes, pause apart
    Trickle,      // the reply's first splitAt bytes, then one byte every pause
    Merged,       // an unsolicited keep-alive reply is glued in front of the reply
    Garbage,      // garbage bytes go out just before the reply
    Silence,      // this reply and everything after it is never sent
    Vanish,       // the port disappears instead of replying (and may come back)
    StopPackets,  // the recording stops here without a word
};

constexpr int kAnyRegister = -1;
constexpr int kAnyPacket = -2;

struct Fault {
    FaultKind kind = FaultKind::NoReply;
    int reg = kAnyRegister;  // aims at the next reply to this register (any: any reply, not a packet)
    int packet = -1;         // >= 0: aims at the packet with this PackNumber instead; kAnyPacket: at packets
    // Split, Chunks, Trickle: the pause between the parts. Delay: the quiet
    // before the reply. Vanish: how long the port stays away (0: until
    // Reappear()).
    std::chrono::milliseconds pause{300};
    // Split, Trickle: bytes of the first part, 0 for half; Chunks: bytes a chunk (0: 512)
    std::size_t splitAt = 0;
    bool every = false;       // aims at every such reply, not only the next
    // Split: a recording stop that comes before the second part went drops
    // it, with the recording's packets not yet sent (as an instrument told to
    // stop may).
    bool stopDropsRest = false;
    std::vector<uint8_t> garbage = DefaultGarbage();  // Garbage: what goes out first

    static std::vector<uint8_t> DefaultGarbage() { return {0x00, 0xFF, 0x3C, 0x81, 0x7E}; }
};

struct SimOptions {
    std::string portsDir;
    int com = 1;
    // The instrument's USB port: a .pnp file with the USB id and replies sent
    // at once. A plain port: no .pnp file (unless pnpId names one) and bytes
    // paced at the line's baud rate, as on a real cable.
    bool usbPort = true;
    std::string pnpId;  // empty: kInstrumentPnpId on the USB port, none on a plain port
    uint8_t address = 1;
    uint8_t model = 10;
    Baud baud = Baud::k115200;
    // Answer only when the line speed set on the terminal matches the instrument's baud.
    bool checkLineSpeed = false;
};

struct FrameLogEntry {
    Clock::time_point at;
    std::chrono::system_clock::time_point wallTime;
    std::vector<uint8_t> bytes;
    bool valid = false;  // false: bytes that made no frame (dropped)
    // The line was last found empty then, so the frame was written later; the
    // clock's epoch when that is not known (the frame began in an earlier read).
    Clock::time_point writtenAfter{};
};

// What the instrument put on the line: a reply, a recording packet, or one
// part of either that a fault split off.
struct SentLogEntry {
    Clock::time_point begun;    // no later than its first byte was written
    Clock::time_point begunBy;  // its first byte had been written by then
    Clock::time_point ended;    // no later than its last byte was written
    std::vector<uint8_t> bytes;
};

class AnalyserSim {
public:
    explicit AnalyserSim(SimOptions options);
    ~AnalyserSim();
    AnalyserSim(const AnalyserSim&) = delete;
    AnalyserSim& operator=(const AnalyserSim&) = delete;

    bool Start(std::string* error = nullptr);
    void Stop();

    std::string PortPath() const;  // $portsDir/COMn
    int Com() const { return options_.com; }

    void SetWaveform(const Waveform& w);
    Waveform GetWaveform() const;
    void SetSettings(const SettingsRegisters& s);
    void SetAddress(uint8_t address);
    void SetBaud(Baud baud);
    void SetLineSpeedCheck(bool on);
    InstrumentStatus Status();
    SamplingRegisters Measurement();

    void InjectFault(const Fault& fault);
    // Drops pending faults and ends a silence.
    void ClearFaults();
    void SetSilent(bool silent);
    // Takes the port away now (link and .pnp removed, terminal closed) and
    // brings it back after backAfter (0: only on Reappear()). Both return once done.
    void Vanish(std::chrono::milliseconds backAfter = std::chrono::milliseconds(0));
    void Reappear();
    bool Vanished() const;

    // Requests that came while a reply (or a packet) was on the line: begun
    // and not yet ended, its pauses included. A reply still waiting for its
    // first byte (the simulator read the request late) is not on the line.
    unsigned RequestsOverReplies() const;

    // The frames received so far (the oldest are dropped past kMaxLogEntries).
    std::vector<FrameLogEntry> Received() const;
    // What went out so far, in order (the oldest are dropped past
    // kMaxSentEntries: recording packets are large).
    std::vector<SentLogEntry> Sent() const;
    // Bytes queued to go out and not all written yet.
    std::size_t OutputPending() const;
    static constexpr std::size_t kMaxSentEntries = 1000;
    void ClearLog();
    static constexpr std::size_t kMaxLogEntries = 100000;
    // Called on the simulator's thread for every frame received; it must not
    // call back into the simulator.
    void SetFrameObserver(std::function<void(const FrameLogEntry&)> observer);

private:
    struct Out {
        std::vector<uint8_t> bytes;
        std::size_t offset = 0;
        Clock::duration gap{};  // quiet time after the previous output
        Clock::time_point ready{};  // when it was ready to go
        int bytesPerSecond = 0;   // 0: as fast as the terminal takes them
        bool started = false;
        Clock::time_point begun{};    // before its first bytes were written
        Clock::time_point begunBy{};  // after they were
        bool continues = false;  // the rest of a reply that has begun (after a pause)
        bool recording = false;  // a recording's header or packet
        bool dropOnStop = false;  // dropped by a recording stop before it begins
    };

    void Run();
    void Wake();
    void Service(Clock::time_point now);
    void ReadInput(Clock::time_point now);
    void Dispatch(const ReceivedFrame& frame, Clock::time_point now);
    void Send(Reply reply, Clock::time_point now, Baud baud);
    // False when the bytes were dropped (none, or the instrument's buffer full).
    bool Enqueue(std::vector<uint8_t> bytes, Clock::duration gap, Baud baud, Clock::time_point now,
                 bool continues = false);
    // A recording stop came: drops what a fault said it drops.
    void DropOnStop();
    void WriteOutput(Clock::time_point now);
    void GoAway(Clock::time_point now, std::chrono::milliseconds backAfter);
    void ComeBack(Clock::time_point now);
    std::optional<Clock::time_point> NextDeadline(Clock::time_point now) const;
    std::string PnpId() const;

    SimOptions options_;
    mutable std::mutex mu_;
    std::condition_variable changed_;
    Instrument instrument_;
    FrameParser parser_;
    PtyLink link_;
    std::vector<Fault> faults_;
    std::vector<FrameLogEntry> log_;
    std::vector<SentLogEntry> sent_;
    Clock::time_point lineEmptyAt_{};  // the last read that found nothing began then
    Clock::time_point framesAfter_{};  // the frames of the last read were written after it
    std::function<void(const FrameLogEntry&)> observer_;
    std::deque<Out> out_;
    bool sendingRecording_ = false;  // Send is queueing a recording's header or packet
    std::size_t queuedBytes_ = 0;
    Clock::time_point lineFree_{};
    Clock::time_point paceAt_{};
    bool waitWritable_ = false;
    unsigned requestsOverReplies_ = 0;
    bool silent_ = false;
    bool checkLineSpeed_ = false;
    bool vanished_ = false;
    std::optional<Clock::time_point> returnAt_;
    // Requests for the simulator's thread, which alone touches the terminal.
    std::optional<std::chrono::milliseconds> vanishRequest_;
    bool reappearRequest_ = false;
    bool stop_ = false;
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace sim
