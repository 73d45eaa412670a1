// Waveform recording: the record tab's start and stop buttons and the rate
// list. The instrument streams the samples without further requests.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "analyser/Main.h"
#include "analyser/files/DataRecords.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/Unit_Options.h"
#include "platform/Dialogs.h"

namespace ovindra {

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;

// When the next whole packet of a running recording is overdue, and when the
// recording's header came: packet k is due by the time of its samples after
// the header, its time on the line and a margin, however the packets before
// it came, so a line that falls ever further behind ends the recording.
Clock::time_point NextPacketDue{};
Clock::time_point HeaderAt{};
// What a packet may take beyond that: the instrument's own pace, pauses on
// the line and the component's polls.
constexpr uint32_t kPacketMarginMs = 3000;
// The instrument cannot send a packet before its samples are taken: packet k
// not before k + 1 packets' samples after the start went out. When the start
// went out, and when the next packet can begin at the earliest.
Clock::time_point StartSentAt{};
Clock::time_point NextPacketEarliest{};
// What a request sent during a recording leaves beyond its and its answer's
// time on the line before the next packet can begin: the time from the look
// to the request's last byte on a loaded machine, and the instrument's answer.
constexpr uint32_t kRequestGuardMs = 200;

// The time of a packet's 1024 samples at the recording's rate.
uint32_t PacketSamplesMs()
{
    const double ms = 1024.0 * static_cast<double>(RecordData.Sampling_Rate) * 1000.0;
    return ms > 0 && ms < 600000 ? static_cast<uint32_t>(ms) : 0;
}

void PacketDueAfter(uint32_t lineBytes)
{
    NextPacketDue = Clock::now() + std::chrono::milliseconds(uint64_t{PacketSamplesMs()} + LineTimeMs(lineBytes) +
                                                             kPacketMarginMs);
}

}  // namespace

void AwaitRecordPacket()
{
    if (Record_RUN != 1) return;
    const Clock::time_point now = Clock::now();
    if (i_shift == 0) HeaderAt = now;  // the header
    const uint64_t packets = i_shift / 1024 + 1;
    NextPacketDue = HeaderAt + std::chrono::milliseconds(packets * PacketSamplesMs() + LineTimeMs(kRecordPacketBytes) +
                                                         kPacketMarginMs);
    NextPacketEarliest = StartSentAt + std::chrono::milliseconds(packets * PacketSamplesMs());
    // The packet is awaited as long as the recording waits for it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(NextPacketDue - now).count();
    ExpectReply(kRecordPacketBytes, static_cast<uint32_t>(std::max<int64_t>(0, left - LineTimeMs(kRecordPacketBytes))));
}

bool RecordPacketOverdue() { return Record_RUN == 1 && Clock::now() >= NextPacketDue; }

bool RoomBeforeNextPacket(uint32_t Bytes, uint32_t PauseMs)
{
    if (Record_RUN != 1) return true;
    return Clock::now() + std::chrono::milliseconds(uint64_t{LineTimeMs(Bytes)} + PauseMs + kRequestGuardMs) <=
           NextPacketEarliest;
}

// Samples per 50 Hz cycle by rate index; seconds by length index.
uint16_t SamplesPerCycle(int rateIndex)
{
    static const uint16_t table[] = {16, 32, 64, 128};
    return rateIndex >= 0 && rateIndex <= 3 ? table[rateIndex] : 16;
}

uint32_t RecordSeconds(int lengthIndex)
{
    static const uint32_t table[] = {5, 10, 30, 60, 120, 240, 480, 960};
    return lengthIndex >= 0 && lengthIndex <= 7 ? table[lengthIndex] : 5;
}

// The points of a recording: rounded up to whole packets of 1024.
uint32_t RecordPoints(uint16_t samplesPerCycle, uint32_t seconds)
{
    const uint64_t points = static_cast<uint64_t>(samplesPerCycle) * 50 * seconds;
    return static_cast<uint32_t>((points + 1023) / 1024 * 1024);
}

void TForm1::sSpeedButton24Click(TObject* Sender)
{
    SetPanelText(3, dString[20]);
    sSpeedButton8->Click();
    sSpeedButton4->SetEnabled(false);
    sSpeedButton6->SetEnabled(false);
    sSpeedButton8->SetEnabled(true);
    sSpeedButton24->SetEnabled(false);

    // A late reply is thrown away: once it is in whole (a packet in flight
    // after a stop too), and with whatever still comes until the line is
    // quiet, so that no part of it can arrive together with the header.
    WaitForFreeLink();
    const uint8_t* block = nullptr;
    const int32_t h = Comm1->ReadInputByte(block);
    if (block && h >= 0) std::memcpy(ByteRecieve.data(), block, static_cast<size_t>(h) + 1);
    DrainLine();
    ReplyTaken();

    sSpeedButton8->Click();

    const uint16_t c = SamplesPerCycle(sComboBox1->ItemIndex());
    const uint32_t points = RecordPoints(c, RecordSeconds(sComboBox2->ItemIndex()));
    Record_Length = points;
    Record_RUN = 1;
    if (sComboBox3->ItemIndex() < 0) sComboBox3->SetItemIndex(0);
    if (sComboBox4->ItemIndex() < 0) sComboBox4->SetItemIndex(0);
    const int u = sComboBox3->ItemIndex() < 0 ? 0 : sComboBox3->ItemIndex();
    const int i = sComboBox4->ItemIndex() < 0 ? 0 : sComboBox4->ItemIndex();
    StartSentAt = Clock::now();
    ReadInstrumentRecdorCommand(InstrumentAddress, 5000, c, points, static_cast<uint8_t>(u), static_cast<uint8_t>(i));

    RecordData.Total_Record_quantity = points;
    RecordData.Sampling_Rate = 1.0f / c / 50;
    RecordData.U_RANGE = static_cast<uint8_t>(u);
    RecordData.I_RANGE = static_cast<uint8_t>(i);
    NextPacketEarliest = StartSentAt + std::chrono::milliseconds(PacketSamplesMs());
    PacketDueAfter(kRecordHeaderBytes + kRecordPacketBytes);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(NextPacketDue - Clock::now()).count();
    AwaitHeaderFor(static_cast<uint32_t>(std::max<int64_t>(0, left)));
    sProgressBar1->SetPosition(0);
    Communication_data.commBusy = false;
    UsbConnCounter = 0;
    UsbResetcount = 0;
    Frame_Options->Timer1->SetInterval(2000);
    std::memset(RecordData.U1_Sampling, 0, 409601 * sizeof(int16_t));
    std::memset(RecordData.I1_Sampling, 0, 409601 * sizeof(int16_t));
}

void TForm1::sSpeedButton25Click(TObject* Sender)
{
    Record_RUN = 0;
    ReadInstrumentRecdorCommand(InstrumentAddress, 5000, 0, 0, 0, 0);
    if (CommPortType == 1) {
        Frame_Options->Timer1->SetInterval(100);
        Quirn_Connection_Timer1->SetEnabled(true);
    }
    sSpeedButton24->SetEnabled(true);
    sSpeedButton8->Click();
}

void RecordingFailed()
{
    Form1->sSpeedButton25->Click();
    // What is left of a block given up may still come: only the stop goes
    // out until the line has been quiet.
    ForgetRecording(true);
    ShowMessage("Communication error, please restart!");
}

void TForm1::sComboBox1Change(TObject* Sender)
{
    if (CommPortType != 1) return;
    if (sComboBox1->ItemIndex() == 3) {
        if (sComboBox2->Items().Count() > 3) sComboBox2->Items().Delete(4);
        sComboBox2->SetItemIndex(3);
    } else if (sComboBox2->Items().Count() < 5) {
        sComboBox2->Items().Add("120S");
    }
}

}  // namespace ovindra
