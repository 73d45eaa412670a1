#pragma once
// The recorder's Modbus RTU polling link: the channel table with the live
// values, the sampling state, the read request with its CRC and the decoding
// of replies. The handlers that drive the exchange (the sampling buttons, the
// send and repeat timers, the receive event) are members of TForm1, defined
// in this folder.
//
// Single-slave mode reads 38 registers from register 0 of channel A's slave
// each cycle; bus mode reads the 2 registers of one channel at a time, the
// switched-on channels one after another. The mode is read from the record
// settings dialog at every use.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace rekvar {

constexpr int ChannelCountMax = 12;
constexpr int LiveValueCount = 65;

struct comDataType {
    int32_t CurrentChannel = 0;                       // channel of the request under way (bus mode)
    std::array<uint8_t, ChannelCountMax> SlaveAddress{};
    std::array<uint16_t, ChannelCountMax> RegisterAddress{};  // 2 x quantity index
    std::array<bool, ChannelCountMax> ChannelSwitch{};
    std::array<std::string, ChannelCountMax> ChannelUnit;
    std::array<float, LiveValueCount> LiveValues{};   // bus mode: per channel; single-slave mode: the block
    int32_t LastChannel = 0;                          // highest switched-on channel
    int32_t ChannelCount = 0;                         // switched-on channels
};

extern comDataType comData;
// 0 stopped, 1 single sampling, 2 continuous sampling.
extern uint8_t SamplingMode;
// Ticks of the repeat timer since the last receive event or start command (up to 999).
extern int32_t TimeoutCount;

// The reply buffer: larger backlogs are never copied.
constexpr size_t ReplyBufferSize = 10241;
// Reply lengths and byte counts of the two modes.
constexpr int BusReplyLength = 9;
constexpr int BlockReplyLength = 81;
constexpr uint16_t BlockRegisterCount = 38;

// CRC-16/MODBUS over the first Count bytes of Data (at most Data's size).
uint16_t ModbusCRC16(std::span<const uint8_t> Data, size_t Count);
// Writes the 8-byte function-3 request; false (nothing written) on a closed port.
bool SendReadRegisters(uint8_t SlaveAddress, uint16_t FirstRegister, uint16_t RegisterCount);
// The float whose little-endian image the four bytes are, in the order given.
float BytesToSingle(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);

// What a reply is checked against: the request as it was sent.
struct PendingRequest {
    uint8_t Slave = 0;
    uint16_t Count = 0;  // registers asked: 2 (bus mode) or 38 (single-slave mode)
};
extern PendingRequest LastRequest;

// How a read of queued input was taken.
enum class ReplyKind {
    Value,      // a value reply to the request sent: stored and shown
    Exception,  // the slave asked could not serve it: answered without a value
    Rejected,   // CRC, slave, function, length or byte count wrong, or too long
};
// Checks a reply of n bytes against the request sent (n may be -1 after a
// purge or larger than the reply buffer).
ReplyKind ClassifyReply(std::span<const uint8_t> reply, int32_t n, const PendingRequest& request);

// Takes all queued input and, for an accepted reply, stores and shows the
// value(s) of the given channel (bus mode) or of the block (single-slave
// mode). True when the reply counts as answered (a value or an exception).
bool DecodeModbusReply(uint16_t Channel, const std::string& Unit);
// The value a channel shows in single-slave mode: LiveValues at its quantity
// index, 0 for an index beyond the table.
float BlockValue(int channel);

// Shows a channel's value with its unit on its live-value panel.
void ShowLiveValue(int channel, float value, const std::string& unit);

// 0 single-slave mode, 1 bus mode: read from the record settings dialog.
int AddressingMode();

}  // namespace rekvar
