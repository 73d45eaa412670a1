// The reply dispatcher: takes each awaited reply once it is whole (its length
// is known) and any other input once it cuts into whole replies or the line
// has been quiet, accepts it on its CRC and acts by its function code and
// length; a block of several replies that came in together is taken apart
// into them.
#include <cstring>
#include <vector>

#include "analyser/Main.h"
#include "analyser/display/Record_Unit.h"
#include "analyser/files/DataRecords.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/SettingsRecords.h"
#include "analyser/settings/Unit_Options.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

namespace ovindra {

using namespace platform;

std::function<void(const std::string&)> ShowPhaseReadBack;

namespace {

// The stop request is sent once for a recording that outgrew the buffers.
bool OverflowStopSent = false;

void StoreHeader(TForm1& f)
{
    std::memcpy(&RecordHeader, &ByteRecieve[3], sizeof RecordHeader);
    i_shift = 0;
    OverflowStopSent = false;
    f.sProgressBar1->SetPosition(0);
    RecordData.U1Gene = RecordHeader.U1Gene;
    RecordData.I1Gene = RecordHeader.I1Gene;
    RecordData.RecordDateTime = Now();
    if (CommPortType == 1) f.Quirn_Connection_Timer1->SetEnabled(false);
    AwaitRecordPacket();
}

void StorePacket(TForm1& f)
{
    std::memcpy(&RecordInstrumentData, &ByteRecieve[3], sizeof RecordInstrumentData);
    if (static_cast<uint64_t>(i_shift) + 1024 > kRecordCapacity) {
        // No room left: nothing is stored and the instrument is told to stop.
        if (Record_RUN == 1) {
            OverflowStopSent = true;
            f.sSpeedButton25Click(f.sSpeedButton25);
        } else if (!OverflowStopSent) {
            OverflowStopSent = true;
            ReadInstrumentRecdorCommand(InstrumentAddress, 5000, 0, 0, 0, 0);
        }
        return;
    }
    std::memcpy(&RecordData.U1_Sampling[i_shift], RecordInstrumentData.u1_Sampling, sizeof RecordInstrumentData.u1_Sampling);
    std::memcpy(&RecordData.I1_Sampling[i_shift], RecordInstrumentData.i1_Sampling, sizeof RecordInstrumentData.i1_Sampling);
    i_shift += 1024;
    RecordData.Total_Record_quantity = i_shift;
    f.sProgressBar1->SetMax(static_cast<int>(Record_Length) - 1);
    f.sProgressBar1->SetPosition(static_cast<int>(i_shift));
    UsbConnCounter = 0;
    UsbResetcount = 0;
    f.SetPanelText(3, "Total Sampling Points: " + IntToStr(i_shift));
    f.SetPanelText(4, "Total Sample Packet: " + IntToStr(static_cast<int64_t>(RecordInstrumentData.PackNumber) + 1));
    if (i_shift == Record_Length) {
        Record_RUN = 0;
        f.sSpeedButton24->SetEnabled(true);
        if (CommPortType == 1) {
            f.Frame_Options->Timer1->SetInterval(100);
            f.Quirn_Connection_Timer1->SetEnabled(true);
        }
        f.SetPanelText(4, hString[15]);
    }
    RecordData.Point_Start = RecordData.Total_Record_quantity - RecordData.Display_Number;
    f.Frame_Record1->Timer_Updata_Record_Display->SetEnabled(true);
    f.Frame_Record1->sScrollBar1->SetMax(static_cast<int>(Record_Length));
    f.Frame_Record1->sScrollBar1->SetPosition(static_cast<int>(RecordData.Point_Start));
    AwaitRecordPacket();
}

void AddressChanged(TForm1& f)
{
    TFrame_Instrument_Options& page = *f.Frame_Instrument_Options;
    TFrame_Options& options = *f.Frame_Options;
    page.Timer2->SetEnabled(false);
    options.sComboBox1->SetItemIndex(page.sComboBox4->ItemIndex() == 0 ? 3 : 7);
    options.sEdit1->SetText(page.sEdit10->Text());
    options.sButton2->Click();
    page.sLabel1->SetCaption("");
    page.sLabel3->SetCaption("");
    ShowMessage(dString[16]);
    f.SetPanelText(3, dString[17]);
}

// The CRC-failure path: the scheduler repeats what needs repeating. A
// recording cannot go on; its loss is no failed measurement, and nothing is
// asked again for it.
void BrokenBlock(TForm1& f)
{
    if (Record_RUN == 1) {
        RecordingFailed();
        return;
    }
    f.Continuous_Read_Timer->SetEnabled(true);
    Communication_data.CRC_Equal_flag = false;
    f.Frame_Instrument_Options->SettingsReplyBroken();
}

// Acts on the good reply of length bytes in ByteRecieve. Returns false for a
// reply that counts as broken: the measurement, settings and phase replies
// must come from the instrument's own address.
bool HandleReply(TForm1& f, int32_t length)
{
    const uint8_t from = ByteRecieve[0];
    const bool fromInstrument = from == InstrumentAddress;
    if (ByteRecieve[1] == 3 && (length == 9 || length == 31 || length == 2153) && !fromInstrument) return false;
    Communication_data.CRC_Equal_flag = true;

    if (ByteRecieve[1] == 3) {
        switch (length) {
        case 7:
            if (from == 0) {
                TFrame_Instrument_Options& page = *f.Frame_Instrument_Options;
                page.sLabel1->SetCaption(ByteRecieve[4] != 0 ? dString[12] : dString[11]);
                page.sLabel3->SetCaption(dString[13] + IntToStr(ByteRecieve[3]));
                page.Timer1->SetEnabled(false);
            }
            if (fromInstrument) f.Frame_Instrument_Options->sComboBox6->SetItemIndex(ByteRecieve[3]);
            break;
        case 9:
            if (SentBuff[2] * 256 + SentBuff[3] == 2116) {
                float phase;
                std::memcpy(&phase, &ByteRecieve[3], sizeof phase);
                if (ShowPhaseReadBack) ShowPhaseReadBack(FloatToStr(phase));
            }
            break;
        case kRecordHeaderBytes: StoreHeader(f); break;
        case 31:
            std::memcpy(&Instrument_SetData, &ByteRecieve[3], kInstrumentSettingsBytes);
            f.Frame_Instrument_Options->Decode_Set_Data();
            break;
        case 2153:
            std::memcpy(&Sampling_Data, &ByteRecieve[3], kSamplingRegisterBytes);
            Sampling_Data.TestTime = Now();
            f.Timer_UpdataDisplay->SetEnabled(true);
            f.SetPanelText(3, dString[14]);
            f.ReReadTimer->SetEnabled(false);
            break;
        case kRecordPacketBytes: StorePacket(f); break;
        default: break;
        }
    } else if (ByteRecieve[1] == 9 && length >= 5) {
        const int reg = ByteRecieve[4] * 256 + ByteRecieve[3];
        if (reg == 2000) {
            f.Frame_Instrument_Options->sLabel42->SetCaption(dString[15]);
            f.SetPanelText(3, dString[15]);
            f.sProgressBar1->SetPosition(Communication_data.MaxRxByte);
        } else if (reg == 8000) {
            AddressChanged(f);
        }
    }
    f.Continuous_Read_Timer->SetEnabled(true);
    return true;
}

// A block that fails its CRC as a whole may hold several replies that came
// in together: it is cut from its start into whole replies, each handled as if
// it had come alone. What cannot be cut takes the CRC-failure path.
void HandleMergedBlock(TForm1& f, int32_t length)
{
    // A reply's handling can run the message loop, and with it the next
    // receive event, which reuses ByteRecieve: the block is kept apart.
    const std::vector<uint8_t> block(ByteRecieve.begin(), ByteRecieve.begin() + length);
    size_t at = 0;
    while (at < block.size()) {
        const size_t n = LeadingReplyLength(std::span(block).subspan(at));
        if (n == 0) break;
        std::memcpy(ByteRecieve.data(), &block[at], n);
        at += n;
        if (!HandleReply(f, static_cast<int32_t>(n))) BrokenBlock(f);
    }
    if (at < block.size()) BrokenBlock(f);
}

// Reads the first take bytes of the input, as judged, and acts on them.
void TakeBlock(TForm1& f, uint32_t take)
{
    const auto length = static_cast<int32_t>(TakeInput(take));
    const int32_t h = length - 1;

    // Fewer than three bytes, or nothing at all, cannot carry a CRC.
    const bool whole = length >= 3 && GetCRC(ByteRecieve, static_cast<uint16_t>(h - 1)) ==
                                          ByteRecieve[static_cast<size_t>(h)] * 256 + ByteRecieve[static_cast<size_t>(h - 1)];
    if (!whole)
        HandleMergedBlock(f, length);
    else if (!HandleReply(f, length))
        BrokenBlock(f);
}

}  // namespace

void TForm1::Comm1ReceiveData(TObject* Sender)
{
    switch (Comm1->BaudRate()) {
    case serial::br4800: Sleep(500); break;
    case serial::br9600: Sleep(250); break;
    case serial::br14400: Sleep(75); break;
    default: break;
    }

    // A reply is taken when it is whole, never because two polls saw the same
    // count: after a blocking wait the poll's late tick comes twice within a
    // few ms.
    uint32_t take = 0;
    const LinkInput input = JudgeInput(take);
    const int32_t count = static_cast<int32_t>(Comm1->DataCount2() & 0xFFFF);
    if (input != LinkInput::None && count != Communication_data.Old_Comm1_DataCount && Record_RUN != 1) {
        sProgressBar1->SetMax(Communication_data.MaxRxByte);
        sProgressBar1->SetPosition(count);
    }
    Communication_data.Old_Comm1_DataCount = count;
    if (input == LinkInput::Whole) TakeBlock(*this, take);
}

void EndStalledRecording()
{
    if (!RecordPacketOverdue() || !Form1) return;
    TForm1& f = *Form1;
    // The packets that came in whole are taken; a recording whose next packet
    // is still overdue then (the line cannot carry it, or it stopped) ends
    // with them.
    uint32_t take = 0;
    while (RecordPacketOverdue() && JudgeInput(take) == LinkInput::Whole) TakeBlock(f, take);
    if (RecordPacketOverdue()) RecordingFailed();
}

}  // namespace ovindra
