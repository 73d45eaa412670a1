/*
 * Simulates Modbus RTU slaves on a pseudo-terminal: one thread (Run) polls the line and a wake
 * eventfd, and does all the work under the mutex. Incoming bytes collect in pending and are cut
 * into requests by length and CRC. Dispatch fills that slave's registers with floats from Quantity
 * or from pins, then has libmodbus answer on the line. When a fault applies, the reply is instead
 * captured through a pipe, altered, and queued with a due time in out. Public methods take the
 * same mutex and call Wake; Vanish and Reappear then wait on the condition variable until the
 * thread has acted. Start must succeed before anything is served, and Stop joins the thread before
 * freeing resources.
 */
#include "sim/ModbusSim.h"

#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <set>
#include <sys/eventfd.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include "sim/Crc.h"
#include "sim/Pty.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// A quiet line of this long ends a partial request: its bytes are dropped.
constexpr auto kFrameGap = std::chrono::milliseconds(20);
// Interval between attempts to reopen the port when ComeBack fails.
constexpr auto kRetryReturn = std::chrono::milliseconds(200);
// The longest Vanish or Reappear waits for the thread to act on the request.
constexpr auto kWaitForThread = std::chrono::seconds(5);
constexpr double kTwoPi = 6.283185307179586;

// The measured quantities of one slave at t seconds, and the spare values
// after them; every slave has its own levels and its own phase of drift.
float Quantity(int slave, int index, double t)
{
    const double s = slave;
    // shift * slave gives each slave its own phase for every drift term, so slaves do not move in
    // step.
    auto drift = [&](double periodSeconds, double shift) { return std::sin(kTwoPi * t / periodSeconds + shift * s); };
    // For example, slave 3 sits at 229 + 2.4 = 231.4 V, swinging by 2.5 V over a 40 s period.
    const double u = 229.0 + 0.8 * (slave % 5) + 2.5 * drift(40, 0.7);
    const double i = 1.5 + 0.9 * (slave % 7) + 0.4 * drift(25, 1.3);
    const double phaseDeg = 10.0 + 7.0 * (slave % 6) + 4.0 * drift(50, 1.0);
    const double phase = phaseDeg * kTwoPi / 360.0;
    const double uCrest = 1.414 + 0.006 * drift(30, 1.0);
    const double iCrest = 1.43 + 0.02 * drift(20, 1.0);
    switch (index) {
    case 0: return static_cast<float>(u);
    case 1: return static_cast<float>(u * uCrest);
    case 2: return static_cast<float>(50.0 + 0.04 * drift(60, 1.0));
    case 3: return static_cast<float>(i);
    case 4: return static_cast<float>(i * iCrest);
    case 5: return static_cast<float>(phaseDeg);
    // Indexes 6 to 9 are all built from the same u, i and phase, so PF, P, S and Q stay consistent
    // with one another.
    case 6: return static_cast<float>(std::cos(phase));
    case 7: return static_cast<float>(u * i * std::cos(phase));
    case 8: return static_cast<float>(u * i);
    case 9: return static_cast<float>(u * i * std::sin(phase));
    case 10: return static_cast<float>(0.025 + 0.008 * drift(35, 1.0));
    case 11: return static_cast<float>(0.06 + 0.02 * drift(45, 2.0));
    case 12: return static_cast<float>(uCrest);
    case 13: return static_cast<float>(iCrest);
    case 14: return static_cast<float>(24.0 + 0.5 * (slave % 4) + 1.5 * drift(300, 1.0));  // temperature, degrees C
    case 15: return static_cast<float>(slave);
    case 16: return static_cast<float>(t);  // seconds served
    case 17: return -1.5f;
    case 18: return 1.0f;
    // Spare indexes beyond 18 read as 0 unless pinned.
    default: return 0.0f;
    }
}

// Bytes of a request frame with this function code: 8 for the fixed-length
// requests, the data count plus 9 for the multiple writes; 0 while too few
// bytes have come to tell.
std::size_t RequestLength(const Bytes& b)
{
    if (b.size() < 2)
        return 0;
    // b[6] is the byte count of a multiple write. For example, writing two registers has a count
    // of 4, giving a 13-byte frame. Every other function code, unknown ones included, is taken as
    // 8 bytes.
    if (b[1] == 15 || b[1] == 16)
        return b.size() < 7 ? 0 : 9u + b[6];
    return 8;
}

bool CrcMatches(const uint8_t* frame, std::size_t length)
{
    // Needs length of at least 2. The CRC travels low byte first.
    const uint16_t crc = Crc16(frame, length - 2);
    return frame[length - 2] == (crc & 0xFF) && frame[length - 1] == (crc >> 8);
}

std::string LogLine(std::chrono::system_clock::time_point when, const Bytes& bytes, bool dropped)
{
    const auto t = std::chrono::system_clock::to_time_t(when);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    // The buffer holds the 19-character local timestamp plus ".mmm". It is then reused for each
    // hex byte.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(ms));
    std::string line = text;
    for (uint8_t b : bytes) {
        std::snprintf(text, sizeof text, " %02X", b);
        line += text;
    }
    return dropped ? line + " (dropped)\n" : line + "\n";
}

}  // namespace

// Every field is shared by the service thread and the public methods, and is only touched with mu
// held. The exceptions are the thread handle and the descriptors set up in Start.
struct ModbusSim::Impl {
    struct Out {
        Bytes bytes;
        // Number of bytes already written, so a partial write resumes where it stopped.
        std::size_t offset = 0;
    };

    // Seeding from options.seed makes the percent rolls and the random spread repeat for the same
    // seed.
    explicit Impl(ModbusSimOptions o) : options(std::move(o)), rng(options.seed) {}

    bool Start(std::string* error);
    void Stop();
    void Run();
    void Wake();
    void Service(Clock::time_point now);
    void ReadInput(Clock::time_point now);
    void Cut(Clock::time_point now);
    void DropPending();
    void Log(const Bytes& bytes, bool dropped);
    void Dispatch(const Bytes& request, Clock::time_point now);
    std::optional<ModbusFault> TakeFault(int slave);
    void FillRegisters(int slave);
    int Answer(const Bytes& request, int socket, int exceptionCode);
    Bytes Captured(const Bytes& request, int exceptionCode);
    void Enqueue(Clock::time_point due, Bytes bytes);
    void WriteOutput(Clock::time_point now);
    std::optional<Clock::time_point> NextDeadline() const;
    void GoAway(Clock::time_point now, std::chrono::milliseconds backAfter);
    void ComeBack(Clock::time_point now);
    double Seconds(Clock::time_point now) const;
    float CurrentValue(int slave, int index, double t) const;
    void ReleaseResources();

    ModbusSimOptions options;
    mutable std::mutex mu;
    std::condition_variable changed;
    PtyLink link;
    modbus_t* ctx = nullptr;
    std::map<int, modbus_mapping_t*> maps;  // by slave address
    // Keyed by (slave, float index). A pin overrides Quantity until it is cleared.
    std::map<std::pair<int, int>, float> pinned;
    Clock::time_point started = Clock::now();
    std::optional<double> frozenAt;  // seconds, while frozen
    std::vector<ModbusFault> faults;
    std::mt19937 rng;
    std::map<int, Clock::time_point> busyUntil;  // by slave address: a Busy slave hears nothing before
    struct Held {
        Bytes bytes;
        Clock::time_point since;
    };
    std::map<int, Held> held;                    // by slave address: a Together reply waiting for the next
    struct Noisy {
        ModbusFault fault;
        Clock::time_point next;
    };
    std::vector<Noisy> noises;                   // Noise faults, with the time of their next bytes
    std::vector<ModbusRequestLogEntry> requests;
    FILE* logFile = nullptr;
    Bytes pending;  // bytes of a request not yet complete
    Bytes dropped;  // bytes that made no request, not yet logged
    Clock::time_point lastInput{};
    // Entries with equal due times keep the order they were queued in, because multimap inserts at
    // the end of an equal range.
    std::multimap<Clock::time_point, Out> out;  // fault bytes by the time they are due
    // Set when the terminal refused a write. Run then polls for POLLOUT instead of timing out on
    // the queue.
    bool waitWritable = false;
    bool vanished = false;
    // Empty while vanished means the port stays away until Reappear.
    std::optional<Clock::time_point> returnAt;
    bool vanishRequest = false;
    bool reappearRequest = false;
    bool stop = false;
    int wakeFd = -1;
    int capture[2] = {-1, -1};  // libmodbus writes a reply here when its bytes are to be altered
    std::thread thread;
};

bool ModbusSim::Impl::Start(std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        ReleaseResources();
        return false;
    };
    // Settings are checked before anything is created, so a refused option allocates nothing. The
    // set catches duplicate addresses.
    std::set<int> seen;
    for (int s : options.slaves)
        if (s < 1 || s > 247 || !seen.insert(s).second)
            return fail("slave addresses must be distinct and 1 to 247");
    if (options.registers < 1 || options.registers > 65535)
        return fail("the register count must be 1 to 65535");
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0 || pipe2(capture, O_NONBLOCK | O_CLOEXEC) != 0)
        return fail(std::string("cannot make the thread's descriptors: ") + std::strerror(errno));
    std::string why;
    if (!link.Open(options.portsDir, options.com, options.pnpId, kModbusPortName, &why))
        return fail(why);
    ctx = modbus_new_rtu(link.SlavePath().c_str(), 9600, 'N', 8, 1);
    if (!ctx)
        return fail(std::string("libmodbus: ") + modbus_strerror(errno));
    // Replies go to the master side of the link, which the simulator owns.
    modbus_set_socket(ctx, link.MasterFd());
    // libmodbus waits this long and flushes the line before it refuses a
    // register count (its default, half a second, would stall every slave).
    modbus_set_response_timeout(ctx, 0, std::chrono::microseconds(kFrameGap).count());
    for (int s : options.slaves) {
        // Only holding registers are allocated: options.registers of them for each slave.
        modbus_mapping_t* m = modbus_mapping_new(0, 0, options.registers, 0);
        if (!m)
            return fail(std::string("libmodbus: ") + modbus_strerror(errno));
        maps[s] = m;
    }
    if (!options.logFile.empty()) {
        logFile = std::fopen(options.logFile.c_str(), "w");
        if (!logFile)
            return fail("cannot write " + options.logFile + ": " + std::strerror(errno));
    }
    // Cleared so that a Start after Stop begins fresh.
    stop = false;
    vanished = false;
    thread = std::thread([this] { Run(); });
    return true;
}

// Each resource is checked and reset, so calling this after a partial Start, or twice, frees only
// what exists. The byte queues are emptied too.
void ModbusSim::Impl::ReleaseResources()
{
    link.Close();
    if (ctx)
        modbus_free(ctx);  // the terminal is ours: libmodbus never opened it
    ctx = nullptr;
    for (auto& [slave, m] : maps)
        modbus_mapping_free(m);
    maps.clear();
    if (logFile)
        std::fclose(logFile);
    logFile = nullptr;
    for (int* fd : {&wakeFd, &capture[0], &capture[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    pending.clear();
    dropped.clear();
    out.clear();
}

void ModbusSim::Impl::Stop()
{
    // A simulator that was never started, or is already stopped, has nothing to join or free.
    if (!thread.joinable())
        return;
    {
        std::lock_guard lock(mu);
        stop = true;
    }
    // Wakes poll so the thread sees stop at once instead of after its timeout. Resources are freed
    // only after the join, once the thread no longer uses them.
    Wake();
    thread.join();
    ReleaseResources();
}

void ModbusSim::Impl::Wake()
{
    if (wakeFd >= 0) {
        const uint64_t one = 1;
        // Adds 1 to the eventfd counter. The descriptor is non-blocking and the result is ignored,
        // since one pending wake is enough.
        [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
    }
}

// Each pass does its servicing under the lock, then releases the lock for poll so public calls can
// take it meanwhile. The poll timeout is capped at 100 ms, which also bounds how long a stop
// request waits.
void ModbusSim::Impl::Run()
{
    for (;;) {
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {-1, 0, 0}};
        int timeoutMs = 100;
        {
            std::unique_lock lock(mu);
            if (stop)
                return;
            const auto now = Clock::now();
            Service(now);
            // Lets Vanish and Reappear, waiting on the condition variable, see their request flags
            // cleared.
            changed.notify_all();
            if (const auto deadline = NextDeadline()) {
                // Rounded up, so the thread never wakes just before a deadline and spins. A
                // deadline 0.3 ms away waits 1 ms.
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
                timeoutMs = static_cast<int>(std::clamp<long long>(wait, 0, 100));
            }
            if (link.IsOpen()) {
                fds[1].fd = link.MasterFd();
                fds[1].events = POLLIN | (waitWritable ? POLLOUT : 0);
            }
        }
        poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // Drains the counter, so the next poll blocks until a fresh Wake.
            [[maybe_unused]] ssize_t n = read(wakeFd, &count, sizeof count);
        }
    }
}

// A vanish request is handled first, then a reappear request or a due return. While the port is
// closed nothing else runs. Otherwise, in order: a stale partial request is dropped, expired held
// replies and due noise are queued, input is read, and due output is written.
void ModbusSim::Impl::Service(Clock::time_point now)
{
    if (vanishRequest) {
        vanishRequest = false;
        GoAway(now, std::chrono::milliseconds(0));
    }
    if (reappearRequest || (vanished && returnAt && now >= *returnAt)) {
        reappearRequest = false;
        ComeBack(now);
    }
    if (!link.IsOpen())
        return;
    if (!pending.empty() && now - lastInput >= kFrameGap)
        DropPending();
    // A Together reply that gets no partner within kTogetherHold goes out on its own.
    for (auto& [slave, h] : held)
        if (!h.bytes.empty() && now - h.since >= kTogetherHold)
            Enqueue(now, std::exchange(h.bytes, {}));
    for (Noisy& n : noises) {
        if (now < n.next)
            continue;
        // While the fault's condition is false, no noise is sent; it is checked again after
        // kNoiseRecheck.
        if (n.fault.when && !n.fault.when()) {
            n.next = now + kNoiseRecheck;
            continue;
        }
        Enqueue(now, n.fault.garbage);
        // At least 1 ms apart, so a zero pause cannot spin the loop.
        n.next = now + std::max(n.fault.pause, std::chrono::milliseconds(1));
    }
    ReadInput(now);
    // Checked again because a Vanish fault met while reading may have closed the port.
    if (link.IsOpen())
        WriteOutput(now);
}

// Every read in one pass shares the same now. A stale partial request is dropped before new bytes
// join it, so old and new bytes never form one frame.
void ModbusSim::Impl::ReadInput(Clock::time_point now)
{
    uint8_t buffer[1024];
    while (link.IsOpen()) {
        const ssize_t n = read(link.MasterFd(), buffer, sizeof buffer);
        // Both cases end the pass; nothing here closes the link.
        if (n <= 0)
            return;  // EAGAIN: all taken; EIO: nobody on the other side
        if (!pending.empty() && now - lastInput >= kFrameGap)
            DropPending();
        pending.insert(pending.end(), buffer, buffer + n);
        lastInput = now;
        Cut(now);
    }
}

// Takes every whole request off the front of the pending bytes; bytes that
// start no request with a matching CRC are dropped one at a time, so that a
// request after noise is still found.
void ModbusSim::Impl::Cut(Clock::time_point now)
{
    for (;;) {
        const std::size_t length = RequestLength(pending);
        if (length == 0 || pending.size() < length)
            return;
        // For example, one noise byte before a valid 8-byte request fails the CRC in the first
        // window. It moves to dropped, and the next window matches. Dropped bytes are logged
        // before the request they came ahead of.
        if (!CrcMatches(pending.data(), length)) {
            dropped.push_back(pending.front());
            pending.erase(pending.begin());
            continue;
        }
        const Bytes request(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
        if (!dropped.empty())
            Log(std::exchange(dropped, {}), true);
        Log(request, false);
        // Halving the log when it is full keeps the erase from running on every request.
        if (requests.size() >= kMaxLogEntries)
            requests.erase(requests.begin(), requests.begin() + kMaxLogEntries / 2);
        requests.push_back({now, request});
        Dispatch(request, now);
        if (!link.IsOpen())  // a fault took the port away
            return;
    }
}

void ModbusSim::Impl::DropPending()
{
    dropped.insert(dropped.end(), pending.begin(), pending.end());
    pending.clear();
    Log(std::exchange(dropped, {}), true);
}

void ModbusSim::Impl::Log(const Bytes& bytes, bool droppedBytes)
{
    if (!logFile || bytes.empty())
        return;
    std::fputs(LogLine(std::chrono::system_clock::now(), bytes, droppedBytes).c_str(), logFile);
    std::fflush(logFile);
}

void ModbusSim::Impl::Dispatch(const Bytes& request, Clock::time_point now)
{
    // Registers are filled before the fault is taken, so altered replies still carry current
    // values.
    const int slave = request[0];
    if (!maps.count(slave))
        return;  // not ours (broadcasts included): another slave's business
    if (const auto busy = busyUntil.find(slave); busy != busyUntil.end() && now < busy->second)
        return;  // busy with the reply before: the request is not heard
    // Only function 3 is served from the map. Every other function code is answered with an
    // illegal-function exception.
    const int exceptionCode = request[1] == MODBUS_FC_READ_HOLDING_REGISTERS ? 0 : MODBUS_EXCEPTION_ILLEGAL_FUNCTION;
    if (exceptionCode == 0)
        FillRegisters(slave);
    const std::optional<ModbusFault> fault = TakeFault(slave);
    if (!fault) {
        Answer(request, link.MasterFd(), exceptionCode);
        return;
    }
    switch (fault->kind) {
    case ModbusFaultKind::NoReply:
    case ModbusFaultKind::Silence:
        return;
    case ModbusFaultKind::Vanish:
        GoAway(now, fault->pause);
        return;
    case ModbusFaultKind::Exception:
        // Uses the fault's own exception code whatever function was asked. It is queued at once
        // with no delay.
        Enqueue(now, Captured(request, fault->exceptionCode));
        return;
    default:
        break;
    }
    Bytes reply = Captured(request, exceptionCode);
    // libmodbus built no reply, so there is nothing to alter or send.
    if (reply.empty())
        return;
    auto delay = fault->pause;
    if (fault->spread.count() > 0)
        delay += std::chrono::milliseconds(std::uniform_int_distribution<long long>(0, fault->spread.count())(rng));
    switch (fault->kind) {
    case ModbusFaultKind::Delay:
        Enqueue(now + delay, std::move(reply));
        return;
    case ModbusFaultKind::Busy:
        // Until then, Dispatch ignores further requests to this slave.
        busyUntil[slave] = now + delay;
        Enqueue(now + delay, std::move(reply));
        return;
    case ModbusFaultKind::Together: {
        // The first faulted reply is held. The next one is appended to it, and both go out in one
        // write after the delay.
        Held& first = held[slave];
        if (first.bytes.empty()) {
            first = {std::move(reply), now};
            return;
        }
        first.bytes.insert(first.bytes.end(), reply.begin(), reply.end());
        Enqueue(now + delay, std::exchange(first.bytes, {}));
        return;
    }
    case ModbusFaultKind::BadCrc:
        // Flips bits in the last byte, which is the CRC's high byte.
        reply.back() ^= 0x5A;
        Enqueue(now, std::move(reply));
        return;
    case ModbusFaultKind::Split: {
        // at is capped at size - 1 so the tail is never empty; at=0 splits in half. A 9-byte reply
        // splits into 4 and 5 bytes, the second sent after the pause.
        const std::size_t at = fault->splitAt > 0 ? std::min(fault->splitAt, reply.size() - 1) : reply.size() / 2;
        Bytes tail(reply.begin() + static_cast<std::ptrdiff_t>(at), reply.end());
        reply.resize(at);
        Enqueue(now, std::move(reply));
        Enqueue(now + fault->pause, std::move(tail));
        return;
    }
    case ModbusFaultKind::Merged: {
        // The same reply twice, back to back in one write.
        Bytes twice = reply;
        twice.insert(twice.end(), reply.begin(), reply.end());
        Enqueue(now, std::move(twice));
        return;
    }
    case ModbusFaultKind::Garbage: {
        // The fault's bytes go ahead of the reply in the same write.
        Bytes dirty = fault->garbage;
        dirty.insert(dirty.end(), reply.begin(), reply.end());
        Enqueue(now, std::move(dirty));
        return;
    }
    default:
        return;
    }
}

// The first fault aimed at a reply of this slave, with its count spent by one
// (a silence is never spent).
std::optional<ModbusFault> ModbusSim::Impl::TakeFault(int slave)
{
    // Faults are tried in the order they were injected. Each candidate for this slave rolls its
    // own chance, and the first that passes is used.
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->slave != 0 && it->slave != slave)
            continue;
        if (it->percent < 100 && std::uniform_int_distribution<int>(0, 99)(rng) >= it->percent)
            continue;
        // Copied before the erase, since erasing invalidates it. A count of -1 is never spent, and
        // a count of 1 is removed after this use.
        const ModbusFault f = *it;
        if (f.kind != ModbusFaultKind::Silence && it->count > 0 && --it->count == 0)
            faults.erase(it);
        return f;
    }
    return std::nullopt;
}

void ModbusSim::Impl::FillRegisters(int slave)
{
    modbus_mapping_t* m = maps.at(slave);
    const double t = Seconds(Clock::now());
    // Float q occupies registers 2q and 2q+1. With an odd register count the last float gets only
    // its first register. For example, 5 registers give floats 0 and 1 in full and half of float
    // 2.
    for (int q = 0; 2 * q < m->nb_registers; ++q) {
        const float v = CurrentValue(slave, q, t);
        uint32_t image;
        std::memcpy(&image, &v, sizeof image);  // the target is little-endian: b0 is the low byte
        const uint8_t b[4] = {uint8_t(image), uint8_t(image >> 8), uint8_t(image >> 16), uint8_t(image >> 24)};
        // libmodbus sends each register high byte first, so b0 b1 b2 b3 go out in that order.
        m->tab_registers[2 * q] = static_cast<uint16_t>(b[0] << 8 | b[1]);
        if (2 * q + 1 < m->nb_registers)
            m->tab_registers[2 * q + 1] = static_cast<uint16_t>(b[2] << 8 | b[3]);
    }
}

// libmodbus answers the request on the given descriptor: the registers (or
// its own exception for a range beyond the map), or the exception asked for.
int ModbusSim::Impl::Answer(const Bytes& request, int socket, int exceptionCode)
{
    // The socket is redirected only for this one reply and then set back to the line. The map
    // lookup needs request[0] to be a served slave, which Dispatch has already checked.
    modbus_set_socket(ctx, socket);
    const int rc = exceptionCode != 0
                       ? modbus_reply_exception(ctx, request.data(), static_cast<unsigned>(exceptionCode))
                       : modbus_reply(ctx, request.data(), static_cast<int>(request.size()), maps.at(request[0]));
    modbus_set_socket(ctx, link.MasterFd());
    return rc;
}

// The reply libmodbus builds, taken off the capture pipe instead of the line.
Bytes ModbusSim::Impl::Captured(const Bytes& request, int exceptionCode)
{
    Bytes reply;
    // Returns empty when libmodbus wrote nothing or failed.
    if (Answer(request, capture[1], exceptionCode) <= 0)
        return reply;
    uint8_t buffer[512];
    for (;;) {
        const ssize_t n = read(capture[0], buffer, sizeof buffer);
        // The pipe is non-blocking, so the loop ends on EAGAIN once the whole reply has been
        // taken.
        if (n <= 0)
            return reply;
        reply.insert(reply.end(), buffer, buffer + n);
    }
}

void ModbusSim::Impl::Enqueue(Clock::time_point due, Bytes bytes)
{
    // Empty byte strings are never queued, so WriteOutput always has something to write.
    if (!bytes.empty())
        out.emplace(due, Out{std::move(bytes)});
}

void ModbusSim::Impl::WriteOutput(Clock::time_point now)
{
    // Writes only entries already due, earliest first. A partial write keeps its offset. EAGAIN
    // leaves the rest queued and sets waitWritable, so Run polls for POLLOUT.
    waitWritable = false;
    while (!out.empty() && out.begin()->first <= now) {
        Out& o = out.begin()->second;
        const ssize_t n = write(link.MasterFd(), o.bytes.data() + o.offset, o.bytes.size() - o.offset);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitWritable = true;
            return;
        }
        if (n > 0)
            o.offset += static_cast<std::size_t>(n);
        if (n < 0 || o.offset == o.bytes.size())
            out.erase(out.begin());  // written, or refused by the terminal: never spin on it
    }
}

std::optional<Clock::time_point> ModbusSim::Impl::NextDeadline() const
{
    // While vanished, the only deadline is the return time; queued bytes were discarded in GoAway.
    if (vanished)
        return returnAt;
    std::optional<Clock::time_point> next;
    if (!pending.empty())
        next = lastInput + kFrameGap;
    // Skipped while waiting for POLLOUT, since poll wakes the thread when the terminal can take
    // bytes.
    if (!out.empty() && !waitWritable && (!next || out.begin()->first < *next))
        next = out.begin()->first;
    for (const auto& [slave, h] : held)
        if (!h.bytes.empty() && (!next || h.since + kTogetherHold < *next))
            next = h.since + kTogetherHold;
    for (const Noisy& n : noises)
        if (!next || n.next < *next)
            next = n.next;
    return next;
}

void ModbusSim::Impl::GoAway(Clock::time_point now, std::chrono::milliseconds backAfter)
{
    // Closing the link discards every queued, partial and dropped byte. Requests for the port are
    // not heard until it is reopened.
    link.Close();
    modbus_set_socket(ctx, -1);
    pending.clear();
    dropped.clear();
    out.clear();
    vanished = true;
    // A zero backAfter sets no return time, so the port stays away until Reappear.
    if (backAfter.count() > 0)
        returnAt = now + backAfter;
    else
        returnAt.reset();
}

void ModbusSim::Impl::ComeBack(Clock::time_point now)
{
    if (!vanished)
        return;
    // On failure it tries again after kRetryReturn. Reappear waits up to kWaitForThread for this
    // to succeed.
    if (link.Open(options.portsDir, options.com, options.pnpId, kModbusPortName, nullptr)) {
        modbus_set_socket(ctx, link.MasterFd());
        vanished = false;
        returnAt.reset();
    } else {
        returnAt = now + kRetryReturn;
    }
}

double ModbusSim::Impl::Seconds(Clock::time_point now) const
{
    // While frozen, every value is computed at the same moment, so repeated reads agree.
    if (frozenAt)
        return *frozenAt;
    return std::chrono::duration<double>(now - started).count();
}

float ModbusSim::Impl::CurrentValue(int slave, int index, double t) const
{
    const auto pin = pinned.find({slave, index});
    return pin != pinned.end() ? pin->second : Quantity(slave, index, t);
}

ModbusSim::ModbusSim(ModbusSimOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Stops the thread and frees resources. Stop returns at once if the simulator was never started.
ModbusSim::~ModbusSim()
{
    Stop();
}

bool ModbusSim::Start(std::string* error)
{
    // A second Start while running changes nothing and reports success.
    if (impl_->thread.joinable())
        return true;
    return impl_->Start(error);
}

void ModbusSim::Stop()
{
    impl_->Stop();
}

std::string ModbusSim::PortPath() const
{
    return ComLinkPath(impl_->options.portsDir, impl_->options.com);
}

float ModbusSim::Value(int slave, int index) const
{
    std::lock_guard lock(impl_->mu);
    const auto& o = impl_->options;
    // Returns 0 for a slave not served, or for a float whose two registers do not fit. With 130
    // registers, index 64 (registers 128 and 129) is the last valid one.
    if (std::find(o.slaves.begin(), o.slaves.end(), slave) == o.slaves.end() || index < 0 || 2 * index + 1 >= o.registers)
        return 0.0f;
    return impl_->CurrentValue(slave, index, impl_->Seconds(Clock::now()));
}

void ModbusSim::SetValue(int slave, int index, float v)
{
    std::lock_guard lock(impl_->mu);
    // The slave and index are not checked, so a pin can be set for any pair, even one that is
    // never read.
    impl_->pinned[{slave, index}] = v;
}

void ModbusSim::ClearValue(int slave, int index)
{
    std::lock_guard lock(impl_->mu);
    impl_->pinned.erase({slave, index});
}

void ModbusSim::SetFrozen(bool frozen)
{
    std::lock_guard lock(impl_->mu);
    Impl& s = *impl_;
    const auto now = Clock::now();
    // Asking for the state already in force does nothing. Freezing twice keeps the first moment.
    if (frozen && !s.frozenAt) {
        s.frozenAt = s.Seconds(now);
    } else if (!frozen && s.frozenAt) {
        // Time goes on from where it stopped.
        s.started = now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*s.frozenAt));
        s.frozenAt.reset();
    }
}

void ModbusSim::InjectFault(const ModbusFault& f)
{
    {
        std::lock_guard lock(impl_->mu);
        // Noise faults are kept apart from reply faults and send their first bytes after the
        // pause. All others wait for a reply to alter.
        if (f.kind == ModbusFaultKind::Noise)
            impl_->noises.push_back({f, Clock::now() + f.pause});
        else
            impl_->faults.push_back(f);
    }
    // Wakes the thread so it recalculates its poll timeout with the new fault.
    impl_->Wake();
}

void ModbusSim::ClearFaults()
{
    {
        std::lock_guard lock(impl_->mu);
        impl_->faults.clear();
        impl_->noises.clear();
        // Altered replies already queued or held are discarded too, and busy slaves listen again.
        impl_->out.clear();
        impl_->busyUntil.clear();
        impl_->held.clear();
    }
    impl_->Wake();
}

void ModbusSim::Vanish()
{
    std::unique_lock lock(impl_->mu);
    // Returns at once if the thread is not running, since nothing would act on the request.
    if (!impl_->thread.joinable())
        return;
    impl_->vanishRequest = true;
    impl_->Wake();
    // wait_for releases mu, so Service can run and clear the flag. It gives up after
    // kWaitForThread.
    impl_->changed.wait_for(lock, kWaitForThread, [&] { return !impl_->vanishRequest; });
}

void ModbusSim::Reappear()
{
    std::unique_lock lock(impl_->mu);
    if (!impl_->thread.joinable())
        return;
    impl_->reappearRequest = true;
    impl_->Wake();
    // Waits until the port is really open again. If reopening keeps failing, it gives up after
    // kWaitForThread.
    impl_->changed.wait_for(lock, kWaitForThread, [&] { return !impl_->reappearRequest && !impl_->vanished; });
}

bool ModbusSim::Vanished() const
{
    std::lock_guard lock(impl_->mu);
    return impl_->vanished;
}

std::vector<ModbusRequestLogEntry> ModbusSim::Requests() const
{
    std::lock_guard lock(impl_->mu);
    // Returns a copy taken under the lock, so the caller can use it while the thread goes on
    // logging.
    return impl_->requests;
}

void ModbusSim::ClearRequests()
{
    std::lock_guard lock(impl_->mu);
    impl_->requests.clear();
}

}  // namespace sim
