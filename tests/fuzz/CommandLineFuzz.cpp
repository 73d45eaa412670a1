// Ovindra's command line: the input, cut at zero bytes, is the program's
// arguments (at most four), and the window opens the file the line names as
// at the end of its start-up. The scratch folder is the current folder and
// holds a measurement "m.qvm", a record "r.qvr" and files too short to be
// either ("s.qvm", "s.qvr").
// Checks: the line is cut without reading outside it; a file that is refused
// or missing leaves the measurement and the recording as they were.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analyser/Main.h"
#include "analyser/files/DataRecords.h"
#include "analyser/files/Files.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ovindra;

namespace {

bool PrepareFolder()
{
    const std::string& dir = fuzzsupport::Scratch();
    if (::chdir(dir.c_str()) != 0) fuzzsupport::Fail("chdir", __FILE__, __LINE__);
    auto measurement = std::make_unique<SamplingDataType>();
    measurement->SamplingNumber = 512;
    measurement->U_rms = 230;
    fuzzsupport::WriteFile("m.qvm", measurement.get(), sizeof *measurement);
    auto record = std::make_unique<RecordFileType>();
    record->RecordData.Total_Record_quantity = 4096;
    record->RecordData.Display_Number = 256;
    fuzzsupport::WriteFile("r.qvr", record.get(), sizeof *record);
    fuzzsupport::WriteFile("s.qvm", "short");
    fuzzsupport::WriteFile("s.qvr", "short");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::OvindraWindow& w = fuzzsupport::Ovindra();
    static const bool ready = PrepareFolder();
    (void)ready;
    const std::vector<std::string> args = fuzzsupport::ProgramArguments("Ovindra", data, size);
    platform::SetProgramArguments(args);

    static SamplingDataType measurementBefore;
    static auto recordBefore = std::make_unique<RecordDataType>();
    std::memcpy(&measurementBefore, &Sampling_Data, sizeof Sampling_Data);
    std::memcpy(recordBefore.get(), &RecordData, sizeof RecordData);
    try {
        OpenCommandLineFile();
    } catch (const platform::EInOutError&) {
        FUZZ_CHECK(std::memcmp(&measurementBefore, &Sampling_Data, sizeof Sampling_Data) == 0);
        FUZZ_CHECK(std::memcmp(recordBefore.get(), &RecordData, sizeof RecordData) == 0);
    }
    fuzzsupport::Settle(w);
    return 0;
}
