#pragma once
// Rekvar's main window: the control bar with its five tool bars, the page
// control with the live-value grid and the two record views, the status bar
// with the progress bar over panel 1, the menus, the serial component, the
// nine timers and the file dialogs. The form is declared here once; each
// handler is defined in the folder that owns its job (link/ for the sampling,
// records/ for recording and files, views/ for the two record views, the top
// folder for start-up, layout, menus and languages).
#include <array>
#include <cstdint>
#include <string>

#include "platform/Controls.h"
#include "platform/Timer.h"
#include "serial/TComm1.h"

namespace platform {
class TOpenDialog;
class TSaveDialog;
}  // namespace platform

namespace rekvar {

class TForm1 : public platform::TForm {
public:
    explicit TForm1(platform::TComponent* AOwner);
    ~TForm1() override;

    // ---- Control bar and tool bars ----
    platform::TControlBar* SeSkinControlBar1 = nullptr;
    platform::TToolBar* SeSkinToolBar1 = nullptr;  // new, open record file
    platform::TToolBar* SeSkinToolBar2 = nullptr;  // live record view
    platform::TToolBar* SeSkinToolBar3 = nullptr;  // start, stop recording
    platform::TToolBar* SeSkinToolBar4 = nullptr;  // single, continuous, stop sampling
    platform::TToolBar* SeSkinToolBar5 = nullptr;  // opened record view
    // SeSkinSpeedButton[n] is SeSkinSpeedButtonN (index 0 unused).
    std::array<platform::TSpeedButton*, 17> SeSkinSpeedButton{};
    platform::TSpeedButton*& SeSkinSpeedButton1 = SeSkinSpeedButton[1];
    platform::TSpeedButton*& SeSkinSpeedButton2 = SeSkinSpeedButton[2];
    platform::TSpeedButton*& SeSkinSpeedButton4 = SeSkinSpeedButton[4];
    platform::TSpeedButton*& SeSkinSpeedButton5 = SeSkinSpeedButton[5];
    platform::TSpeedButton*& SeSkinSpeedButton6 = SeSkinSpeedButton[6];
    platform::TSpeedButton*& SeSkinSpeedButton7 = SeSkinSpeedButton[7];
    platform::TSpeedButton*& SeSkinSpeedButton8 = SeSkinSpeedButton[8];
    platform::TSpeedButton*& SeSkinSpeedButton9 = SeSkinSpeedButton[9];
    platform::TSpeedButton*& SeSkinSpeedButton10 = SeSkinSpeedButton[10];
    platform::TSpeedButton*& SeSkinSpeedButton11 = SeSkinSpeedButton[11];
    platform::TSpeedButton*& SeSkinSpeedButton12 = SeSkinSpeedButton[12];
    platform::TSpeedButton*& SeSkinSpeedButton13 = SeSkinSpeedButton[13];
    platform::TSpeedButton*& SeSkinSpeedButton14 = SeSkinSpeedButton[14];
    platform::TSpeedButton*& SeSkinSpeedButton15 = SeSkinSpeedButton[15];
    platform::TSpeedButton*& SeSkinSpeedButton16 = SeSkinSpeedButton[16];
    platform::TImageList* ToolImages = nullptr;

    // ---- Pages: live values, live record view, opened record view ----
    platform::TPageControl* SeSkinPageControl1 = nullptr;
    platform::TTabSheet* SeCustomTabSheet1 = nullptr;
    platform::TTabSheet* SeCustomTabSheet2 = nullptr;
    platform::TTabSheet* SeCustomTabSheet3 = nullptr;

    // Label[n] is LabelN, Panel[n] PanelN, Image[n] ImageN, SeSkinButton[n]
    // SeSkinButtonN (index 0 unused). This window creates Label1..Label12,
    // Panel2..Panel14, Panel22, Panel23, Panel42, Panel43, Image1..Image24,
    // SeSkinButton19 and SeSkinButton74; the channel rows of the record pages
    // (their panels, labels and buttons, and the date and time labels
    // Label85..Label88) are created by CreateViewControls into the same
    // tables. A slot nobody created stays null.
    std::array<platform::TLabel*, 128> Label{};
    std::array<platform::TPanel*, 64> Panel{};
    std::array<platform::TImage*, 25> Image{};
    std::array<platform::TSpeedButton*, 80> SeSkinButton{};

    // Live-value grid: Label1..Label12 above Panel3..Panel14.
    platform::TPanel*& Panel2 = Panel[2];
    platform::TLabel*& Label1 = Label[1];
    platform::TPanel*& Panel3 = Panel[3];

    // Record view pages.
    platform::TGroupBox* GroupBox1 = nullptr;  // live view's channel rows
    platform::TGroupBox* GroupBox2 = nullptr;  // live view
    platform::TGroupBox* GroupBox3 = nullptr;  // opened view's channel rows
    platform::TGroupBox* GroupBox4 = nullptr;  // opened view
    platform::TPanel*& Panel22 = Panel[22];
    platform::TPanel*& Panel23 = Panel[23];  // legend column, Image1..Image12
    platform::TPanel*& Panel42 = Panel[42];
    platform::TPanel*& Panel43 = Panel[43];  // legend column, Image13..Image24
    platform::TPaintBox* RecPaintBox = nullptr;
    platform::TPaintBox* Pic5 = nullptr;
    platform::TPaintBox* OpenPaintBox = nullptr;
    platform::TPaintBox* PaintBox2 = nullptr;
    platform::TScrollBar* SeSkinScrollBar1 = nullptr;
    platform::TScrollBar* SeSkinScrollBar2 = nullptr;
    platform::TSpeedButton*& SeSkinButton19 = SeSkinButton[19];
    platform::TSpeedButton*& SeSkinButton74 = SeSkinButton[74];
    platform::TTrackBar* TrackBar1 = nullptr;
    platform::TTrackBar* SeSkinTrackBar1 = nullptr;

    // ---- Status bar: 0 link, 1 progress, 2..6 views and files ----
    platform::TStatusBar* SeSkinStatusBar1 = nullptr;
    platform::TProgressBar* ProgressBar1 = nullptr;

    // ---- Menus ----
    platform::TMainMenu* MainMenu1 = nullptr;
    platform::TMenuItem* File1 = nullptr;
    platform::TMenuItem* NEW1 = nullptr;
    platform::TMenuItem* Open1 = nullptr;
    platform::TMenuItem* ExportExcel1 = nullptr;
    platform::TMenuItem* exit1 = nullptr;
    platform::TMenuItem* Options1 = nullptr;
    platform::TMenuItem* CommPort1 = nullptr;
    platform::TMenuItem* RecordSet1 = nullptr;
    platform::TMenuItem* Language1 = nullptr;
    platform::TMenuItem* Chinese1 = nullptr;
    platform::TMenuItem* ChineseTraditional1 = nullptr;
    platform::TMenuItem* English1 = nullptr;
    platform::TMenuItem* Auto1 = nullptr;
    platform::TMenuItem* Run1 = nullptr;
    platform::TMenuItem* Singlesampling1 = nullptr;
    platform::TMenuItem* Continuoussampling1 = nullptr;
    platform::TMenuItem* N3 = nullptr;
    platform::TMenuItem* Startrecording1 = nullptr;
    platform::TMenuItem* Stoprecording1 = nullptr;
    platform::TMenuItem* About1 = nullptr;

    // ---- Serial component, timers, file dialogs ----
    serial::TComm* Comm1 = nullptr;
    platform::TTimer* SentTimer = nullptr;
    platform::TTimer* ReSentTimer = nullptr;
    platform::TTimer* RecordTimer = nullptr;
    platform::TTimer* TimerSave = nullptr;
    platform::TTimer* GridTimer = nullptr;
    platform::TTimer* ScrollBar1ChangeTimer = nullptr;
    platform::TTimer* openScrollBar1ChangeTimer = nullptr;
    platform::TTimer* Pic5_Zoom_In_Timer = nullptr;
    platform::TTimer* Pic5_Zoom_out_Timer = nullptr;
    platform::TSaveDialog* SaveDialog1 = nullptr;
    platform::TOpenDialog* OpenDialog1 = nullptr;
    platform::TSaveDialog* SaveDialog2 = nullptr;

    // ---- Start-up, layout, pages, menus ----
    void FormCreate(platform::TObject* Sender);
    void FormResize(platform::TObject* Sender);
    void FormCloseQuery(platform::TObject* Sender, bool& CanClose);
    void SeSkinPageControl1Click(platform::TObject* Sender);
    void NEW1Click(platform::TObject* Sender);
    void Open1Click(platform::TObject* Sender);
    void exit1Click(platform::TObject* Sender);
    void CommPort1Click(platform::TObject* Sender);
    void RecordSet1Click(platform::TObject* Sender);
    void Singlesampling1Click(platform::TObject* Sender);
    void Continuoussampling1Click(platform::TObject* Sender);
    void N3Click(platform::TObject* Sender);
    void Startrecording1Click(platform::TObject* Sender);
    void Stoprecording1Click(platform::TObject* Sender);
    void About1Click(platform::TObject* Sender);
    void Chinese1Click(platform::TObject* Sender);
    void ChineseTraditional1Click(platform::TObject* Sender);
    void English1Click(platform::TObject* Sender);
    void Auto1Click(platform::TObject* Sender);

    // ---- Sampling link (defined in link/) ----
    void SeSkinSpeedButton5Click(platform::TObject* Sender);  // single sampling
    void SeSkinSpeedButton6Click(platform::TObject* Sender);  // continuous sampling
    void SeSkinSpeedButton7Click(platform::TObject* Sender);  // stop sampling
    void SentTimerTimer(platform::TObject* Sender);
    void ReSentTimerTimer(platform::TObject* Sender);
    void Comm1ReceiveData(platform::TObject* Sender);

    // Texts of status-bar panel i.
    void SetPanelText(int i, const std::string& text);
    std::string PanelText(int i);

    // ---- Recording, record file and CSV export (defined in records/) ----
    void RecordFormCreate();        // called by FormCreate: InitRecordBuffers, then the record file named on the command line
    void OpenCommandLineRecord();   // opens the record file named on the command line (a ".qkr" name), as RecordFormCreate does last
    void BindRecordEvents();        // called at the end of the constructor: binds RecordTimer, TimerSave, SeSkinSpeedButton1/2/8/9, ExportExcel1
    void SeSkinSpeedButton1Click(platform::TObject* Sender);  // new record file
    void SeSkinSpeedButton2Click(platform::TObject* Sender);  // open record file
    void SeSkinSpeedButton8Click(platform::TObject* Sender);  // start recording
    void SeSkinSpeedButton9Click(platform::TObject* Sender);  // stop recording (the link's give-up calls it)
    void RecordTimerTimer(platform::TObject* Sender);
    void TimerSaveTimer(platform::TObject* Sender);
    void ExportExcel1Click(platform::TObject* Sender);
    bool RecordingCloseQuery();     // called when the main window closes: saves the rows of a live file and allows the close; when the save fails, asks in one box (No the default)
    // (recording/record file: further members below)
    // Reads a record file into OpenRecord and shows it on the opened page; a
    // file without a whole block is refused with a message.
    void ReadRecordFile(const std::string& FileName);

    // ---- Live and opened record views (defined in views/) ----
    void CreateViewControls();      // called by the constructor after the view pages exist: the channel rows of GroupBox1/GroupBox3, the date/time labels, and the binding of every view event (paint, mouse, scroll bars, range buttons, SeSkinSpeedButton4/10/11/12/13/14/15/16, the strip and scroll timers, GridTimer)
    void RedrawViews();             // called by FormResize after AdjustMainForm: DrawRecordWave then DrawOpenRecordWave
    // (views: further members below)
    // Channel rows, channel c = 0..11 for A..L, created into the tables above.
    // Live view (GroupBox1): Panel15..Panel21, Panel24..Panel28; caption
    // labels Label13, 16, 19, 22, 25, 28, 15, 31, 34, 37, 40, 43; place names
    // Label14, 17, 20, 23, 26, 29, 18, 32, 35, 38, 41, 44; values Label21, 24,
    // 27, 30, 33, 36, 39, 42, 45, 46, 47, 48; zoom up / zoom down / on-off
    // SeSkinButton3/2/1, 4/5/6, 7/8/9, 10/11/12, 13/14/15, 16/17/18,
    // 20/21/22, 23/24/25, 26/27/28, 29/30/31, 32/33/34, 35/36/37.
    // Opened view (GroupBox3): Panel30..Panel41; caption, place name and value
    // Label49 + 3c, Label50 + 3c, Label51 + 3c; zoom up / zoom down / on-off
    // SeSkinButton40/39/38, then 38 + 3c / 39 + 3c / 40 + 3c.
    // Date and time of the read-outs: Label85, Label86 (live), Label87,
    // Label88 (opened).
    struct ViewChannelRow {
        platform::TPanel* Panel = nullptr;
        platform::TLabel* Caption = nullptr;
        platform::TLabel* PlaceName = nullptr;
        platform::TLabel* Value = nullptr;
        platform::TSpeedButton* ZoomUp = nullptr;
        platform::TSpeedButton* ZoomDown = nullptr;
        platform::TSpeedButton* OnOff = nullptr;
    };
    ViewChannelRow RecRow(int c) const;
    ViewChannelRow OpenRow(int c) const;
    platform::TLabel*& Label85 = Label[85];
    platform::TLabel*& Label86 = Label[86];
    platform::TLabel*& Label87 = Label[87];
    platform::TLabel*& Label88 = Label[88];

    bool RecScaleWide = false;         // the live view's scale strip is (being made) 250 wide
    bool OpenScaleWide = false;        // the opened view's scale strip is 250 wide
    bool OpenDragging = false;         // from a press on OpenPaintBox to the next release
    int32_t OpenDragStartX = 0;        // x of that press
    int32_t OpenDragStartScroll = 0;   // OpenScrollPos at that press

    // Live view (record page).
    void SeSkinButton19Click(platform::TObject* Sender);       // range mode
    void GroupBox1MouseMove(platform::TObject* Sender, platform::TShiftState Shift, int X, int Y);
    void SeSkinSpeedButton4Click(platform::TObject* Sender);   // display step up
    void SeSkinSpeedButton12Click(platform::TObject* Sender);  // display step down
    void SeSkinSpeedButton10Click(platform::TObject* Sender);  // towards the newest samples
    void SeSkinSpeedButton11Click(platform::TObject* Sender);  // towards older samples
    void SeSkinScrollBar1Change(platform::TObject* Sender);
    void ScrollBar1ChangeTimerTimer(platform::TObject* Sender);
    void RecPaintBoxMouseMove(platform::TObject* Sender, platform::TShiftState Shift, int X, int Y);
    void RecPaintBoxClick(platform::TObject* Sender);          // also Pic5's click
    void Pic5_Zoom_In_TimerTimer(platform::TObject* Sender);
    void Pic5_Zoom_out_TimerTimer(platform::TObject* Sender);
    void GridTimerTimer(platform::TObject* Sender);
    void RecPaintBoxPaint(platform::TObject* Sender);
    void Pic5Paint(platform::TObject* Sender);
    // Opened view (open-record page).
    void SeSkinButton74Click(platform::TObject* Sender);
    void GroupBox3MouseMove(platform::TObject* Sender, platform::TShiftState Shift, int X, int Y);
    void SeSkinSpeedButton16Click(platform::TObject* Sender);  // display step up
    void SeSkinSpeedButton15Click(platform::TObject* Sender);  // display step down
    void SeSkinSpeedButton13Click(platform::TObject* Sender);  // towards the newest samples
    void SeSkinSpeedButton14Click(platform::TObject* Sender);  // towards older samples
    void SeSkinScrollBar2Change(platform::TObject* Sender);
    void openScrollBar1ChangeTimerTimer(platform::TObject* Sender);
    void OpenPaintBoxMouseDown(platform::TObject* Sender, platform::TMouseButton Button, platform::TShiftState Shift,
                               int X, int Y);
    void OpenPaintBoxMouseMove(platform::TObject* Sender, platform::TShiftState Shift, int X, int Y);
    void OpenPaintBoxMouseUp(platform::TObject* Sender, platform::TMouseButton Button, platform::TShiftState Shift,
                             int X, int Y);
    void OpenPaintBoxClick(platform::TObject* Sender);         // also PaintBox2's click
    void OpenPaintBoxPaint(platform::TObject* Sender);
    void PaintBox2Paint(platform::TObject* Sender);
    // The channel rows' handlers of either view (opened = the open-record
    // page): the on-off, zoom-up and zoom-down buttons' clicks (SeSkinButton1Click
    // and its siblings) and the panels' mouse moves (Panel15MouseMove ...).
    void ChannelOnOffClick(bool opened, int c);
    void ChannelZoomUpClick(bool opened, int c);
    void ChannelZoomDownClick(bool opened, int c);
    void ChannelPanelMouseMove(bool opened, int c);

private:
    void CreateControls();
    void CreateToolBars();
    void CreatePages();
    void CreateMenus();
};

extern TForm1* Form1;

}  // namespace rekvar
