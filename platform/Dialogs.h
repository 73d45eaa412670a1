#pragma once
// Message boxes, question boxes, file dialogs and the printer-setup dialog all
// go through one Responder: the program shows the real, modal dialogs (their
// nested loop keeps timers and serial polls going); a test installs a scripted
// one that answers at once and records what was shown.
#include <string>

#include "platform/Classes.h"

namespace platform {

// Buttons and icons, as the Windows message box flags.
enum : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    // The button that Enter presses: the first (the default), second or third.
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
    std::string Text;     // bare carriage returns break lines
    std::string Caption;
    unsigned Flags = MB_OK;
    const TComponent* Owner = nullptr;  // null: no owner window
    unsigned Buttons() const { return Flags & 0x0F; }
    unsigned Icon() const { return Flags & 0xF0; }
    // 0 for the first button, 1 for the second, 2 for the third.
    unsigned DefaultButton() const { return (Flags & 0xF00) >> 8; }
};

struct FileDialogRequest {
    bool Save = false;
    std::string Title;
    std::string Filter;  // "text|pattern|text|pattern"
    int FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;  // in: the start name; out: the chosen name
    const TComponent* Owner = nullptr;
};

struct PrinterSetupRequest {
    const TComponent* Owner = nullptr;
    void* NativePrinter = nullptr;  // the toolkit printer the real dialog sets up
    // A scripted answer may name a PDF file to print into instead.
    std::string OutputFileName;
};

class Responder {
public:
    virtual ~Responder() = default;
    // Returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(const MessageBoxRequest& request) = 0;
    // Fills request.FileName and returns true when a file was chosen.
    virtual bool FileDialog(FileDialogRequest& request) = 0;
    virtual bool PrinterSetup(PrinterSetupRequest& request) = 0;
};

// The responder in use; SetResponder(nullptr) returns to the real dialogs.
Responder& CurrentResponder();
void SetResponder(Responder* responder);

// A box with the given caption, buttons and icon.
int MessageBox(const TComponent* owner, const std::string& text, const std::string& caption, unsigned flags);
// A plain box: the application's title as caption, no icon, OK.
void ShowMessage(const std::string& text);

// Opens a file or web address with the desktop's default application. A
// missing file, or one the desktop cannot open, is named in a plain box with
// the reason; returns whether the desktop took it.
bool OpenDocumentOrSayWhy(const std::string& urlOrPath);

}  // namespace platform
