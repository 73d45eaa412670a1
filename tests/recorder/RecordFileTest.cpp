// The record file and the CSV text without a window: the block layout of the
// names, the save arithmetic (one tick, catching up, the last block, no row of
// an earlier recording), saves that fail half way, a file moved or replaced
// under the saves, the reader's checks of foreign files, time stamps without
// a date, and the CSV rows, header and quoting.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"
#include "recorder/records/RecordCsv.h"
#include "recorder/records/RecordFile.h"
#include "recorder/records/RecordSet.h"
#include "tests/platform/SpecialFiles.h"
#include "tests/support/TestSupport.h"

using namespace rekvar;

namespace rekvar {
void PrintTo(SaveOutcome outcome, std::ostream* os)
{
    static const char* const names[] = {"NoFile", "Saved", "WrittenAnew", "SecondName"};
    const auto i = static_cast<size_t>(outcome);
    *os << (i < std::size(names) ? names[i] : "SaveOutcome?");
}
}  // namespace rekvar

namespace {

// Sample of channel c in row i: exact in a float for every row a set holds.
float Sample(int c, int i) { return static_cast<float>(c * 1000000 + i); }
double Stamp(int i) { return 46000.0 + i / 86400.0; }

std::string ReadAll(const std::string& path) { return testsupport::ReadFileBytes(path); }

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

RecordBlockType BlockAt(const std::string& bytes, int b)
{
    RecordBlockType block{};
    std::memcpy(&block, bytes.data() + b * kRecordBlockSize, sizeof block);
    return block;
}

class RecordFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

    void SetUp() override { InitRecordBuffers(); }

    // Rows from..to-1 of LiveRecord as a recording would leave them.
    static void Record(int from, int to)
    {
        for (int i = from; i < to; ++i) {
            for (int c = 0; c < kRecordChannels; ++c) LiveRecord.ChannelData[c][i] = Sample(c, i);
            LiveRecord.TimeStamps[i] = Stamp(i);
        }
        LiveRecord.Count = LiveRecord.ShowCount = to;
    }

    // A new file behind LiveRecord, block 0 written, as the new-file command
    // leaves it.
    std::string NewFile(const char* name = "r.qkr")
    {
        const std::string path = Path(name);
        SaveBlock = RecordBlockType{};
        StringToChars100("Boiler, top", SaveBlock.PlaceNames[0]);
        StringToChars100("\xE2\x84\x83", SaveBlock.Units[0]);  // degree Celsius sign
        SaveBlock.SampleStepIndex = 3;
        CreateLiveRecordFile(path, SaveBlock);
        LiveRecord.FileValid = -1;
        LiveRecord.FileName = path;
        return path;
    }
};

TEST(RecordSets, StartZeroedAtFullSizeEveryTimeTheyAreMade)
{
    InitRecordBuffers();
    LiveRecord.ChannelData[11][MaxRecordSamples - 1] = 5.0f;
    OpenRecord.TimeStamps[0] = 7.0;
    LiveRecord.Count = 3;
    InitRecordBuffers();
    for (const RecordControlType* set : {&LiveRecord, &OpenRecord}) {
        for (const auto& channel : set->ChannelData) {
            ASSERT_EQ(channel.size(), size_t(MaxRecordSamples));
            EXPECT_EQ(channel.front(), 0.0f);
            EXPECT_EQ(channel.back(), 0.0f);
        }
        ASSERT_EQ(set->TimeStamps.size(), size_t(MaxRecordSamples));
        EXPECT_EQ(set->TimeStamps.front(), 0.0);
        EXPECT_EQ(set->Count, 0);
        EXPECT_EQ(set->FileValid, 0);
    }
}

TEST(RecordBlock, NamesFillTheirFieldsAndComeBackTrimmed)
{
    const std::string hundred(100, 'x');
    std::string celsius;  // 34 three-byte characters: 102 bytes
    for (int i = 0; i < 34; ++i) celsius += "\xE6\xB8\xA9";
    struct {
        std::string text;
        std::string field;  // the 100 bytes
    } cases[] = {
        {"", std::string(100, ' ')},
        {"Tank 1", "Tank 1" + std::string(94, ' ')},
        {hundred, hundred},
        {hundred + "yz", hundred},
        {celsius, celsius.substr(0, 99) + " "},  // never half a character
    };
    for (const auto& c : cases) {
        char field[kNameFieldSize];
        std::memset(field, 0, sizeof field);
        StringToChars100(c.text, field);
        EXPECT_EQ(CharsToString(field, kNameFieldSize), c.field) << c.text;
        EXPECT_EQ(platform::Trim(CharsToString(field, kNameFieldSize)), platform::Trim(c.field));
    }
    EXPECT_EQ(CharsToString("abc", 2), "ab");
    EXPECT_EQ(CharsToString("abc", -1), "");
}

TEST(RecordBlock, ExtensionTest)
{
    EXPECT_TRUE(IsRecordFileName("data.QKR"));
    EXPECT_TRUE(IsRecordFileName("/a b/data.Qkr"));
    EXPECT_FALSE(IsRecordFileName("data.txt"));
    EXPECT_FALSE(IsRecordFileName("qkr"));
}

// The save ticks of one recording: rows recorded at each tick, then the
// blocks the file has and each block's TotalCount.
TEST_F(RecordFile, SaveArithmetic)
{
    struct Case {
        const char* what;
        std::vector<int> ticks;
        std::vector<int> totals;  // TotalCount of each block after the last tick
    } cases[] = {
        {"ticks at 1000, 2000, 2500", {1000, 2000, 2500}, {1000, 2000, 2500}},
        {"exactly 3000 with three blocks", {1000, 2000, 2500, 3000}, {1000, 2000, 3000, 3000}},
        {"999 rows saved once", {999}, {999}},
        {"1200 rows a save catch up", {1200, 2400, 3600}, {1200, 2400, 3600, 3600}},
        {"far behind", {0, 4500}, {4500, 4500, 4500, 4500, 4500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows an earlier recording left in the set.
        for (int i = 0; i < 5000; ++i) {
            for (int ch = 0; ch < kRecordChannels; ++ch) LiveRecord.ChannelData[ch][i] = -1.0f;
            LiveRecord.TimeStamps[i] = 1.0;
        }
        LiveRecord.Count = 0;
        const std::string path = NewFile();
        int recorded = 0;
        for (int t : c.ticks) {
            Record(recorded, t);
            recorded = t;
            SaveLiveRecord();
        }
        const std::string bytes = ReadAll(path);
        ASSERT_EQ(bytes.size(), c.totals.size() * kRecordBlockSize);
        for (size_t b = 0; b < c.totals.size(); ++b) {
            const RecordBlockType block = BlockAt(bytes, int(b));
            EXPECT_EQ(block.TotalCount, c.totals[b]) << "block " << b;
            // Every block keeps its own rows and the names of the file's creation.
            const int lastRow = std::min<int>(int(b) * kBlockRows + 999, recorded - 1);
            const int i = lastRow - int(b) * kBlockRows;
            if (i >= 0) {
                EXPECT_EQ(block.Samples[11][i], Sample(11, lastRow)) << "block " << b;
                EXPECT_EQ(block.TimeStamps[i], Stamp(lastRow)) << "block " << b;
            }
            EXPECT_EQ(platform::Trim(CharsToString(block.PlaceNames[0], 100)), "Boiler, top");
            EXPECT_EQ(block.SampleStepIndex, 3);
            // The rows beyond the recording are zeros, none of the earlier one.
            for (int r = std::max(recorded - int(b) * kBlockRows, 0); r < kBlockRows; ++r) {
                ASSERT_EQ(block.TimeStamps[r], 0.0) << "block " << b << " row " << r;
                for (int ch = 0; ch < kRecordChannels; ++ch)
                    ASSERT_EQ(block.Samples[ch][r], 0.0f) << "block " << b << " row " << r;
            }
        }
        // Read back row for row.
        ASSERT_TRUE(LoadRecordFile(path, OpenRecord));
        EXPECT_EQ(OpenRecord.ShowCount, recorded);
        for (int i = 0; i < recorded; ++i)
            for (int ch = 0; ch < kRecordChannels; ++ch)
                ASSERT_EQ(OpenRecord.ChannelData[ch][i], Sample(ch, i)) << "row " << i;
    }
}

TEST_F(RecordFile, LastBlockIsNeverPassed)
{
    const std::string path = NewFile();
    Record(0, MaxRecordSamples - 10);
    SaveLiveRecord();
    EXPECT_EQ(ReadAll(path).size(), size_t(kMaxRecordBlocks) * kRecordBlockSize);
    Record(MaxRecordSamples - 10, MaxRecordSamples);
    SaveLiveRecord();
    const std::string bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), size_t(kMaxRecordBlocks) * kRecordBlockSize);
    const RecordBlockType last = BlockAt(bytes, kMaxRecordBlocks - 1);
    EXPECT_EQ(last.TotalCount, MaxRecordSamples);
    EXPECT_EQ(last.Samples[5][999], Sample(5, MaxRecordSamples - 1));
    EXPECT_EQ(BlockAt(bytes, kMaxRecordBlocks - 2).TotalCount, MaxRecordSamples - 10);
}

// Writes fail with a full disk after `bytes` more bytes, for its lifetime.
struct DiskFullAfter {
    explicit DiskFullAfter(size_t bytes) { platform::FailWritesAfter(bytes, ENOSPC); }
    ~DiskFullAfter() { platform::StopFailingWrites(); }
};

// The file as a reader sees it holds rows of this recording only, at least
// `atLeast` of them.
void ExpectOwnRows(const std::string& path, int atLeast)
{
    ASSERT_TRUE(LoadRecordFile(path, OpenRecord));
    EXPECT_GE(OpenRecord.ShowCount, atLeast);
    EXPECT_LE(OpenRecord.ShowCount, LiveRecord.Count);
    for (int i = 0; i < OpenRecord.ShowCount; ++i) {
        ASSERT_EQ(OpenRecord.TimeStamps[i], Stamp(i)) << "row " << i;
        for (int ch = 0; ch < kRecordChannels; ++ch) ASSERT_EQ(OpenRecord.ChannelData[ch][i], Sample(ch, i)) << "row " << i;
    }
}

// A save that meets a full disk after a few bytes (1500 rows in the file,
// 3300 recorded: blocks 1 and 2 rewritten, block 3 appended) raises "Disk
// full", and the file still reads as this recording; the next save carries
// on in the same file.
TEST_F(RecordFile, ASaveThatFailsHalfWayLeavesTheRowsItHad)
{
    const size_t block = size_t(kRecordBlockSize);
    for (size_t bytes : {size_t(0), size_t(100), size_t(30000), block + 20000, 2 * block + 58404, 3 * block - 1}) {
        SCOPED_TRACE(bytes);
        LiveRecord.Count = 0;
        const std::string path = NewFile();
        Record(0, 1500);
        ASSERT_EQ(SaveLiveRecord(), SaveOutcome::Saved);
        Record(1500, 3300);
        {
            DiskFullAfter full(bytes);
            try {
                SaveLiveRecord();
                ADD_FAILURE() << "no error";
            } catch (const platform::EInOutError& e) {
                EXPECT_EQ(std::string(e.what()), "Disk full: " + path);
            }
        }
        ExpectOwnRows(path, 1500);
        EXPECT_EQ(SaveLiveRecord(), SaveOutcome::Saved);
        ExpectOwnRows(path, 3300);
    }
}

// A file moved, deleted or replaced under a recording: the next save writes
// the whole recording into a new file of that name and says so; the file
// that went elsewhere keeps what it had, and nothing of another file mixes
// in. The save after that is an ordinary one.
TEST_F(RecordFile, AFileMovedDeletedOrReplacedIsWrittenAnew)
{
    // Another recording's file: three blocks of other values.
    const std::string other = Path("other.qkr");
    {
        RecordBlockType block{};
        for (float& v : block.Samples[0]) v = 77.0f;
        block.TotalCount = 2500;
        const std::string bytes(reinterpret_cast<const char*>(&block), sizeof block);
        WriteAll(other, bytes + bytes + bytes);
    }
    const std::string otherBytes = ReadAll(other);
    const std::string moved = Path("moved.qkr");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
        SaveOutcome said = SaveOutcome::WrittenAnew;
    } cases[] = {
        {"moved", [&](const std::string& p) { ASSERT_EQ(std::rename(p.c_str(), moved.c_str()), 0); }},
        {"deleted", [&](const std::string& p) { ASSERT_EQ(std::remove(p.c_str()), 0); }},
        {"replaced by another file", [&](const std::string& p) {
             WriteAll(moved, otherBytes);
             ASSERT_EQ(std::rename(moved.c_str(), p.c_str()), 0);
         }},
        {"overwritten in place by another file", [&](const std::string& p) { WriteAll(p, otherBytes); }},
        {"replaced by a link to another file", [&](const std::string& p) {
             ASSERT_EQ(std::remove(p.c_str()), 0);
             ASSERT_EQ(::symlink("other.qkr", p.c_str()), 0);
         }},
        {"given a second name", [&](const std::string& p) { ASSERT_EQ(::link(p.c_str(), moved.c_str()), 0); },
         SaveOutcome::SecondName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveRecord.Count = 0;
        const std::string path = NewFile();
        Record(0, 1200);
        ASSERT_EQ(SaveLiveRecord(), SaveOutcome::Saved);
        const std::string saved = ReadAll(path);
        c.change(path);
        Record(1200, 1700);
        EXPECT_EQ(SaveLiveRecord(), c.said);
        EXPECT_EQ(ReadAll(path).size(), 2 * size_t(kRecordBlockSize));
        ExpectOwnRows(path, 1700);
        if (std::string(c.what) == "moved" || std::string(c.what) == "given a second name") {
            EXPECT_EQ(ReadAll(moved), saved);
        }
        EXPECT_EQ(ReadAll(other), otherBytes);
        Record(1700, 2100);
        EXPECT_EQ(SaveLiveRecord(), SaveOutcome::Saved);
        ExpectOwnRows(path, 2100);
        std::remove(moved.c_str());
    }

    // A folder that went away: the save fails until it is back, then the
    // recording is written anew.
    QTemporaryDir gone;
    const std::string path = gone.filePath("g.qkr").toStdString();
    LiveRecord.Count = 0;
    SaveBlock = RecordBlockType{};
    CreateLiveRecordFile(path, SaveBlock);
    LiveRecord.FileName = path;
    Record(0, 300);
    ASSERT_TRUE(QDir(gone.path()).removeRecursively());
    EXPECT_THROW(SaveLiveRecord(), platform::EInOutError);
    ASSERT_TRUE(QDir().mkpath(gone.path()));
    EXPECT_EQ(SaveLiveRecord(), SaveOutcome::WrittenAnew);
    ExpectOwnRows(path, 300);
}

// A file touched or read by another program is still the file the saves
// left: the next save goes on block by block.
TEST_F(RecordFile, ATouchedFileIsTheSameFile)
{
    const std::string path = NewFile();
    Record(0, 1200);
    ASSERT_EQ(SaveLiveRecord(), SaveOutcome::Saved);
    const timespec times[2] = {{0, UTIME_NOW}, {12345, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    Record(1200, 1700);
    EXPECT_EQ(SaveLiveRecord(), SaveOutcome::Saved);
    ExpectOwnRows(path, 1700);
}

// A new record file named through a symbolic link is the file the link
// names, with that file's mode; the link stays, and the saves go on block by
// block into that file.
TEST_F(RecordFile, ANewRecordThroughASymbolicLinkIsTheFileItNames)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("store"))));
    const std::string link = Path("r.qkr");
    const std::string target = QDir(QString::fromStdString(Path("store"))).canonicalPath().toStdString() + "/mine.qkr";
    ASSERT_EQ(platform::ReplaceFile(target, "old"), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("store/mine.qkr", link.c_str()), 0);
    SaveBlock = RecordBlockType{};
    EXPECT_EQ(CreateLiveRecordFile(link, SaveBlock), target);
    LiveRecord.FileValid = -1;
    LiveRecord.FileName = target;
    Record(0, 1200);
    EXPECT_EQ(SaveLiveRecord(), SaveOutcome::Saved);
    Record(1200, 2100);
    EXPECT_EQ(SaveLiveRecord(), SaveOutcome::Saved);
    ExpectOwnRows(link, 2100);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(platformtest::Octal(st.st_mode & 07777), "0640");
}

TEST_F(RecordFile, NoFileNothingWritten)
{
    Record(0, 1500);
    LiveRecord.FileName = Path("none.qkr");
    SaveLiveRecord();
    EXPECT_FALSE(platform::FileExists(LiveRecord.FileName));
    EXPECT_EQ(SaveBlock.TotalCount, 1500);
    EXPECT_EQ(SaveBlock.Samples[0][499], Sample(0, 1499));
}

TEST_F(RecordFile, ReaderChecksForeignFiles)
{
    // File A: 2 blocks, 1500 rows, read first.
    const std::string a = NewFile("a.qkr");
    Record(0, 1500);
    SaveLiveRecord();
    ASSERT_TRUE(LoadRecordFile(a, OpenRecord));
    EXPECT_EQ(OpenRecord.ShowCount, 1500);
    EXPECT_EQ(OpenRecord.FileValid, -1);
    EXPECT_EQ(OpenRecord.PlaceNames[0], "Boiler, top");
    EXPECT_EQ(OpenRecord.Units[0], "\xE2\x84\x83");
    EXPECT_EQ(OpenRecord.PlaceNames[1], "");
    const std::string fileA = ReadAll(a);

    auto withTotal = [&](int blocks, int32_t total, size_t extra = 0) {
        std::string bytes;
        for (int b = 0; b < blocks; ++b) {
            bytes += fileA.substr(0, size_t(kRecordBlockSize));
            std::memcpy(bytes.data() + b * kRecordBlockSize + 58404, &total, 4);
        }
        return bytes + std::string(extra, '\x7f');
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
        int32_t showCount;
    } cases[] = {
        {"0 bytes", "", false, 0},
        {"58407 bytes", fileA.substr(0, size_t(kRecordBlockSize - 1)), false, 0},
        {"2.5 blocks", withTotal(2, 2500, size_t(kRecordBlockSize / 2)), true, 2000},
        {"TotalCount 2000000", withTotal(3, 2000000), true, 3000},
        {"TotalCount -5", withTotal(1, -5), true, 0},
        {"901 blocks", withTotal(901, 900500), true, 900000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(LoadRecordFile(a, OpenRecord));
        const std::string path = Path("foreign.qkr");
        WriteAll(path, c.bytes);
        // A mark that a refused file must leave alone.
        OpenRecord.ChannelData[3][10] = -7.0f;
        EXPECT_EQ(LoadRecordFile(path, OpenRecord), c.read);
        EXPECT_EQ(OpenRecord.ShowCount, c.read ? c.showCount : 1500);
        EXPECT_EQ(OpenRecord.ChannelData[3][10], c.read ? Sample(3, 10) : -7.0f);
    }
    // A file that cannot be opened raises and changes nothing.
    OpenRecord.ChannelData[3][10] = -7.0f;
    EXPECT_THROW(LoadRecordFile(Path("missing.qkr"), OpenRecord), platform::EInOutError);
    EXPECT_EQ(OpenRecord.ChannelData[3][10], -7.0f);
    EXPECT_EQ(OpenRecord.ShowCount, 900000);
}

TEST(RecordTime, StampsWithoutADateGiveNoText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double day1999 = platform::EncodeDateTime(1999, 12, 31, 23, 59, 59);
    const double day2000 = platform::EncodeDateTime(2000, 1, 1, 0, 0, 1);
    EXPECT_EQ(RecordTimeText(nan), "");
    EXPECT_EQ(RecordTimeText(1e300), "");
    EXPECT_EQ(RecordTimeText(-1e300), "");
    EXPECT_EQ(RecordTimeText(-693594.0), "");  // the day before year 1
    EXPECT_EQ(RecordTimeText(day2000), platform::DateTimeToStr(day2000));
    EXPECT_NE(RecordTimeText(day2000), "");
    EXPECT_FALSE(RecordYearShown(nan));
    EXPECT_FALSE(RecordYearShown(day1999));
    EXPECT_TRUE(RecordYearShown(day2000));
}

TEST_F(RecordFile, CsvHeaderRowsAndQuoting)
{
    platform::FormatSettings.DecimalSeparator = ",";  // numbers in the file keep "."
    LiveRecord.PlaceNames[0] = "Boiler, \"top\"";
    LiveRecord.PlaceNames[1] = "Pump";
    for (int c = 0; c < kRecordChannels; ++c) LiveRecord.ChannelData[c][0] = static_cast<float>(c);
    LiveRecord.ChannelData[0][1] = 0.1f;
    LiveRecord.ChannelData[1][1] = 0.00001f;
    LiveRecord.ChannelData[2][1] = 0x1p50f;
    LiveRecord.ChannelData[3][1] = std::numeric_limits<float>::quiet_NaN();
    LiveRecord.ChannelData[4][1] = 230.1f;
    LiveRecord.TimeStamps[0] = platform::EncodeDateTime(2026, 3, 4, 5, 6, 7);
    LiveRecord.TimeStamps[1] = 1e300;
    LiveRecord.TimeStamps[2] = platform::EncodeDateTime(2026, 3, 5);
    const std::string path = Path("r.csv");
    WriteRecordCsv(path, LiveRecord, 3);
    platform::FormatSettings = platform::TFormatSettings{};

    const std::string text = ReadAll(path);
    const std::string header = "Index,Time,\"CH1:Boiler, \"\"top\"\"\",CH2:Pump,CH3:,CH4:,CH5:,CH6:,CH7:,CH8:,CH9:,"
                               "CH10:,CH11:,CH12:,\r\n";
    const std::string row0 = "0," + platform::DateTimeToStr(LiveRecord.TimeStamps[0]) + ",0,1,2,3,4,5,6,7,8,9,10,11,\r\n";
    const std::string row1 = "1,,0.100000001490116,9.99999974737875E-6,1.12589990684262E15,,230.100006103516,0,0,0,0,0,0,0,\r\n";
    const std::string row2 = "2," + platform::DateTimeToStr(LiveRecord.TimeStamps[2]) + ",0,0,0,0,0,0,0,0,0,0,0,0,\r\n";
    EXPECT_EQ(text, header + row0 + row1 + row2);

    // No rows: the header alone; more rows than a set holds: only those it holds.
    WriteRecordCsv(path, LiveRecord, 0);
    EXPECT_EQ(ReadAll(path), header);
    WriteRecordCsv(path, LiveRecord, -1);
    EXPECT_EQ(ReadAll(path), header);
}

TEST_F(RecordFile, CsvTimeFieldsMatchTheDateAndTimeText)
{
    const double day = platform::EncodeDateTime(2026, 3, 4);
    const double stamps[] = {
        day + 0.5, day + 0.5 + 0.4 / 86400000, day + 0.5 + 0.6 / 86400000,  // milliseconds round
        day, day + 1 - 0.3 / 86400000,  // midnight, and just before the next one: no time
        day + 1.25, day + 0.25, -1.5, 0.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
    };
    const int n = int(std::size(stamps));
    for (int i = 0; i < n; ++i) LiveRecord.TimeStamps[size_t(i)] = stamps[i];
    struct {
        const char* date;
        const char* time;
    } formats[] = {{"yyyy-MM-dd", "HH:mm:ss"}, {"d MMM, yyyy", "h:mm:ss.zzz AP"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.date);
        platform::FormatSettings.ShortDateFormat = f.date;
        platform::FormatSettings.LongTimeFormat = f.time;
        const std::string path = Path("t.csv");
        WriteRecordCsv(path, LiveRecord, n);
        std::string text = ReadAll(path);
        size_t at = text.find("\r\n") + 2;
        for (int i = 0; i < n; ++i) {
            const std::string head = std::to_string(i) + "," + CsvField(RecordTimeText(stamps[i])) + ",";
            EXPECT_EQ(text.compare(at, head.size(), head), 0) << text.substr(at, head.size()) << " / " << head;
            at = text.find("\r\n", at) + 2;
        }
    }
    platform::FormatSettings = platform::TFormatSettings{};
}

TEST(RecordCsv, FieldQuoting)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"}, {"", ""}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""}, {"=1+1", "=1+1"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CsvField(in), out) << in;
}

}  // namespace
