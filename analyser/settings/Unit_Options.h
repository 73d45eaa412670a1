#pragma once
// The software settings page: port, stored baud rate and instrument address,
// display colours, skin, pen width, power trace, language and the report
// footer texts, all kept in SysSet.ini; and the USB watchdog of the link.
#include "platform/Controls.h"
#include "platform/Timer.h"

namespace ovindra {

class TFrame_Options : public platform::TFrame {
public:
    explicit TFrame_Options(platform::TComponent* AOwner);

    platform::TComboBox* sComboBox1 = nullptr;      // stored baud rate
    platform::TRadioGroup* sRadioGroup1 = nullptr;  // port list
    platform::TEdit* sEdit1 = nullptr;              // instrument address
    platform::TButton* sButton1 = nullptr;          // search the ports again
    platform::TColorSelect* sColorSelect1 = nullptr;  // background
    platform::TColorSelect* sColorSelect2 = nullptr;  // scale
    platform::TColorSelect* sColorSelect3 = nullptr;  // voltage
    platform::TColorSelect* sColorSelect4 = nullptr;  // current
    platform::TColorSelect* sColorSelect5 = nullptr;  // power
    platform::TComboBox* sComboBox3 = nullptr;  // pen width
    platform::TComboBox* sComboBox2 = nullptr;  // skin
    platform::TComboBox* sComboBox4 = nullptr;  // language
    platform::TCheckBox* sCheckBox2 = nullptr;  // power trace
    platform::TEdit* sEdit2 = nullptr;          // project
    platform::TEdit* sEdit3 = nullptr;          // organisation
    platform::TEdit* sEdit4 = nullptr;          // operator
    platform::TEdit* sEdit5 = nullptr;          // report date
    platform::TButton* sButton3 = nullptr;      // defaults
    platform::TButton* sButton2 = nullptr;      // save and update
    platform::TTimer* Timer1 = nullptr;         // USB watchdog

    // Column headings and labels.
    platform::TLabel* sLabel1 = nullptr;
    platform::TLabel* sLabel2 = nullptr;
    platform::TLabel* sLabel3 = nullptr;
    platform::TLabel* sLabel4 = nullptr;
    platform::TLabel* sLabel5 = nullptr;
    platform::TLabel* sLabel6 = nullptr;
    platform::TLabel* sLabel7 = nullptr;
    platform::TLabel* sLabel8 = nullptr;
    platform::TLabel* sLabel9 = nullptr;
    platform::TLabel* sLabel10 = nullptr;
    platform::TLabel* sLabel11 = nullptr;
    platform::TLabel* sLabel12 = nullptr;
    platform::TLabel* sLabel13 = nullptr;
    platform::TLabel* sLabel14 = nullptr;
    platform::TLabel* sLabel15 = nullptr;

    void Updata_Options();
    void sEdit1_KeyPress(platform::TObject* Sender, char& Key);
    void sButton2Click(platform::TObject* Sender);
    void sComboBox1Click(platform::TObject* Sender);
    void sButton3Click(platform::TObject* Sender);
    void sComboBox2Change(platform::TObject* Sender);
    void sComboBox4Change(platform::TObject* Sender);
    void sButton1Click(platform::TObject* Sender);
    void Timer1Timer(platform::TObject* Sender);
};

}  // namespace ovindra
