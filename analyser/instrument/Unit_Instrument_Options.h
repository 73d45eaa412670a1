#pragma once
// The instrument settings page: shows and edits the instrument's settings
// block (Instrument_SetData, registers 2000 to 2012), reads it from and writes
// it to the instrument, finds the bus address and baud rate of the single
// instrument on the line and changes them. Its numeric fields filter the keys
// typed into them.
//
// The main window routes the clicks of sButton1, sButton2, sButton3 and
// sButton10 and the ticks of Timer1 and Timer2 to the handlers below; the page
// binds its other events itself. The reply dispatcher fills sLabel1, sLabel3
// and sLabel42, switches Timer1 and Timer2 off, selects in sComboBox6 and
// calls Decode_Set_Data.
#include <cstdint>
#include <string>

#include "platform/Controls.h"
#include "platform/Timer.h"

namespace ovindra {

// Key filter state shared by the page's numeric fields: the key-down handler
// of the field being typed in sets it, KeyPress uses it.
// InputType 0: digits, "-" and the decimal separator; 1: digits and the
// separator; 2: digits and "-"; 3: digits only (Backspace always).
extern int32_t InputType;
extern double InputMax;
extern double InputMin;

class TFrame_Instrument_Options : public platform::TFrame {
public:
    explicit TFrame_Instrument_Options(platform::TComponent* AOwner);

    // External transformers.
    platform::TLabel* sLabel2 = nullptr;   // column heading
    platform::TLabel* sLabel25 = nullptr;  // CT phase shift
    platform::TEdit* sEdit8 = nullptr;
    platform::TLabel* sLabel8 = nullptr;   // reference frequency
    platform::TEdit* sEdit5 = nullptr;
    platform::TLabel* sLabel26 = nullptr;  // CT ratio
    platform::TEdit* sEdit9 = nullptr;
    platform::TLabel* sLabel30 = nullptr;  // PT ratio
    platform::TEdit* sEdit11 = nullptr;

    // Sampling.
    platform::TLabel* sLabel6 = nullptr;   // column heading
    platform::TLabel* sLabel22 = nullptr;  // trigger
    platform::TComboBox* sComboBox11 = nullptr;
    platform::TLabel* sLabel5 = nullptr;   // crossover filter time
    platform::TEdit* sEdit2 = nullptr;
    platform::TLabel* sLabel17 = nullptr;  // "uS "
    platform::TLabel* sLabel20 = nullptr;  // range mode
    platform::TComboBox* sComboBox10 = nullptr;
    platform::TLabel* sLabel21 = nullptr;  // voltage range
    platform::TComboBox* sComboBox3 = nullptr;
    platform::TLabel* sLabel23 = nullptr;  // current range
    platform::TComboBox* sComboBox5 = nullptr;

    // Calculation.
    platform::TLabel* sLabel10 = nullptr;  // column heading
    platform::TLabel* sLabel7 = nullptr;   // THD method
    platform::TComboBox* sComboBox1 = nullptr;
    platform::TLabel* sLabel9 = nullptr;   // smoothing
    platform::TComboBox* sComboBox2 = nullptr;
    platform::TLabel* sLabel4 = nullptr;   // integration stop time
    platform::TEdit* sEdit1 = nullptr;
    platform::TLabel* sLabel15 = nullptr;  // "S "
    platform::TLabel* sLabel16 = nullptr;  // 0 means continuous integration

    // Instrument communication.
    platform::TLabel* sLabel11 = nullptr;  // column heading
    platform::TLabel* sLabel14 = nullptr;  // new baud rate
    platform::TComboBox* sComboBox4 = nullptr;
    platform::TLabel* sLabel12 = nullptr;  // new address
    platform::TEdit* sEdit10 = nullptr;
    platform::TLabel* sLabel13 = nullptr;  // single-instrument warning
    platform::TButton* sButton9 = nullptr;   // write address and baud rate
    platform::TButton* sButton10 = nullptr;  // scan
    platform::TLabel* sLabel1 = nullptr;   // found baud rate
    platform::TLabel* sLabel3 = nullptr;   // found address
    // Response speed, hidden.
    platform::TLabel* sLabel18 = nullptr;
    platform::TComboBox* sComboBox6 = nullptr;
    platform::TButton* sButton4 = nullptr;  // save
    platform::TButton* sButton5 = nullptr;  // read

    // Dividers between the four columns.
    platform::TPanel* sPanel1 = nullptr;
    platform::TPanel* sPanel2 = nullptr;
    platform::TPanel* sPanel3 = nullptr;

    // Page status and the page's buttons.
    platform::TLabel* sLabel42 = nullptr;
    platform::TButton* sButton3 = nullptr;  // defaults
    platform::TButton* sButton1 = nullptr;  // read from instrument
    platform::TButton* sButton2 = nullptr;  // save to instrument

    // Discovery repeat at 115200 baud (250 ms) and change repeat (200 ms);
    // both off until their button starts them.
    platform::TTimer* Timer1 = nullptr;
    platform::TTimer* Timer2 = nullptr;

    // The settings read and its repeats. A read whose reply is broken or does
    // not come within 2 s (SettingsReadTimer) is sent again, up to
    // kSettingsReads reads in all; when the last fails, the page (and status
    // panel 0 while the port is open) says NotSynchronisedText.
    static constexpr int kSettingsReads = 4;
    platform::TTimer* SettingsReadTimer = nullptr;
    // The page status of a page that does not show the instrument's settings
    // (the language's text, set with the page's captions).
    std::string NotSynchronisedText = "Not synchronised with the instrument";
    // Sends a new settings read (registers 2000 to 2012) to InstrumentAddress.
    void ReadSettings();
    // Forgets a settings read still waiting (a new port search).
    void CancelSettingsRead();
    // A block failed: a settings read waiting for its reply is to be repeated
    // at the scheduler's next tick.
    void SettingsReplyBroken();
    // The scheduler's failure path: repeats the settings read whose reply was
    // broken and returns true, or returns false when there is none.
    bool RepeatBrokenSettingsRead();

    // Shows Instrument_SetData on the page and on the main window's record
    // tab; a settings read waiting for it has its answer.
    void Decode_Set_Data();
    // Checks the fields (a message box for each failed check) and, when all
    // pass, stores them in Instrument_SetData.
    bool Get_Set_Data();

    // Key filter: the key-down handlers set the limits of their field.
    void sEdit10KeyDown(platform::TObject* Sender, uint16_t& Key, platform::TShiftState Shift);
    void sEdit9KeyDown(platform::TObject* Sender, uint16_t& Key, platform::TShiftState Shift);
    void sEdit11KeyDown(platform::TObject* Sender, uint16_t& Key, platform::TShiftState Shift);
    void sEdit8KeyDown(platform::TObject* Sender, uint16_t& Key, platform::TShiftState Shift);
    void sEdit2KeyDown(platform::TObject* Sender, uint16_t& Key, platform::TShiftState Shift);
    void sEdit1KeyDown(platform::TObject* Sender, uint16_t& Key, platform::TShiftState Shift);
    void KeyPress(platform::TObject* Sender, char& Key);

    void sButton1Click(platform::TObject* Sender);   // read
    void sButton2Click(platform::TObject* Sender);   // save
    void sButton3Click(platform::TObject* Sender);   // defaults
    void sComboBox10Change(platform::TObject* Sender);
    void sButton10Click(platform::TObject* Sender);  // scan at 19200 baud
    void Timer1Timer(platform::TObject* Sender);     // scan again at 115200 baud
    void sButton9Click(platform::TObject* Sender);   // change at 19200 baud
    void Timer2Timer(platform::TObject* Sender);     // change again at 115200 baud
    void sButton4Click(platform::TObject* Sender);   // response speed: save
    void sButton5Click(platform::TObject* Sender);   // response speed: read

private:
    void ShowRangeControls(bool Show);
    void SendSettingsRead();
    // The settings read waiting got no good reply: sent again, or given up.
    void RepeatOrGiveUpSettingsRead();
    int SettingsReads = 0;  // reads sent for the settings read waiting; 0: none waits
    bool SettingsRepeatDue = false;
    // Sends the new address and baud flag to register 8000 at the broadcast
    // address at SendRate, then switches the line to the new rate.
    bool WriteNewAddress(bool At115200);
};

}  // namespace ovindra
