/*
 * Runs the launcher's start-up steps in order and leaves the message loop to the caller.
 */
#include "setup/Setup.h"

#include "platform/Forms.h"
#include "setup/Unit1.h"

namespace launcher {

void StartLauncher()
{
    platform::Application->Initialize();
    platform::Application->SetTitle(ApplicationTitle);
    platform::Application->CreateForm(Form1);
}

}  // namespace launcher
