// Ovindra: the PC client of the TLM7402 Zenta power analyser.
#include "analyser/Main.h"
#include "analyser/instrument/Calibrate.h"
#include "platform/Forms.h"

int main(int argc, char** argv)
{
    platform::TApplication app(argc, argv);
    try {
        platform::Application->Initialize();
        platform::Application->SetMainFormOnTaskBar(true);
        platform::Application->SetTitle("TLM7402  Zenta");
        // CreateForm is handed a pointer to fill, and the main window is made before Form2.
        ovindra::TForm1* form = nullptr;
        platform::Application->CreateForm(form);
        platform::Application->CreateForm(ovindra::Form2);
        platform::Application->Run();
    } catch (const std::exception& e) {
        // Any std::exception from start-up, form creation or the running program is shown here and
        // ends main with 1; a normal end returns 0.
        platform::Application->ShowException(e.what());
        return 1;
    }
    return 0;
}
