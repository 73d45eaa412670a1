// The request, its CRC and the decoding of replies into live values.
#include "recorder/link/ModbusLink.h"

#include <algorithm>
#include <cstring>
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

std::deque<PendingRequest> Waiting;
uint32_t Step = 0;
uint32_t SeriesStart = 0;
// The last time bytes were seen on the line (read, or queued at a send).
std::chrono::steady_clock::time_point LastByteAt{};
// A reply cut short at the end of a read, and when it came.
std::vector<uint8_t> Tail;
std::chrono::steady_clock::time_point TailAt{};
// A tail whose rest has not come within this is dropped.
constexpr std::chrono::milliseconds TailLife{1000};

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
    enum { No, Prefix, Whole } how = No;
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
    if (crc != bytes[length - 2] + 256 * bytes[length - 1]) return {};
    return {Fit::Whole, length, kind};
}

bool GivenUp(const PendingRequest& w, std::chrono::steady_clock::time_point now)
{
    return now - w.SentAt >= RequestDeadline;
}

// A reply to `a` could be taken for one to `b`.
bool Confusable(const PendingRequest& a, const PendingRequest& b) { return a.Slave == b.Slave && a.Count == b.Count; }

// Cuts the bytes into echoes and replies of the waiting requests and takes
// each reply; a cut-short end is kept as the tail.
ReplyTally TakeReplies(std::span<const uint8_t> bytes, std::chrono::steady_clock::time_point now)
{
    ReplyTally tally;
    size_t at = 0;
    while (at < bytes.size()) {
        const std::span<const uint8_t> rest = bytes.subspan(at);
        bool partial = false, echo = false;
        for (const PendingRequest& w : Waiting) {
            const std::array<uint8_t, 8> frame = ReadRequestFrame(w.Slave, w.FirstRegister, w.Count);
            const size_t n = std::min(rest.size(), frame.size());
            if (!std::equal(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n), frame.begin())) continue;
            if (n == frame.size()) echo = true;
            else partial = true;
            break;
        }
        if (echo) {
            at += 8;
            continue;
        }
        auto taken = Waiting.end();
        Fit fit;
        for (auto it = Waiting.begin(); it != Waiting.end(); ++it) {
            const Fit f = FitReply(rest, *it);
            if (f.how == Fit::Whole) {
                taken = it;
                fit = f;
                break;
            }
            partial = partial || f.how == Fit::Prefix;
        }
        if (taken == Waiting.end()) {
            if (partial) {
                Tail.assign(rest.begin(), rest.end());
                TailAt = now;
                tally.Partial = true;
            } else {
                tally.Rejected = true;
            }
            break;
        }
        const PendingRequest request = *taken;
        Waiting.erase(taken);
        at += fit.length;
        if (request.Step < SeriesStart) {
            ++tally.Dropped;
            continue;
        }
        StoreReply(rest.first(fit.length), request, fit.kind);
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

void NextStep() { ++Step; }

void BeginSeries() { SeriesStart = ++Step; }

bool ReadyToSend(const PendingRequest& next, std::chrono::steady_clock::time_point now, bool bytesQueued)
{
    // Bytes under way: input the driver holds, or a reply cut short.
    const bool underWay = bytesQueued || !Tail.empty();
    if (underWay) LastByteAt = now;
    // A given-up request is forgotten once the line has been quiet for the
    // quiet time since its give-up: no reply of it is to be feared any more.
    std::erase_if(Waiting, [&](const PendingRequest& w) {
        const auto quietFrom = std::max(w.SentAt + RequestDeadline, LastByteAt);
        return GivenUp(w, now) && now - quietFrom >= QuietAfterGiveUp;
    });
    if (Waiting.empty()) return true;
    // Nothing goes out over a reply under way.
    if (underWay) return false;
    for (const PendingRequest& w : Waiting) {
        if (w.Step == Step || (w.Step >= SeriesStart && w.SameQuestion(next))) continue;
        if (!GivenUp(w, now) || Confusable(w, next)) return false;
    }
    // The same question asked for an earlier step of this series: its reply
    // answers this step as well.
    for (PendingRequest& w : Waiting)
        if (w.Step >= SeriesStart && w.SameQuestion(next)) w.Step = Step;
    return true;
}

void NoteRequestSent(PendingRequest request, std::chrono::steady_clock::time_point now)
{
    request.Step = Step;
    request.SentAt = now;
    Waiting.push_back(request);
    if (Waiting.size() > WaitingRequestLimit) Waiting.pop_front();
}

bool CurrentStepOverdue(std::chrono::steady_clock::time_point now)
{
    return std::any_of(Waiting.begin(), Waiting.end(),
                       [&](const PendingRequest& w) { return w.Step == Step && GivenUp(w, now); });
}

void ForgetWaitingRequests()
{
    Waiting.clear();
    Tail.clear();
    LastByteAt = {};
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
    const auto now = std::chrono::steady_clock::now();
    const uint8_t* data = nullptr;
    const int32_t n = f.Comm1->ReadInputByte(data) + 1;
    const bool copied = n > 0 && static_cast<size_t>(n) + Tail.size() <= ReplyBuffer.size() && data;
    if (n > 0) LastByteAt = now;
    if (!copied) {
        // A backlog beyond the reply buffer is never copied: no reply of it is taken.
        Tail.clear();
        ReplyTally tally;
        tally.Rejected = !Waiting.empty();
        return tally;
    }
    const size_t tail = Tail.size();
    std::copy(Tail.begin(), Tail.end(), ReplyBuffer.begin());
    std::memcpy(ReplyBuffer.data() + tail, data, static_cast<size_t>(n));
    Tail.clear();
    const size_t total = tail + static_cast<size_t>(n);
    ReplyTally tally = TakeReplies(std::span<const uint8_t>(ReplyBuffer).first(total), now);
    // A tail whose rest never came does not spoil the read behind it.
    if (tail > 0 && !tally.Taken() && tally.Rejected) {
        Tail.clear();
        tally = TakeReplies(std::span<const uint8_t>(ReplyBuffer).subspan(tail, static_cast<size_t>(n)), now);
    }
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
