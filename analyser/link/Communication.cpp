#include "analyser/link/Communication.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "platform/SerialDevice.h"
#include "platform/SysUtils.h"
#include "serial/TComm1.h"

namespace ovindra {

std::array<uint8_t, 128> SentBuff{};
CommunicationType Communication_data{};

namespace {

serial::TComm* LinkComm = nullptr;

bool PortOpen() { return LinkComm && LinkComm->PortOpen(); }

void PutHighFirst16(size_t at, uint16_t value)
{
    SentBuff[at] = static_cast<uint8_t>(value >> 8);
    SentBuff[at + 1] = static_cast<uint8_t>(value);
}

// Appends the CRC of the first length bytes, low byte first; the frame's
// total length.
uint16_t SealFrame(uint16_t length)
{
    const uint16_t crc = GetCRC(SentBuff, length);
    SentBuff[length] = static_cast<uint8_t>(crc);
    SentBuff[length + 1] = static_cast<uint8_t>(crc >> 8);
    return length + 2;
}

// The data bytes the request buffer leaves room for after the 7-byte head
// and before the CRC.
constexpr uint16_t kMaxWriteBytes = 128 - 9;

// Every write is acknowledged with 7 bytes (function 9).
constexpr uint32_t kAcknowledgementBytes = 7;
// What a reply may take beyond its bytes' time on the line before it is given
// up when none of it has come: the instrument's own delay and the serial
// component's poll.
constexpr std::chrono::milliseconds kReplyMargin{500};
// The longest a drain of the line goes on when the line never falls quiet.
constexpr std::chrono::milliseconds kLongestDrain{3000};
// The longest a wait for a free link blocks the thread.
constexpr std::chrono::milliseconds kLongestLinkWait{10000};

using Clock = std::chrono::steady_clock;

// A reply the link waits for.
struct Awaited {
    uint32_t bytes = 0;
    uint8_t address = 0;  // 0 (a broadcast): any address
    uint8_t function = 3;
    uint32_t extraMs = 0;
    Clock::time_point deadline{};  // given up when none of it has come by then
    std::vector<uint8_t> request;  // asked again after a long pause; none for a packet
    // Once begun, waited for until the deadline however long it pauses (a
    // recording's header and packets, awaited as long as the recording waits
    // for them).
    bool untilDeadline = false;
    bool recording = false;  // a recording's header or packet
};

// The awaited replies, oldest first.
std::deque<Awaited> Waiting;
// The queued count last seen, and since when (the input's quiet time).
uint32_t SeenCount = 0;
Clock::time_point SeenSince{};
// When the input under way was first seen (none: nothing queued, or the input
// was just taken).
std::optional<Clock::time_point> InputSince;
// Input that never ended was given up: what follows it without a pause of
// kQuietMs is thrown away too.
bool Endless = false;
// Since when an ended recording's rest may still come (none: nothing of one
// is owed), and whether nothing is sent meanwhile (after a give-up).
std::optional<Clock::time_point> RemainsSince;
bool HoldForRemains = false;
// How long the line stays quiet before an ended recording's rest is no
// longer looked for: as long as a late reply's rest is.
constexpr std::chrono::milliseconds kRemainsQuiet{2 * kLongestPauseMs};

}  // namespace

uint32_t LineTimeMs(uint32_t Bytes)
{
    // Ten bits a byte on the line: start, eight data bits, stop.
    return LinkComm ? static_cast<uint32_t>(uint64_t{Bytes} * 10 * 1000 / serial::BitsPerSecond(LinkComm->BaudRate())) : 0;
}

namespace {

Clock::time_point DeadlineOf(const Awaited& a)
{
    return Clock::now() + std::chrono::milliseconds(uint64_t{LineTimeMs(a.bytes)} + a.extraMs) + kReplyMargin;
}

uint32_t Queued() { return PortOpen() ? LinkComm->DataCount() : 0; }

// Awaits the request's answer: before a recording packet none of which has
// come (the instrument answers a request between its packets).
void Await(Awaited a)
{
    if (!Waiting.empty() && Waiting.back().request.empty()) {
        uint64_t before = 0;
        for (size_t i = 0; i + 1 < Waiting.size(); ++i) before += Waiting[i].bytes;
        if (Queued() <= before) {
            Waiting.insert(Waiting.end() - 1, std::move(a));
            return;
        }
    }
    Waiting.push_back(std::move(a));
}

// The request just sent from SentBuff (frameLength bytes) is answered with
// bytes bytes starting with its address and function.
void AwaitAnswer(uint16_t frameLength, uint32_t bytes, uint8_t function)
{
    Awaited a;
    a.bytes = bytes;
    a.address = SentBuff[0];
    a.function = function;
    a.request.assign(SentBuff.begin(), SentBuff.begin() + frameLength);
    a.deadline = DeadlineOf(a);
    Await(std::move(a));
}

// Notes the queued count; the time since it last changed is the input's
// quiet time (measured from the first look at it, so never too long).
Clock::duration NoteQueued(uint32_t queued)
{
    const Clock::time_point now = Clock::now();
    if (queued != SeenCount) {
        // New bytes: the USB watchdog counts from the last byte received,
        // whoever looks first (bytes waiting in the queue while a reply
        // pauses are no sign of life).
        if (queued > SeenCount && CommPortType == 1) {
            UsbConnCounter = 0;
            UsbResetcount = 0;
        }
        SeenCount = queued;
        SeenSince = now;
    }
    if (queued == 0)
        InputSince.reset();
    else if (!InputSince)
        InputSince = now;
    return now - SeenSince;
}

// Bytes were taken off the front of the input: the count left is no new
// input, and what is left starts anew.
void NoteTaken(uint32_t taken)
{
    SeenCount = SeenCount > taken ? SeenCount - taken : 0;
    InputSince.reset();
}

// Throws away what is queued.
void DropQueued()
{
    const uint8_t* discarded = nullptr;
    if (PortOpen()) LinkComm->ReadInputByte(discarded);
    NoteTaken(SeenCount);
}

// The longest input under way is waited for: the longest reply's time on the
// line, the margin and both pause allowances (the pause waited for inside a
// reply and the quiet a late reply is given after it).
Clock::duration LongestInput()
{
    return std::chrono::milliseconds(uint64_t{LineTimeMs(kRecordPacketBytes)} + 2 * kLongestPauseMs) + kReplyMargin;
}

std::vector<uint8_t> PeekQueued(uint32_t queued)
{
    std::vector<uint8_t> bytes(queued);
    platform::TSerialDevice* device = LinkComm->Handle();
    const int32_t got = device ? device->Peek(bytes.data(), queued) : -1;
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

bool Starts(const Awaited& a, std::span<const uint8_t> head)
{
    if (head.empty()) return false;
    if (a.address != 0 && head[0] != a.address) return false;
    return head.size() < 2 || head[1] == a.function;
}

// The first awaited reply has begun with head and is waited for whole until
// its deadline.
bool BegunAndHeldToDeadline(std::span<const uint8_t> head)
{
    if (Waiting.empty()) return false;
    const Awaited& a = Waiting.front();
    return a.untilDeadline && Starts(a, head) && head.size() < a.bytes && Clock::now() < a.deadline;
}

// Whether the first n bytes of head carry their CRC.
bool WholeAt(std::span<const uint8_t> head, uint32_t n)
{
    return n >= 3 && head.size() >= n && GetCRC(head, static_cast<uint16_t>(n - 2)) == head[n - 1] * 256 + head[n - 2];
}

// The lengths of the awaited replies a Whole judgement takes.
std::vector<uint32_t> Answered;

// The lengths of the whole replies the bytes are, end to end; none when they
// are not.
std::vector<uint32_t> WholeReplies(std::span<const uint8_t> bytes)
{
    std::vector<uint32_t> lengths;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t n = LeadingReplyLength(bytes.subspan(at));
        if (n == 0) return {};
        lengths.push_back(static_cast<uint32_t>(n));
        at += n;
    }
    return lengths;
}

// Forgets, from the first awaited reply none of whose bytes have come and of
// which `due` holds, that one and every one awaited after it.
template <class Due>
void ForgetUnbegunFrom(uint32_t queued, Due due)
{
    uint64_t before = 0;
    for (auto it = Waiting.begin(); it != Waiting.end(); ++it) {
        if (queued <= before && due(*it)) {
            Waiting.erase(it, Waiting.end());
            return;
        }
        before += it->bytes;
    }
}

// Gives up the awaited replies none of whose bytes have come by their
// deadline, with every one awaited after them.
void GiveUpSilentReplies(uint32_t queued)
{
    const Clock::time_point now = Clock::now();
    ForgetUnbegunFrom(queued, [now](const Awaited& a) { return now >= a.deadline; });
}

// The first awaited reply paused too long and the line has stayed quiet for
// as long again: its bytes are thrown away and the last request asked again.
void AskAgain()
{
    Awaited again;
    for (const Awaited& a : Waiting)
        if (!a.request.empty()) again = a;
    Waiting.clear();
    DropQueued();
    if (again.request.empty() || !PortOpen()) return;
    std::copy(again.request.begin(), again.request.end(), SentBuff.begin());
    if (!LinkComm->OutputBlockByte(SentBuff, static_cast<uint32_t>(again.request.size()))) return;
    again.deadline = DeadlineOf(again);
    Await(std::move(again));
}

}  // namespace

void ExpectReply(uint32_t Bytes, uint32_t ExtraMs)
{
    Awaited a;
    a.bytes = Bytes;
    a.address = InstrumentAddress;
    a.extraMs = ExtraMs;
    a.untilDeadline = true;
    a.recording = true;
    a.deadline = DeadlineOf(a);
    std::erase_if(Waiting, [](const Awaited& w) { return w.request.empty(); });
    Waiting.push_back(std::move(a));
}

void AwaitHeaderFor(uint32_t ExtraMs)
{
    for (auto it = Waiting.rbegin(); it != Waiting.rend(); ++it) {
        if (it->bytes == kRecordHeaderBytes && !it->request.empty()) {
            it->extraMs = ExtraMs;
            it->untilDeadline = true;
            it->recording = true;
            it->deadline = DeadlineOf(*it);
            return;
        }
    }
}

void ReplyTaken()
{
    Waiting.clear();
    Endless = false;
    RemainsSince.reset();
    HoldForRemains = false;
}

bool AwaitingReply() { return !Waiting.empty(); }

uint32_t TakeInput(uint32_t Take)
{
    uint32_t got = 0;
    platform::TSerialDevice* device = PortOpen() ? LinkComm->Handle() : nullptr;
    const uint32_t n = std::min<uint32_t>(Take, static_cast<uint32_t>(ByteRecieve.size()));
    if (device && n > 0) {
        const int32_t read = device->Read(ByteRecieve.data(), n);
        got = read > 0 ? static_cast<uint32_t>(read) : 0;
    }
    NoteTaken(got);
    for (const uint32_t length : Answered) {
        const auto it =
            std::find_if(Waiting.begin(), Waiting.end(), [length](const Awaited& a) { return a.bytes == length; });
        if (it != Waiting.end()) Waiting.erase(it);
    }
    Answered.clear();
    return got;
}

void ForgetUnbegunReplies()
{
    ForgetUnbegunFrom(Queued(), [](const Awaited&) { return true; });
}

void ForgetRecording(bool HoldLine)
{
    ForgetUnbegunReplies();
    std::erase_if(Waiting, [](const Awaited& a) { return a.recording; });
    RemainsSince = Clock::now();
    HoldForRemains = HoldForRemains || HoldLine;
}

void TakeQueuedAsQuiet()
{
    NoteQueued(Queued());
    SeenSince = Clock::time_point{};
}

namespace {

// An ended recording's rest is no longer looked for once nothing is queued
// and the line has been quiet for kRemainsQuiet since it ended.
void EndRemainsWhenQuiet(uint32_t queued)
{
    if (RemainsSince && queued == 0 && Clock::now() - std::max(*RemainsSince, SeenSince) >= kRemainsQuiet) {
        RemainsSince.reset();
        HoldForRemains = false;
    }
}

// Judges the input that head holds, quiet for quiet.
LinkInput Judge(std::span<const uint8_t> head, Clock::duration quiet, uint32_t& Take)
{
    const auto all = static_cast<uint32_t>(head.size());
    const bool quietLong = quiet >= std::chrono::milliseconds(kQuietMs);
    // Whole replies, end to end (several that came together too): exactly
    // those bytes are taken, whatever has come behind them meanwhile.
    Answered = WholeReplies(head);
    if (!Answered.empty()) {
        Take = all;
        return LinkInput::Whole;
    }
    if (!Waiting.empty() && Starts(Waiting.front(), head)) {
        // The first awaited reply that has come whole; replies answer their
        // requests in order, but a packet may come before or after an answer.
        for (const Awaited& a : Waiting) {
            if (Starts(a, head) && WholeAt(head, a.bytes)) {
                Answered = {a.bytes};
                Take = a.bytes;
                return LinkInput::Whole;
            }
        }
        bool more = false;  // some awaited reply it may still become
        for (const Awaited& a : Waiting) more = more || (Starts(a, head) && head.size() < a.bytes);
        if (!more) {
            // Its length is in but not its CRC: a broken reply, taken with
            // whatever came with it once the line is quiet.
            if (!quietLong) return LinkInput::Arriving;
            Answered = {Waiting.front().bytes};
            Take = all;
            return LinkInput::Whole;
        }
        // Waited for through a pause, and when late through as long again; a
        // recording's header as long as the recording waits for it.
        if (quiet <= std::chrono::milliseconds(2 * kLongestPauseMs) || BegunAndHeldToDeadline(head))
            return LinkInput::Arriving;
        // Late, and the line has stayed quiet: given up, and asked again
        // unless it is a header whose wait ran out (the start is never sent
        // again over a recording that has begun to answer).
        if (!Waiting.front().untilDeadline &&
            std::any_of(Waiting.begin(), Waiting.end(), [](const Awaited& a) { return !a.request.empty(); })) {
            AskAgain();
            return LinkInput::None;
        }
        Waiting.clear();  // a packet, or that header: taken as it came
    }
    // Input the link does not wait for, or plainly not the awaited reply.
    if (!quietLong) return LinkInput::Arriving;
    if (RemainsSince) {
        // Most likely the rest of an ended recording's block: nobody's reply,
        // and no broken one either.
        DropQueued();
        return LinkInput::None;
    }
    Take = all;
    return LinkInput::Whole;
}

}  // namespace

LinkInput JudgeInput(uint32_t& Take)
{
    Take = 0;
    Answered.clear();
    // The line was quiet before this look when nothing was queued and no
    // byte had come for kQuietMs at the look before (the next look may come
    // late: bytes found then may have come at any time since).
    const bool quietBefore = SeenCount == 0 && Clock::now() - SeenSince >= std::chrono::milliseconds(kQuietMs);
    uint32_t queued = Queued();
    const Clock::duration quiet = NoteQueued(queued);
    if (Endless && !quietBefore && quiet < std::chrono::milliseconds(kQuietMs)) {
        // Still the input that never ended: thrown away as it comes.
        if (queued > 0) DropQueued();
        queued = 0;
    } else {
        Endless = false;
    }
    GiveUpSilentReplies(queued);
    EndRemainsWhenQuiet(queued);
    if (queued == 0) return LinkInput::None;
    const std::vector<uint8_t> head = PeekQueued(queued);
    if (head.empty()) return LinkInput::None;
    const LinkInput input = Judge(head, quiet, Take);
    if (input != LinkInput::Arriving || !InputSince || Clock::now() - *InputSince <= LongestInput() ||
        BegunAndHeldToDeadline(head))
        return input;
    // Input that never ends: no reply after all.
    Waiting.clear();
    DropQueued();
    Endless = true;
    return LinkInput::None;
}

namespace {

// Whether a reply is under way or an awaited reply is not yet all in.
bool AwaitedOrArriving()
{
    if (!PortOpen()) return false;
    uint32_t take = 0;
    if (JudgeInput(take) == LinkInput::Arriving) return true;
    // Whole replies may wait in the queue to be taken; the link is free once
    // every awaited reply is in. A recording packet none of which has come
    // holds nothing back.
    uint64_t awaited = 0, before = 0;
    for (const Awaited& a : Waiting) {
        if (a.request.empty() && SeenCount <= before) break;
        before += a.bytes;
        awaited = before;
    }
    return SeenCount < awaited;
}

}  // namespace

bool LinkHeld()
{
    if (!PortOpen()) return false;
    const uint32_t queued = Queued();
    if (queued != SeenCount) return HoldForRemains;  // new input: not quiet
    EndRemainsWhenQuiet(queued);
    return HoldForRemains;
}

bool LinkBusy() { return AwaitedOrArriving() || LinkHeld(); }

void WaitForFreeLink()
{
    // Only on replies that are owed and due: never on the rest of a
    // recording that has ended, which may never come.
    const Clock::time_point end = Clock::now() + kLongestLinkWait;
    while (AwaitedOrArriving() && Clock::now() < end) platform::Sleep(5);
}

void WaitWhileReplyArriving()
{
    const Clock::time_point end = Clock::now() + kLongestLinkWait;
    uint32_t take = 0;
    while (JudgeInput(take) == LinkInput::Arriving && Clock::now() < end) platform::Sleep(5);
}

void DrainLine(uint32_t QuietMs)
{
    // A line on which no byte has come since the link last saw its count
    // change has been quiet since then.
    Clock::time_point quietSince = Clock::now();
    if (PortOpen() && LinkComm->DataCount() == 0 && SeenCount == 0) quietSince = SeenSince;
    const Clock::time_point end = quietSince + kLongestDrain;
    while (PortOpen()) {
        const Clock::time_point now = Clock::now();
        if (LinkComm->DataCount() > 0) {
            const uint8_t* discarded = nullptr;
            LinkComm->ReadInputByte(discarded);
            quietSince = now;
        } else if (now - quietSince >= std::chrono::milliseconds(QuietMs)) {
            break;
        }
        if (now >= end) break;
        platform::Sleep(10);
    }
    NoteQueued(0);
}

void SetCommunicationComm(serial::TComm* comm) { LinkComm = comm; }

serial::TComm* CommunicationComm() { return LinkComm; }

uint16_t GetCRC(std::span<const uint8_t> Data, uint16_t Length)
{
    uint16_t crc = 0xFFFF;
    const size_t n = std::min<size_t>(Length, Data.size());
    for (size_t i = 0; i < n; ++i) {
        crc ^= Data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

size_t LeadingReplyLength(std::span<const uint8_t> Block)
{
    if (Block.size() < 5) return 0;
    static constexpr size_t kRead[] = {7, 9, kRecordHeaderBytes, 31, 2153, kRecordPacketBytes};
    static constexpr size_t kAcknowledgement[] = {kAcknowledgementBytes};
    static constexpr size_t kWriteEcho[] = {8};
    static constexpr size_t kException[] = {5};
    std::span<const size_t> lengths;
    const uint8_t function = Block[1];
    if (function == 3)
        lengths = kRead;
    else if (function == 9)
        lengths = kAcknowledgement;
    else if (function == 16)
        lengths = kWriteEcho;
    else if (function & 0x80)
        lengths = kException;
    for (const size_t n : lengths) {
        if (n > Block.size()) break;
        if (GetCRC(Block, static_cast<uint16_t>(n - 2)) == Block[n - 1] * 256 + Block[n - 2]) return n;
    }
    return 0;
}

bool ReadInstrumentCommand(uint8_t Address, uint16_t Register, uint16_t Count)
{
    if (!PortOpen()) return false;
    SentBuff[0] = Address;
    SentBuff[1] = 0x03;
    PutHighFirst16(2, Register);
    PutHighFirst16(4, Count);
    WaitWhileReplyArriving();
    const uint16_t length = SealFrame(6);
    const bool sent = LinkComm->OutputBlockByte(SentBuff, length);
    Communication_data.MaxRxByte = Count * 2 + 5;
    if (sent) AwaitAnswer(length, Count * 2u + 5u, 0x03);
    return sent;
}

bool WriteInstrumentBlockByte(uint8_t Address, uint16_t Register, std::span<const uint8_t> Data, uint16_t Length)
{
    if (!PortOpen()) return false;
    if (Length > kMaxWriteBytes || Length > Data.size()) return false;
    SentBuff[0] = Address;
    SentBuff[1] = 0x10;
    PutHighFirst16(2, Register);
    SentBuff[4] = 0x00;
    SentBuff[5] = static_cast<uint8_t>(Length >> 1);
    SentBuff[6] = static_cast<uint8_t>(Length);
    if (Length > 0) std::memcpy(&SentBuff[7], Data.data(), Length);
    WaitWhileReplyArriving();
    const uint16_t length = SealFrame(7 + Length);
    const bool sent = LinkComm->OutputBlockByte(SentBuff, length);
    if (sent) AwaitAnswer(length, kAcknowledgementBytes, 0x09);
    return sent;
}

bool ReadInstrumentRecdorCommand(uint8_t Address, uint16_t Register, uint16_t SamplesPerCycle, uint32_t Points,
                                 uint8_t VoltageRange, uint8_t CurrentRange)
{
    if (!PortOpen()) return false;
    SentBuff[0] = Address;
    SentBuff[1] = 0x03;
    PutHighFirst16(2, Register);
    PutHighFirst16(4, SamplesPerCycle);
    PutHighFirst16(6, static_cast<uint16_t>(Points >> 16));
    PutHighFirst16(8, static_cast<uint16_t>(Points));
    SentBuff[10] = VoltageRange;
    SentBuff[11] = CurrentRange;
    // A start waits for a free link (the recording start sees to it); a stop
    // goes out while packets stream.
    const uint16_t length = SealFrame(12);
    const bool sent = LinkComm->OutputBlockByte(SentBuff, length);
    Communication_data.MaxRxByte = static_cast<int32_t>(Points * 4u + 8u);
    // A start is answered by the recording's header; a stop is not answered,
    // and ends the wait for the recording's blocks (see ForgetRecording).
    if (sent && SamplesPerCycle != 0)
        AwaitAnswer(length, kRecordHeaderBytes, 0x03);
    else if (sent)
        ForgetRecording(false);
    return sent;
}

}  // namespace ovindra
