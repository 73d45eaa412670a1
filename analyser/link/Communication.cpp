#include "analyser/link/Communication.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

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

bool ReadInstrumentCommand(uint8_t Address, uint16_t Register, uint16_t Count)
{
    if (!PortOpen()) return false;
    SentBuff[0] = Address;
    SentBuff[1] = 0x03;
    PutHighFirst16(2, Register);
    PutHighFirst16(4, Count);
    const bool sent = LinkComm->OutputBlockByte(SentBuff, SealFrame(6));
    Communication_data.MaxRxByte = Count * 2 + 5;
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
    return LinkComm->OutputBlockByte(SentBuff, SealFrame(7 + Length));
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
    return sent;
}

}  // namespace ovindra
