// Rekvar: the twelve-channel Modbus RTU recorder.
#include "platform/Forms.h"
#include "recorder/Language.h"
#include "recorder/Unit1.h"
#include "recorder/dialogs/Communication.h"
#include "recorder/dialogs/RecSet.h"

int main(int argc, char** argv)
{
    platform::TApplication app(argc, argv);
    try {
        platform::Application->Initialize();
        platform::Application->SetTitle("Rekvar");
        rekvar::TForm1* form = nullptr;
        platform::Application->CreateForm(form);
        platform::Application->CreateForm(rekvar::CommForm);
        platform::Application->CreateForm(rekvar::RecSetForm);
        rekvar::LoadLanguageTexts();
        platform::Application->Run();
    } catch (const std::exception& e) {
        platform::Application->ShowException(e.what());
        return 1;
    }
    return 0;
}
