// Ovindra's reply dispatcher fed one block as the serial component queues it:
// the block goes through a pseudo-terminal into the component's input queue,
// the component's poll counts it, and Comm1ReceiveData runs twice: once as it
// arrives (a whole reply is taken then) and once after the line has fallen
// quiet (anything else is taken then). Whatever it accepted is then
// drawn, as the redraw timers it switched on would.
//
// Input: a flags byte, a parameter byte, then the block.
//   flags bit 0: a correct CRC is appended to the block
//   flags bit 1: the block's first byte becomes the instrument's address
//   flags bit 2: a recording is running (Record_RUN)
//   flags bit 3: the link is the instrument's USB port (CommPortType 1)
//   flags bit 4: the last request sent was the phase read (register 2116)
//   flags bit 5: the recording buffer is nearly full (parameter: packets left)
//   flags bits 6-7: requested length: one more packet, the longest, 16 packets
//                   more, or none
// Checks: a measurement or a recording changes only by a whole good reply the
// block holds (a block of several replies is taken apart, and noise around
// a good reply does not refuse it), a refused block changes neither; the
// recording never counts past its arrays; the views draw what was accepted.
#include <cstring>
#include <span>
#include <vector>

#include "analyser/Main.h"
#include "analyser/display/Record_Unit.h"
#include "analyser/files/DataRecords.h"
#include "analyser/link/Communication.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/PtyFixture.h"

using namespace ovindra;

namespace {

// Whether the block holds, anywhere, a whole read reply of n bytes with a
// good CRC (from the instrument's address, where the reply must come from
// there), and (with data) whose first size data bytes are those.
bool HoldsGoodRead(std::span<const uint8_t> block, size_t n, bool fromInstrument, const void* data = nullptr,
                   size_t size = 0)
{
    for (size_t at = 0; at + n <= block.size(); ++at) {
        const std::span<const uint8_t> reply = block.subspan(at, n);
        if ((fromInstrument && reply[0] != InstrumentAddress) || reply[1] != 3) continue;
        if (GetCRC(reply, static_cast<uint16_t>(n - 2)) != (reply[n - 1] << 8 | reply[n - 2])) continue;
        if (!data || std::memcmp(reply.data() + 3, data, size) == 0) return true;
    }
    return false;
}

}  // namespace


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    fuzzsupport::OvindraWindow& w = fuzzsupport::Ovindra();
    TForm1& f = *w.form;
    const uint8_t flags = data[0];
    const uint8_t param = data[1];
    std::vector<uint8_t> block(data + 2, data + size);
    if (block.size() > serial::INPUTBUFFERSIZE - 2) block.resize(serial::INPUTBUFFERSIZE - 2);
    if ((flags & 2) && !block.empty()) block[0] = 1;
    if (flags & 1) {
        const uint16_t crc = GetCRC(block, static_cast<uint16_t>(block.size()));
        block.push_back(static_cast<uint8_t>(crc));
        block.push_back(static_cast<uint8_t>(crc >> 8));
    }

    // The program's state when the block comes.
    InstrumentAddress = 1;
    Record_RUN = (flags & 4) ? 1 : 0;
    CommPortType = (flags & 8) ? 1 : 2;
    SentBuff[2] = (flags & 16) ? 2116 >> 8 : 0;
    SentBuff[3] = (flags & 16) ? 2116 & 0xFF : 100;
    constexpr uint32_t kPackets = kRecordCapacity / 1024;
    i_shift = (flags & 32) ? (kPackets - param % 4) * 1024 : (param % 8) * 1024;
    switch (flags >> 6) {
    case 0: Record_Length = i_shift + 1024; break;
    case 1: Record_Length = kPackets * 1024; break;
    case 2: Record_Length = i_shift + 16 * 1024; break;
    default: Record_Length = 0; break;
    }
    RecordData.Total_Record_quantity = i_shift;
    static const uint16_t windows[] = {64, 128, 256, 512};
    RecordData.Display_Number = windows[param >> 6];
    Communication_data.Old_Comm1_DataCount = -1;

    fuzzsupport::QueueBlock(*f.Comm1, *w.port, block);
    static SamplingDataType measurementBefore;
    std::memcpy(&measurementBefore, &Sampling_Data, sizeof Sampling_Data);
    const uint32_t shiftBefore = i_shift;
    const uint32_t totalBefore = RecordData.Total_Record_quantity;

    f.Comm1ReceiveData(f.Comm1);
    FUZZ_CHECK(Communication_data.Old_Comm1_DataCount == static_cast<int32_t>(block.size()));
    // The line then falls quiet: a block that is no whole reply is taken too.
    TakeQueuedAsQuiet();
    f.Comm1ReceiveData(f.Comm1);

    // A new measurement is one the block holds as a whole good reply from the
    // instrument; a recording moves on only with a whole good packet or header.
    if (std::memcmp(&measurementBefore, &Sampling_Data, sizeof Sampling_Data) != 0)
        FUZZ_CHECK(HoldsGoodRead(block, 2153, true, &Sampling_Data, kSamplingRegisterBytes));
    if (i_shift != shiftBefore || RecordData.Total_Record_quantity != totalBefore)
        FUZZ_CHECK(HoldsGoodRead(block, kRecordPacketBytes, false) || HoldsGoodRead(block, kRecordHeaderBytes, false));
    // A packet is stored whole or not at all, and never past the arrays; a
    // header starts the count again.
    FUZZ_CHECK(i_shift == shiftBefore || i_shift == 0 || (i_shift == shiftBefore + 1024 && i_shift <= kRecordCapacity));

    if (f.Timer_UpdataDisplay->Enabled()) f.Timer_UpdataDisplayTimer(f.Timer_UpdataDisplay);
    if (f.Frame_Record1->Timer_Updata_Record_Display->Enabled())
        f.Frame_Record1->Timer_Updata_Record_DisplayTimer(f.Frame_Record1->Timer_Updata_Record_Display);

    fuzzsupport::Settle(w);
    return 0;
}
