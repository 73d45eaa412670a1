/*
 * Rekvar() builds the fuzz targets' shared environment on its first call: a pseudo-terminal port,
 * a scripted responder, a scratch copy of the data folder with an emptied SysSet.ini, then the
 * main, communication and settings windows and their language texts. Every later call returns that
 * same window. Settle brings this shared state back to rest after each input, so one input's
 * timers, message boxes or unread port bytes do not reach the next. LLVMFuzzerInitialize starts
 * the toolkit and then calls Rekvar(), so the windows exist before the first input runs.
 */
#include "tests/fuzz/RekvarWindow.h"

#include <filesystem>
#include <fstream>

#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "recorder/Language.h"
#include "recorder/Unit1.h"
#include "recorder/dialogs/Communication.h"
#include "recorder/dialogs/RecSet.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/PtyFixture.h"
#include "tests/support/TestSupport.h"

namespace fuzzsupport {

using namespace rekvar;

void Settle(RekvarWindow& w)
{
    TForm1& f = *w.form;
    for (platform::TTimer* t : {f.SentTimer, f.ReSentTimer, f.RecordTimer, f.TimerSave, f.GridTimer,
                                f.ScrollBar1ChangeTimer, f.openScrollBar1ChangeTimer, f.Pic5_Zoom_In_Timer,
                                f.Pic5_Zoom_out_Timer})
        t->SetEnabled(false);
    w.responder->Shown.clear();
    // Reads away whatever the program wrote to the port's far end, so those bytes do not carry
    // into the next input.
    w.port->ReadAvailable();
    KeepOnCom2(*f.Comm1);
}

RekvarWindow& Rekvar()
{
    // The lambda runs once per process because the pointer is a function-local static; the window
    // and its members are never deleted and live for the whole run.
    static RekvarWindow* window = [] {
        namespace fs = std::filesystem;
        auto* w = new RekvarWindow;
        // Static so the ports folder outlives the lambda and stays valid for the port created in
        // it.
        static testsupport::TempPortsDir ports;
        w->port = new testsupport::PtyPort(ports.Path(), 2);
        w->responder = new testsupport::ScriptedResponder;
        const std::string folder = Scratch() + "/Rekvar";
        fs::copy(REKVAR_DATA_DIR, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // Start with every setting at its default: an empty settings file
        // (without one the start lays down the first-start settings).
        std::ofstream(folder + "/SysSet.ini", std::ios::trunc);
        SetProgramFolder(folder);
        platform::SetProgramArguments({"Rekvar"});
        platform::Application->CreateForm(w->form);
        platform::Application->CreateForm(CommForm);
        platform::Application->CreateForm(RecSetForm);
        LoadLanguageTexts();
        w->form->Comm1->SetRThreshold(0);
        // Settling once here makes the first input start from the same state that every later
        // input gets.
        Settle(*w);
        return w;
    }();
    return *window;
}

}  // namespace fuzzsupport

// The start of every Rekvar target: the toolkit, then the three windows.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartToolkit(argc, argv);
    fuzzsupport::Rekvar();
    return 0;
}
