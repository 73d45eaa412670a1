#pragma once
// The analyser's requests to the instrument: the request buffer, the three
// request builders and the frames' CRC, and the link record shared with the
// reply dispatcher and the request scheduler.
//
// Frames are Modbus RTU: register numbers, counts and the recording request's
// point count go most significant byte first, the CRC least significant byte
// first, and data bytes are the memory images of the program's records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/SysUtils.h"

namespace serial {
class TComm;
}

namespace ovindra {

// The request buffer: every builder writes its frame here from byte 0 and
// sends it from here, so it holds the last frame sent (bytes after that frame
// keep older contents).
extern std::array<uint8_t, 128> SentBuff;

#pragma pack(push, 1)
struct CommunicationType {
    uint8_t Comm_Mode;               // 1 continuous measurement, 0 single or stopped
    bool commBusy;                   // true: the link is free
    bool CRC_Equal_flag;             // the last block read passed its CRC
    int32_t Old_Comm1_DataCount;     // input count of the stable-count test
    int32_t Error_Count;             // reserved
    int32_t MaxRxByte;               // reply length the last read request expects
    uint8_t Communication_Pointer;   // 0 measurement read, 1 clear, 2 start, 3 stop integration
    bool Task_flag[65];              // [0] measuring, [1] clear, [2] start, [3] stop pending, [4] keep-alive pending
};
#pragma pack(pop)
static_assert(sizeof(CommunicationType) == 81);
static_assert(offsetof(CommunicationType, commBusy) == 1);
static_assert(offsetof(CommunicationType, CRC_Equal_flag) == 2);
static_assert(offsetof(CommunicationType, Old_Comm1_DataCount) == 3);
static_assert(offsetof(CommunicationType, Error_Count) == 7);
static_assert(offsetof(CommunicationType, MaxRxByte) == 11);
static_assert(offsetof(CommunicationType, Communication_Pointer) == 15);
static_assert(offsetof(CommunicationType, Task_flag) == 16);

// The link record of the program.
extern CommunicationType Communication_data;

// The serial component the requests go through: the main window's Comm1,
// handed over when the window is created. Without one, every builder acts as
// on a closed port.
void SetCommunicationComm(serial::TComm* comm);
serial::TComm* CommunicationComm();

// Function 3: reads Count registers from Register. Sets MaxRxByte to the
// reply's length, Count * 2 + 5.
bool ReadInstrumentCommand(uint8_t Address, uint16_t Register, uint16_t Count);
// Function 16: writes the first Length bytes of Data (1 to 119, the most the
// request buffer holds) from Register. A longer Length, or one beyond Data,
// sends nothing and gives false.
bool WriteInstrumentBlockByte(uint8_t Address, uint16_t Register, std::span<const uint8_t> Data, uint16_t Length);
// The 14-byte recording request (Register 5000): samples per cycle, the number
// of points to record and the voltage and current range, all 0 to stop. Sets
// MaxRxByte to Points * 4 + 8.
bool ReadInstrumentRecdorCommand(uint8_t Address, uint16_t Register, uint16_t SamplesPerCycle, uint32_t Points,
                                 uint8_t VoltageRange, uint8_t CurrentRange);
// All three build and send nothing on a closed port, leave SentBuff and
// MaxRxByte alone and return false; otherwise they send the frame in one block
// and return whether it was written. None waits for a reply.

// CRC-16/MODBUS (start 0xFFFF, reflected polynomial 0xA001) over the first
// Length bytes of Data (at most Data's size).
uint16_t GetCRC(std::span<const uint8_t> Data, uint16_t Length);

// Lengths of the recording's replies: the header, then the packets.
constexpr uint32_t kRecordHeaderBytes = 25;
constexpr uint32_t kRecordPacketBytes = 4109;

// The length of the whole, CRC-checked reply that Block starts with, 0 when
// it starts with none. Tried are the lengths the program's requests are
// answered with (reads and recordings, acknowledgements, echoed writes and
// exception replies), so that replies that came in together can be taken
// apart.
size_t LeadingReplyLength(std::span<const uint8_t> Block);

// ------------------------------------------------------------ awaited replies
//
// The link keeps the replies its requests are answered with, in the order the
// requests went out: each one's length, the address and function code it
// starts with, the request (to ask it again) and when it is given up if none
// of it has come. A reply that has begun is taken only when it is whole (its
// length is in) or plainly not that reply (another address or function code).
// Input the link does not wait for is taken when it cuts into whole replies or
// once it has been quiet for kQuietMs by the clock.
//
// Pauses inside an awaited reply of up to kLongestPauseMs are waited for. A
// reply that pauses longer is late: its rest is still taken when it comes
// before the line has been quiet as long again (a recording's header and
// packets longer: see AwaitHeaderFor); after that its bytes are thrown away
// and its request asked again, on a quiet line. No request goes out over
// input the link is still waiting on.
//
// Input that never ends (a reply trickling on and on) is given up once the
// longest reply's time on the line, a margin and both pause allowances have
// passed since it began, as a reply that never came is: its bytes, and what
// follows them without a pause, are thrown away, and the requests still
// awaited are forgotten, so that their owners ask again as for a lost reply.
constexpr uint32_t kQuietMs = 200;
constexpr uint32_t kLongestPauseMs = 1000;

// A recording packet is awaited (in place of anything awaited before): the
// time of its bytes on the line, ExtraMs and a margin before it is given up.
// A packet that has begun is waited for as long, whatever it pauses, as a
// header is (see AwaitHeaderFor), and no request goes out over it.
void ExpectReply(uint32_t Bytes, uint32_t ExtraMs = 0);
// The header of the recording start just sent is awaited ExtraMs longer than
// its time on the line and the margin: as long as the recording waits for
// its first packet (an instrument late with it must not make the header
// unawaited input that its packets, streaming behind it, never let be taken).
// A header that has begun is waited for as long, whatever it pauses, and no
// request goes out over it; once that wait has run out, what came of it is
// taken as it came (a broken block), and the start is not sent again.
void AwaitHeaderFor(uint32_t ExtraMs);
// The time Bytes take on the line at the component's baud rate, in ms (0
// without a component).
uint32_t LineTimeMs(uint32_t Bytes);
// Forgets every awaited reply.
void ReplyTaken();
// Forgets the awaited replies none of whose bytes have come.
void ForgetUnbegunReplies();
// The recording has ended (its stop was sent, or it was given up): its header
// and packets are no longer awaited, begun or not, with the other replies
// none of whose bytes have come. A block of it that comes whole is still
// taken; what comes of one that is not whole is thrown away (no reply of
// anybody's, never taken for another, no broken block either) until the line
// has been quiet for twice kLongestPauseMs. With HoldLine (a recording given
// up, whose rest may still be owed) the link counts as busy until then too.
void ForgetRecording(bool HoldLine);

enum class LinkInput {
    None,      // nothing queued (or what was queued was thrown away)
    Arriving,  // a reply under way: wait
    Whole,     // a block to take: the first Take bytes of the input
};
// Looks at the queued input (without taking it). Gives up the awaited replies
// that never began, a late one whose line has been quiet too long (asking its
// request again) and input that never ends.
LinkInput JudgeInput(uint32_t& Take);
// Reads the first Take bytes of the input, as judged, into ByteRecieve from
// index 0 and tells how many came (the component's own read would throw the
// whole queue away once more than its buffer holds is queued, judged replies
// with it). Then the awaited replies the block answers count as taken.
uint32_t TakeInput(uint32_t Take);
// The input queued now counts as quiet since long ago, as if the clock had
// run on (for a caller that cannot wait for it, such as a fuzz target).
void TakeQueuedAsQuiet();
// True while a reply is under way or an awaited reply is not yet all in, and
// while a given-up recording's rest may still come; no request goes out then,
// and the USB watchdog neither sends nor reopens.
bool LinkBusy();
// True while a given-up recording's rest may still come and the link holds
// every request back for it (see ForgetRecording).
bool LinkHeld();
// True while any reply or recording packet is awaited (nothing is judged).
bool AwaitingReply();
// Waits (blocking the thread) until no reply is under way and every awaited
// one is in (or given up); never for a given-up recording's rest.
void WaitForFreeLink();
// Waits (blocking the thread) while a reply is under way.
void WaitWhileReplyArriving();
// Throws away what is queued and what still comes, until the line has been
// quiet for QuietMs (at most a few seconds), counting the quiet the link saw
// before the call.
void DrainLine(uint32_t QuietMs = kQuietMs);

// ---------------------------------------------------------------- link state

extern uint8_t InstrumentAddress;   // the instrument's bus address
extern uint8_t CommNumber;          // ports listed by the last search
extern std::array<uint8_t, 26> CommNB;  // COM numbers of the instrument's USB ports
extern uint8_t CommPortNumber;      // COM number of the last search
extern uint8_t CommOpenEN;          // 1 once a search has finished
extern int32_t UsbConnCounter;      // watchdog ticks since the last input
extern int32_t UsbResetcount;       // the same, for the port reopen
// 1: the instrument's USB port; 0 or 2: another port.
extern uint8_t CommPortType;
extern std::array<uint8_t, 65536> ByteRecieve;  // the last block read
// The USB product id of the instrument's serial bridge.
extern const std::string InstrumentPID;

// Shows the phase the calibration window read back (set by that window).
extern std::function<void(const std::string&)> ShowPhaseReadBack;

// Lists the ports, marks the instrument's USB ports, opens the saved port and
// asks the instrument for its settings.
void Search_Communication_Port();
// The text between the first start marker and the next end marker after it.
using platform::GetStr;
// 1 to 255 selects COM1 to COM255 for the component (without reopening); 0
// leaves it.
void SetCommPort(uint8_t Number);

// The record tab's lists turned into the recording request: samples per
// 50 Hz cycle by rate index (16, 32, 64, 128; anything else 16), seconds by
// length index (5 to 960; anything else 5), and the points, rounded up to
// whole packets of 1024 samples.
uint16_t SamplesPerCycle(int rateIndex);
uint32_t RecordSeconds(int lengthIndex);
uint32_t RecordPoints(uint16_t samplesPerCycle, uint32_t seconds);

// Ends a running recording as its stop button does, keeping the samples
// received, and tells the user with the recording's failure message. What
// is left of a block given up may still come: until the line has been quiet,
// nothing goes out after the stop (ForgetRecording).
void RecordingFailed();

// A running recording waits for its next whole packet: for the packet's
// samples at the recording's rate, its time on the line and a margin (from the
// start, the header's time too). The header and every packet call this.
void AwaitRecordPacket();
bool RecordPacketOverdue();
// Outside a recording true; during one, whether requests and their answers
// of Bytes on the line, with PauseMs of pauses between them, are through
// before the next packet can begin (the instrument streams it unasked, and no
// request may go out over it).
bool RoomBeforeNextPacket(uint32_t Bytes, uint32_t PauseMs);
// The watchdog's check, on any port type: a running recording whose next
// whole packet is overdue takes what has come in as it is (its whole packets
// are kept) and, unless that brought a packet, ends as on a lost port.
void EndStalledRecording();

}  // namespace ovindra
