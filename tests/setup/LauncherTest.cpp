// The launcher's splash window: its layout, what each button opens on a 64-bit
// and a 32-bit machine, dragging the borderless window by its picture, and the
// program start with the close button ending the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "setup/Setup.h"
#include "setup/Unit1.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UserInput.h"

namespace {

using namespace platform;
using launcher::TForm1;
using testsupport::PumpUntil;

// A launcher window as the program creates it (constructor, then OnCreate),
// with the desktop's opener and the machine test replaced.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDocumentOpener([this](const std::string& path) {
            opened.push_back(path);
            return false;  // as a desktop that has nothing to open it with
        });
        form = std::make_unique<TForm1>(nullptr);
        form->OnCreate(form.get());
    }
    void TearDown() override
    {
        form.reset();
        SetDocumentOpener(nullptr);
        SetMachine64BitTest(nullptr);
    }

    std::unique_ptr<TForm1> form;
    std::vector<std::string> opened;
};

TEST_F(LauncherTest, BorderlessCentredSplashWithTheFourButtons)
{
    EXPECT_EQ(form->Caption(), "Setup");
    EXPECT_EQ(form->BorderStyle(), bsNone);
    EXPECT_EQ(form->Brush().Style(), bsClear);
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_EQ(form->Font().Name(), "MS Sans Serif");
    EXPECT_EQ(form->Font().Size(), 8);

    // The picture fills the window and is the artwork shipped beside the program.
    EXPECT_EQ(form->Image1->BoundsRect(), Bounds(0, 0, 546, 319));
    EXPECT_EQ(form->Image1->Picture().Width(), 546);
    EXPECT_EQ(form->Image1->Picture().Height(), 319);

    struct Expected {
        TButton* button;
        TRect bounds;
        const char* caption;
    };
    const Expected buttons[] = {
        {form->SeSkinButton1, Bounds(328, 120, 193, 25), "安装主程序 / Install Applications"},
        {form->SeSkinButton3, Bounds(328, 168, 193, 25), "安装USB驱动 / Install USB Driver"},
        {form->SeSkinButton5, Bounds(328, 216, 193, 25), "用户手册 / User Manual"},
        {form->SeSkinButton4, Bounds(440, 256, 81, 25), "关闭 / Close"},
    };
    for (const Expected& e : buttons) {
        SCOPED_TRACE(e.caption);
        EXPECT_EQ(e.button->Parent(), form.get());
        EXPECT_EQ(e.button->BoundsRect(), e.bounds);
        EXPECT_EQ(e.button->Caption(), e.caption);
        EXPECT_TRUE(e.button->Visible());
        EXPECT_TRUE(e.button->Enabled());
    }

    // Shown: no frame, client 546 x 319 centred on the 1920 x 1080 test screen.
    testsupport::ShowForm(*form);
    EXPECT_EQ(form->Width(), 546);
    EXPECT_EQ(form->Height(), 319);
    EXPECT_EQ(form->ClientWidth(), 546);
    EXPECT_EQ(form->ClientHeight(), 319);
    EXPECT_EQ(form->ClientToScreen(TPoint(0, 0)), TPoint((1920 - 546) / 2, (1080 - 319) / 2));
}

TEST_F(LauncherTest, TabWalksInstallCloseManualDriver)
{
    testsupport::ShowForm(*form);
    const std::vector<TButton*> order = {form->SeSkinButton1, form->SeSkinButton4, form->SeSkinButton5,
                                         form->SeSkinButton3, form->SeSkinButton1};
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        SCOPED_TRACE(order[i]->Name());
        testsupport::UserKey(*order[i], VK_TAB);
        TButton* next = order[i + 1];
        EXPECT_TRUE(PumpUntil([next] { return next->Focused(); }, 2000)) << "expected " << next->Name();
    }
}

// Every button's file for a 64-bit and a 32-bit machine, clicked by the user
// while the current folder is another one that holds them: the files are
// always those beside the launcher, where they are missing here, and a plain
// message names the missing file.
TEST_F(LauncherTest, ButtonsOpenTheirFilesBesideTheLauncher)
{
    testsupport::ScriptedResponder responder;
    testsupport::ShowForm(*form);
    // Another current folder that holds a driver folder of its own.
    struct OtherFolder {
        std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::path path = std::filesystem::temp_directory_path() / ("launcher-cwd-" + std::to_string(getpid()));
        OtherFolder()
        {
            for (const char* sub : {"Applications", "Drivers"}) std::filesystem::create_directories(path / sub);
            for (const char* file : {"Applications/TLM7402 Power Analyzer.msi", "Drivers/Quirn_amd64.exe",
                                     "Drivers/Quirn_x86.exe", "TLM7402_Manual.pdf"})
                std::ofstream(path / file) << "x";
            std::filesystem::current_path(path);
        }
        ~OtherFolder()
        {
            std::filesystem::current_path(previous);
            std::filesystem::remove_all(path);
        }
    } elsewhere;

    struct Case {
        bool machine64;
        TButton* button;
        const char* file;
    };
    const Case cases[] = {
        {true, form->SeSkinButton1, "Applications/TLM7402 Power Analyzer.msi"},
        {false, form->SeSkinButton1, "Applications/TLM7402 Power Analyzer.msi"},
        {true, form->SeSkinButton3, "Drivers/Quirn_amd64.exe"},
        {false, form->SeSkinButton3, "Drivers/Quirn_x86.exe"},
        {true, form->SeSkinButton5, "TLM7402_Manual.pdf"},
        {false, form->SeSkinButton5, "TLM7402_Manual.pdf"},
    };
    const std::string dir = Application->ExeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(std::filesystem::path(dir), elsewhere.path / "");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.machine64 ? " on 64-bit" : " on 32-bit"));
        SetMachine64BitTest([&c] { return c.machine64; });
        EXPECT_EQ(launcher::IsWindows64(), c.machine64);
        responder.Shown.clear();
        testsupport::UserClick(*c.button);
        ASSERT_TRUE(PumpUntil([&] { return !responder.Shown.empty(); }, 2000));
        EXPECT_EQ(responder.Shown[0].Text, "Cannot open \"" + dir + c.file + "\": the file does not exist.");
        EXPECT_EQ(responder.Shown[0].Caption, Application->Title());
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(form->Showing());

    // A file that is there but that the desktop cannot open: named with that reason.
    const std::string manual = elsewhere.path / "TLM7402_Manual.pdf";
    responder.Shown.clear();
    EXPECT_FALSE(OpenDocumentOrSayWhy(manual));
    EXPECT_EQ(opened, std::vector<std::string>{manual});
    ASSERT_EQ(responder.Shown.size(), 1u);
    EXPECT_EQ(responder.Shown[0].Text, "Cannot open \"" + manual + "\": no application on this desktop opens it.");
}

TEST_F(LauncherTest, PressOnThePictureDragsTheWindowButNeverClicks)
{
    testsupport::ShowForm(*form);
    const TPoint start = form->ClientToScreen(TPoint(0, 0));

    // Left button down on the picture (also right beside a button), then moved.
    for (const TPoint at : {TPoint(60, 40), TPoint(326, 130), TPoint(500, 300)}) {
        SCOPED_TRACE(std::to_string(at.X) + "," + std::to_string(at.Y));
        const TPoint before = form->ClientToScreen(TPoint(0, 0));
        testsupport::UserPress(*form->Image1, at.X, at.Y);
        testsupport::UserMove(*form->Image1, at.X + 30, at.Y + 20, true);
        EXPECT_TRUE(PumpUntil([&] { return form->ClientToScreen(TPoint(0, 0)) == TPoint(before.X + 30, before.Y + 20); }, 2000));
        testsupport::UserRelease(*form->Image1, at.X, at.Y);
    }
    const TPoint dragged = form->ClientToScreen(TPoint(0, 0));
    EXPECT_EQ(dragged, TPoint(start.X + 90, start.Y + 60));

    // Once released, moving the pointer leaves the window where it is.
    testsupport::UserMove(*form->Image1, 200, 200);
    testsupport::PumpFor(50);
    EXPECT_EQ(form->ClientToScreen(TPoint(0, 0)), dragged);

    // A drag that ends on a button opens nothing; nor does a plain click on the picture.
    testsupport::UserPress(*form->Image1, 300, 130);
    testsupport::UserMove(*form->Image1, 340, 130, true);
    testsupport::UserRelease(*form->Image1, 340, 130);
    testsupport::UserClick(*form->Image1, 100, 100);
    testsupport::PumpFor(50);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(form->Showing());
}

// The only test that creates the program's main form.
TEST(LauncherProgram, StartsWithItsTitleAndTheCloseButtonEndsIt)
{
    launcher::StartLauncher();
    EXPECT_EQ(Application->Title(), "QUIRN");
    ASSERT_NE(launcher::Form1, nullptr);
    EXPECT_EQ(Application->MainForm(), launcher::Form1);
    EXPECT_EQ(launcher::Form1->BorderStyle(), bsNone);  // OnCreate ran

    testsupport::ShowForm(*launcher::Form1);
    testsupport::UserClick(*launcher::Form1->SeSkinButton4);
    EXPECT_TRUE(PumpUntil([] { return Application->Terminated(); }, 2000));
    EXPECT_FALSE(launcher::Form1->Visible());
}

}  // namespace
