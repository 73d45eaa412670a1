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
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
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
// Ticks of the repeat timer since the last accepted reply or start command (up to 999).
extern int32_t TimeoutCount;

// The reply buffer: larger backlogs are never copied.
constexpr size_t ReplyBufferSize = 10241;
// Reply lengths and byte counts of the two modes.
constexpr int BusReplyLength = 9;
constexpr int BlockReplyLength = 81;
constexpr uint16_t BlockRegisterCount = 38;
// Floats in a block reply.
constexpr size_t BlockValueCount = 19;

// CRC-16/MODBUS over the first Count bytes of Data (at most Data's size).
uint16_t ModbusCRC16(std::span<const uint8_t> Data, size_t Count);
// The 8-byte function-3 request with its CRC.
std::array<uint8_t, 8> ReadRequestFrame(uint8_t SlaveAddress, uint16_t FirstRegister, uint16_t RegisterCount);
// Writes the 8-byte function-3 request; false (nothing written) on a closed port.
bool SendReadRegisters(uint8_t SlaveAddress, uint16_t FirstRegister, uint16_t RegisterCount);
// The float whose little-endian image the four bytes are, in the order given.
float BytesToSingle(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);

// A request as it was sent: what its reply is checked against and where the
// reply's value goes.
struct PendingRequest {
    uint8_t Slave = 0;
    uint16_t Count = 0;          // registers asked: 2 (bus mode) or 38 (single-slave mode)
    uint16_t FirstRegister = 0;
    int32_t Channel = 0;         // bus mode: the channel it asks for
    uint32_t Step = 0;           // the step of the pass it was sent for
    std::chrono::steady_clock::time_point SentAt{};
    bool AskedAgain = false;     // the same question went out more than once: its reply teaches no reply time

    bool SameQuestion(const PendingRequest& other) const
    {
        return Slave == other.Slave && Count == other.Count && FirstRegister == other.FirstRegister &&
               Channel == other.Channel;
    }
};

// ---- The requests under way ----
// Replies carry no register address, so they are matched by order: the
// requests sent and not yet answered wait in the order sent, and each reply
// answers the oldest one whose slave and reply length it fits. Every step of
// a pass (one channel's read in bus mode, one block read) has its own number.
// A start command or a settings change begins a new series of steps: replies
// to requests of an earlier series are dropped.
//
// A repeat leaves a doubt: a slave sends at most one reply per request it
// hears, but one reply to two copies of a question cannot tell whether the
// other copy's reply is lost or still to come. The copy left over keeps its
// place in the order: a reply to it is taken for its own question, and a
// request that the bytes could not tell from it (same slave and length,
// another question or an earlier series) waits until the copy is forgotten.
// A copy is forgotten once its slave has had the time to answer it: the
// request deadline, or the slowest reply that slave has shown if longer, and
// ReplyMargin more, from the copy's send, once the slave has answered
// KnownAfterReplies requests; before, UnknownSlaveTime. A reply time is
// learnt only from the reply to a question asked once (a reply to a repeated
// question may answer either copy), so a doubt never makes a slave look
// known or quicker than it showed. Requests to other slaves, and the same
// question asked again, never wait for it. So a doubt costs at most one
// repeat and one deadline's wait for a prompt slave; a reply later than that
// time is the limit of what the link can tell. In single-slave mode every
// request asks the same block, so a reply to any copy of it is the block's
// reply and ends every copy; a reply still to come for one of them is taken
// for the next request of the block (whose value it is) and, until the
// slave's time for it has passed, teaches no reply time.
constexpr std::chrono::milliseconds RequestDeadline{2500};
constexpr std::chrono::milliseconds ReplyMargin{1000};
constexpr uint32_t KnownAfterReplies = 20;
constexpr std::chrono::milliseconds UnknownSlaveTime{6000};
constexpr size_t WaitingRequestLimit = 100;
std::deque<PendingRequest>& WaitingRequests();
uint32_t CurrentStep();
void NextStep();
void BeginSeries();
// True when the current step's request `next` may go out at `now`: no
// waiting request of another step could have its reply taken for `next`
// (those past their slave's time are forgotten), and, while requests wait,
// no byte is under way (`bytesQueued`: the driver holds input not yet read;
// or a reply cut short waits for its rest, at most TailLife from its first
// byte, however long bytes keep coming without forming a reply). Bytes not
// yet read hold requests back until they are read; but once a read has
// brought bytes that form no reply, with no reply taken and no request sent
// since, bytes under way hold requests back at most TailLife from that read,
// however often new ones come: noise never holds requests back for good. A
// waiting request of this series that asks the same question then counts for
// the current step.
bool ReadyToSend(const PendingRequest& next, std::chrono::steady_clock::time_point now, bool bytesQueued = false);
// Notes a request sent (at `now`) for the current step.
void NoteRequestSent(PendingRequest request, std::chrono::steady_clock::time_point now);
// The link is met by silence: the current step's first request has waited
// past its deadline without an answer (the time in which the link holds the
// request back for a reply still owed is not silence; a line that brings
// bytes, spoilt replies or noise, but no valid reply is).
bool CurrentStepOverdue(std::chrono::steady_clock::time_point now);
// The current step's request (or a copy that counts for it) has gone out.
bool CurrentStepAsked();
// How many times the link began to hold a request back for a reply still
// owed to a request of another step.
uint32_t RequestsHeldBack();

// How a read of queued input was taken.
enum class ReplyKind {
    Value,      // a value reply to the request sent: stored and shown
    Exception,  // the slave asked could not serve it: "no value" for what it asked
    Rejected,   // CRC, slave, function, length or byte count wrong, or too long
};
// Checks a reply of n bytes against the request sent (n may be -1 after a
// purge or larger than the reply buffer).
ReplyKind ClassifyReply(std::span<const uint8_t> reply, int32_t n, const PendingRequest& request);

// What a receive event's bytes were. One read may hold several replies (and
// echoes of requests in front of them): each is taken by itself.
struct ReplyTally {
    bool Answered = false;  // a reply to the current step: stored and shown
    int Earlier = 0;        // replies to earlier steps: stored under their own channels
    int Dropped = 0;        // replies to requests of an earlier series
    int Spoilt = 0;         // replies of a waiting request's form whose CRC is wrong: that request is answered without a value
    bool Rejected = false;  // bytes that are no reply to a waiting request (skipped)
    bool Partial = false;   // a reply cut short: it waits for its rest
    bool Taken() const { return Answered || Earlier > 0 || Dropped > 0; }
};
// Takes all queued input behind any reply cut short before, and cuts it into
// replies: an exact echo of a waiting request is skipped, and each reply is
// matched with the oldest waiting request it fits (slave, function, length,
// byte count, CRC). A value or exception reply is stored under the
// channel(s) its request asked for and shown. Bytes in front of a reply that
// fit no reply (stray bytes, noise) are skipped one by one, so the reply
// behind them is still found. A reply of a waiting request's form (slave,
// function, byte count, length) with a wrong CRC, and no reply starting
// within it, answers that request without a value: its reply came spoilt.
ReplyTally DecodeModbusReply();
// A reply cut short waits for its rest (its bytes, however few, are taken at
// the next receive event).
bool ReplyTailWaiting();
// Forgets a reply cut short whose bytes have kept coming, or waited, longer
// than the rest of a reply could take (TailLife from its first byte).
void DropStaleReplyTail(std::chrono::steady_clock::time_point now);
constexpr std::chrono::milliseconds TailLife{1000};

// ---- Live values ----
// "No value" is a NaN.
inline constexpr float NoValue = std::numeric_limits<float>::quiet_NaN();
// The value a channel shows in single-slave mode: the block's float at its
// quantity index; no value for an index beyond the block.
float BlockValue(int channel);
// The value a recorded row takes for a channel: as the live value, but no
// value until the channel (or the block) has been read since the recording
// started.
float RowValue(int channel);
// A recording starts: the rows take no value from before it.
void ForgetRowValues();
// The settings changed (a mode switch, another
// port): every live value is "no value" until its channel is read again, and
// replies to requests sent before are dropped. The panels show it.
void LinkSettingsChanged();
// OK in the record settings: `before` is the channel table as it was. A
// channel that now reads something else (in bus mode another slave or
// quantity, or switched on or off; in single-slave mode another slave for
// the block) is "no value" until read again, and replies to requests sent
// before are dropped; every other channel keeps its value. The panels show
// each channel's value in its unit.
void ChannelTableChanged(const comDataType& before);
// Forgets every waiting request, any reply cut short and what the slaves'
// replies have shown (as at a program start).
void ForgetWaitingRequests();

// Shows a channel's value with its unit on its live-value panel.
void ShowLiveValue(int channel, float value, const std::string& unit);

// 0 single-slave mode, 1 bus mode: read from the record settings dialog.
int AddressingMode();

}  // namespace rekvar
