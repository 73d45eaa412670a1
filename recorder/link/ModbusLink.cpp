// The request, its CRC and the decoding of replies into live values.
#include "recorder/link/ModbusLink.h"

#include <algorithm>
#include <cstring>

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

void StoreValue(size_t index, float v)
{
    comData.LiveValues[index] = v;
    RowValues[index] = v;
}

// Stores what an accepted reply brings under the channel(s) its request asked
// for, and shows it.
void StoreReply(const PendingRequest& request, ReplyKind kind)
{
    const auto value = [&](size_t k) {
        return kind == ReplyKind::Value ? BytesToSingle(ReplyBuffer[3 + 4 * k], ReplyBuffer[4 + 4 * k],
                                                        ReplyBuffer[5 + 4 * k], ReplyBuffer[6 + 4 * k])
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

bool ReadyToSend(const PendingRequest& next, std::chrono::steady_clock::time_point now)
{
    while (!Waiting.empty() && now - Waiting.front().SentAt >= RequestDeadline) Waiting.pop_front();
    for (const PendingRequest& w : Waiting)
        if (w.Step != Step && !(w.Step >= SeriesStart && w.SameQuestion(next))) return false;
    // The same question asked for an earlier step of this series: its reply
    // answers this step as well.
    for (PendingRequest& w : Waiting) w.Step = Step;
    return true;
}

void NoteRequestSent(PendingRequest request, std::chrono::steady_clock::time_point now)
{
    request.Step = Step;
    request.SentAt = now;
    Waiting.push_back(request);
    if (Waiting.size() > WaitingRequestLimit) Waiting.pop_front();
}

void ForgetWaitingRequests() { Waiting.clear(); }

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

ReplyMatch DecodeModbusReply()
{
    TForm1& f = *Form1;
    const uint8_t* data = nullptr;
    int32_t n = f.Comm1->ReadInputByte(data) + 1;
    const bool copied = n > 0 && static_cast<size_t>(n) <= ReplyBuffer.size() && data;
    if (copied) std::memcpy(ReplyBuffer.data(), data, static_cast<size_t>(n));
    if (Waiting.empty()) return ReplyMatch::Nothing;
    const PendingRequest request = Waiting.front();

    // A line that echoes what is sent puts the request in front of the reply.
    const std::array<uint8_t, 8> frame = ReadRequestFrame(request.Slave, request.FirstRegister, request.Count);
    if (copied && n >= 8 && std::equal(frame.begin(), frame.end(), ReplyBuffer.begin())) {
        if (n == 8) return ReplyMatch::Nothing;
        std::memmove(ReplyBuffer.data(), ReplyBuffer.data() + 8, static_cast<size_t>(n - 8));
        n -= 8;
    }
    const ReplyKind kind = ClassifyReply(ReplyBuffer, copied ? n : -1, request);
    if (kind == ReplyKind::Rejected) return ReplyMatch::Rejected;
    Waiting.pop_front();
    if (request.Step < SeriesStart) return ReplyMatch::Dropped;
    StoreReply(request, kind);
    return request.Step == Step ? ReplyMatch::Answered : ReplyMatch::Earlier;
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
