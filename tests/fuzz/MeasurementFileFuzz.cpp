// Ovindra's measurement file reader (".qvm") on a file holding the input, then
// the measurement page drawn from what it read.
// Checks: a refused file leaves the shown measurement as it was; an accepted
// one is the file's first bytes, image for image.
#include <cstring>

#include "analyser/Main.h"
#include "analyser/files/DataRecords.h"
#include "analyser/files/Files.h"
#include "platform/Exceptions.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ovindra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::OvindraWindow& w = fuzzsupport::Ovindra();
    static const std::string path = fuzzsupport::Scratch() + "/input.qvm";
    fuzzsupport::WriteFile(path, data, size);

    static SamplingDataType before;
    std::memcpy(&before, &Sampling_Data, sizeof before);
    bool refused = false;
    try {
        OpenMeasurementFile(path);
    } catch (const platform::EInOutError&) {
        refused = true;
    }
    if (refused) {
        FUZZ_CHECK(size < sizeof(SamplingDataType));
        FUZZ_CHECK(std::memcmp(&before, &Sampling_Data, sizeof before) == 0);
    } else {
        FUZZ_CHECK(size >= sizeof(SamplingDataType));
        FUZZ_CHECK(std::memcmp(data, &Sampling_Data, sizeof Sampling_Data) == 0);
        w.form->Timer_UpdataDisplayTimer(w.form->Timer_UpdataDisplay);
    }
    fuzzsupport::Settle(w);
    return 0;
}
