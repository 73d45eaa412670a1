#pragma once
// The recorder's two in-memory recordings: LiveRecord, which a running
// recording fills and the record file is written from, and OpenRecord, which a
// record file is read into. Each holds twelve channels of float samples and
// one time stamp per row, room for MaxRecordSamples rows, allocated once at
// start and never resized.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Memory.h"
#include "platform/SysUtils.h"

namespace rekvar {

constexpr int32_t MaxRecordSamples = 900000;
constexpr int kRecordChannels = 12;

// The arrays of a record set: zero until written, and cheap to fill.
using SampleArray = std::vector<float, platform::TLargeAllocator<float>>;
using StampArray = std::vector<platform::TDateTime, platform::TLargeAllocator<platform::TDateTime>>;

struct RecordControlType {
    // 0: no file behind the set; -1: LiveRecord has a record file to write,
    // OpenRecord holds a file that was read.
    int32_t FileValid = 0;
    // LiveRecord: full path of its record file; empty in OpenRecord.
    std::string FileName;
    // LiveRecord: rows recorded, also the index of the next row; 0 in OpenRecord.
    int32_t Count = 0;
    // Channels A to L; entry i of every channel belongs to row i.
    std::array<SampleArray, kRecordChannels> ChannelData;
    // Row i's local date and time.
    StampArray TimeStamps;
    std::array<std::string, kRecordChannels> PlaceNames;
    // OpenRecord only (from the file); the live view takes the link's units.
    std::array<std::string, kRecordChannels> Units;
    // Rows the record view and the CSV export use.
    int32_t ShowCount = 0;
};

extern RecordControlType LiveRecord;
extern RecordControlType OpenRecord;

// Allocates both record sets (zero-filled) and gives the views their start
// state; called once, first, when the main window is created.
void InitRecordBuffers();

// Appends one row to LiveRecord from the link's live values: single-slave
// mode records each channel's quantity from the last block, bus mode each
// channel's own last value, every channel whether switched on or not; a
// channel not read since the recording started records no value (NaN). The
// row's time stamp is now. Count and ShowCount then count the row; nothing
// happens once the set is full.
void RecordLiveRow(platform::TDateTime now);

}  // namespace rekvar
