// Ovindra's record file reader (".qvr"), then the record view drawn from what
// it read, at the window the file names and at the scroll bar's far end.
//
// A record file is 9216064 bytes, too long to come whole from the fuzzer.
// Input: a mode byte, then
//   mode bit 0 clear: the rest is the whole file (always too short);
//   mode bit 0 set: a file of full length, zero but for the rest's first 50
//     bytes at its start (reserved word, counts, rate, ranges, gains, time),
//     its next 10 bytes at its end (window start, end point, window length)
//     and up to 4096 more at the start of the voltage samples; bit 1 set
//     makes that file one byte short.
// Checks: a refused file leaves the recording as it was; an accepted one has
// its counts clamped so that every window the view can show lies inside the
// arrays.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "analyser/Main.h"
#include "analyser/display/Record_Unit.h"
#include "analyser/files/DataRecords.h"
#include "analyser/files/Files.h"
#include "platform/Controls.h"
#include "platform/Exceptions.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ovindra;

namespace {

constexpr size_t kHead = 50;
constexpr size_t kTail = 10;
constexpr size_t kSamples = 4096;
constexpr size_t kSamplesAt = offsetof(RecordFileType, RecordData) + offsetof(RecordDataType, U1_Sampling);

void WriteAt(int fd, const uint8_t* data, size_t size, size_t capacity, off_t at)
{
    uint8_t block[kSamples] = {};
    std::memcpy(block, data, std::min(size, capacity));
    if (::pwrite(fd, block, capacity, at) != static_cast<ssize_t>(capacity)) fuzzsupport::Fail("pwrite", __FILE__, __LINE__);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzzsupport::OvindraWindow& w = fuzzsupport::Ovindra();
    static const std::string shortPath = fuzzsupport::Scratch() + "/short.qvr";
    static const std::string fullPath = fuzzsupport::Scratch() + "/full.qvr";
    static const int full = ::open(fullPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(full >= 0);

    const uint8_t mode = data[0];
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    std::string path = shortPath;
    size_t fileSize = restSize;
    if (mode & 1) {
        path = fullPath;
        fileSize = sizeof(RecordFileType) - ((mode & 2) ? 1 : 0);
        FUZZ_CHECK(::ftruncate(full, static_cast<off_t>(fileSize)) == 0);
        const size_t head = std::min(restSize, kHead);
        const size_t tail = std::min(restSize - head, kTail);
        WriteAt(full, rest, head, kHead, 0);
        if (!(mode & 2)) WriteAt(full, rest + head, tail, kTail, sizeof(RecordFileType) - kTail);
        WriteAt(full, rest + head + tail, restSize - head - tail, kSamples, kSamplesAt);
    } else {
        fuzzsupport::WriteFile(shortPath, rest, restSize);
    }

    static auto before = std::make_unique<RecordDataType>();
    std::memcpy(before.get(), &RecordData, sizeof RecordData);
    bool refused = false;
    try {
        OpenRecordFile(path);
    } catch (const platform::EInOutError&) {
        refused = true;
    }
    if (refused) {
        FUZZ_CHECK(fileSize < sizeof(RecordFileType));
        FUZZ_CHECK(std::memcmp(before.get(), &RecordData, sizeof RecordData) == 0);
        fuzzsupport::Settle(w);
        return 0;
    }
    FUZZ_CHECK(fileSize >= sizeof(RecordFileType));
    const RecordDataType& r = RecordData;
    FUZZ_CHECK(r.Total_Record_quantity <= kRecordCapacity - 512);
    FUZZ_CHECK(r.Display_Number == 64 || r.Display_Number == 128 || r.Display_Number == 256 || r.Display_Number == 512);
    FUZZ_CHECK(r.Point_Start <= r.Total_Record_quantity);
    FUZZ_CHECK(r.Point_Start + r.Display_Number <= kRecordCapacity);

    TFrame_Record& page = *w.form->Frame_Record1;
    page.Timer_Updata_Record_DisplayTimer(page.Timer_Updata_Record_Display);
    page.sScrollBar1->SetPosition(page.sScrollBar1->Max());
    FUZZ_CHECK(RecordData.Point_Start + RecordData.Display_Number <= kRecordCapacity);
    page.Timer_Updata_Record_DisplayTimer(page.Timer_Updata_Record_Display);
    fuzzsupport::Settle(w);
    return 0;
}
