// Rekvar's command line: the input, cut at zero bytes, is the program's
// arguments (at most four), and the main window takes the argument from the
// raw command line and opens the record file it names, as the last step of its
// start (run as the application runs handlers, so an error shows its box). The current folder holds record files "r.qkr"
// (1500 rows), "U.QKR" (700 rows) and "a b.qkr" (999 rows), a file too short
// to be one ("s.qkr"), a folder "d.qkr" and an analyser file "r.qvr".
// Checks: the line is cut without reading outside it; a single argument that
// names one of the record files opens exactly that file; when nothing is
// opened the open record is as it was, with at most one box shown (the
// refusal or the file error).
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "recorder/Unit1.h"
#include "recorder/records/RecordFile.h"
#include "recorder/records/RecordSet.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/RekvarWindow.h"
#include "tests/support/TestSupport.h"

using namespace rekvar;

namespace {

// The record files of the folder and the rows each holds.
const std::map<std::string, int32_t> kRecordFiles = {{"r.qkr", 1500}, {"U.QKR", 700}, {"a b.qkr", 999}};

void WriteRecordFile(const std::string& name, int32_t rows)
{
    auto block = std::make_unique<RecordBlockType>();
    for (int r = 0; r < kBlockRows; ++r) {
        block->TimeStamps[r] = 46000.0 + r / 86400.0;
        for (int c = 0; c < kRecordChannels; ++c) block->Samples[c][r] = static_cast<float>(c + r);
    }
    for (int c = 0; c < kRecordChannels; ++c) {
        StringToChars100(name, block->PlaceNames[c]);
        StringToChars100("V", block->Units[c]);
    }
    block->TotalCount = rows;
    std::string bytes;
    for (int b = 0; b <= (rows - 1) / kBlockRows; ++b) bytes.append(reinterpret_cast<const char*>(block.get()), sizeof *block);
    fuzzsupport::WriteFile(name, bytes);
}

bool PrepareFolder()
{
    const std::string dir = fuzzsupport::Scratch() + "/line";
    std::filesystem::create_directories(dir + "/d.qkr");
    if (::chdir(dir.c_str()) != 0) fuzzsupport::Fail("chdir", __FILE__, __LINE__);
    for (const auto& [name, rows] : kRecordFiles) WriteRecordFile(name, rows);
    fuzzsupport::WriteFile("s.qkr", "short");
    fuzzsupport::WriteFile("r.qvr", "not a recorder file");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::RekvarWindow& w = fuzzsupport::Rekvar();
    static const bool ready = PrepareFolder();
    (void)ready;
    const std::vector<std::string> args = fuzzsupport::ProgramArguments("Rekvar", data, size);
    platform::SetProgramArguments(args);

    // What a file that is not opened must leave alone.
    static std::vector<float> samples(2 * kBlockRows);
    static std::vector<double> stamps(2 * kBlockRows);
    std::memcpy(samples.data(), OpenRecord.ChannelData[0].data(), samples.size() * sizeof(float));
    std::memcpy(stamps.data(), OpenRecord.TimeStamps.data(), stamps.size() * sizeof(double));
    const std::array<std::string, kRecordChannels> names = OpenRecord.PlaceNames;
    const int32_t showCount = OpenRecord.ShowCount;
    // Only an opened file sets it again.
    OpenRecord.FileValid = 0;

    TForm1& f = *w.form;
    platform::Dispatch([&f] { f.OpenCommandLineRecord(); });

    const auto named = args.size() == 2 ? kRecordFiles.find(args[1]) : kRecordFiles.end();
    if (named != kRecordFiles.end()) {
        FUZZ_CHECK(w.responder->Shown.empty());
        FUZZ_CHECK(OpenRecord.FileValid == -1 && OpenRecord.ShowCount == named->second);
        FUZZ_CHECK(OpenRecord.PlaceNames[0] == named->first);
    } else if (OpenRecord.FileValid == 0) {
        FUZZ_CHECK(w.responder->Shown.size() <= 1);
        FUZZ_CHECK(OpenRecord.ShowCount == showCount && OpenRecord.PlaceNames == names);
        FUZZ_CHECK(std::memcmp(samples.data(), OpenRecord.ChannelData[0].data(), samples.size() * sizeof(float)) == 0);
        FUZZ_CHECK(std::memcmp(stamps.data(), OpenRecord.TimeStamps.data(), stamps.size() * sizeof(double)) == 0);
    } else {
        // Another way to name one of the files, a path through the folder "d.qkr" for one.
        FUZZ_CHECK(w.responder->Shown.empty());
        bool known = false;
        for (const auto& [name, rows] : kRecordFiles) known = known || (OpenRecord.ShowCount == rows && OpenRecord.PlaceNames[0] == name);
        FUZZ_CHECK(known);
    }
    platform::SetProgramArguments({"Rekvar"});
    fuzzsupport::Settle(w);
    return 0;
}
