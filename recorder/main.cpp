// Rekvar: the twelve-channel Modbus RTU recorder.
#include "platform/Forms.h"
#include "recorder/Language.h"
#include "recorder/Unit1.h"

int main(int argc, char** argv)
{
    platform::TApplication app(argc, argv);
    // An exception thrown while initializing, creating the forms or running the event loop is
    // caught below.
    try {
        platform::Application->Initialize();
        platform::Application->SetTitle("Rekvar");
        rekvar::TForm1* form = nullptr;
        rekvar::CreateForms(form);
        platform::Application->Run();
    } catch (const std::exception& e) {
        // The exception's text is shown through the application, then main returns 1; a run that
        // ends normally returns 0.
        platform::Application->ShowException(e.what());
        return 1;
    }
    return 0;
}
