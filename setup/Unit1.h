#pragma once
// The launcher's splash window: the artwork with the four buttons that start
// the analyser's installer package, the USB driver installer for this machine,
// the user manual, or close the launcher.
#include <string>

#include "platform/Controls.h"

namespace launcher {

// What the buttons open, relative to the launcher's own folder.
inline constexpr const char* ApplicationsFile = "Applications\\TLM7402 Power Analyzer.msi";
inline constexpr const char* Driver64File = "Drivers\\Quirn_amd64.exe";
inline constexpr const char* Driver32File = "Drivers\\Quirn_x86.exe";
inline constexpr const char* ManualFile = "TLM7402_Manual.pdf";
// The artwork, beside the program.
inline constexpr const char* SplashFile = "Splash.png";

// True when the machine the launcher runs on is 64-bit, so that the 64-bit
// driver installer fits it.
bool IsWindows64();

// A file shipped with the launcher, as a full path in the launcher's folder
// (never the current folder: where the launcher was started from must not
// decide what it opens).
std::string LauncherFile(const std::string& relativeName);

class TForm1 : public platform::TForm {
public:
    explicit TForm1(platform::TComponent* AOwner);

    platform::TImage* Image1;
    platform::TButton* SeSkinButton1;  // install applications
    platform::TButton* SeSkinButton3;  // install USB driver
    platform::TButton* SeSkinButton5;  // user manual
    platform::TButton* SeSkinButton4;  // close

    void FormCreate(platform::TObject* Sender);
    void SeSkinButton1Click(platform::TObject* Sender);
    void SeSkinButton3Click(platform::TObject* Sender);
    void SeSkinButton5Click(platform::TObject* Sender);
    void SeSkinButton4Click(platform::TObject* Sender);

    // Every point of the window that is not on a button answers as a title
    // bar, so the borderless window is dragged from anywhere on its picture.
    int HitTestAsCaption(int X, int Y);
    int HitTest(int X, int Y) override { return HitTestAsCaption(X, Y); }

private:
    void Open(const std::string& relativeName);
};

extern TForm1* Form1;

}  // namespace launcher
