// The request, its CRC and the decoding of replies into live values.
#include "recorder/link/ModbusLink.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/SysUtils.h"
#include "recorder/Unit1.h"
#include "recorder/dialogs/RecSet.h"

namespace rekvar {

using namespace platform;

comDataType comData;
uint8_t SamplingMode = 0;
int32_t TimeoutCount = 0;

namespace {

std::array<uint8_t, ReplyBufferSize> ReplyBuffer{};

// The live values as a recorded row takes them: no value for what was not
// read since the recording started.
std::array<float, LiveValueCount> RowValues = [] {
    std::array<float, LiveValueCount> v;
    v.fill(NoValue);
    return v;
}();

using Clock = std::chrono::steady_clock;

std::deque<PendingRequest> Waiting;
uint32_t Step = 0;
uint32_t SeriesStart = 0;
// When the current step's request first went out.
std::optional<Clock::time_point> StepAskedAt;
// The slowest reply each slave address has shown, and how many replies.
std::array<Clock::duration, 256> Slowest{};
std::array<uint32_t, 256> Replies{};
// A request is being held back for a reply owed; how many such holds began.
bool HoldingBack = false;
uint32_t Holds = 0;
// A reply cut short at the end of a read, and when its first byte came.
std::vector<uint8_t> Tail;
Clock::time_point TailAt{};
// Since when reads have brought bytes that formed no reply (skipped, or a
// reply start left waiting for its rest), with no reply taken and no request
// sent since.
std::optional<Clock::time_point> NoiseSince;

void StoreValue(size_t index, float v)
{
    comData.LiveValues[index] = v;
    RowValues[index] = v;
}

// Stores what an accepted reply brings under the channel(s) its request asked
// for, and shows it.
void StoreReply(std::span<const uint8_t> reply, const PendingRequest& request, ReplyKind kind)
{
    const auto value = [&](size_t k) {
        return kind == ReplyKind::Value && reply.size() >= 7 + 4 * k
                   ? BytesToSingle(reply[3 + 4 * k], reply[4 + 4 * k], reply[5 + 4 * k], reply[6 + 4 * k])
                   : NoValue;
    };
    if (request.Count == BlockRegisterCount) {
        for (size_t k = 0; k < BlockValueCount; ++k) StoreValue(k, value(k));
        for (int c = 0; c < ChannelCountMax; ++c)
            ShowLiveValue(c, BlockValue(c), comData.ChannelUnit[static_cast<size_t>(c)]);
        return;
    }
    if (request.Channel < 0 || request.Channel >= ChannelCountMax) return;
    const size_t c = static_cast<size_t>(request.Channel);
    StoreValue(c, value(0));
    ShowLiveValue(request.Channel, comData.LiveValues[c], comData.ChannelUnit[c]);
}

// How the bytes at the front of a read stand to a request's reply.
struct Fit {
    enum { No, Prefix, Spoilt, Whole } how = No;
    size_t length = 0;
    ReplyKind kind = ReplyKind::Rejected;
};

Fit FitReply(std::span<const uint8_t> bytes, const PendingRequest& request)
{
    if (bytes.empty() || bytes[0] != request.Slave) return {};
    if (request.Count != 2 && request.Count != BlockRegisterCount) return {};
    if (bytes.size() < 2) return {Fit::Prefix};
    size_t length = 0;
    ReplyKind kind = ReplyKind::Value;
    if (bytes[1] == 0x83) {
        length = 5;
        kind = ReplyKind::Exception;
    } else if (bytes[1] == 3) {
        if (bytes.size() < 3) return {Fit::Prefix};
        if (bytes[2] != request.Count * 2) return {};
        length = static_cast<size_t>(request.Count) * 2 + 5;
    } else {
        return {};
    }
    if (bytes.size() < length) return {Fit::Prefix, length};
    const uint16_t crc = ModbusCRC16(bytes, length - 2);
    if (crc != bytes[length - 2] + 256 * bytes[length - 1]) return {Fit::Spoilt, length, kind};
    return {Fit::Whole, length, kind};
}

// The time a slave is given to answer a request, from its send: never less
// than the deadline and the margin, as a reply may be the late one of a
// question whose repeat was answered.
Clock::duration AnswerTime(uint8_t slave)
{
    return Replies[slave] >= KnownAfterReplies
               ? std::max<Clock::duration>(RequestDeadline, Slowest[slave]) + ReplyMargin
               : Clock::duration(UnknownSlaveTime);
}

// A copy left over from an earlier step is forgotten once its slave has had
// the time to answer it.
bool Forgotten(const PendingRequest& w, Clock::time_point now)
{
    return w.Step != Step && now - w.SentAt >= AnswerTime(w.Slave);
}

// Copies of the block's question ended by a reply to another copy: a reply
// of theirs may still come and be taken for a later request of the same
// question, so until their slave's time has passed no reply to that question
// teaches a reply time.
std::vector<PendingRequest> Ended;

// In single-slave mode every request of this series asks the same block, so
// a reply to any copy of it (a value, an exception, or spoilt) is that
// block's reply: it ends every other copy, and a reply that still comes for
// one of them is taken for the next request of the block.
void EndCopiesOf(const PendingRequest& answered)
{
    if (answered.Count != BlockRegisterCount || answered.Step < SeriesStart) return;
    std::erase_if(Waiting, [&](const PendingRequest& w) {
        if (w.Step < SeriesStart || !w.SameQuestion(answered)) return false;
        Ended.push_back(w);
        return true;
    });
    while (Ended.size() > WaitingRequestLimit) Ended.erase(Ended.begin());
}

// A reply to `a` could be taken for one to `b`.
bool Confusable(const PendingRequest& a, const PendingRequest& b) { return a.Slave == b.Slave && a.Count == b.Count; }

// How the bytes at the front of a read stand to the waiting requests.
struct Match {
    bool echo = false;     // an exact echo of a waiting request
    bool partial = false;  // the start of a reply or echo, cut short
    std::deque<PendingRequest>::iterator taken = Waiting.end();   // the oldest request whose whole reply it is
    std::deque<PendingRequest>::iterator spoilt = Waiting.end();  // else the oldest whose reply's form it has
    Fit fit;
};

Match MatchAt(std::span<const uint8_t> rest)
{
    Match m;
    for (const PendingRequest& w : Waiting) {
        const std::array<uint8_t, 8> frame = ReadRequestFrame(w.Slave, w.FirstRegister, w.Count);
        const size_t n = std::min(rest.size(), frame.size());
        if (!std::equal(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n), frame.begin())) continue;
        if (n == frame.size()) m.echo = true;
        else m.partial = true;
        break;
    }
    if (m.echo) return m;
    for (auto it = Waiting.begin(); it != Waiting.end(); ++it) {
        const Fit f = FitReply(rest, *it);
        if (f.how == Fit::Whole) {
            m.taken = it;
            m.fit = f;
            return m;
        }
        if (f.how == Fit::Spoilt && m.spoilt == Waiting.end()) {
            m.spoilt = it;
            m.fit = f;
        }
        m.partial = m.partial || f.how == Fit::Prefix;
    }
    return m;
}

// A reply or echo starts within the `length` bytes from `at`.
bool ReplyStartsWithin(std::span<const uint8_t> bytes, size_t at, size_t length)
{
    for (size_t k = at + 1; k < at + length && k < bytes.size(); ++k) {
        const Match m = MatchAt(bytes.subspan(k));
        if (m.echo || m.taken != Waiting.end()) return true;
    }
    return false;
}

// Learns the slave's reply time from a reply that can belong to its request
// alone: the reply to a question asked more than once may answer any copy,
// so it teaches nothing.
void NoteReplyOf(const PendingRequest& request, Clock::time_point now)
{
    if (request.AskedAgain) return;
    Slowest[request.Slave] = std::max(Slowest[request.Slave], now - request.SentAt);
    ++Replies[request.Slave];
}

// Cuts the bytes into echoes and replies of the waiting requests and takes
// each reply; bytes that start nothing are skipped; a cut-short end is kept
// as the tail.
ReplyTally TakeReplies(std::span<const uint8_t> bytes, Clock::time_point now)
{
    ReplyTally tally;
    size_t at = 0;
    while (at < bytes.size()) {
        const std::span<const uint8_t> rest = bytes.subspan(at);
        const Match m = MatchAt(rest);
        if (m.echo) {
            at += 8;
            continue;
        }
        if (m.taken == Waiting.end()) {
            if (m.spoilt != Waiting.end() && !ReplyStartsWithin(bytes, at, m.fit.length)) {
                // The slave answered, and its reply came spoilt.
                const PendingRequest request = *m.spoilt;
                NoteReplyOf(request, now);
                Waiting.erase(m.spoilt);
                EndCopiesOf(request);
                ++tally.Spoilt;
                at += m.fit.length;
                continue;
            }
            if (m.partial) {
                Tail.assign(rest.begin(), rest.end());
                tally.Partial = true;
                break;
            }
            tally.Rejected = true;
            ++at;
            continue;
        }
        const PendingRequest request = *m.taken;
        Waiting.erase(m.taken);
        at += m.fit.length;
        NoteReplyOf(request, now);
        if (request.Step < SeriesStart) {
            ++tally.Dropped;
            continue;
        }
        EndCopiesOf(request);
        StoreReply(rest.first(m.fit.length), request, m.fit.kind);
        if (request.Step == Step) tally.Answered = true;
        else ++tally.Earlier;
    }
    return tally;
}

}  // namespace

uint16_t ModbusCRC16(std::span<const uint8_t> Data, size_t Count)
{
    uint16_t crc = 0xFFFF;
    const size_t n = Count < Data.size() ? Count : Data.size();
    for (size_t i = 0; i < n; ++i) {
        crc ^= Data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

std::array<uint8_t, 8> ReadRequestFrame(uint8_t SlaveAddress, uint16_t FirstRegister, uint16_t RegisterCount)
{
    std::array<uint8_t, 8> frame = {SlaveAddress,
                                    3,
                                    static_cast<uint8_t>(FirstRegister >> 8),
                                    static_cast<uint8_t>(FirstRegister),
                                    static_cast<uint8_t>(RegisterCount >> 8),
                                    static_cast<uint8_t>(RegisterCount)};
    const uint16_t crc = ModbusCRC16(frame, 6);
    frame[6] = static_cast<uint8_t>(crc);
    frame[7] = static_cast<uint8_t>(crc >> 8);
    return frame;
}

bool SendReadRegisters(uint8_t SlaveAddress, uint16_t FirstRegister, uint16_t RegisterCount)
{
    serial::TComm* comm = Form1 ? Form1->Comm1 : nullptr;
    if (!comm || !comm->PortOpen()) return false;
    comm->OutputBlockByte(ReadRequestFrame(SlaveAddress, FirstRegister, RegisterCount), 8);
    return true;
}

float BytesToSingle(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    const uint32_t bits = static_cast<uint32_t>(b0) | (static_cast<uint32_t>(b1) << 8) |
                          (static_cast<uint32_t>(b2) << 16) | (static_cast<uint32_t>(b3) << 24);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::deque<PendingRequest>& WaitingRequests() { return Waiting; }

uint32_t CurrentStep() { return Step; }

void NextStep()
{
    ++Step;
    StepAskedAt.reset();
}

void BeginSeries()
{
    SeriesStart = ++Step;
    StepAskedAt.reset();
}

bool ReadyToSend(const PendingRequest& next, Clock::time_point now, bool bytesQueued)
{
    // Bytes under way: input the driver holds, or a reply cut short that
    // has not outlived the time its rest could take.
    DropStaleReplyTail(now);
    const bool underWay = bytesQueued || !Tail.empty();
    std::erase_if(Waiting, [&](const PendingRequest& w) { return Forgotten(w, now); });
    if (Waiting.empty()) {
        HoldingBack = false;
        return true;
    }
    // Nothing goes out over a reply under way: bytes not yet read are waited
    // for however long the window takes to read them. But once reads have
    // brought bytes that form no reply, bytes under way (a new reply start
    // each time the last has outlived its rest, noise that keeps the driver's
    // count from standing) hold requests back at most TailLife from the first
    // such read: noise never holds requests back for good.
    if (underWay && !(NoiseSince && now - *NoiseSince >= TailLife)) return false;
    for (const PendingRequest& w : Waiting) {
        if (w.Step == Step || (w.Step >= SeriesStart && w.SameQuestion(next))) continue;
        if (Confusable(w, next)) {
            if (!std::exchange(HoldingBack, true)) ++Holds;
            return false;
        }
    }
    HoldingBack = false;
    // The same question asked for an earlier step of this series: its reply
    // answers this step as well.
    for (PendingRequest& w : Waiting)
        if (w.Step >= SeriesStart && w.SameQuestion(next)) w.Step = Step;
    return true;
}

void NoteRequestSent(PendingRequest request, Clock::time_point now)
{
    request.Step = Step;
    request.SentAt = now;
    NoiseSince.reset();
    // A question still waiting from before (also from an earlier series):
    // one reply may answer either copy.
    for (PendingRequest& w : Waiting)
        if (w.SameQuestion(request)) w.AskedAgain = request.AskedAgain = true;
    std::erase_if(Ended, [&](const PendingRequest& e) { return now - e.SentAt >= AnswerTime(e.Slave); });
    for (const PendingRequest& e : Ended)
        if (e.SameQuestion(request)) request.AskedAgain = true;
    if (!StepAskedAt) StepAskedAt = now;
    Waiting.push_back(request);
    if (Waiting.size() > WaitingRequestLimit) Waiting.pop_front();
}

bool CurrentStepAsked() { return StepAskedAt.has_value(); }

bool CurrentStepOverdue(Clock::time_point now)
{
    return StepAskedAt && now - *StepAskedAt >= RequestDeadline;
}

uint32_t RequestsHeldBack() { return Holds; }

void ForgetWaitingRequests()
{
    Waiting.clear();
    Ended.clear();
    Tail.clear();
    NoiseSince.reset();
    StepAskedAt.reset();
    HoldingBack = false;
    Slowest.fill({});
    Replies.fill(0);
}

ReplyKind ClassifyReply(std::span<const uint8_t> reply, int32_t n, const PendingRequest& request)
{
    if (n < 5 || static_cast<size_t>(n) > reply.size() || static_cast<size_t>(n) > ReplyBufferSize)
        return ReplyKind::Rejected;
    const Fit fit = FitReply(reply.first(static_cast<size_t>(n)), request);
    return fit.how == Fit::Whole && fit.length == static_cast<size_t>(n) ? fit.kind : ReplyKind::Rejected;
}

bool ReplyTailWaiting() { return !Tail.empty(); }

void DropStaleReplyTail(std::chrono::steady_clock::time_point now)
{
    if (!Tail.empty() && now - TailAt >= TailLife) Tail.clear();
}

ReplyTally DecodeModbusReply()
{
    TForm1& f = *Form1;
    const auto now = Clock::now();
    const uint8_t* data = nullptr;
    const int32_t n = f.Comm1->ReadInputByte(data) + 1;
    const bool copied = n > 0 && static_cast<size_t>(n) + Tail.size() <= ReplyBuffer.size() && data;
    if (!copied) {
        // A backlog beyond the reply buffer is never copied: no reply of it is taken.
        Tail.clear();
        ReplyTally tally;
        tally.Rejected = !Waiting.empty();
        if (n > 0 && !NoiseSince) NoiseSince = now;
        return tally;
    }
    const size_t tail = Tail.size();
    std::copy(Tail.begin(), Tail.end(), ReplyBuffer.begin());
    std::memcpy(ReplyBuffer.data() + tail, data, static_cast<size_t>(n));
    Tail.clear();
    const size_t total = tail + static_cast<size_t>(n);
    ReplyTally tally = TakeReplies(std::span<const uint8_t>(ReplyBuffer).first(total), now);
    // A new tail dates from now; bytes that kept a tail going without
    // forming a reply keep the first one's time.
    if (!Tail.empty() && (tail == 0 || tally.Taken() || tally.Spoilt > 0)) TailAt = now;
    // A reply taken (also a spoilt one) shows the line answering; bytes that
    // formed none are noise until then.
    if (tally.Taken() || tally.Spoilt > 0) NoiseSince.reset();
    else if ((tally.Rejected || tally.Partial) && !NoiseSince) NoiseSince = now;
    if (Waiting.empty() && !tally.Taken()) tally.Rejected = false;
    return tally;
}

float BlockValue(int channel)
{
    const size_t index = comData.RegisterAddress[static_cast<size_t>(channel)] / 2u;
    return index < BlockValueCount ? comData.LiveValues[index] : NoValue;
}

float RowValue(int channel)
{
    if (AddressingMode() == 0) {
        const size_t index = comData.RegisterAddress[static_cast<size_t>(channel)] / 2u;
        return index < BlockValueCount ? RowValues[index] : NoValue;
    }
    return RowValues[static_cast<size_t>(channel)];
}

void ForgetRowValues() { RowValues.fill(NoValue); }

void LinkSettingsChanged()
{
    BeginSeries();
    // Another port or mode: how slowly the slaves answered is learnt anew.
    Slowest.fill({});
    Replies.fill(0);
    comData.LiveValues.fill(NoValue);
    RowValues.fill(NoValue);
    if (!Form1) return;
    for (int c = 0; c < ChannelCountMax; ++c) ShowLiveValue(c, NoValue, comData.ChannelUnit[static_cast<size_t>(c)]);
}

void ChannelTableChanged(const comDataType& before)
{
    const bool single = AddressingMode() == 0;
    bool changed = false;
    if (single) {
        // The block comes from channel A's slave; each channel takes its
        // quantity's float of it.
        if (before.SlaveAddress[0] != comData.SlaveAddress[0]) {
            LinkSettingsChanged();
            return;
        }
    } else {
        for (size_t c = 0; c < ChannelCountMax; ++c) {
            if (before.SlaveAddress[c] == comData.SlaveAddress[c] &&
                before.RegisterAddress[c] == comData.RegisterAddress[c] &&
                before.ChannelSwitch[c] == comData.ChannelSwitch[c])
                continue;
            changed = true;
            StoreValue(c, NoValue);
        }
    }
    if (changed) BeginSeries();
    if (!Form1) return;
    for (int c = 0; c < ChannelCountMax; ++c) {
        const size_t i = static_cast<size_t>(c);
        ShowLiveValue(c, single ? BlockValue(c) : comData.LiveValues[i], comData.ChannelUnit[i]);
    }
}

int AddressingMode()
{
    return RecSetForm && RecSetForm->RadioGroup1->ItemIndex() == 0 ? 0 : 1;
}

}  // namespace rekvar
