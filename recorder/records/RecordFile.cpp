#include "recorder/records/RecordFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Files.h"
#include "platform/Memory.h"
#include "platform/SysUtils.h"

namespace rekvar {

using platform::TBinaryFile;

RecordBlockType SaveBlock{};

namespace {

// 0001-01-01 and 10000-01-01 in days since 1899-12-30.
constexpr double kFirstDay = -693593.0;
constexpr double kPastLastDay = 2958466.0;

// A record set's arrays hold MaxRecordSamples rows once allocated; a set that
// is not allocated yet gets them here.
void EnsureAllocated(RecordControlType& set)
{
    for (auto& channel : set.ChannelData)
        if (channel.size() < static_cast<size_t>(MaxRecordSamples)) channel.resize(MaxRecordSamples);
    if (set.TimeStamps.size() < static_cast<size_t>(MaxRecordSamples)) set.TimeStamps.resize(MaxRecordSamples);
}

// Where a file is read and checked before it replaces a record set: room for
// the largest file, taken from the system once, at the first read.
RecordBlockType* StagingBlocks()
{
    static RecordBlockType* const blocks =
        static_cast<RecordBlockType*>(platform::AllocateLarge(kMaxRecordBlocks * sizeof(RecordBlockType)));
    return blocks;
}

}  // namespace

void StringToChars100(const std::string& text, char (&field)[kNameFieldSize])
{
    std::memset(field, ' ', kNameFieldSize);
    const std::string cut = platform::CutUtf8(text, kNameFieldSize);
    std::memcpy(field, cut.data(), cut.size());
}

std::string CharsToString(const char* field, int length) { return std::string(field, std::max(length, 0)); }

bool IsRecordFileName(const std::string& fileName) { return platform::EndsWithNoCase(fileName, ".qkr"); }

void FillBlock(RecordBlockType& block, const RecordControlType& set, int k)
{
    const size_t first = static_cast<size_t>(k) * kBlockRows;
    for (int c = 0; c < kRecordChannels; ++c) {
        const auto& channel = set.ChannelData[c];
        const size_t n = channel.size() > first ? std::min<size_t>(kBlockRows, channel.size() - first) : 0;
        std::memcpy(block.Samples[c], channel.data() + first, n * sizeof(float));
        std::fill(block.Samples[c] + n, block.Samples[c] + kBlockRows, 0.0f);
    }
    const size_t n = set.TimeStamps.size() > first ? std::min<size_t>(kBlockRows, set.TimeStamps.size() - first) : 0;
    std::memcpy(block.TimeStamps, set.TimeStamps.data() + first, n * sizeof(double));
    std::fill(block.TimeStamps + n, block.TimeStamps + kBlockRows, 0.0);
    block.TotalCount = set.Count;
}

void CreateRecordFile(const std::string& fileName, const RecordBlockType& block)
{
    TBinaryFile file(fileName, TBinaryFile::Mode::Create);
    file.Write(&block, sizeof block);
    file.Flush();
    file.Close();
}

void SaveLiveRecord()
{
    const int k = std::clamp(LiveRecord.Count / kBlockRows, 0, kMaxRecordBlocks - 1);
    FillBlock(SaveBlock, LiveRecord, k);
    if (LiveRecord.FileValid == 0) return;
    TBinaryFile file(LiveRecord.FileName, TBinaryFile::Mode::ReadWrite);
    const int64_t m = file.Size() / kRecordBlockSize;
    // From the file's last block: it may hold fewer rows than it will.
    const int first = static_cast<int>(std::clamp<int64_t>(m - 1, 0, k));
    for (int b = first; b <= k; ++b) {
        FillBlock(SaveBlock, LiveRecord, b);
        file.Seek(b * kRecordBlockSize);
        file.Write(&SaveBlock, sizeof SaveBlock);
    }
    file.Flush();
    file.Close();
}

bool LoadRecordFile(const std::string& fileName, RecordControlType& into)
{
    TBinaryFile file(fileName, TBinaryFile::Mode::Read);
    const int64_t blocks = std::min<int64_t>(file.Size() / kRecordBlockSize, kMaxRecordBlocks);
    if (blocks <= 0) return false;
    RecordBlockType* const staging = StagingBlocks();
    file.Read(staging, static_cast<size_t>(blocks * kRecordBlockSize));
    file.Close();

    EnsureAllocated(into);
    for (int64_t b = 0; b < blocks; ++b) {
        const RecordBlockType& block = staging[b];
        const size_t first = static_cast<size_t>(b) * kBlockRows;
        for (int c = 0; c < kRecordChannels; ++c)
            std::memcpy(into.ChannelData[c].data() + first, block.Samples[c], sizeof block.Samples[c]);
        std::memcpy(into.TimeStamps.data() + first, block.TimeStamps, sizeof block.TimeStamps);
    }
    const RecordBlockType& last = staging[blocks - 1];
    for (int c = 0; c < kRecordChannels; ++c) {
        into.PlaceNames[c] = platform::Trim(CharsToString(last.PlaceNames[c], kNameFieldSize));
        into.Units[c] = platform::Trim(CharsToString(last.Units[c], kNameFieldSize));
    }
    into.ShowCount = std::clamp<int32_t>(last.TotalCount, 0, static_cast<int32_t>(blocks * kBlockRows));
    into.FileValid = -1;
    return true;
}

std::string RecordTimeText(platform::TDateTime t)
{
    if (!std::isfinite(t) || t < kFirstDay || t >= kPastLastDay) return {};
    return platform::DateTimeToStr(t);
}

bool RecordYearShown(platform::TDateTime t)
{
    return std::isfinite(t) && t >= kFirstDay && t < kPastLastDay && platform::YearOf(t) >= 2000;
}

}  // namespace rekvar
