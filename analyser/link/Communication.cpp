#include "analyser/link/Communication.h"

#include <algorithm>
#include <chrono>
#include <cstring>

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
// What a reply may take beyond its bytes' time on the line before it counts
// as overdue: the instrument's own delay and the serial component's poll.
constexpr std::chrono::milliseconds kReplyMargin{500};

using Clock = std::chrono::steady_clock;

// The reply the link waits for: its length and when it is overdue. Nothing is
// expected while ExpectedBytes is 0.
uint32_t ExpectedBytes = 0;
Clock::time_point ReplyDeadline{};
// Whether the overdue reply was already given the time of its missing bytes.
bool DeadlineExtended = false;

uint32_t BitsPerSecond(serial::TBaudRate rate)
{
    switch (rate) {
    case serial::br110: return 110;
    case serial::br300: return 300;
    case serial::br600: return 600;
    case serial::br1200: return 1200;
    case serial::br2400: return 2400;
    case serial::br4800: return 4800;
    case serial::br9600: return 9600;
    case serial::br14400: return 14400;
    case serial::br19200: return 19200;
    case serial::br38400: return 38400;
    case serial::br56000: return 56000;
    case serial::br57600: return 57600;
    case serial::br76800: return 76800;
    case serial::br115200: return 115200;
    case serial::br230400: return 230400;
    }
    return 9600;
}

}  // namespace

uint32_t LineTimeMs(uint32_t Bytes)
{
    // Ten bits a byte on the line: start, eight data bits, stop.
    return LinkComm ? static_cast<uint32_t>(uint64_t{Bytes} * 10 * 1000 / BitsPerSecond(LinkComm->BaudRate())) : 0;
}

void ExpectReply(uint32_t Bytes, uint32_t ExtraMs)
{
    ExpectedBytes = Bytes;
    ReplyDeadline = Clock::now() + std::chrono::milliseconds(uint64_t{LineTimeMs(Bytes)} + ExtraMs) + kReplyMargin;
    DeadlineExtended = false;
}

void ReplyTaken() { ExpectedBytes = 0; }

bool LinkBusy()
{
    if (ExpectedBytes == 0 || !PortOpen()) return false;
    const uint32_t queued = LinkComm->DataCount();
    if (queued >= ExpectedBytes) return false;
    const Clock::time_point now = Clock::now();
    if (now >= ReplyDeadline) {
        // A reply that began late and is still coming in is given the time of
        // its missing bytes once, so that the next request never goes out
        // while its rest is on the line.
        if (queued > 0 && !DeadlineExtended) {
            DeadlineExtended = true;
            ReplyDeadline = now + std::chrono::milliseconds(LineTimeMs(ExpectedBytes - queued)) + kReplyMargin;
            return true;
        }
        ExpectedBytes = 0;  // overdue: given up
        return false;
    }
    return true;
}

void WaitForFreeLink()
{
    while (LinkBusy()) platform::Sleep(5);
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
    const bool sent = LinkComm->OutputBlockByte(SentBuff, SealFrame(6));
    Communication_data.MaxRxByte = Count * 2 + 5;
    if (sent) ExpectReply(Count * 2u + 5u);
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
    const bool sent = LinkComm->OutputBlockByte(SentBuff, SealFrame(7 + Length));
    if (sent) ExpectReply(kAcknowledgementBytes);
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
    const bool sent = LinkComm->OutputBlockByte(SentBuff, SealFrame(12));
    Communication_data.MaxRxByte = static_cast<int32_t>(Points * 4u + 8u);
    // A start is answered by the recording's header; a stop is not answered.
    if (sent && SamplesPerCycle != 0)
        ExpectReply(kRecordHeaderBytes);
    else if (sent)
        ReplyTaken();
    return sent;
}

}  // namespace ovindra
