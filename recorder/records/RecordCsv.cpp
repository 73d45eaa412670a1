#include "recorder/records/RecordCsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/Files.h"
#include "platform/SysUtils.h"
#include "recorder/records/RecordFile.h"

namespace rekvar {

namespace {

// Text written to the file in pieces of about this size.
constexpr size_t kChunk = 1 << 20;

bool NeedsQuotes(const std::string& text) { return text.find_first_of(",\"\r\n") != std::string::npos; }

// The date-and-time texts of a recording's rows, as DateTimeToStr writes
// them, without asking the locale twice for the same day or (when the time
// form shows no fraction of a second) the same second of the day. The table
// of a day's seconds pays only for an export longer than a day's seconds;
// a shorter one remembers its last second (rows come in time order).
class TimeTexts {
public:
    explicit TimeTexts(size_t rows) : FTimes(FWholeSeconds && rows > kSecondsPerDay ? kSecondsPerDay : 0) {}

    const std::string& Text(platform::TDateTime t)
    {
        FText.clear();
        // Before 1899-12-30 the day is counted the other way: no shortcut.
        if (!(t >= 0.0) || t >= 2958466.0) {
            FText = CsvField(RecordTimeText(t));
            return FText;
        }
        double day = std::trunc(t);
        int64_t ms = std::llround((t - day) * kMsPerDay);
        if (ms >= kMsPerDay) {
            ms -= kMsPerDay;
            day += 1;
        }
        if (day != FDay) {
            FDay = day;
            FDate = platform::DateToStr(day);
        }
        FText = FDate;
        if (ms != 0) {
            FText += ' ';
            if (FWholeSeconds) {
                const size_t second = static_cast<size_t>(ms / 1000);
                std::string& time = FTimes.empty() ? FLastTime : FTimes[second];
                if (FTimes.empty() && second != FLastSecond) {
                    FLastSecond = second;
                    time.clear();
                }
                if (time.empty()) time = platform::TimeToStr(day + static_cast<double>(ms) / kMsPerDay);
                FText += time;
            } else {
                FText += platform::TimeToStr(day + static_cast<double>(ms) / kMsPerDay);
            }
        }
        if (NeedsQuotes(FText)) FText = CsvField(FText);
        return FText;
    }

private:
    static constexpr int64_t kMsPerDay = 86400000;
    static constexpr size_t kSecondsPerDay = 86400;
    const bool FWholeSeconds = platform::FormatSettings.LongTimeFormat.find('z') == std::string::npos;
    std::vector<std::string> FTimes;
    size_t FLastSecond = kSecondsPerDay;
    std::string FLastTime;
    double FDay = -1;
    std::string FDate;
    std::string FText;
};

}  // namespace

std::string CsvField(const std::string& text)
{
    if (!NeedsQuotes(text)) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void WriteRecordCsv(const std::string& fileName, const RecordControlType& set, int32_t rows)
{
    size_t n = static_cast<size_t>(std::max(rows, 0));
    for (const auto& channel : set.ChannelData) n = std::min(n, channel.size());
    n = std::min(n, set.TimeStamps.size());

    platform::TTextWriter out(fileName);
    std::string header = "Index,Time,";
    for (int c = 0; c < kRecordChannels; ++c)
        header += CsvField("CH" + std::to_string(c + 1) + ":" + set.PlaceNames[c]) + ",";
    out.WriteLine(header);

    std::string text;
    text.reserve(kChunk + 4096);
    char number[platform::kFloatTextMax];
    TimeTexts times(n);
    for (size_t i = 0; i < n; ++i) {
        text.append(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, i).ptr - number));
        text += ',';
        text += times.Text(set.TimeStamps[i]);
        text += ',';
        for (int c = 0; c < kRecordChannels; ++c) {
            // No value: an empty field, which spreadsheets read as missing.
            const float value = set.ChannelData[c][i];
            if (!std::isnan(value)) text.append(number, platform::FloatToText(number, static_cast<double>(value), "."));
            text += ',';
        }
        text += "\r\n";
        if (text.size() >= kChunk) {
            out.Write(text);
            text.clear();
        }
    }
    out.Write(text);
    out.Close();
}

}  // namespace rekvar
