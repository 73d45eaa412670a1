// The application object: form creation, exception boxes, nested loops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/Timer.h"
#include "tests/support/TestSupport.h"

using namespace platform;
using testsupport::PumpUntil;

namespace {

// Checks how the application object handles errors and its program folder. An exception thrown
// from a form's OnCreate appears in a stop box with the application title, while CreateForm still
// returns the form and makes it the main form. Error texts gain a final point by a character rule,
// and an exception in a nested message loop is boxed without ending the outer handler. The
// settings file follows the program folder until another folder is set.
struct FakeForm : TComponent {
    explicit FakeForm(TComponent* owner) : TComponent(owner)
    {
        // Creation is marked before the throw, so the test can tell that the handler ran.
        OnCreate = [this](TObject*) {
            created = true;
            throw EConvertError("'x' is not a valid integer value");
        };
    }
    TNotifyEvent OnCreate;
    bool created = false;
};

}  // namespace

TEST(Application, ExceptionInOnCreateIsShownAndStartUpGoesOn)
{
    testsupport::ScriptedResponder responder;
    Application->SetTitle("TLM7402  Zenta");
    FakeForm* form = nullptr;
    // CreateForm fills the pointer through its reference parameter even though OnCreate threw.
    Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->created);
    EXPECT_EQ(Application->MainForm(), form);
    ASSERT_EQ(responder.Shown.size(), 1u);
    EXPECT_EQ(responder.Shown[0].Text, "'x' is not a valid integer value.");
    EXPECT_EQ(responder.Shown[0].Caption, "TLM7402  Zenta");
    EXPECT_EQ(responder.Shown[0].Flags, MB_OK | MB_ICONSTOP);
    // The test deletes the form it received.
    delete form;
}

TEST(Application, ErrorBoxAddsAFinalPointOnlyAfterCharactersThatSortAfterIt)
{
    // A point is added only when the last character sorts after ".": letters and digits do, while
    // "!", ")" and a trailing space do not. A text already ending in "." is kept as it is, and an
    // empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Cannot setup comm buffer", "Cannot setup comm buffer."},
        {"  Can not connect the instrument!  ", "  Can not connect the instrument!  "},
        {"COM Port is not opened yet!", "COM Port is not opened yet!"},
        {"Done.", "Done."},
        {"List index out of bounds (3)", "List index out of bounds (3)"},
        {"value 7", "value 7."},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ExceptionBoxText(in), out) << in;
}

TEST(Application, ExceptionInsideANestedLoopLeavesTheOuterHandlerRunning)
{
    testsupport::ScriptedResponder responder;
    TTimer inner(nullptr);
    inner.SetInterval(10);
    int innerTicks = 0;
    inner.OnTimer = [&](TObject*) {
        ++innerTicks;
        // Disabled before throwing so the timer fires once; innerTicks of 1 confirms it.
        inner.SetEnabled(false);
        throw Exception("inner failure");
    };
    bool outerFinished = false;
    Dispatch([&] {
        // The outer handler's own wait is the nested loop in which the inner timer throws.
        PumpUntil([&] { return innerTicks > 0; }, 2000);  // a nested loop in an outer handler
        // Another pass after the exception shows the loop still works, and outerFinished shows the
        // handler ran to its end.
        Application->ProcessMessages();
        outerFinished = true;
    });
    EXPECT_TRUE(outerFinished);
    EXPECT_EQ(innerTicks, 1);
    ASSERT_EQ(responder.Texts(), std::vector<std::string>{"inner failure."});
}

TEST(Application, PlainMessageCarriesTheTitleAndNoIcon)
{
    testsupport::ScriptedResponder responder;
    Application->SetTitle("Rekvar");
    ShowMessage("line one\rline two");
    ASSERT_EQ(responder.Shown.size(), 1u);
    EXPECT_EQ(responder.Shown[0].Caption, "Rekvar");
    EXPECT_EQ(responder.Shown[0].Icon(), 0u);
    EXPECT_EQ(responder.Shown[0].Text, "line one\rline two");
    // One scripted answer; once it is used up, the next box gets IDNO.
    responder.Answers = {IDYES};
    EXPECT_EQ(MessageBox(nullptr, "  File already exists, overwrite?  ", "File exists", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "again?", "File exists", MB_YESNO | MB_ICONQUESTION), IDNO);
}

TEST(Application, ProgramFolderIsTheRunningProgramsFolderUntilOneIsSet)
{
    // The running program, as the system knows it, not as the test main set it.
    char Self[4096] = {};
    // readlink does not add a terminating zero; the zeroed buffer and the size minus one keep the
    // text terminated.
    ASSERT_GT(readlink("/proc/self/exe", Self, sizeof Self - 1), 0);
    // realpath resolves links and relative parts, so the two paths can be compared as text.
    char* Resolved = realpath(Application->ExeName().c_str(), nullptr);
    ASSERT_NE(Resolved, nullptr) << Application->ExeName();
    EXPECT_STREQ(Resolved, Self);
    std::free(Resolved);
    ASSERT_EQ(Application->ExeDir().back(), '/');
    // ExeDir is a prefix of ExeName and no further slash follows it, so it names the folder the
    // program is in.
    EXPECT_EQ(Application->ExeName().rfind(Application->ExeDir(), 0), 0u);
    EXPECT_EQ(Application->ExeName().find('/', Application->ExeDir().size()), std::string::npos);

    EXPECT_EQ(SettingsFileName(), Application->ExeDir() + "SysSet.ini");
    SetProgramFolder("/tmp/elsewhere");
    EXPECT_EQ(SettingsFileName(), "/tmp/elsewhere/SysSet.ini");
    // An empty folder returns to the program's own folder.
    SetProgramFolder("");
    EXPECT_EQ(ProgramFolder(), Application->ExeDir());
}
