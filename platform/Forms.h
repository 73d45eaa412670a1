#pragma once
// The application object and the screen. Every call from the toolkit into
// program code (events, timers, paints, OnCreate) goes through Dispatch, which
// shows an exception that leaves the handler in the error box; the program,
// its timers and any outer handler that opened a nested loop go on.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/Classes.h"

namespace platform {

class TApplication : public TComponent {
public:
    // Starts the toolkit from the program's arguments (once per process).
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize() {}
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& title);
    void SetMainFormOnTaskBar(bool) {}

    // Creates a form owned by the application and runs its OnCreate at once; an
    // exception there is shown and start-up goes on. The first form created is
    // the main form.
    template <class T>
    void CreateForm(T*& ref)
    {
        ref = new T(this);
        if (!FMainForm) FMainForm = ref;
        T* form = ref;
        if (form->OnCreate) Dispatch([form] { form->OnCreate(form); });
    }
    TComponent* MainForm() const { return FMainForm; }

    // Shows the main form and runs the message loop until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Handles every pending message (input, paints, due timers) and returns
    // without waiting. Handlers may nest it to any depth.
    void ProcessMessages();

    // The error box for an exception that left a handler: its message (with a
    // final "." when the last character sorts after "."), the title as
    // caption, a stop icon and OK.
    void HandleException(const std::exception& e);
    void ShowException(const std::string& message);

    // Full path of the running program, and its folder with a final "/".
    std::string ExeName() const;
    std::string ExeDir() const;

protected:
    // A freed main form is forgotten: the next form created becomes the main
    // form.
    void ComponentRemoved(TComponent* c) override
    {
        if (c == FMainForm) FMainForm = nullptr;
    }

private:
    std::string FTitle;
    TComponent* FMainForm = nullptr;
    bool FTerminated = false;
    int FLoopLevel = 0;
};

// The folder a program reads its files from and writes its settings to: the
// executable's, unless a test names another. Ends in "/".
std::string ProgramFolder();
void SetProgramFolder(const std::string& folder);
// The program's settings file, SysSet.ini in the program folder.
std::string SettingsFileName();


class TScreen {
public:
    int Width() const;
    int Height() const;
    int PixelsPerInch() const { return 96; }
};

extern TApplication* Application;
extern TScreen* Screen;

// Runs fn, showing whatever it throws in the error box.
void Dispatch(const std::function<void()>& fn);

// The error-box text of an exception message.
std::string ExceptionBoxText(const std::string& message);

}  // namespace platform
