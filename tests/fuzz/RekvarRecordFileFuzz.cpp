// Rekvar's record file reader (".qkr"), then the opened view as the user
// scrolls, zooms and reads it out, and the CSV export of what was read.
//
// A record file of 900 blocks is 52 MB; the input describes a small one
// instead (read front to back, missing bytes read as zero):
//   shape     u8   bits 0-1: whole blocks (0..3); bit 2: a part block follows;
//                  bit 3: the opened record is exported as CSV at the end
//   tail      u16  length of the part block (modulo the block size), when bit 2
//   total     i32  TotalCount of every block
//   step      u8   SampleStepIndex of every block
//   stamps    2 x f64: row i's time stamp is first + i x step
//   samples   12 x (f32 first, f32 step): row i of channel c is first + i x step
//   names     u8 n, then n x (u8 field 0..23: place names then units,
//             u8 length up to 100, the bytes; the rest of the field blanks)
//   before    u8 n (modulo 8), then n x (u8 action, u16 argument)
//   after     the same
//   patches   the rest, 11 bytes each: u16 row, u8 column (12: the time
//             stamp), 8 bytes of value (a channel takes the first 4 as f32)
// Before each input the opened view starts as at start-up and a known file of
// 3 blocks and 2900 rows is open; the actions "before" then act on it, the
// input's file is opened, and the actions "after" act on what it shows.
// Checks: a file without a whole block is refused with its message and leaves
// the open record as it was; an accepted one is read whole block by whole
// block with ShowCount the last TotalCount clamped to 0 .. 1000 x blocks;
// an exported CSV has a header and ShowCount rows of 14 fields each.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/ComCtrls.h"
#include "platform/Controls.h"
#include "platform/Exceptions.h"
#include "recorder/Unit1.h"
#include "recorder/records/RecordCsv.h"
#include "recorder/records/RecordFile.h"
#include "recorder/records/RecordSet.h"
#include "recorder/views/RecordWave.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/RekvarWindow.h"
#include "tests/support/TestSupport.h"

using namespace rekvar;

namespace {

constexpr int kMaxBlocks = 3;
constexpr int kMaxRows = kMaxBlocks * kBlockRows;

// The input read front to back; past its end every byte reads as zero.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    template <class T>
    T Take()
    {
        uint8_t bytes[sizeof(T)] = {};
        const size_t n = std::min(sizeof(T), FSize - FAt);
        std::memcpy(bytes, FData + FAt, n);
        FAt += n;
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    std::string TakeText(size_t length)
    {
        const size_t n = std::min(length, FSize - FAt);
        std::string text(reinterpret_cast<const char*>(FData + FAt), n);
        FAt += n;
        return text;
    }
    size_t Left() const { return FSize - FAt; }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FAt = 0;
};

struct Action {
    uint8_t What;
    uint16_t Arg;
};

std::vector<Action> TakeActions(InputReader& in)
{
    std::vector<Action> actions(in.Take<uint8_t>() % 8);
    for (Action& a : actions) {
        a.What = in.Take<uint8_t>();
        a.Arg = in.Take<uint16_t>();
    }
    return actions;
}

void ClickIfEnabled(platform::TSpeedButton* button)
{
    if (button && button->Enabled()) button->Click();
}

// What the user can do on the opened view's page.
void Act(TForm1& f, const Action& a)
{
    const int width = std::max(f.OpenPaintBox->Width(), 1);
    const int channel = a.Arg % kRecordChannels;
    switch (a.What % 10) {
    case 0: ClickIfEnabled(f.SeSkinSpeedButton16); break;  // step up
    case 1: ClickIfEnabled(f.SeSkinSpeedButton15); break;  // step down
    case 2: ClickIfEnabled(f.SeSkinSpeedButton13); break;  // newer
    case 3: ClickIfEnabled(f.SeSkinSpeedButton14); break;  // older
    case 4: f.SeSkinButton[74]->Click(); break;            // range
    case 5: {
        platform::TScrollBar& bar = *f.SeSkinScrollBar2;
        bar.SetPosition(bar.Min() + a.Arg % (bar.Max() - bar.Min() + 1));
        if (f.openScrollBar1ChangeTimer->Enabled()) f.openScrollBar1ChangeTimerTimer(f.openScrollBar1ChangeTimer);
        break;
    }
    case 6: f.OpenPaintBoxMouseMove(f.OpenPaintBox, {}, a.Arg % width, 10); break;  // read-out
    case 7:                                                                         // drag
        f.OpenPaintBoxMouseDown(f.OpenPaintBox, platform::mbLeft, {}, a.Arg % width, 10);
        f.OpenPaintBoxMouseMove(f.OpenPaintBox, {}, (a.Arg >> 4) % width, 10);
        f.OpenPaintBoxMouseUp(f.OpenPaintBox, platform::mbLeft, {}, 0, 0);
        break;
    case 8:
        f.ChannelPanelMouseMove(true, channel);
        ClickIfEnabled((a.Arg & 0x100) ? f.OpenRow(channel).ZoomUp : f.OpenRow(channel).ZoomDown);
        break;
    case 9:
        if (a.Arg & 0x100)
            f.OpenPaintBox->Click();  // scale strip wide or narrow
        else
            ClickIfEnabled(f.OpenRow(channel).OnOff);
        break;
    }
}

// The file the input describes.
std::string BuildFile(InputReader& in)
{
    const uint8_t shape = in.Take<uint8_t>();
    const int blocks = shape & 3;
    const size_t tail = (shape & 4) ? in.Take<uint16_t>() % kRecordBlockSize : 0;
    const int32_t total = in.Take<int32_t>();
    const uint8_t step = in.Take<uint8_t>();
    const double stampFirst = in.Take<double>();
    const double stampStep = in.Take<double>();
    float sampleFirst[kRecordChannels], sampleStep[kRecordChannels];
    for (int c = 0; c < kRecordChannels; ++c) {
        sampleFirst[c] = in.Take<float>();
        sampleStep[c] = in.Take<float>();
    }
    char fields[2 * kRecordChannels][kNameFieldSize];
    std::memset(fields, ' ', sizeof fields);
    for (int n = in.Take<uint8_t>(); n > 0; --n) {
        const int field = in.Take<uint8_t>() % (2 * kRecordChannels);
        const std::string text = in.TakeText(std::min<size_t>(in.Take<uint8_t>(), kNameFieldSize));
        std::memset(fields[field], ' ', kNameFieldSize);
        std::memcpy(fields[field], text.data(), text.size());
    }

    auto file = std::make_unique<RecordBlockType[]>(kMaxBlocks + 1);
    for (int b = 0; b <= blocks; ++b) {
        RecordBlockType& block = file[static_cast<size_t>(b)];
        for (int r = 0; r < kBlockRows; ++r) {
            const int row = b * kBlockRows + r;
            block.TimeStamps[r] = stampFirst + row * stampStep;
            for (int c = 0; c < kRecordChannels; ++c) block.Samples[c][r] = sampleFirst[c] + static_cast<float>(row) * sampleStep[c];
        }
        std::memcpy(block.PlaceNames, fields, sizeof block.PlaceNames);
        std::memcpy(block.Units, fields[kRecordChannels], sizeof block.Units);
        block.SampleStepIndex = step;
        std::memset(block.Fill, 0, sizeof block.Fill);
        block.TotalCount = total;
    }
    return std::string(reinterpret_cast<const char*>(file.get()), static_cast<size_t>(blocks * kRecordBlockSize) + tail);
}

void Patch(InputReader& in, std::string& file)
{
    const size_t rows = file.size() / kRecordBlockSize * kBlockRows + (file.size() % kRecordBlockSize ? kBlockRows : 0);
    while (in.Left() >= 11 && rows > 0) {
        const size_t row = in.Take<uint16_t>() % rows;
        const int column = in.Take<uint8_t>() % (kRecordChannels + 1);
        const uint64_t value = in.Take<uint64_t>();
        const size_t b = row / kBlockRows;
        const size_t r = row % kBlockRows;
        const size_t at = b * kRecordBlockSize + (column == kRecordChannels
                                                      ? offsetof(RecordBlockType, TimeStamps) + r * sizeof(double)
                                                      : (static_cast<size_t>(column) * kBlockRows + r) * sizeof(float));
        if (at < file.size()) std::memcpy(file.data() + at, &value, std::min<size_t>(column == kRecordChannels ? 8 : 4, file.size() - at));
    }
}

// What a refused file must leave alone: the rows any input's file can reach,
// the names, units, ShowCount and FileValid.
struct OpenRecordImage {
    std::vector<float> Samples;
    std::vector<double> Stamps;
    std::array<std::string, kRecordChannels> Names, Units;
    int32_t ShowCount = 0, FileValid = 0;

    explicit OpenRecordImage(const RecordControlType& set)
        : Stamps(set.TimeStamps.begin(), set.TimeStamps.begin() + kMaxRows),
          Names(set.PlaceNames),
          Units(set.Units),
          ShowCount(set.ShowCount),
          FileValid(set.FileValid)
    {
        for (const auto& channel : set.ChannelData) Samples.insert(Samples.end(), channel.begin(), channel.begin() + kMaxRows);
    }
    bool operator==(const OpenRecordImage& o) const
    {
        return std::memcmp(Samples.data(), o.Samples.data(), Samples.size() * sizeof(float)) == 0 &&
               std::memcmp(Stamps.data(), o.Stamps.data(), Stamps.size() * sizeof(double)) == 0 && Names == o.Names &&
               Units == o.Units && ShowCount == o.ShowCount && FileValid == o.FileValid;
    }
};

// The file that is open before each input: 3 blocks, 2900 rows.
std::string BaseFile()
{
    const std::string path = fuzzsupport::Scratch() + "/base.qkr";
    auto block = std::make_unique<RecordBlockType>();
    std::string bytes;
    for (int b = 0; b < kMaxBlocks; ++b) {
        for (int r = 0; r < kBlockRows; ++r) {
            const int row = b * kBlockRows + r;
            block->TimeStamps[r] = 46000.0 + row / 86400.0;
            for (int c = 0; c < kRecordChannels; ++c) block->Samples[c][r] = static_cast<float>(c * 10 + row % 100);
        }
        for (int c = 0; c < kRecordChannels; ++c) {
            StringToChars100("Base " + std::to_string(c), block->PlaceNames[c]);
            StringToChars100("V", block->Units[c]);
        }
        block->TotalCount = 2900;
        bytes.append(reinterpret_cast<const char*>(block.get()), sizeof *block);
    }
    fuzzsupport::WriteFile(path, bytes);
    return path;
}

// Lines end in CR LF and fields in commas, outside quotes; every line of the
// export has 14 fields.
void CheckCsv(const std::string& path, int32_t rows)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    bool quoted = false;
    int64_t lines = 0;
    int commas = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '"') quoted = !quoted;
        if (quoted) continue;
        if (ch == ',') ++commas;
        if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            FUZZ_CHECK(commas == 14);
            commas = 0;
            ++lines;
            ++i;
        }
    }
    FUZZ_CHECK(!quoted && commas == 0);
    FUZZ_CHECK(lines == int64_t{rows} + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::RekvarWindow& w = fuzzsupport::Rekvar();
    TForm1& f = *w.form;
    static const std::string base = BaseFile();
    static const std::string path = fuzzsupport::Scratch() + "/input.qkr";
    static const std::string csv = fuzzsupport::Scratch() + "/input.csv";
    static const RecordViewState startView = OpenViewState;

    InputReader in(data, size);
    const bool exported = size > 0 && (data[0] & 8);
    std::string file = BuildFile(in);
    const std::vector<Action> before = TakeActions(in);
    const std::vector<Action> after = TakeActions(in);
    Patch(in, file);
    fuzzsupport::WriteFile(path, file);

    OpenViewState = startView;
    f.OpenDragging = false;
    if (f.OpenScaleWide) f.OpenPaintBox->Click();
    f.SeSkinScrollBar2->SetPosition(0);
    FUZZ_CHECK(LoadRecordFile(base, OpenRecord) && OpenRecord.ShowCount == 2900);
    for (const Action& a : before) Act(f, a);

    const OpenRecordImage image(OpenRecord);
    f.ReadRecordFile(path);
    const int64_t blocks = static_cast<int64_t>(file.size()) / kRecordBlockSize;
    if (blocks == 0) {
        FUZZ_CHECK(w.responder->Shown.size() == 1 && w.responder->Shown[0].Text == "  Invalid record file!  ");
        FUZZ_CHECK(OpenRecordImage(OpenRecord) == image);
    } else {
        FUZZ_CHECK(w.responder->Shown.empty());
        FUZZ_CHECK(OpenRecord.FileValid == -1);
        int32_t total;
        std::memcpy(&total, file.data() + (blocks - 1) * kRecordBlockSize + offsetof(RecordBlockType, TotalCount), sizeof total);
        FUZZ_CHECK(OpenRecord.ShowCount == std::clamp<int64_t>(total, 0, blocks * kBlockRows));
        for (int64_t b = 0; b < blocks; ++b) {
            const char* block = file.data() + b * kRecordBlockSize;
            const size_t first = static_cast<size_t>(b) * kBlockRows;
            for (int c = 0; c < kRecordChannels; ++c)
                FUZZ_CHECK(std::memcmp(OpenRecord.ChannelData[c].data() + first,
                                       block + offsetof(RecordBlockType, Samples) + c * kBlockRows * sizeof(float),
                                       kBlockRows * sizeof(float)) == 0);
            FUZZ_CHECK(std::memcmp(OpenRecord.TimeStamps.data() + first, block + offsetof(RecordBlockType, TimeStamps),
                                   kBlockRows * sizeof(double)) == 0);
        }
    }
    for (const Action& a : after) Act(f, a);

    if (exported) {
        WriteRecordCsv(csv, OpenRecord, OpenRecord.ShowCount);
        CheckCsv(csv, OpenRecord.ShowCount);
    }
    fuzzsupport::Settle(w);
    return 0;
}
