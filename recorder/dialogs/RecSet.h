#pragma once
// The record settings dialog: per channel the slave address, quantity, place
// name, unit and switch; the sample and save steps and the addressing mode.
// Read from SysSet.ini at creation, written back by "OK", pushed into the
// link's channel table, the main window's captions and the recording timers.
//
// Other parts read some controls directly at the moment of use: the mode
// (RadioGroup1), the place names (Edit13..Edit24), the units (Edit25..Edit36)
// and the sample-step index (ComboBox13).
#include <array>
#include <string>
#include <vector>

#include "platform/Controls.h"

namespace rekvar {

class TRecSetForm : public platform::TForm {
public:
    explicit TRecSetForm(platform::TComponent* AOwner);
    ~TRecSetForm() override;

    platform::TGroupBox* GroupBox1 = nullptr;  // " Input Set "
    platform::TGroupBox* GroupBox2 = nullptr;  // " Sample step "
    platform::TGroupBox* GroupBox3 = nullptr;  // " Save step "
    // Column labels: slave address, register address, place name, unit, on/off.
    platform::TLabel* Label13 = nullptr;
    platform::TLabel* Label14 = nullptr;
    platform::TLabel* Label2 = nullptr;
    platform::TLabel* Label3 = nullptr;
    platform::TLabel* Label4 = nullptr;
    // Edit[n] is EditN: 1..12 slave addresses, 13..24 place names, 25..36
    // units. ComboBox[n] is ComboBoxN: 1..12 quantities, 13 sample step, 14
    // save step. CheckBox[n] is CheckBoxN, channel switches 1..12.
    std::array<platform::TEdit*, 37> Edit{};
    std::array<platform::TComboBox*, 15> ComboBox{};
    std::array<platform::TCheckBox*, 13> CheckBox{};
    platform::TEdit*& Edit1 = Edit[1];
    platform::TEdit*& Edit13 = Edit[13];
    platform::TEdit*& Edit25 = Edit[25];
    platform::TComboBox*& ComboBox1 = ComboBox[1];
    platform::TComboBox*& ComboBox13 = ComboBox[13];
    platform::TComboBox*& ComboBox14 = ComboBox[14];
    platform::TCheckBox*& CheckBox1 = CheckBox[1];
    platform::TRadioGroup* RadioGroup1 = nullptr;  // 0 single-slave mode, 1 bus mode
    platform::TButton* Button1 = nullptr;          // "OK"
    platform::TButton* Button2 = nullptr;          // "EXIT"
    platform::TListBox* ListBox1 = nullptr;        // hidden: the unit of each quantity

    // Channel c (0..11) controls.
    platform::TEdit* SlaveEdit(int c) const { return Edit[static_cast<size_t>(c + 1)]; }
    platform::TEdit* PlaceEdit(int c) const { return Edit[static_cast<size_t>(c + 13)]; }
    platform::TEdit* UnitEdit(int c) const { return Edit[static_cast<size_t>(c + 25)]; }
    platform::TComboBox* QuantityBox(int c) const { return ComboBox[static_cast<size_t>(c + 1)]; }

    void FormCreate(platform::TObject* Sender);
    void Button1Click(platform::TObject* Sender);
    void Button2Click(platform::TObject* Sender);
    void RadioGroup1Click(platform::TObject* Sender);
    // The naming handler of channel c (ComboBox1Change .. ComboBox12Change).
    void ChannelChange(int c);
    void UpdataComData();

private:
    void CreateControls();
    void SetTimerIntervals();
    // Loading sets controls without naming them.
    bool FLoading = false;
};

extern TRecSetForm* RecSetForm;

// Sample step and save step in milliseconds by their list index.
extern const std::array<unsigned, 15> SampleStepTable;
extern const std::array<unsigned, 5> SaveStepTable;
// The quantities and units built into the dialog, used when the data files
// are missing.
const std::vector<std::string>& BuiltInQuantities();
const std::vector<std::string>& BuiltInUnits();

}  // namespace rekvar
