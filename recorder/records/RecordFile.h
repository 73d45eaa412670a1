#pragma once
// The record file (".qkr"): a sequence of 58408-byte record blocks, nothing
// before, between or after them. Block b holds rows b x 1000 .. b x 1000 + 999
// of the recording; every block repeats the place names, units and sample
// step of the moment the file was created; the last block's TotalCount is
// the number of rows in the file. Little-endian throughout.
#include <cstddef>
#include <cstdint>
#include <string>

#include "recorder/records/RecordSet.h"

namespace rekvar {

constexpr int kBlockRows = 1000;
constexpr int kMaxRecordBlocks = MaxRecordSamples / kBlockRows;
constexpr int kNameFieldSize = 100;

#pragma pack(push, 1)
struct RecordBlockType {
    float Samples[kRecordChannels][kBlockRows];  // channel after channel
    double TimeStamps[kBlockRows];
    char PlaceNames[kRecordChannels][kNameFieldSize];  // padded with blanks, no terminator
    char Units[kRecordChannels][kNameFieldSize];
    uint8_t SampleStepIndex;  // sample step item when the file was created (255: none)
    uint8_t Fill[3];
    int32_t TotalCount;  // rows recorded when this block was written
};
#pragma pack(pop)

constexpr int64_t kRecordBlockSize = 58408;
static_assert(sizeof(RecordBlockType) == kRecordBlockSize);
static_assert(offsetof(RecordBlockType, Samples) == 0);
static_assert(offsetof(RecordBlockType, TimeStamps) == 48000);
static_assert(offsetof(RecordBlockType, PlaceNames) == 56000);
static_assert(offsetof(RecordBlockType, Units) == 57200);
static_assert(offsetof(RecordBlockType, SampleStepIndex) == 58400);
static_assert(offsetof(RecordBlockType, Fill) == 58401);
static_assert(offsetof(RecordBlockType, TotalCount) == 58404);

// The block LiveRecord's file is written from: its names, units and sample
// step are those the file was created with.
extern RecordBlockType SaveBlock;

// The field filled with blanks, then the text's bytes from its start: at most
// 100, cut at a character boundary.
void StringToChars100(const std::string& text, char (&field)[kNameFieldSize]);
// Exactly length bytes of the field, blanks included.
std::string CharsToString(const char* field, int length);

// True when the name's last four characters are ".qkr" in any letter case.
bool IsRecordFileName(const std::string& fileName);

// Block k of a record set into block: its rows below the set's Count (the
// rest of the block zero, so no row of an earlier recording goes along),
// TotalCount := Count. Names, units and step stay.
void FillBlock(RecordBlockType& block, const RecordControlType& set, int k);

// A new record file holding block as block 0, flushed to disk and closed; it
// replaces what is at the name (an existing file, a link, never followed).
// When block 0 cannot be written, what was begun is removed. Raises
// EInOutError.
void CreateRecordFile(const std::string& fileName, const RecordBlockType& block);
// The new file of LiveRecord, made as CreateRecordFile makes it, but a
// symbolic link at the name is followed (as any save the user asks for
// follows it): the file it names is made, the link stays; links that such a
// save refuses (in a circle, another user's in a sticky folder) raise
// EInOutError, and nothing is made. Returns the name of the file made,
// which the saves then write as long as it is still this file; a link put
// at that name later is replaced, never followed.
std::string CreateLiveRecordFile(const std::string& fileName, const RecordBlockType& block);

enum class SaveOutcome {
    NoFile,       // LiveRecord has no file: nothing written
    Saved,        // the blocks from the file's last one on were written
    WrittenAnew,  // the file was moved, deleted or replaced: the whole recording was written anew
    SecondName,   // the file was given a second name: the whole recording was written anew into
                  // a file of its own at this name, the other name keeping what it had
};

// The periodic save of LiveRecord into its file, through SaveBlock: every
// block from the file's last one up to the block that row Count falls into
// (never beyond the last block a record set holds), each at its own place.
// The file is opened, written and closed; when the file of that name is not
// the one the saves left there (moved, deleted, replaced by another file or
// a link, changed in size by another program, or given a second name), the
// whole recording is written into a new file put at that name instead,
// never into the other file (nor through a link), and the outcome says
// which of the two happened. A touched file is still the same file.
// waitForDisk: the save returns once the data is on the disk; otherwise that
// wait runs behind it and a failure of it is raised by the next save. Raises
// EInOutError; the blocks written before a failure are whole or lie beyond
// the last whole block, so the file reads as before or with more of the same
// recording's rows.
SaveOutcome SaveLiveRecord(bool waitForDisk = true);

// Reads a whole record file and checks it before anything of into changes:
// whole blocks only, at most kMaxRecordBlocks; TotalCount clamped to the rows
// read. Then the rows, names, units and ShowCount (= TotalCount) replace
// into's and FileValid := -1. Returns false, into unchanged, for a file
// without a whole block; a file error raises EInOutError, into unchanged.
bool LoadRecordFile(const std::string& fileName, RecordControlType& into);

// The date-and-time text of a time stamp; empty when it is not finite or lies
// outside years 1 to 9999.
std::string RecordTimeText(platform::TDateTime t);
// True when the time stamp has a text and its year is 2000 or later.
bool RecordYearShown(platform::TDateTime t);

}  // namespace rekvar
