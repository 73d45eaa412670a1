/*
 * Holds the live and opened record sets. InitRecordBuffers gives each set zeroed room for
 * MaxRecordSamples rows and clears its counters and file name; RecordLiveRow then appends one row
 * per call, so it must run only after the buffers exist.
 */
#include "recorder/records/RecordSet.h"

#include "recorder/link/ModbusLink.h"
#include "recorder/views/RecordWave.h"

namespace rekvar {

RecordControlType LiveRecord;
RecordControlType OpenRecord;

namespace {

void Allocate(RecordControlType& set)
{
    // New storage is zero without being written.
    for (auto& channel : set.ChannelData) SampleArray(MaxRecordSamples).swap(channel);
    StampArray(MaxRecordSamples).swap(set.TimeStamps);
    set.Count = 0;
    set.FileValid = 0;
    set.FileName.clear();
    set.ShowCount = 0;
}

}  // namespace

void InitRecordBuffers()
{
    Allocate(LiveRecord);
    TimeoutCount = 0;
    Allocate(OpenRecord);
    InitRecordViews();
}

void RecordLiveRow(platform::TDateTime now)
{
    const int32_t i = LiveRecord.Count;
    // A row beyond capacity, or a set not yet allocated, is dropped and Count stays unchanged.
    if (i < 0 || i >= MaxRecordSamples || LiveRecord.TimeStamps.size() <= static_cast<size_t>(i)) return;
    for (int c = 0; c < kRecordChannels; ++c) LiveRecord.ChannelData[c][static_cast<size_t>(i)] = RowValue(c);
    LiveRecord.TimeStamps[static_cast<size_t>(i)] = now;
    LiveRecord.Count = i + 1;
    // Keeping ShowCount equal to Count lets the view and the CSV export include the new row.
    LiveRecord.ShowCount = LiveRecord.Count;
}

}  // namespace rekvar
