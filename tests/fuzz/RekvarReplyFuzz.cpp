// Rekvar's reply decoding in both modes: the block goes through a
// pseudo-terminal into the serial component's queue and the receive event
// runs once, as the component's poll would raise it.
//
// Input: a flags byte, a parameter byte, a quantity byte, then the block.
//   flags bit 0: a correct CRC is appended to the block
//   flags bit 1: bus mode (2 registers of one channel), else single-slave
//                mode (the 38-register block)
//   flags bit 2: the block's first byte becomes the slave asked
//   flags bits 3-4: sampling state (stopped, single, continuous)
//   parameter: the channel under way and the slave asked
//   quantity: the channels' quantity indexes (some past the value table)
// Checks: only a value or exception reply to the request as sent (its CRC,
// the slave asked, function 3, length 9 with 4 data bytes in bus mode or 81
// with 76 in single-slave mode), whole somewhere in the block (stray bytes
// and echoes in front of it are skipped), changes a live value, and only the
// channel asked (bus mode) or the block's 19 values; everything else leaves
// them as they were.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "recorder/Unit1.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/RekvarWindow.h"
#include "tests/support/PtyFixture.h"

using namespace rekvar;

namespace {

bool CrcRight(const std::vector<uint8_t>& b)
{
    return b.size() >= 3 && ModbusCRC16(b, b.size() - 2) == b[b.size() - 2] + 256 * b[b.size() - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    fuzzsupport::RekvarWindow& w = fuzzsupport::Rekvar();
    TForm1& f = *w.form;
    const uint8_t flags = data[0];
    const uint8_t param = data[1];
    const uint8_t quantity = data[2];
    const bool bus = flags & 2;
    const int channel = param % ChannelCountMax;
    const uint8_t slave = static_cast<uint8_t>(1 + param % 247);
    std::vector<uint8_t> block(data + 3, data + size);
    if (block.size() > serial::INPUTBUFFERSIZE - 2) block.resize(serial::INPUTBUFFERSIZE - 2);
    if ((flags & 4) && !block.empty()) block[0] = slave;
    if (flags & 1) {
        const uint16_t crc = ModbusCRC16(block, block.size());
        block.push_back(static_cast<uint8_t>(crc));
        block.push_back(static_cast<uint8_t>(crc >> 8));
    }

    RecSetForm->RadioGroup1->SetItemIndex(bus ? 1 : 0);
    SamplingMode = static_cast<uint8_t>((flags >> 3) % 3);
    comData.CurrentChannel = channel;
    comData.LastChannel = ChannelCountMax - 1;
    comData.ChannelCount = ChannelCountMax;
    for (size_t c = 0; c < ChannelCountMax; ++c) {
        comData.ChannelSwitch[c] = true;
        comData.SlaveAddress[c] = slave;
        comData.RegisterAddress[c] = static_cast<uint16_t>(quantity * 2 + c * 12);
    }
    // One request waits: the current step's, for `channel`.
    ForgetWaitingRequests();
    NoteRequestSent({slave, static_cast<uint16_t>(bus ? 2 : BlockRegisterCount), comData.RegisterAddress[channel],
                     channel},
                    std::chrono::steady_clock::now());

    fuzzsupport::QueueBlock(*f.Comm1, *w.port, block);
    const auto before = comData.LiveValues;
    f.Comm1ReceiveData(f.Comm1);

    // Bytes in front of a reply are skipped: a reply to the request, whole
    // anywhere in the block, may be taken (what follows it answers nothing:
    // no other request waits).
    bool valueReply = false;
    for (size_t k = 0; k < block.size() && !valueReply; ++k) {
        const std::vector<uint8_t> rest(block.begin() + static_cast<std::ptrdiff_t>(k), block.end());
        const size_t n = rest.size() >= 2 && rest[1] == 0x83 ? 5 : bus ? 9 : 81;
        if (rest.size() < n) continue;
        const std::vector<uint8_t> reply(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
        valueReply = CrcRight(reply) && reply[0] == slave && (reply[1] == 0x83 || (reply[1] == 3 && reply[2] == n - 5));
    }
    for (size_t i = 0; i < before.size(); ++i) {
        if (std::memcmp(&before[i], &comData.LiveValues[i], sizeof(float)) == 0) continue;
        FUZZ_CHECK(valueReply);
        FUZZ_CHECK(bus ? i == static_cast<size_t>(channel) : i < 19);
    }
    fuzzsupport::Settle(w);
    return 0;
}
