#include "recorder/records/RecordFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/Files.h"
#include "platform/Exceptions.h"
#include "platform/Memory.h"
#include "platform/SysUtils.h"

namespace rekvar {

using platform::TBinaryFile;

RecordBlockType SaveBlock{};

namespace {

// What the saves know of a file they left: which file it is (device and
// inode) and its size then (-1: unknown, so the next save writes anew).
struct TLeftFile {
    platform::TFileIdentity Identity;
    int64_t Size = -1;
};

// The file LiveRecord's saves write: its name, what it was when the saves
// last left it, and whether it is being written anew and why (Saved: it is
// not; until a save of it ends well, which then reports it).
struct {
    std::string Name;
    TLeftFile Left;
    SaveOutcome Anew = SaveOutcome::Saved;
} LiveFile;

// The wait for the disk behind the last save that did not wait itself.
platform::TDiskWait LiveDiskWait;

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
    // The rows of the recording in this block, within what the arrays hold.
    auto rowsIn = [&](size_t size) {
        const size_t end = std::min(size, static_cast<size_t>(std::max(set.Count, 0)));
        return end > first ? std::min<size_t>(kBlockRows, end - first) : 0;
    };
    for (int c = 0; c < kRecordChannels; ++c) {
        const auto& channel = set.ChannelData[c];
        const size_t n = rowsIn(channel.size());
        std::memcpy(block.Samples[c], channel.data() + first, n * sizeof(float));
        std::fill(block.Samples[c] + n, block.Samples[c] + kBlockRows, 0.0f);
    }
    const size_t n = rowsIn(set.TimeStamps.size());
    std::memcpy(block.TimeStamps, set.TimeStamps.data() + first, n * sizeof(double));
    std::fill(block.TimeStamps + n, block.TimeStamps + kBlockRows, 0.0);
    block.TotalCount = set.Count;
}

namespace {

// What the saves leave of a file, as far as it can be known: a file that
// cannot be looked at is written anew by the next save.
TLeftFile LeftOf(TBinaryFile& file)
{
    try {
        return {file.Identity(), file.Size()};
    } catch (const platform::Exception&) {
        return {};
    }
}

// Creates the file with block 0 and returns what it left; removes what was
// begun when that fails.
TLeftFile CreateFile(const std::string& fileName, const RecordBlockType& block)
{
    TBinaryFile file(fileName, TBinaryFile::Mode::Create);
    try {
        file.Write(&block, sizeof block);
        file.Flush();
        const TLeftFile left = LeftOf(file);
        file.Close();
        return left;
    } catch (const platform::Exception&) {
        try {
            file.Close();
        } catch (const platform::Exception&) {
        }
        platform::RemoveFile(fileName);
        throw;
    }
}

// Blocks first..k of LiveRecord into the open file, each at its own place;
// then the wait for the disk, at once or behind. What the save left is kept
// also when a write fails: it is then the saves' own.
void WriteBlocks(TBinaryFile& file, int first, int k, bool waitForDisk)
{
    try {
        for (int b = first; b <= k; ++b) {
            FillBlock(SaveBlock, LiveRecord, b);
            file.Seek(b * kRecordBlockSize);
            file.Write(&SaveBlock, sizeof SaveBlock);
        }
        if (waitForDisk)
            file.Flush();
        else
            LiveDiskWait.Start(file);
    } catch (const platform::Exception&) {
        LiveFile.Left = LeftOf(file);
        throw;
    }
    LiveFile.Left = LeftOf(file);
    file.Close();
}

}  // namespace

void CreateRecordFile(const std::string& fileName, const RecordBlockType& block) { CreateFile(fileName, block); }

std::string CreateLiveRecordFile(const std::string& fileName, const RecordBlockType& block)
{
    const std::string name = platform::SaveTargetName(fileName);
    const TLeftFile left = CreateFile(name, block);
    LiveFile.Name = name;
    LiveFile.Left = left;
    LiveFile.Anew = SaveOutcome::Saved;
    return name;
}

SaveOutcome SaveLiveRecord(bool waitForDisk)
{
    const int k = std::clamp(LiveRecord.Count / kBlockRows, 0, kMaxRecordBlocks - 1);
    FillBlock(SaveBlock, LiveRecord, k);
    if (LiveRecord.FileValid == 0) return SaveOutcome::NoFile;
    // A wait for the disk behind the previous save that failed is this
    // save's failure, once this save has written what it has.
    const int earlier = LiveDiskWait.Finish();
    const std::string& name = LiveRecord.FileName;
    std::unique_ptr<TBinaryFile> file;
    SaveOutcome anew = SaveOutcome::WrittenAnew;
    // Block by block only into the file the saves left at that name: the
    // file itself (a link at the name is not followed), of the size they
    // left it (another program's write changes it; a touch does not), and
    // of no other name, which would see rows written under its feet.
    if (LiveFile.Name == name && platform::IsFileAtName(name)) {
        file = std::make_unique<TBinaryFile>(name, TBinaryFile::Mode::ReadWrite);
        if (file->Identity() != LiveFile.Left.Identity || file->Size() != LiveFile.Left.Size) {
            file.reset();
        } else if (file->LinkCount() != 1) {
            file.reset();
            anew = SaveOutcome::SecondName;
        }
    }
    int first = 0;
    if (file) {
        // From the file's last whole block: it may hold fewer rows than it will.
        first = static_cast<int>(std::clamp<int64_t>(file->Size() / kRecordBlockSize - 1, 0, k));
    } else {
        // Not the file the saves left: the whole recording into a new one,
        // which replaces whatever is at the name (a link there is replaced,
        // the file it led to untouched). Should this fail half way, the
        // next save goes on from the last whole block that it wrote.
        LiveFile.Name.clear();
        if (LiveFile.Anew == SaveOutcome::Saved || anew == SaveOutcome::SecondName) LiveFile.Anew = anew;
        file = std::make_unique<TBinaryFile>(name, TBinaryFile::Mode::Create);
        LiveFile.Name = name;
    }
    WriteBlocks(*file, first, k, waitForDisk);
    if (earlier != 0) throw platform::EInOutError(platform::InOutErrorMessage(earlier, name));
    const SaveOutcome outcome = LiveFile.Anew;
    LiveFile.Anew = SaveOutcome::Saved;
    return outcome;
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
