/*
 * Simulates the analyser on the far side of a pseudo-terminal. A worker thread, started by Start,
 * polls the link's master side and an eventfd, reads request bytes into the frame parser, lets the
 * instrument model answer, and writes the replies out at the line's byte rate. All state is
 * guarded by mu_: the public setters and queries take it from other threads, and Wake pokes the
 * eventfd so the loop notices before its 100 ms poll timeout. Replies wait in out_, where injected
 * faults can drop, delay, corrupt, split, merge or trickle them. Vanish and Reappear have the
 * worker close and reopen the port and wait for it to do so.
 */
#include "sim/AnalyserSim.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace sim {

namespace {

// Cap on the bytes held in out_, 4 MiB; Enqueue refuses any block that would pass it.
constexpr std::size_t kMaxQueuedBytes = 4u << 20;
// Pause before ComeBack tries again after it fails to reopen the port.
constexpr auto kRetryReturn = std::chrono::milliseconds(200);
// Longest time Vanish and Reappear block waiting for the worker.
constexpr auto kWaitForThread = std::chrono::seconds(5);

}  // namespace

AnalyserSim::AnalyserSim(SimOptions options)
    : options_(std::move(options)),
      instrument_(options_.address, options_.model, options_.baud),
      checkLineSpeed_(options_.checkLineSpeed)
{
}

AnalyserSim::~AnalyserSim()
{
    Stop();
}

std::string AnalyserSim::PnpId() const
{
    // An explicit id wins; otherwise a USB port gets kInstrumentPnpId and any other port gets an
    // empty id.
    if (!options_.pnpId.empty())
        return options_.pnpId;
    return options_.usbPort ? kInstrumentPnpId : std::string();
}

std::string AnalyserSim::PortPath() const
{
    return ComLinkPath(options_.portsDir, options_.com);
}

bool AnalyserSim::Start(std::string* error)
{
    // A second Start while the worker runs reports success and does nothing.
    if (thread_.joinable())
        return true;
    // The eventfd is non-blocking so Run can drain it without stalling; it is closed again if the
    // link fails to open, so a failed Start leaves nothing open.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        if (error)
            *error = "eventfd failed";
        return false;
    }
    if (!link_.Open(options_.portsDir, options_.com, PnpId(), kPortName, error)) {
        close(wakeFd_);
        wakeFd_ = -1;
        return false;
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void AnalyserSim::Stop()
{
    if (!thread_.joinable())
        return;
    {
        // stop_ is set under the lock so Run sees it at its next check, and Wake cuts short a poll
        // that could last up to 100 ms.
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    Wake();
    // The link and the eventfd are closed only after the join, because the worker polls both.
    thread_.join();
    link_.Close();
    close(wakeFd_);
    wakeFd_ = -1;
}

void AnalyserSim::Wake()
{
    // Writing 1 adds to the eventfd counter and makes it readable; a failed write still leaves it
    // readable, so the result is ignored.
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    }
}

void AnalyserSim::Run()
{
    for (;;) {
        // The second slot is filled only while the link is open; otherwise poll gets a count of 1.
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {-1, 0, 0}};
        int timeoutMs = 100;
        {
            std::unique_lock lock(mu_);
            if (stop_)
                return;
            const auto now = Clock::now();
            // Service runs with the lock held, so public calls wait for a whole pass; notify_all
            // then lets Vanish and Reappear recheck their conditions.
            Service(now);
            changed_.notify_all();
            if (const auto deadline = NextDeadline(now)) {
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
                // The wait is rounded up to whole milliseconds and held to 0..100; for example, a
                // deadline 3.2 ms away gives 4, and no deadline gives the full 100.
                timeoutMs = static_cast<int>(std::clamp<long long>(wait, 0, 100));
            }
            if (link_.IsOpen()) {
                fds[1].fd = link_.MasterFd();
                // POLLOUT is asked for only after WriteOutput hit EAGAIN; otherwise a writable
                // terminal would wake the loop on every poll.
                fds[1].events = POLLIN | (waitWritable_ ? POLLOUT : 0);
            }
        }
        // Poll runs without the lock so other threads can call in meanwhile; its result is not
        // checked because each pass services everything anyway.
        poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // Reading resets the eventfd counter so that the next poll blocks again.
            [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
        }
    }
}

void AnalyserSim::Service(Clock::time_point now)
{
    // Requests from Vanish and Reappear are handled first; a timed return fires once returnAt_ has
    // passed.
    if (vanishRequest_) {
        GoAway(now, *vanishRequest_);
        vanishRequest_.reset();
    }
    if (reappearRequest_ || (vanished_ && returnAt_ && now >= *returnAt_)) {
        reappearRequest_ = false;
        ComeBack(now);
    }
    // While vanished, nothing is read or written.
    if (!link_.IsOpen())
        return;
    ReadInput(now);
    // What was read came by now: a frame's time is never before its bytes
    // were written, and a reply goes out after it.
    now = Clock::now();
    for (const ReceivedFrame& frame : parser_.Take(now)) {
        Dispatch(frame, now);
        if (!link_.IsOpen())  // a fault took the port away
            return;
    }
    // Unprompted packets that are due by now go out after the answers to requests.
    for (Reply& packet : instrument_.DuePackets(now)) {
        Send(std::move(packet), now, instrument_.GetBaud());
        if (!link_.IsOpen())
            return;
    }
    // WriteOutput comes last so blocks queued in this pass can start at once.
    WriteOutput(now);
}

void AnalyserSim::ReadInput(Clock::time_point now)
{
    // A thread that runs late reads a request late: when the line was last
    // found empty bounds when the request can have been written.
    framesAfter_ = parser_.Pending() ? Clock::time_point{} : lineEmptyAt_;
    uint8_t buffer[4096];
    for (;;) {
        // The time is taken before the read, so an EAGAIN marks the latest moment the line was
        // known to be empty.
        const Clock::time_point before = Clock::now();
        const ssize_t n = read(link_.MasterFd(), buffer, sizeof buffer);
        if (n <= 0) {
            // EAGAIN: all taken; EIO: nobody on the other side
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                lineEmptyAt_ = before;
            return;
        }
        // Every chunk read in one pass gets the pass's start time.
        parser_.Feed(buffer, static_cast<std::size_t>(n), now);
    }
}

void AnalyserSim::Dispatch(const ReceivedFrame& frame, Clock::time_point now)
{
    // Every frame, valid or not, is logged with steady and wall-clock times and with the
    // empty-line bound.
    FrameLogEntry entry{now, std::chrono::system_clock::now(), frame.bytes, frame.valid, framesAfter_};
    if (observer_)
        observer_(entry);
    // At kMaxLogEntries the older half is dropped at once, so trimming happens rarely rather than
    // on every frame.
    if (log_.size() >= kMaxLogEntries)
        log_.erase(log_.begin(), log_.begin() + kMaxLogEntries / 2);
    log_.push_back(std::move(entry));
    if (!frame.valid)
        return;
    // A request that arrives while the front block is partly written, or is a continuation, counts
    // as overlapping a reply.
    if (!out_.empty() && (out_.front().offset > 0 || out_.front().continues))
        ++requestsOverReplies_;
    const Baud baud = instrument_.GetBaud();
    // At a different line speed the instrument would hear only noise.
    if (checkLineSpeed_ && link_.LineSpeed() != BaudRate(baud))
        return;
    const auto& b = frame.bytes;
    // A 14-byte request with byte 1 equal to 3, register kRegRecording and bytes 4 and 5 zero
    // first empties the queued, unstarted recording output.
    if (b.size() == 14 && b[1] == 0x03 && b[2] * 256 + b[3] == kRegRecording && b[4] == 0 && b[5] == 0)
        DropOnStop();
    if (auto reply = instrument_.Handle(frame.bytes.data(), frame.bytes.size(), now))
        Send(std::move(*reply), now, baud);
}

void AnalyserSim::DropOnStop()
{
    // Nothing is dropped unless some unstarted entry has dropOnStop set; then unstarted recording
    // entries go as well.
    if (std::none_of(out_.begin(), out_.end(), [](const Out& o) { return o.dropOnStop && !o.started; }))
        return;
    for (auto it = out_.begin(); it != out_.end();) {
        if (!it->started && (it->dropOnStop || it->recording)) {
            queuedBytes_ -= it->bytes.size();
            it = out_.erase(it);
        } else {
            ++it;
        }
    }
}

void AnalyserSim::Send(Reply reply, Clock::time_point now, Baud baud)
{
    // While silent, every reply is discarded, faults included.
    if (silent_)
        return;
    // The first matching fault wins: kAnyPacket matches any packet reply, a packet number matches
    // that packet only, and otherwise register replies match by register or kAnyRegister.
    const auto fault = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& f) {
        if (f.packet == kAnyPacket)
            return reply.packet >= 0;
        if (f.packet >= 0)
            return reply.packet == f.packet;
        return reply.packet < 0 && (f.reg == kAnyRegister || f.reg == reply.reg);
    });
    // Enqueue copies this flag into each entry, which marks it as recording output for DropOnStop.
    sendingRecording_ = reply.packet >= 0 || reply.reg == kRegRecording;
    if (fault == faults_.end()) {
        Enqueue(std::move(reply.bytes), {}, baud, now);
        return;
    }
    const Fault f = *fault;
    // A one-shot fault is removed when used; a fault with every set stays.
    if (!f.every)
        faults_.erase(fault);
    std::vector<uint8_t>& bytes = reply.bytes;
    switch (f.kind) {
    case FaultKind::NoReply:
        return;
    case FaultKind::Delay:
        // Ready only once the pause is over.
        Enqueue(std::move(bytes), {}, baud, now + f.pause);
        return;
    case FaultKind::BadCrc:
        // Flipping bits of the last byte corrupts the checksum but keeps the length.
        bytes.back() ^= 0x5A;
        Enqueue(std::move(bytes), {}, baud, now);
        return;
    case FaultKind::Split: {
        // splitAt is capped at size - 1 so the tail is never empty; otherwise the split is in the
        // middle, so 9 bytes with splitAt 0 go as 4 + 5.
        const std::size_t at = f.splitAt > 0 ? std::min(f.splitAt, bytes.size() - 1) : bytes.size() / 2;
        std::vector<uint8_t> tail(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
        bytes.resize(at);
        Enqueue(std::move(bytes), {}, baud, now);
        // The tail gets dropOnStop only if it was queued, so a later stop request can remove it.
        if (Enqueue(std::move(tail), f.pause, baud, now, true) && f.stopDropsRest)
            out_.back().dropOnStop = true;
        return;
    }
    case FaultKind::Chunks: {
        // Chunks default to 512 bytes, so 1300 bytes go as 512, 512 and 276, each after the first
        // following f.pause.
        const std::size_t size = f.splitAt > 0 ? f.splitAt : 512;
        for (std::size_t at = 0; at < bytes.size(); at += size) {
            const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + size, bytes.size()));
            Enqueue(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at), end),
                    at == 0 ? Clock::duration{} : Clock::duration{f.pause}, baud, now, at > 0);
        }
        return;
    }
    case FaultKind::Trickle: {
        // The head goes at once, then the rest one byte per entry, each after f.pause.
        const std::size_t at = f.splitAt > 0 ? std::min(f.splitAt, bytes.size() - 1) : bytes.size() / 2;
        Enqueue(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at)), {}, baud, now);
        for (std::size_t i = at; i < bytes.size(); ++i)
            Enqueue({bytes[i]}, f.pause, baud, now, true);
        return;
    }
    case FaultKind::Merged: {
        // A read reply with four zero bytes is put in front, so two replies arrive as one block.
        const uint8_t alive[4] = {};
        std::vector<uint8_t> merged = ReadReply(instrument_.Address(), alive, sizeof alive);
        merged.insert(merged.end(), bytes.begin(), bytes.end());
        Enqueue(std::move(merged), {}, baud, now);
        return;
    }
    case FaultKind::Garbage: {
        std::vector<uint8_t> dirty = f.garbage;
        dirty.insert(dirty.end(), bytes.begin(), bytes.end());
        Enqueue(std::move(dirty), {}, baud, now);
        return;
    }
    case FaultKind::Silence:
        silent_ = true;
        return;
    case FaultKind::Vanish:
        // GoAway closes the port here, and a non-zero pause schedules its return.
        GoAway(now, f.pause);
        return;
    case FaultKind::StopPackets:
        instrument_.StopRecording();
        return;
    }
}

bool AnalyserSim::Enqueue(std::vector<uint8_t> bytes, Clock::duration gap, Baud baud, Clock::time_point now,
                          bool continues)
{
    // Empty blocks and blocks that would pass 4 MiB are refused; the false result lets callers
    // skip their follow-up step.
    if (bytes.empty() || queuedBytes_ + bytes.size() > kMaxQueuedBytes)
        return false;  // nobody reads: the instrument's buffer overflows
    queuedBytes_ += bytes.size();
    Out o;
    o.bytes = std::move(bytes);
    o.gap = gap;
    o.ready = now;
    // Ten bits per byte on the line, so 9600 gives 960 bytes per second; 0 marks a USB port, which
    // is written without pacing.
    o.bytesPerSecond = options_.usbPort ? 0 : BaudRate(baud) / 10;
    o.continues = continues;
    o.recording = sendingRecording_;
    out_.push_back(std::move(o));
    return true;
}

void AnalyserSim::WriteOutput(Clock::time_point now)
{
    waitWritable_ = false;
    while (!out_.empty()) {
        Out& o = out_.front();
        if (!o.started) {
            // A block starts no earlier than its ready time, nor before its gap after the previous
            // block finished.
            if (now < lineFree_ + o.gap || now < o.ready)
                return;
            o.started = true;
            // On the line from when it was ready and the line was free.
            paceAt_ = std::max(lineFree_ + o.gap, o.ready);
        }
        std::size_t want = o.bytes.size() - o.offset;
        if (o.bytesPerSecond > 0) {
            if (paceAt_ > now)
                return;
            // After the thread was held up, the bytes the line would have
            // carried meanwhile go out at once: the line keeps its pace on
            // average.
            const double behind = std::chrono::duration<double>(now - paceAt_).count() * o.bytesPerSecond;
            // Each write takes about 10 ms worth of bytes, at least 1, plus the backlog; for
            // example, at 960 bytes per second and 25 ms late, 9 + 24 = 33 bytes.
            want = std::min<std::size_t>(want, std::max(1, o.bytesPerSecond / 100) + static_cast<std::size_t>(behind));
        }
        const ssize_t n = write(link_.MasterFd(), o.bytes.data() + o.offset, want);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The terminal's buffer is full; Run now polls for POLLOUT.
                waitWritable_ = true;
                return;
            }
            queuedBytes_ -= o.bytes.size();
            out_.pop_front();  // the terminal refuses it: drop rather than spin
            continue;
        }
        // The first write records both the pass's time and the moment the write actually happened.
        if (o.offset == 0) {
            o.begun = now;
            o.begunBy = Clock::now();
        }
        o.offset += static_cast<std::size_t>(n);
        if (o.bytesPerSecond > 0)
            paceAt_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(n) / o.bytesPerSecond));
        if (o.offset < o.bytes.size())
            continue;
        // A paced block frees the line when its last byte would have finished; an unpaced block
        // frees it at once.
        lineFree_ = o.bytesPerSecond > 0 ? paceAt_ : now;
        if (sent_.size() >= kMaxSentEntries)
            sent_.erase(sent_.begin(), sent_.begin() + kMaxSentEntries / 2);
        sent_.push_back({o.begun, o.begunBy, now, std::move(o.bytes)});
        queuedBytes_ -= sent_.back().bytes.size();
        out_.pop_front();
    }
}

std::optional<Clock::time_point> AnalyserSim::NextDeadline(Clock::time_point now) const
{
    std::optional<Clock::time_point> next;
    auto consider = [&](std::optional<Clock::time_point> t) {
        if (t && (!next || *t < *next))
            next = t;
    };
    // While vanished, only the return time matters.
    if (vanished_) {
        consider(returnAt_);
        return next;
    }
    consider(parser_.Deadline());
    consider(instrument_.NextPacketDue());
    // While blocked on a full terminal, POLLOUT wakes the loop, so no deadline is added; a started
    // unpaced block is due now.
    if (!out_.empty() && !waitWritable_) {
        const Out& o = out_.front();
        if (!o.started)
            consider(std::max(lineFree_ + o.gap, o.ready));
        else if (o.bytesPerSecond > 0)
            consider(paceAt_);
        else
            consider(now);
    }
    return next;
}

void AnalyserSim::GoAway(Clock::time_point now, std::chrono::milliseconds backAfter)
{
    // Queued output, half-parsed input and recording are all thrown away.
    link_.Close();
    parser_.Clear();
    out_.clear();
    queuedBytes_ = 0;
    instrument_.StopRecording();
    vanished_ = true;
    if (backAfter.count() > 0)
        returnAt_ = now + backAfter;
    else
        returnAt_.reset();
}

void AnalyserSim::ComeBack(Clock::time_point now)
{
    if (!vanished_)
        return;
    std::string error;
    // On failure it tries again every 200 ms; on success pacing restarts from now, so the absence
    // leaves no backlog to burst out.
    if (link_.Open(options_.portsDir, options_.com, PnpId(), kPortName, &error)) {
        vanished_ = false;
        returnAt_.reset();
        lineFree_ = paceAt_ = now;
    } else {
        returnAt_ = now + kRetryReturn;
    }
}

void AnalyserSim::SetWaveform(const Waveform& w)
{
    std::lock_guard lock(mu_);
    instrument_.SetWaveform(w, Clock::now());
}

Waveform AnalyserSim::GetWaveform() const
{
    std::lock_guard lock(mu_);
    return instrument_.GetWaveform();
}

void AnalyserSim::SetSettings(const SettingsRegisters& s)
{
    std::lock_guard lock(mu_);
    instrument_.SetSettings(s, Clock::now());
}

void AnalyserSim::SetAddress(uint8_t address)
{
    std::lock_guard lock(mu_);
    instrument_.SetAddress(address);
}

void AnalyserSim::SetBaud(Baud baud)
{
    std::lock_guard lock(mu_);
    instrument_.SetBaud(baud);
}

void AnalyserSim::SetLineSpeedCheck(bool on)
{
    std::lock_guard lock(mu_);
    checkLineSpeed_ = on;
}

unsigned AnalyserSim::RequestsOverReplies() const
{
    std::lock_guard lock(mu_);
    return requestsOverReplies_;
}

InstrumentStatus AnalyserSim::Status()
{
    std::lock_guard lock(mu_);
    return instrument_.Status(Clock::now());
}

SamplingRegisters AnalyserSim::Measurement()
{
    std::lock_guard lock(mu_);
    return instrument_.Measurement(Clock::now());
}

void AnalyserSim::InjectFault(const Fault& fault)
{
    {
        std::lock_guard lock(mu_);
        faults_.push_back(fault);
    }
    Wake();
}

void AnalyserSim::ClearFaults()
{
    {
        std::lock_guard lock(mu_);
        faults_.clear();
        silent_ = false;
    }
    Wake();
}

void AnalyserSim::SetSilent(bool silent)
{
    std::lock_guard lock(mu_);
    silent_ = silent;
}

void AnalyserSim::Vanish(std::chrono::milliseconds backAfter)
{
    std::unique_lock lock(mu_);
    // Without a running worker nobody would take the request, so it returns at once.
    if (!thread_.joinable())
        return;
    vanishRequest_ = backAfter;
    Wake();
    // Waits, with the lock released, until Service has taken the request or 5 s have passed; a
    // timeout is not reported.
    changed_.wait_for(lock, kWaitForThread, [&] { return !vanishRequest_; });
}

void AnalyserSim::Reappear()
{
    std::unique_lock lock(mu_);
    if (!thread_.joinable())
        return;
    reappearRequest_ = true;
    Wake();
    // Waits until the port is reopened, which can take several 200 ms retries.
    changed_.wait_for(lock, kWaitForThread, [&] { return !reappearRequest_ && !vanished_; });
}

bool AnalyserSim::Vanished() const
{
    std::lock_guard lock(mu_);
    return vanished_;
}

std::vector<FrameLogEntry> AnalyserSim::Received() const
{
    std::lock_guard lock(mu_);
    return log_;
}

std::vector<SentLogEntry> AnalyserSim::Sent() const
{
    std::lock_guard lock(mu_);
    return sent_;
}

std::size_t AnalyserSim::OutputPending() const
{
    std::lock_guard lock(mu_);
    // Counts every byte of every block still in out_, including the part of the front block
    // already written.
    return queuedBytes_;
}

void AnalyserSim::ClearLog()
{
    std::lock_guard lock(mu_);
    log_.clear();
    sent_.clear();
}

void AnalyserSim::SetFrameObserver(std::function<void(const FrameLogEntry&)> observer)
{
    std::lock_guard lock(mu_);
    observer_ = std::move(observer);
}

}  // namespace sim
