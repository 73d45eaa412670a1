#pragma once
// Ovindra's main window: the tab strip with the page buttons, the client area
// with the five pages, the status bar, the serial component and the link
// timers. The form is declared here once; each handler is defined in the
// folder that owns its job (link/, display/, files/, settings/, instrument/).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Timer.h"
#include "serial/TComm1.h"

namespace platform {
class TOpenDialog;
class TSaveDialog;
class TPrinterSetupDialog;
class TSkinManager;
}  // namespace platform

namespace ovindra {

class TFrame_Test;
class TFrame_About;
class TFrame_Options;
class TFrame_Instrument_Options;
class TFrame_Record;

class TForm1 : public platform::TForm {
public:
    explicit TForm1(platform::TComponent* AOwner);
    ~TForm1() override;

    // Tab strip: help (0), options (1), measure (2), record (3).
    platform::TPageControl* sPageControl2 = nullptr;
    platform::TTabSheet* sTabSheet6 = nullptr;  // help
    platform::TTabSheet* sTabSheet1 = nullptr;  // options
    platform::TTabSheet* sTabSheet2 = nullptr;  // measure
    platform::TTabSheet* sTabSheet3 = nullptr;  // record
    // sSpeedButton[n] is sSpeedButtonN (index 0 unused).
    std::array<platform::TSpeedButton*, 27> sSpeedButton{};
    platform::TSpeedButton*& sSpeedButton1 = sSpeedButton[1];
    platform::TSpeedButton*& sSpeedButton2 = sSpeedButton[2];
    platform::TSpeedButton*& sSpeedButton3 = sSpeedButton[3];
    platform::TSpeedButton*& sSpeedButton4 = sSpeedButton[4];
    platform::TSpeedButton*& sSpeedButton5 = sSpeedButton[5];
    platform::TSpeedButton*& sSpeedButton6 = sSpeedButton[6];
    platform::TSpeedButton*& sSpeedButton7 = sSpeedButton[7];
    platform::TSpeedButton*& sSpeedButton8 = sSpeedButton[8];
    platform::TSpeedButton*& sSpeedButton9 = sSpeedButton[9];
    platform::TSpeedButton*& sSpeedButton10 = sSpeedButton[10];
    platform::TSpeedButton*& sSpeedButton11 = sSpeedButton[11];
    platform::TSpeedButton*& sSpeedButton12 = sSpeedButton[12];
    platform::TSpeedButton*& sSpeedButton13 = sSpeedButton[13];
    platform::TSpeedButton*& sSpeedButton14 = sSpeedButton[14];
    platform::TSpeedButton*& sSpeedButton15 = sSpeedButton[15];
    platform::TSpeedButton*& sSpeedButton16 = sSpeedButton[16];
    platform::TSpeedButton*& sSpeedButton17 = sSpeedButton[17];
    platform::TSpeedButton*& sSpeedButton18 = sSpeedButton[18];
    platform::TSpeedButton*& sSpeedButton19 = sSpeedButton[19];
    platform::TSpeedButton*& sSpeedButton20 = sSpeedButton[20];
    platform::TSpeedButton*& sSpeedButton21 = sSpeedButton[21];
    platform::TSpeedButton*& sSpeedButton22 = sSpeedButton[22];
    platform::TSpeedButton*& sSpeedButton23 = sSpeedButton[23];
    platform::TSpeedButton*& sSpeedButton24 = sSpeedButton[24];
    platform::TSpeedButton*& sSpeedButton25 = sSpeedButton[25];
    platform::TSpeedButton*& sSpeedButton26 = sSpeedButton[26];

    // Record tab: voltage range, current range, sampling rate, length.
    platform::TComboBox* sComboBox3 = nullptr;
    platform::TComboBox* sComboBox4 = nullptr;
    platform::TComboBox* sComboBox1 = nullptr;
    platform::TComboBox* sComboBox2 = nullptr;
    platform::TLabel* sLabel4 = nullptr;
    platform::TLabel* sLabel5 = nullptr;
    platform::TLabel* sLabel1 = nullptr;
    platform::TLabel* sLabel3 = nullptr;

    // Client area and its pages.
    platform::TPanel* sPanel6 = nullptr;
    TFrame_Test* Frame_Test1 = nullptr;
    TFrame_About* Frame_About1 = nullptr;
    TFrame_Options* Frame_Options = nullptr;
    TFrame_Instrument_Options* Frame_Instrument_Options = nullptr;
    TFrame_Record* Frame_Record1 = nullptr;

    // Status bar: 0 link state, 1 progress, 2 time of the shown data,
    // 3 request and recording state, 4 packets and rate.
    platform::TStatusBar* sStatusBar1 = nullptr;
    platform::TProgressBar* sProgressBar1 = nullptr;
    platform::TCheckBox* sCheckBox1 = nullptr;  // simple display, hidden

    serial::TComm* Comm1 = nullptr;
    platform::TTimer* Timer_UpdataDisplay = nullptr;
    platform::TTimer* Continuous_Read_Timer = nullptr;
    platform::TTimer* ReReadTimer = nullptr;
    platform::TTimer* Quirn_Connection_Timer1 = nullptr;

    platform::TOpenDialog* OpenDialog1 = nullptr;
    platform::TSaveDialog* SaveDialog1 = nullptr;
    platform::TSaveDialog* SaveDialog2 = nullptr;
    platform::TOpenDialog* OpenDialog2 = nullptr;
    platform::TSaveDialog* SaveDialog3 = nullptr;
    platform::TSaveDialog* SaveDialog4 = nullptr;
    platform::TPrinterSetupDialog* PrinterSetupDialog1 = nullptr;
    platform::TPrinterSetupDialog* PrinterSetupDialog2 = nullptr;
    platform::TImageList* ImageList16 = nullptr;
    platform::TImageList* ImageList24 = nullptr;
    platform::TImageList* ImageList32 = nullptr;
    platform::TSkinManager* sSkinManager1 = nullptr;
    platform::TPopupMenu* PopupMenu1 = nullptr;

    // Start, end and layout.
    void FormCreate(platform::TObject* Sender);
    void FormCloseQuery(platform::TObject* Sender, bool& CanClose);
    void FormResize(platform::TObject* Sender);
    void sPageControl2Change(platform::TObject* Sender);
    void sPageControl2PageChanging(platform::TObject* Sender, bool& AllowChange);
    void sCheckBox1Click(platform::TObject* Sender);

    // Link: the reply dispatcher, the scheduler and its timers.
    void Comm1ReceiveData(platform::TObject* Sender);
    void Continuous_Read_TimerTimer(platform::TObject* Sender);
    void ReReadTimerTimer(platform::TObject* Sender);
    void Quirn_Connection_Timer1Timer(platform::TObject* Sender);
    // Measure tab: single, continuous, stop; clear, start, stop integration;
    // calibration window.
    void sSpeedButton6Click(platform::TObject* Sender);
    void sSpeedButton4Click(platform::TObject* Sender);
    void sSpeedButton8Click(platform::TObject* Sender);
    void sSpeedButton7Click(platform::TObject* Sender);
    void sSpeedButton9Click(platform::TObject* Sender);
    void sSpeedButton23Click(platform::TObject* Sender);
    void sSpeedButton5Click(platform::TObject* Sender);

    // Measurement page redraw.
    void Timer_UpdataDisplayTimer(platform::TObject* Sender);
    void sTabSheet2Show(platform::TObject* Sender);
    void sTabSheet3Show(platform::TObject* Sender);

    // Help and options tabs: about, manual, instrument and software settings.
    void sSpeedButton15Click(platform::TObject* Sender);
    void sSpeedButton14Click(platform::TObject* Sender);
    void sSpeedButton1Click(platform::TObject* Sender);
    void sSpeedButton2Click(platform::TObject* Sender);

    // The instrument settings page's buttons and timers, passed on to it.
    void Frame_Instrument_OptionssButton10Click(platform::TObject* Sender);
    void Frame_Instrument_OptionssButton1Click(platform::TObject* Sender);
    void Frame_Instrument_OptionssButton2Click(platform::TObject* Sender);
    void Frame_Instrument_OptionssButton3Click(platform::TObject* Sender);
    void Frame_Instrument_OptionsTimer1Timer(platform::TObject* Sender);
    void Frame_Instrument_OptionsTimer2Timer(platform::TObject* Sender);

    // Recording (start and stop) and the record view's timer, for the link.
    void sSpeedButton24Click(platform::TObject* Sender);
    void sSpeedButton25Click(platform::TObject* Sender);
    void sComboBox1Change(platform::TObject* Sender);

    // Record view: window twice as long, half as long.
    void sSpeedButton26Click(platform::TObject* Sender);
    void sSpeedButton17Click(platform::TObject* Sender);

    // Files: open and save a measurement, open and save a record.
    void sSpeedButton22Click(platform::TObject* Sender);
    void sSpeedButton21Click(platform::TObject* Sender);
    void sSpeedButton10Click(platform::TObject* Sender);
    void sSpeedButton11Click(platform::TObject* Sender);
    // CSV export of the measurement and of the record.
    void sSpeedButton19Click(platform::TObject* Sender);
    void sSpeedButton18Click(platform::TObject* Sender);
    // Printed reports of the measurement and of the record.
    void sSpeedButton20Click(platform::TObject* Sender);
    void sSpeedButton16Click(platform::TObject* Sender);

    // Texts of status-bar panel i.
    void SetPanelText(int i, const std::string& text);
    std::string PanelText(int i);
    // Makes panel 0 (the link state) wide enough for the longest of these
    // texts, and no narrower than designed; the progress bar follows panel 1.
    void FitLinkStatePanel(const std::vector<std::string>& texts);

private:
    void CreateControls();
    void PlaceProgressBar();
    // Panel 4's record text, kept aside while the measurement page is shown.
    std::string RecordPanelText;
};

extern TForm1* Form1;

// Messages and status texts (0 to 31 loaded) and button hints (0 to 15
// loaded) of the chosen language.
extern std::array<std::string, 51> dString;
extern std::array<std::string, 51> hString;
// 0 normal display, 1 simple display.
extern uint8_t DisplayMode;
// Shows the calibration window (set when that window is created).
extern std::function<void()> ShowCalibrationWindow;

}  // namespace ovindra
