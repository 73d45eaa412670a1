#include "recorder/records/RecordSet.h"

namespace rekvar {

RecordControlType LiveRecord;
RecordControlType OpenRecord;

namespace {

void Allocate(RecordControlType& set)
{
    for (auto& channel : set.ChannelData) channel.assign(MaxRecordSamples, 0.0f);
    set.TimeStamps.assign(MaxRecordSamples, 0.0);
    set.Count = 0;
    set.FileValid = 0;
    set.FileName.clear();
    set.ShowCount = 0;
}

}  // namespace

void InitRecordBuffers()
{
    Allocate(LiveRecord);
    Allocate(OpenRecord);
}

}  // namespace rekvar
