#include "analyser/link/Communication.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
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
};

// The awaited replies, oldest first.
std::deque<Awaited> Waiting;
// The queued count last seen, and since when (the input's quiet time).
uint32_t SeenCount = 0;
Clock::time_point SeenSince{};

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
        SeenCount = queued;
        SeenSince = now;
    }
    return now - SeenSince;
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

// The first awaited reply paused too long: the line is drained until it has
// been quiet for as long as the longest pause, and the last request asked
// again.
void AskAgain()
{
    Awaited again;
    for (const Awaited& a : Waiting)
        if (!a.request.empty()) again = a;
    Waiting.clear();
    // Its rest may still come after a pause as long again.
    DrainLine(kLongestPauseMs);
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
    a.deadline = DeadlineOf(a);
    std::erase_if(Waiting, [](const Awaited& w) { return w.request.empty(); });
    Waiting.push_back(std::move(a));
}

void ReplyTaken() { Waiting.clear(); }

bool AwaitingReply() { return !Waiting.empty(); }

void ReplyAnswered()
{
    for (const uint32_t n : Answered) {
        const auto it = std::find_if(Waiting.begin(), Waiting.end(), [n](const Awaited& a) { return a.bytes == n; });
        if (it != Waiting.end()) Waiting.erase(it);
    }
    Answered.clear();
}

void ForgetUnbegunReplies()
{
    ForgetUnbegunFrom(Queued(), [](const Awaited&) { return true; });
}

void TakeQueuedAsQuiet()
{
    SeenCount = Queued();
    SeenSince = Clock::time_point{};
}

LinkInput JudgeInput(uint32_t& Take)
{
    Take = 0;
    Answered.clear();
    const uint32_t queued = Queued();
    const Clock::duration quiet = NoteQueued(queued);
    GiveUpSilentReplies(queued);
    if (queued == 0) return LinkInput::None;
    const std::vector<uint8_t> head = PeekQueued(queued);
    if (head.empty()) return LinkInput::None;
    // Whole replies, end to end (several that came together too).
    Answered = WholeReplies(head);
    if (!Answered.empty()) return LinkInput::Whole;
    const bool quietLong = quiet >= std::chrono::milliseconds(kQuietMs);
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
            return LinkInput::Whole;
        }
        if (quiet <= std::chrono::milliseconds(kLongestPauseMs)) return LinkInput::Arriving;
        // Paused too long: given up.
        if (std::any_of(Waiting.begin(), Waiting.end(), [](const Awaited& a) { return !a.request.empty(); })) {
            AskAgain();
            return LinkInput::None;
        }
        Waiting.clear();  // a packet: taken as it came
    }
    // Input the link does not wait for, or plainly not the awaited reply.
    return quietLong ? LinkInput::Whole : LinkInput::Arriving;
}

bool LinkBusy()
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

void WaitForFreeLink()
{
    const Clock::time_point end = Clock::now() + kLongestLinkWait;
    while (LinkBusy() && Clock::now() < end) platform::Sleep(5);
}

void WaitWhileReplyArriving()
{
    const Clock::time_point end = Clock::now() + kLongestLinkWait;
    uint32_t take = 0;
    while (JudgeInput(take) == LinkInput::Arriving && Clock::now() < end) platform::Sleep(5);
}

void DrainLine(uint32_t QuietMs)
{
    Clock::time_point quietSince = Clock::now();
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
    // and leaves only the packet in flight awaited.
    if (sent && SamplesPerCycle != 0)
        AwaitAnswer(length, kRecordHeaderBytes, 0x03);
    else if (sent)
        ForgetUnbegunReplies();
    return sent;
}

}  // namespace ovindra
