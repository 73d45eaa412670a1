/*
 * Gives the fuzz targets a shared process-wide setup: a scratch folder made on first use and
 * removed at exit, the offscreen toolkit started once, and Ovindra's main window built once with
 * its serial component on a pseudo-terminal. For each input, a target writes files or builds
 * arguments, feeds serial blocks through QueueBlock, and then calls Settle. Settle stops timers
 * and recorded dialogs from one input carrying into the next. StartToolkit calls Scratch before
 * starting the toolkit, so TMPDIR already points into the scratch folder. Fail aborts the process
 * so libFuzzer treats the input as a crash.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "analyser/Main.h"
#include "analyser/display/Record_Unit.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/settings/Include.h"
#include "analyser/settings/Unit_Options.h"
#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "tests/support/PtyFixture.h"
#include "tests/support/TestSupport.h"

namespace fuzzsupport {

namespace fs = std::filesystem;

namespace {

// Never destroyed: the window lives until the process ends, as the
// program's does, and nothing is torn down among the exit handlers.
platform::TApplication* gApp = nullptr;

// Registered with atexit on the first Scratch call. The error_code overload of remove_all keeps a
// failure during exit from throwing.
void RemoveScratch()
{
    std::error_code ec;
    fs::remove_all(Scratch(), ec);
}

}  // namespace

// The folder is made once, on the first call, and later calls return the same string. If making it
// throws, the static is left uninitialised, so the next call tries again.
const std::string& Scratch()
{
    // Never destroyed: the exit handler that removes the folder needs it.
    static const std::string& folder = *new std::string([] {
        // Memory-backed when the machine has it: the file targets write a file
        // for every input.
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern has to be a mutable string
        // passed through data().
        std::string pattern = (base / "instruments-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder under " + base.string());
        ::setenv("TMPDIR", pattern.c_str(), 1);
        // Registered only after mkdtemp has succeeded, so the handler always has a folder to
        // remove.
        std::atexit(RemoveScratch);
        return pattern;
    }());
    return folder;
}

void StartToolkit(int* argc, char*** argv)
{
    // Repeat calls return at once, which keeps the process to one application object.
    if (gApp) return;
    Scratch();
    // release() takes the application out of its owner, so it is never destroyed (see gApp).
    gApp = testsupport::StartOffscreenApplication(*argc, *argv).release();
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
    // trunc stops a shorter input from leaving the previous input's tail behind. The single check
    // after the write catches both a failed open and a failed write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, std::string_view text) { WriteFile(path, text.data(), text.size()); }

// Only the first zero splits, and later zeros stay in the rest: "ab\0cd\0" gives "ab" and "cd\0".
// Both views point into the input and are valid only while it is.
std::pair<std::string_view, std::string_view> SplitAtZero(const uint8_t* data, size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t zero = all.find('\0');
    if (zero == std::string_view::npos) return {all, {}};
    return {all.substr(0, zero), all.substr(zero + 1)};
}

std::vector<std::string> ProgramArguments(const std::string& program, const uint8_t* data, size_t size)
{
    std::vector<std::string> args = {program};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    // The limit of 5 counts the program's name. Adjacent zeros give an empty argument, while a
    // trailing zero gives none because the loop stops on an empty rest: "a\0\0b" gives {program,
    // "a", "", "b"}, and "a\0" gives {program, "a"}.
    while (args.size() < 5 && !rest.empty()) {
        const size_t zero = rest.find('\0');
        args.emplace_back(rest.substr(0, zero));
        rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
    }
    return args;
}

void Fail(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    // Flushed before abort so the message is out before the process dies.
    std::fflush(stderr);
    std::abort();
}

void QueueBlock(serial::TComm& comm, testsupport::PtyPort& port, const std::vector<uint8_t>& block)
{
    // Counts blocks delivered across the whole run, only for the failure message.
    static uint64_t delivered = 0;
    comm.SetDataCount(0);
    comm.ProcTimer(nullptr);
    if (!block.empty()) port.Send(block);
    // The 5 s deadline starts after the send.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
        port.Flush();
        comm.ProcTimer(nullptr);
        // Exits only when the pseudo-terminal holds nothing and the count equals the block's size
        // exactly. An empty block, which is never sent, passes once both figures are zero.
        if (port.Pending() == 0 && comm.DataCount2() == block.size()) break;
        if (std::chrono::steady_clock::now() > end) {
            // The sent figure is the block's size minus what the pseudo-terminal still holds.
            std::fprintf(stderr, "a block of %zu bytes was not delivered within 5 s (%zu sent, %u counted; %llu delivered before)\n",
                         block.size(), block.size() - port.Pending(), comm.DataCount2(),
                         static_cast<unsigned long long>(delivered));
            Fail("QueueBlock delivered the block", __FILE__, __LINE__);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ++delivered;
}

void KeepOnCom2(serial::TComm& comm)
{
    // Closed before its port is changed and opened afterwards, which covers both a closed
    // component and one moved to another port.
    if (!comm.PortOpen() || comm.CommPort() != serial::pnCOM2) {
        comm.SetPortOpen(false);
        comm.SetCommPort(serial::pnCOM2);
        comm.SetPortOpen(true);
    }
    // The speed is set only when it differs, and only after the port is open.
    if (comm.BaudRate() != serial::br115200) comm.SetBaudRate(serial::br115200);
}

OvindraWindow& Ovindra()
{
    // The lambda runs only on the first call. If it throws, the static stays unset and a later
    // call runs it again.
    static OvindraWindow* window = [] {
        auto* w = new OvindraWindow;
        // Lives for the whole run, as the program's own window does.
        static testsupport::TempPortsDir ports;
        w->port = new testsupport::PtyPort(ports.Path(), 2);
        w->responder = new testsupport::ScriptedResponder;

        // The window's folder lies inside Scratch(), so it is removed at exit with the rest.
        // overwrite_existing keeps an earlier copy from making copy_file fail.
        const std::string folder = Scratch() + "/Ovindra";
        fs::create_directories(folder + "/Language");
        for (const char* name : {"Language_CN.ini", "Language_TW.ini", "Language_EN.ini"})
            fs::copy_file(fs::path(OVINDRA_LANGUAGE_DIR) / name, fs::path(folder) / "Language" / name,
                          fs::copy_options::overwrite_existing);
        WriteFile(folder + "/SysSet.ini", "[CommPort]\nPort=2\n[CommBaudrate]\nBaudrate=7\n[CommAddress]\nAddress=1\n");
        ovindra::SetProgramFolder(folder);
        // The fuzzer's own arguments are no file for the window to open.
        platform::SetProgramArguments({"Ovindra"});
        // A null form after CreateForm throws, so Ovindra() tries again on its next call.
        platform::Application->CreateForm(w->form);
        if (!w->form) throw std::runtime_error("Ovindra's main window could not be created");

        w->form->Comm1->SetRThreshold(0);
        // Settled once here so the first input starts in the same state as every later one.
        Settle(*w);
        return w;
    }();
    return *window;
}

void Settle(OvindraWindow& w)
{
    ovindra::TForm1& f = *w.form;
    for (platform::TTimer* t : {f.Timer_UpdataDisplay, f.Continuous_Read_Timer, f.ReReadTimer, f.Quirn_Connection_Timer1,
                                f.Frame_Options->Timer1, f.Frame_Instrument_Options->Timer1,
                                f.Frame_Instrument_Options->Timer2, f.Frame_Record1->Timer_Updata_Record_Display,
                                f.Frame_Record1->Timer1})
        t->SetEnabled(false);
    // The responder's lists are cleared so checks on them see only the next input's dialogs and
    // message boxes.
    w.responder->Shown.clear();
    w.responder->FileDialogs.clear();
    w.responder->PrinterDialogs.clear();
    // Drains what the component wrote to the far end, so it is not read as part of the next input.
    w.port->ReadAvailable();
    // Comes last because a handler under this input may have closed, moved or slowed the port.
    KeepOnCom2(*f.Comm1);
}

}  // namespace fuzzsupport
