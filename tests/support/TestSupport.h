#pragma once
// What every test program shares: the event pump with a deadline and the
// scripted answers to modal dialogs.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

namespace platform {
class TApplication;
}

namespace testsupport {

// Starts the toolkit on the offscreen platform with a 1920 x 1080 screen at
// 96 dpi, the C locale and the fixed number and date formats every test
// expects. argc and argv must outlive the application.
std::unique_ptr<platform::TApplication> StartOffscreenApplication(int& argc, char** argv);

// Runs the event loop until cond() holds or deadlineMs passed; returns cond().
bool PumpUntil(const std::function<bool()>& cond, int deadlineMs = 5000);
// Runs the event loop for a while (for checking that something does NOT happen).
void PumpFor(int milliseconds);

// The whole content of a file, empty when it cannot be read (one read, so a
// file of tens of megabytes costs little even in an unoptimised build).
std::string ReadFileBytes(const std::string& path);

// Sets the locale's decimal separator for its lifetime and then puts every
// format back as it was.
class DecimalSeparatorGuard {
public:
    explicit DecimalSeparatorGuard(const char* separator) : saved(platform::FormatSettings)
    {
        platform::FormatSettings.DecimalSeparator = separator;
    }
    ~DecimalSeparatorGuard() { platform::FormatSettings = saved; }
    DecimalSeparatorGuard(const DecimalSeparatorGuard&) = delete;
    DecimalSeparatorGuard& operator=(const DecimalSeparatorGuard&) = delete;

private:
    platform::TFormatSettings saved;
};

// Answers every modal dialog at once and records what was shown. Installed for
// its lifetime.
class ScriptedResponder : public platform::Responder {
public:
    ScriptedResponder();
    ~ScriptedResponder() override;

    // Answers to message boxes, in order; when none is left an OK box gets IDOK,
    // a question IDNO and an OK/Cancel box IDCANCEL.
    std::deque<int> Answers;
    // Answers to file dialogs, in order: a file name, or "" for cancel (also
    // when none is left).
    std::deque<std::string> FileAnswers;
    // Answers to the printer-setup dialog: a PDF file name to print into, or ""
    // for cancel (also when none is left).
    std::deque<std::string> PrinterAnswers;
    // Runs while a message box is "open", before it is answered (to run a
    // nested loop inside it, for example).
    std::function<void(const platform::MessageBoxRequest&)> WhileOpen;

    std::vector<platform::MessageBoxRequest> Shown;
    std::vector<platform::FileDialogRequest> FileDialogs;
    std::vector<platform::PrinterSetupRequest> PrinterDialogs;
    // Texts of the boxes shown so far.
    std::vector<std::string> Texts() const;

    int MessageBox(const platform::MessageBoxRequest& request) override;
    bool FileDialog(platform::FileDialogRequest& request) override;
    bool PrinterSetup(platform::PrinterSetupRequest& request) override;
};

}  // namespace testsupport
