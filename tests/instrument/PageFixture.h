#pragma once
// The instrument settings page on a window of its own (the main window's
// record tab and status bar are not there), and the texts every test of the
// page reads: dString entry i reads "D<i>", so a test sees which entry is
// shown.
#include <memory>
#include <string>

#include "analyser/Main.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/Controls.h"

namespace instrtest {

inline void MarkTexts()
{
    for (size_t i = 0; i < ovindra::dString.size(); ++i) ovindra::dString[i] = "D" + std::to_string(i);
}

struct LonePage {
    std::unique_ptr<platform::TForm> Form = std::make_unique<platform::TForm>(nullptr);
    ovindra::TFrame_Instrument_Options* Page = nullptr;

    LonePage()
    {
        MarkTexts();
        ovindra::Instrument_SetData = ovindra::Instrument_SetDataType{};
        Form->SetBounds(0, 0, 1040, 680);
        Page = new ovindra::TFrame_Instrument_Options(Form.get());
        Page->SetParent(Form.get());
    }
};

}  // namespace instrtest
