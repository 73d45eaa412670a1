/*
 * Builds the launcher's borderless splash window in code: a picture covering the whole client
 * area, loaded from beside the program, with four buttons over it whose clicks open shipped files
 * by full path. LauncherFile anchors every relative name to the program's folder, and the driver
 * button picks the 64-bit or 32-bit installer through IsWindows64. FormCreate clears the brush and
 * drops the border once the form exists, and the hit-test override turns the picture into a drag
 * handle.
 */
#include "setup/Unit1.h"

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/SysUtils.h"

namespace launcher {

using namespace platform;

TForm1* Form1 = nullptr;

bool IsWindows64() { return IsMachine64Bit(); }

// The relative name goes through NativePath and is then appended to ExeDir, so the current folder
// never decides which file is meant.
std::string LauncherFile(const std::string& relativeName) { return Application->ExeDir() + NativePath(relativeName); }

namespace {

TButton* SkinButton(TForm1* form, int left, int top, int width, int height, const char* caption, int tabOrder)
{
    TButton* b = CreateControl<TButton>(form, form, left, top, width, height);
    b->SetCaption(caption);
    b->SetTabOrder(tabOrder);
    return b;
}

}  // namespace

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner)
{
    SetName("Form1");
    SetCaption("Setup");
    SetPosition(poScreenCenter);
    SetColor(clBtnFace);
    Font().SetName("MS Sans Serif");
    Font().SetSize(8);
    SetClientWidth(546);
    SetClientHeight(319);

    Image1 = CreateControl<TImage>(this, this, 0, 0, 546, 319);
    Image1->SetName("Image1");
    // The artwork is decoration only: without it the buttons still work on the
    // plain background.
    const std::string splash = LauncherFile(SplashFile);
    // A missing file is skipped before loading, and a file that is not a readable picture is
    // swallowed as EInvalidGraphic; in both cases Image1 stays empty.
    if (FileExists(splash)) {
        try {
            Image1->Picture().LoadFromFile(splash);
        } catch (const EInvalidGraphic&) {
        }
    }

    // Tab order: install, close, manual, driver.
    SeSkinButton1 = SkinButton(this, 328, 120, 193, 25, "安装主程序 / Install Applications", 0);
    SeSkinButton3 = SkinButton(this, 328, 168, 193, 25, "安装USB驱动 / Install USB Driver", 3);
    SeSkinButton5 = SkinButton(this, 328, 216, 193, 25, "用户手册 / User Manual", 2);
    SeSkinButton4 = SkinButton(this, 440, 256, 81, 25, "关闭 / Close", 1);
    SeSkinButton1->SetName("SeSkinButton1");
    SeSkinButton3->SetName("SeSkinButton3");
    SeSkinButton5->SetName("SeSkinButton5");
    SeSkinButton4->SetName("SeSkinButton4");

    // Each lambda forwards to the member handler with the same number; the numbers do not follow
    // the buttons' on-screen order.
    SeSkinButton1->OnClick = [this](TObject* s) { SeSkinButton1Click(s); };
    SeSkinButton3->OnClick = [this](TObject* s) { SeSkinButton3Click(s); };
    SeSkinButton5->OnClick = [this](TObject* s) { SeSkinButton5Click(s); };
    SeSkinButton4->OnClick = [this](TObject* s) { SeSkinButton4Click(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
}

void TForm1::FormCreate(TObject* Sender)
{
    Brush().SetStyle(bsClear);
    SetBorderStyle(bsNone);
}

int TForm1::HitTestAsCaption(int X, int Y)
{
    const int answer = TForm::HitTest(X, Y);
    // Only HTCLIENT is remapped and every other answer passes through; for example, a press on
    // bare picture at (10, 10) reports HTCAPTION, so the window moves with the mouse.
    return answer == HTCLIENT ? HTCAPTION : answer;
}

// A missing file, or one the desktop cannot open, is named in a message with
// the reason.
void TForm1::Open(const std::string& relativeName) { OpenDocumentOrSayWhy(LauncherFile(relativeName)); }

void TForm1::SeSkinButton1Click(TObject* Sender) { Open(ApplicationsFile); }

// Driver64File on a 64-bit machine, Driver32File otherwise.
void TForm1::SeSkinButton3Click(TObject* Sender) { Open(IsWindows64() ? Driver64File : Driver32File); }

void TForm1::SeSkinButton5Click(TObject* Sender) { Open(ManualFile); }

void TForm1::SeSkinButton4Click(TObject* Sender) { Close(); }

}  // namespace launcher
