#pragma once
// The serial port dialog: the baud rate, the list of the ports that can be
// opened (the instrument's USB ports marked), "Search again" and "OK". Its
// creation runs the port search; it configures the main window's Comm1.
#include <cstdint>
#include <string>

#include "platform/Controls.h"
#include "platform/SysUtils.h"

namespace rekvar {

class TCommForm : public platform::TForm {
public:
    explicit TCommForm(platform::TComponent* AOwner);
    ~TCommForm() override;

    platform::TGroupBox* GroupBox1 = nullptr;    // " Baud Rate "
    platform::TComboBox* ComboBox1 = nullptr;    // baud-rate index 0..7
    platform::TRadioGroup* RadioGroup1 = nullptr;  // " Port ": the ports found
    platform::TButton* Button1 = nullptr;        // "Search again"
    platform::TButton* Button2 = nullptr;        // "OK"

    // The port search (also "Search again").
    void FormCreate(platform::TObject* Sender);
    void ComboBox1Change(platform::TObject* Sender);
    void RadioGroup1Click(platform::TObject* Sender);
    void Button2Click(platform::TObject* Sender);

private:
    void CreateControls();
};

extern TCommForm* CommForm;

// The USB product id looked for in the ports' plug-and-play ids.
extern std::string InstrumentPID;
// True once a search has finished; the port list acts on clicks only then.
extern bool PortListReady;

// The text between the first start marker and the next end marker after it.
using platform::GetStr;
// 1..255 select COM1..COM255 for Comm1 (without reopening); 0 leaves it.
void SetCommPort(uint8_t Number);

}  // namespace rekvar
