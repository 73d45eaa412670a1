#pragma once
// What the fuzz targets share: the toolkit started as the test programs start
// it, a scratch folder of the process, files written from an input, checks
// that stop the run with the failing input kept, and Ovindra's main window
// built as the program builds it with its serial component on a
// pseudo-terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovindra {
class TForm1;
}
namespace serial {
class TComm;
}
namespace testsupport {
class PtyPort;
class ScriptedResponder;
}  // namespace testsupport

namespace fuzzsupport {

// Starts the toolkit on the offscreen platform (once; LLVMFuzzerInitialize's
// arguments live for the whole run).
void StartToolkit(int* argc, char*** argv);

// A folder of this process, removed when it ends. TMPDIR points into it, so
// every temporary folder of the run is removed with it.
const std::string& Scratch();

void WriteFile(const std::string& path, const void* data, size_t size);
void WriteFile(const std::string& path, std::string_view text);

// Splits an input at its first zero byte: the part before it and the rest
// (empty when there is none).
std::pair<std::string_view, std::string_view> SplitAtZero(const uint8_t* data, size_t size);

// A program's arguments from an input: the program's name, then the input cut
// at zero bytes into at most four arguments.
std::vector<std::string> ProgramArguments(const std::string& program, const uint8_t* data, size_t size);

// Stops the run as a crash, so libFuzzer keeps the input.
[[noreturn]] void Fail(const char* condition, const char* file, int line);

// Puts a block into the serial component's input queue through the far end
// of its pseudo-terminal, with the queue emptied first, and polls until the
// component counts it whole. A block it does not count whole within 5 s stops
// the run as a failure, saying how many blocks went through before: an input
// passed over would be a check that never ran.
void QueueBlock(serial::TComm& comm, testsupport::PtyPort& port, const std::vector<uint8_t>& block);

// Opens the component again on COM2 at 115200 Bd when a handler under test
// closed it, moved it to another port or changed its speed.
void KeepOnCom2(serial::TComm& comm);

// Ovindra's main window in a folder of its own (SysSet.ini naming COM2 at
// 115200 Bd, the shipped language files), created once. Its serial component
// is open on COM2, a pseudo-terminal whose far end is port(); the component
// raises no receive event by itself, and every timer of the window is off,
// so each input runs the same way.
struct OvindraWindow {
    ovindra::TForm1* form = nullptr;
    testsupport::PtyPort* port = nullptr;
    testsupport::ScriptedResponder* responder = nullptr;
};
OvindraWindow& Ovindra();
// Switches off every timer of the window and its pages and forgets the
// message boxes shown, after each input.
void Settle(OvindraWindow& w);

}  // namespace fuzzsupport

#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) fuzzsupport::Fail(#condition, __FILE__, __LINE__);           \
    } while (0)
