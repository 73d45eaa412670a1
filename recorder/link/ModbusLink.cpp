// The request, its CRC and the decoding of replies into live values.
#include "recorder/link/ModbusLink.h"

#include <cstring>

#include "platform/SysUtils.h"
#include "recorder/Unit1.h"
#include "recorder/dialogs/RecSet.h"

namespace rekvar {

using namespace platform;

comDataType comData;
uint8_t SamplingMode = 0;
int32_t TimeoutCount = 0;
PendingRequest LastRequest;

namespace {
std::array<uint8_t, ReplyBufferSize> ReplyBuffer{};
}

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

bool SendReadRegisters(uint8_t SlaveAddress, uint16_t FirstRegister, uint16_t RegisterCount)
{
    serial::TComm* comm = Form1 ? Form1->Comm1 : nullptr;
    if (!comm || !comm->PortOpen()) return false;
    std::array<uint8_t, 8> frame = {SlaveAddress,
                                    3,
                                    static_cast<uint8_t>(FirstRegister >> 8),
                                    static_cast<uint8_t>(FirstRegister),
                                    static_cast<uint8_t>(RegisterCount >> 8),
                                    static_cast<uint8_t>(RegisterCount)};
    const uint16_t crc = ModbusCRC16(frame, 6);
    frame[6] = static_cast<uint8_t>(crc);
    frame[7] = static_cast<uint8_t>(crc >> 8);
    LastRequest = {SlaveAddress, RegisterCount};
    comm->OutputBlockByte(frame, 8);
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

ReplyKind ClassifyReply(std::span<const uint8_t> reply, int32_t n, const PendingRequest& request)
{
    if (n < 5 || static_cast<size_t>(n) > reply.size() || static_cast<size_t>(n) > ReplyBufferSize)
        return ReplyKind::Rejected;
    const size_t len = static_cast<size_t>(n);
    const uint16_t crc = ModbusCRC16(reply, len - 2);
    if (crc != reply[len - 2] + 256 * reply[len - 1] || reply[0] != request.Slave) return ReplyKind::Rejected;
    if (reply[1] == 0x83 && len == 5) return ReplyKind::Exception;
    const size_t expected = static_cast<size_t>(request.Count) * 2 + 5;
    if (reply[1] != 3 || len != expected || reply[2] != request.Count * 2) return ReplyKind::Rejected;
    if (request.Count != 2 && request.Count != BlockRegisterCount) return ReplyKind::Rejected;
    return ReplyKind::Value;
}

float BlockValue(int channel)
{
    const size_t index = comData.RegisterAddress[static_cast<size_t>(channel)] / 2u;
    return index < comData.LiveValues.size() ? comData.LiveValues[index] : 0.0f;
}

int AddressingMode()
{
    return RecSetForm && RecSetForm->RadioGroup1->ItemIndex() == 0 ? 0 : 1;
}

bool DecodeModbusReply(uint16_t Channel, const std::string& Unit)
{
    TForm1& f = *Form1;
    const uint8_t* data = nullptr;
    const int32_t n = f.Comm1->ReadInputByte(data) + 1;
    if (n > 0 && static_cast<size_t>(n) <= ReplyBuffer.size() && data) std::memcpy(ReplyBuffer.data(), data, static_cast<size_t>(n));
    const ReplyKind kind = ClassifyReply(ReplyBuffer, n, LastRequest);
    if (kind == ReplyKind::Rejected) return false;

    if (LastRequest.Count == BlockRegisterCount) {
        if (kind == ReplyKind::Value)
            for (size_t k = 0; k < 19; ++k)
                comData.LiveValues[k] = BytesToSingle(ReplyBuffer[3 + 4 * k], ReplyBuffer[4 + 4 * k],
                                                      ReplyBuffer[5 + 4 * k], ReplyBuffer[6 + 4 * k]);
        f.ProgressBar1->SetPosition(f.ProgressBar1->Max());
        for (int c = 0; c < ChannelCountMax; ++c)
            ShowLiveValue(c, BlockValue(c), comData.ChannelUnit[static_cast<size_t>(c)]);
        return true;
    }
    if (Channel < ChannelCountMax && kind == ReplyKind::Value) {
        const float v = BytesToSingle(ReplyBuffer[3], ReplyBuffer[4], ReplyBuffer[5], ReplyBuffer[6]);
        comData.LiveValues[Channel] = v;
        ShowLiveValue(Channel, v, Unit);
    }
    f.ProgressBar1->SetPosition(f.ProgressBar1->Position() + 1);
    return true;
}

}  // namespace rekvar
