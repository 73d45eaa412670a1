#include "recorder/records/RecordCsv.h"

#include <algorithm>
#include <charconv>

#include "platform/Files.h"
#include "platform/SysUtils.h"
#include "recorder/records/RecordFile.h"

namespace rekvar {

namespace {

// Text written to the file in pieces of about this size.
constexpr size_t kChunk = 1 << 20;

bool NeedsQuotes(const std::string& text) { return text.find_first_of(",\"\r\n") != std::string::npos; }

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
    for (size_t i = 0; i < n; ++i) {
        text.append(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, i).ptr - number));
        text += ',';
        text += CsvField(RecordTimeText(set.TimeStamps[i]));
        text += ',';
        for (int c = 0; c < kRecordChannels; ++c) {
            text.append(number, platform::FloatToText(number, static_cast<double>(set.ChannelData[c][i]), "."));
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
