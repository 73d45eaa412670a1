// The main window as the user meets it: the tab strip with its picture
// buttons, the record tab's lists, the client area with its five pages, the
// status bar with the progress bar over panel 1, the serial component and the
// link timers.
#include <algorithm>
#include <cmath>

#include "analyser/Main.h"
#include "analyser/Unit_About.h"
#include "analyser/display/Display.h"
#include "analyser/display/Record_Unit.h"
#include "analyser/display/Unit_Test.h"
#include "analyser/files/Files.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/Include.h"
#include "analyser/settings/Unit_Options.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/Printers.h"
#include "platform/Skins.h"
#include "platform/SysUtils.h"

namespace ovindra {

using namespace platform;

// Set by the constructor and cleared by the destructor only while it still points at that window;
// the rest of the program reaches the main window through it.
TForm1* Form1 = nullptr;
std::array<std::string, 51> dString;
std::array<std::string, 51> hString;
// Starts at 0, the normal display; in this file only sCheckBox1Click changes it.
uint8_t DisplayMode = 0;
std::function<void()> ShowCalibrationWindow;

namespace {

// Button pictures: a coloured plate with a symbol, drawn once at start.
struct Glyph {
    // UTF-8 text drawn bold and white in the middle of the plate.
    const char* symbol;
    TColor color;
};

// Draws one square picture as large as the list's width and adds it, returning the index the list
// gives it. The ground is filled with the same colour that is passed to Add as the see-through
// colour, so only the plate inside the 2-pixel margin shows. For a 32-pixel list the font height
// is -(32*9/16) = -18 and the plate spans 2 to 30; for the 24-pixel tab list it is -13 and 2 to
// 22.
int AddGlyph(TImageList* list, const Glyph& g)
{
    // The size comes from the width alone, so the list must be square, as both picture lists used
    // below are.
    const int size = list->Width();
    TBitmap bmp(size, size);
    TCanvas& c = bmp.Canvas();
    c.Brush().SetColor(clFuchsia);
    c.FillRect(Rect(0, 0, size, size));
    c.Brush().SetColor(g.color);
    c.Pen().SetColor(clBlack);
    c.Rectangle(2, 2, size - 2, size - 2);
    c.Font().SetName("DejaVu Sans");
    c.Font().SetHeight(-(size * 9 / 16));
    c.Font().SetColor(clWhite);
    c.Font().SetStyle({fsBold});
    c.SetBackgroundMode(bkTransparent);
    const int w = c.TextWidth(g.symbol);
    const int h = c.TextHeight(g.symbol);
    // Centring by halves: a symbol 12 pixels wide on a 32-pixel picture starts at x = (32 - 12) /
    // 2 = 10.
    c.TextOut((size - w) / 2, (size - h) / 2, g.symbol);
    return list->Add(bmp, clFuchsia);
}

// The smallest client area the pages need: the settings pages' fixed columns
// take the design width (the instrument page's last one ends at 1006), and a
// measurement page lower than 569 pixels (below the 83-pixel tab strip, above
// the 25-pixel status bar) leaves the parameter table's rows too low for a
// caption above its value. The hidden simple display has no such pages.
constexpr int kMinClientWidth = 1021;
// 677 = 83 + 569 + 25: the tab strip, the lowest usable measurement page and the status bar.
constexpr int kMinClientHeight = 677;

// Status panel 0 as designed; a language whose link texts are longer widens
// it.
constexpr int kLinkStatePanelWidth = 100;

// The constraints bound the outer size, so the frame (outer size minus client size) is added to
// the client minimum. In simple display both bounds are 0, so the normal minimum does not hold the
// window above the 500 by 350 that sCheckBox1Click sets.
void KeepMinimumSize(TForm1& f, bool simpleDisplay)
{
    f.Constraints().SetMinWidth(simpleDisplay ? 0 : kMinClientWidth + f.Width() - f.ClientWidth());
    f.Constraints().SetMinHeight(simpleDisplay ? 0 : kMinClientHeight + f.Height() - f.ClientHeight());
}

}  // namespace

// Form1 is set before the controls are made, so code run while they are being built that goes
// through Form1 finds this window.
TForm1::TForm1(TComponent* AOwner) : TForm(AOwner)
{
    Form1 = this;
    CreateControls();
}

// Hands the link no serial component and forgets the pointers into the instrument page's range
// lists, because that page is owned by this window and goes with it.
TForm1::~TForm1()
{
    SetCommunicationComm(nullptr);
    VoltageRangeItems = nullptr;
    CurrentRangeItems = nullptr;
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::CreateControls()
{
    // The skin goes on before the controls are made: put on afterwards, every
    // control would be restyled and recoloured once more.
    sSkinManager1 = new TSkinManager(this);
    // The built-in skin is set first; FormCreate replaces it with the one chosen on the options
    // page when that list has a selection.
    sSkinManager1->SetSkinName("WLM (internal)");

    SetCaption("Ovindra For TLM7402 Zenta");
    SetPosition(poScreenCenter);
    Font().SetName("Tahoma");
    Font().SetSize(8);
    // The designed client area, 1021 by 729, is 52 pixels taller than the minimum.
    SetClientWidth(1021);
    SetClientHeight(729);
    // Must follow the size settings, since the frame is measured as outer size minus client size.
    KeepMinimumSize(*this, false);
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
    OnResize = [this](TObject* s) { FormResize(s); };

    ImageList16 = new TImageList(this);
    ImageList24 = new TImageList(this);
    ImageList24->SetSize(24, 24);
    ImageList32 = new TImageList(this);
    ImageList32->SetSize(32, 32);
    PopupMenu1 = new TPopupMenu(this);

    // Tab strip.
    sPageControl2 = new TPageControl(this);
    sPageControl2->SetParent(this);
    sPageControl2->SetAlign(alTop);
    // 83 pixels, the tab strip height that kMinClientHeight reserves.
    sPageControl2->SetHeight(83);
    sPageControl2->SetTabWidth(80);
    sPageControl2->SetTabHeight(24);
    sPageControl2->SetImages(ImageList24);
    sPageControl2->SetPopupMenu(PopupMenu1);
    // The three arrays run in the same order, help, options, measure, record, which gives the tab
    // indices 0 to 3 that the page-change handlers store as the first-level menu.
    const Glyph tabGlyphs[] = {{"?", 0x00A05020}, {"\xE2\x9A\x99", 0x00606060}, {"~", 0x00208020}, {"\xE2\x97\x8F", 0x002020C0}};
    TTabSheet** sheets[] = {&sTabSheet6, &sTabSheet1, &sTabSheet2, &sTabSheet3};
    const char* tabCaptions[] = {"Help", "Options", "Measure", "Record"};
    for (int i = 0; i < 4; ++i) {
        TTabSheet* sheet = new TTabSheet(this);
        sheet->SetPageControl(sPageControl2);
        sheet->SetCaption(tabCaptions[i]);
        sheet->SetImageIndex(AddGlyph(ImageList24, tabGlyphs[i]));
        *sheets[i] = sheet;
    }
    sTabSheet2->OnShow = [this](TObject* s) { sTabSheet2Show(s); };
    sTabSheet3->OnShow = [this](TObject* s) { sTabSheet3Show(s); };
    sPageControl2->OnChange = [this](TObject* s) { sPageControl2Change(s); };
    sPageControl2->OnChanging = [this](TObject* s, bool& allow) { sPageControl2PageChanging(s, allow); };

    // Picture buttons, left-aligned in their order, with dividers between
    // groups (0 in the list).
    struct ButtonDef {
        int number;
        Glyph glyph;
    };
    // x runs along the current sheet and restarts at 4 whenever place moves to another sheet;
    // after the last call it is left at the record tab's end, where the lists below continue.
    int x = 0;
    TTabSheet* current = nullptr;
    auto place = [&](TTabSheet* sheet, std::initializer_list<ButtonDef> buttons) {
        if (sheet != current) {
            current = sheet;
            x = 4;
        }
        for (const ButtonDef& b : buttons) {
            // A 0 entry is a divider: a 2-pixel lowered bar at x + 3 inside an 8-pixel gap.
            if (b.number == 0) {
                TPanel* divider = CreateControl<TPanel>(this, sheet, x + 3, 4, 2, 46);
                divider->SetBevelOuter(bvLowered);
                x += 8;
                continue;
            }
            // Buttons are 64 by 52 and touch each other; only dividers add space.
            TSpeedButton* button = CreateControl<TSpeedButton>(this, sheet, x, 2, 64, 52);
            button->SetName("sSpeedButton" + std::to_string(b.number));
            button->SetImages(ImageList32);
            button->SetImageIndex(AddGlyph(ImageList32, b.glyph));
            button->SetLayout(blGlyphTop);
            button->SetShowHint(true);
            // Indexed by button number, so sSpeedButtonN and sSpeedButton[N] are the same control;
            // the four place calls fill every number from 1 to 26 once, which the hide, disable
            // and bind steps below rely on.
            sSpeedButton[static_cast<size_t>(b.number)] = button;
            x += 64;
        }
    };
    constexpr TColor kFile = 0x00A06000, kInteg = 0x00008080, kMeas = 0x00208020, kStop = 0x002020C0,
                     kZoom = 0x00805080, kPage = 0x00606060;
    place(sTabSheet6, {{12, {"\xE2\x8C\x82", kPage}}, {15, {"i", kPage}}, {14, {"?", kPage}}});
    place(sTabSheet1, {{1, {"\xE2\x9A\x99", kPage}}, {2, {"\xE2\x9C\x8E", kPage}}, {0, {}}, {3, {"R", kPage}}, {13, {"P", kPage}}});
    place(sTabSheet2, {{22, {"\xE2\x86\x91", kFile}}, {21, {"\xE2\x86\x93", kFile}}, {20, {"P", kFile}},
                       {19, {"\xE2\x96\xA6", kFile}}, {0, {}}, {7, {"0", kInteg}}, {9, {"\xE2\x88\xAB", kInteg}},
                       {23, {"\xE2\x96\xAE", kInteg}}, {0, {}}, {6, {"1", kMeas}}, {4, {"\xE2\x96\xB6", kMeas}},
                       {8, {"\xE2\x96\xA0", kStop}}, {0, {}}, {5, {"C", kPage}}});
    // The record tab ends on a divider, so its lists start after one: x = 4 + 4 * 64 = 260, a
    // divider to 268, two buttons to 396, a divider to 404, two more to 532 and the last divider
    // to 540.
    place(sTabSheet3, {{10, {"\xE2\x86\x91", kFile}}, {11, {"\xE2\x86\x93", kFile}}, {16, {"P", kFile}},
                       {18, {"\xE2\x96\xA6", kFile}}, {0, {}}, {26, {"+", kZoom}}, {17, {"-", kZoom}}, {0, {}},
                       {24, {"\xE2\x97\x8F", kStop}}, {25, {"\xE2\x96\xA0", kStop}}, {0, {}}});
    // Buttons 3, 5, 12, 13 and 14 are made but hidden; 5, 12 and 14 still get handlers below, 3
    // and 13 get none.
    for (int hidden : {3, 5, 12, 13, 14}) sSpeedButton[static_cast<size_t>(hidden)]->SetVisible(false);
    // Single, continuous and stop measurement and the record start and stop buttons begin
    // disabled.
    for (int off : {4, 6, 8, 24, 25}) sSpeedButton[static_cast<size_t>(off)]->SetEnabled(false);

    // The record tab's lists with their labels.
    struct ListDef {
        TLabel** label;
        TComboBox** list;
        int width;
    };
    // Each label sits above its list with the same x and width, and 8 pixels separate the pairs:
    // from x = 540 the pairs start at 540, 628, 728 and 822.
    const ListDef lists[] = {{&sLabel4, &sComboBox3, 80}, {&sLabel5, &sComboBox4, 92}, {&sLabel1, &sComboBox1, 86},
                             {&sLabel3, &sComboBox2, 70}};
    for (const ListDef& d : lists) {
        *d.label = CreateControl<TLabel>(this, sTabSheet3, x, 6, d.width, 16);
        *d.list = CreateControl<TComboBox>(this, sTabSheet3, x, 24, d.width, 22);
        (*d.list)->SetStyle(csDropDownList);
        x += d.width + 8;
    }
    sComboBox3->Items().Assign(std::vector<std::string>{"12.5 V", "25 V", "50 V", "100 V", "300 V", "600 V"});
    sComboBox4->Items().Assign(std::vector<std::string>{"0     (Min)", "1", "2", "3    ", "4     (Max)"});
    // The current-range list starts on its last entry, index 4; the other three lists get no
    // selection here.
    sComboBox4->SetItemIndex(4);
    sComboBox1->Items().Assign(std::vector<std::string>{"800bps", "1600bps", "3200bps"});
    sComboBox2->Items().Assign(std::vector<std::string>{"5 S", "10 S", "30 S", "60 S", "120 S", "240 S", "480 S"});
    sComboBox1->OnChange = [this](TObject* s) { sComboBox1Change(s); };

    // Status bar with the progress bar over panel 1.
    sStatusBar1 = new TStatusBar(this);
    sStatusBar1->SetParent(this);
    sStatusBar1->SetAlign(alBottom);
    sStatusBar1->SetHeight(25);
    // Panel 0 takes the designed constant, the width FitLinkStatePanel never goes below.
    for (int w : {kLinkStatePanelWidth, 120, 220, 250, 100}) sStatusBar1->Panels().Add().SetWidth(w);
    sProgressBar1 = new TProgressBar(this);
    // The bar's bounds depend on panel 1's rectangle, which shifts with panel 0's width;
    // FitLinkStatePanel places it again whenever that width changes.
    PlaceProgressBar();
    sProgressBar1->SetParent(sStatusBar1);
    sProgressBar1->SetSmooth(true);
    // Maximum and position are both 5, so the bar starts full.
    sProgressBar1->SetMax(5);
    sProgressBar1->SetPosition(5);

    // Client area with the five pages.
    sPanel6 = new TPanel(this);
    sPanel6->SetParent(this);
    sPanel6->SetAlign(alClient);
    sPanel6->SetBevelOuter(bvNone);
    Frame_Test1 = new TFrame_Test(this);
    Frame_About1 = new TFrame_About(this);
    Frame_Options = new TFrame_Options(this);
    Frame_Instrument_Options = new TFrame_Instrument_Options(this);
    Frame_Record1 = new TFrame_Record(this);
    // The parameter table names the ranges as the instrument page lists them.
    VoltageRangeItems = &Frame_Instrument_Options->sComboBox3->Items();
    CurrentRangeItems = &Frame_Instrument_Options->sComboBox5->Items();
    // All five pages share sPanel6, each filling it, and all start hidden.
    for (TFrame* f : std::initializer_list<TFrame*>{Frame_Test1, Frame_About1, Frame_Options, Frame_Instrument_Options,
                                                    Frame_Record1}) {
        f->SetParent(sPanel6);
        f->SetAlign(alClient);
        f->SetVisible(false);
    }

    // Placed from the client width at this point, 1021 - 90 = 931, and hidden.
    sCheckBox1 = CreateControl<TCheckBox>(this, this, ClientWidth() - 90, 5, 80, 17);
    sCheckBox1->SetVisible(false);
    sCheckBox1->OnClick = [this](TObject* s) { sCheckBox1Click(s); };

    // Serial component and timers.
    Comm1 = new serial::TComm(this);
    // Starts on COM2 at 9600 baud; received data goes to Comm1ReceiveData.
    Comm1->SetCommPort(serial::pnCOM2);
    Comm1->SetBaudRate(serial::br9600);
    Comm1->SetRThreshold(1);
    Comm1->SetAfterTrigger(false);
    Comm1->OnReceiveData = [this](TObject* s) { Comm1ReceiveData(s); };
    // The link code is handed this component here and nullptr again in the destructor.
    SetCommunicationComm(Comm1);

    // Each timer is kept disabled while its interval and handler are set and is switched on only
    // at the end, so no tick reaches a half-made timer; the handler is a member function called on
    // this window.
    auto timer = [this](unsigned interval, bool enabled, void (TForm1::*handler)(TObject*)) {
        TTimer* t = new TTimer(this);
        t->SetEnabled(false);
        t->SetInterval(interval);
        t->OnTimer = [this, handler](TObject* s) { (this->*handler)(s); };
        t->SetEnabled(enabled);
        return t;
    };
    Timer_UpdataDisplay = timer(150, false, &TForm1::Timer_UpdataDisplayTimer);
    Continuous_Read_Timer = timer(200, false, &TForm1::Continuous_Read_TimerTimer);
    ReReadTimer = timer(2000, false, &TForm1::ReReadTimerTimer);
    // Only the connection timer, every 5000 ms, runs from the start; the redraw (150 ms),
    // continuous read (200 ms) and re-read (2000 ms) timers wait to be enabled.
    Quirn_Connection_Timer1 = timer(5000, true, &TForm1::Quirn_Connection_Timer1Timer);

    // Dialogs and skins.
    OpenDialog1 = new TOpenDialog(this);
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog2 = new TSaveDialog(this);
    OpenDialog2 = new TOpenDialog(this);
    SaveDialog3 = new TSaveDialog(this);
    SaveDialog4 = new TSaveDialog(this);
    // Must follow the creation of the six file dialogs it sets up.
    SetUpFileDialogs(*this);
    PrinterSetupDialog1 = new TPrinterSetupDialog(this);
    PrinterSetupDialog2 = new TPrinterSetupDialog(this);

    // Buttons of the tabs.
    auto bind = [this](int number, void (TForm1::*handler)(TObject*)) {
        sSpeedButton[static_cast<size_t>(number)]->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
    };
    bind(15, &TForm1::sSpeedButton15Click);
    bind(14, &TForm1::sSpeedButton14Click);
    // Hidden button 12 on the help tab shares button 1's handler, setting the options tab's second
    // level to 0.
    bind(12, &TForm1::sSpeedButton1Click);
    bind(1, &TForm1::sSpeedButton1Click);
    bind(2, &TForm1::sSpeedButton2Click);
    bind(6, &TForm1::sSpeedButton6Click);
    bind(4, &TForm1::sSpeedButton4Click);
    bind(8, &TForm1::sSpeedButton8Click);
    bind(7, &TForm1::sSpeedButton7Click);
    bind(9, &TForm1::sSpeedButton9Click);
    bind(23, &TForm1::sSpeedButton23Click);
    bind(5, &TForm1::sSpeedButton5Click);
    bind(24, &TForm1::sSpeedButton24Click);
    bind(25, &TForm1::sSpeedButton25Click);
    bind(26, &TForm1::sSpeedButton26Click);
    bind(17, &TForm1::sSpeedButton17Click);
    bind(21, &TForm1::sSpeedButton21Click);
    bind(22, &TForm1::sSpeedButton22Click);
    bind(11, &TForm1::sSpeedButton11Click);
    bind(10, &TForm1::sSpeedButton10Click);
    bind(19, &TForm1::sSpeedButton19Click);
    bind(18, &TForm1::sSpeedButton18Click);
    bind(20, &TForm1::sSpeedButton20Click);
    bind(16, &TForm1::sSpeedButton16Click);

    // The instrument settings page's buttons and timers go through the main
    // window.
    TFrame_Instrument_Options* page = Frame_Instrument_Options;
    // The page's controls call the window's forwarders, which pass straight back to the page's own
    // handlers.
    page->sButton10->OnClick = [this](TObject* s) { Frame_Instrument_OptionssButton10Click(s); };
    page->sButton1->OnClick = [this](TObject* s) { Frame_Instrument_OptionssButton1Click(s); };
    page->sButton2->OnClick = [this](TObject* s) { Frame_Instrument_OptionssButton2Click(s); };
    page->sButton3->OnClick = [this](TObject* s) { Frame_Instrument_OptionssButton3Click(s); };
    page->Timer1->OnTimer = [this](TObject* s) { Frame_Instrument_OptionsTimer1Timer(s); };
    page->Timer2->OnTimer = [this](TObject* s) { Frame_Instrument_OptionsTimer2Timer(s); };
}

// Panel index i is not checked; the bar has panels 0 to 4.
void TForm1::SetPanelText(int i, const std::string& text) { sStatusBar1->Panels()[i].SetText(text); }

std::string TForm1::PanelText(int i) { return sStatusBar1->Panels()[i].Text(); }

void TForm1::PlaceProgressBar()
{
    // A 108 by 14 bar centred in panel 1: in a rectangle starting at x = 100, 120 wide and 25
    // high, it lands at x = 106 and 5 pixels below the top.
    const TRect r = sStatusBar1->PanelRect(1);
    sProgressBar1->SetBounds(r.Left + (r.Width() - 108) / 2, r.Top + (r.Height() - 14) / 2, 108, 14);
}

void TForm1::FitLinkStatePanel(const std::vector<std::string>& texts)
{
    // A one-pixel bitmap serves only as a canvas to measure text in the status bar's font.
    TBitmap scratch(1, 1);
    TCanvas& c = scratch.Canvas();
    c.Font().Assign(sStatusBar1->Font());
    int widest = 0;
    for (const std::string& text : texts) widest = std::max(widest, c.TextWidth(text));
    // A panel's text starts 3 pixels in and is clipped 3 pixels before the
    // panel's last 2 (its bevel and the gap to the next).
    sStatusBar1->Panels()[0].SetWidth(std::max(kLinkStatePanelWidth, widest + 8));
    // Panel 1 moves with panel 0, so the bar is placed again.
    PlaceProgressBar();
}

void TForm1::Frame_Instrument_OptionssButton10Click(TObject* Sender) { Frame_Instrument_Options->sButton10Click(Sender); }
void TForm1::Frame_Instrument_OptionssButton1Click(TObject* Sender) { Frame_Instrument_Options->sButton1Click(Sender); }
void TForm1::Frame_Instrument_OptionssButton2Click(TObject* Sender) { Frame_Instrument_Options->sButton2Click(Sender); }
void TForm1::Frame_Instrument_OptionssButton3Click(TObject* Sender) { Frame_Instrument_Options->sButton3Click(Sender); }
void TForm1::Frame_Instrument_OptionsTimer1Timer(TObject* Sender) { Frame_Instrument_Options->Timer1Timer(Sender); }
void TForm1::Frame_Instrument_OptionsTimer2Timer(TObject* Sender) { Frame_Instrument_Options->Timer2Timer(Sender); }

}  // namespace ovindra

namespace ovindra {

using namespace platform;

void TForm1::FormCreate(TObject* Sender)
{
    // The measurement page is handed its redraw timer first; first-start settings, language and
    // variables follow, before the steps below that may write the settings file.
    Frame_Test1->SetRedrawTimer(Timer_UpdataDisplay);
    LayDownFirstStartSettings();
    LoadLanguage();
    Initialize_Variable();
    // The start writes the port and address it settles on. A settings file
    // that cannot be written (a pipe in its place, say) is said once, and the
    // window is still set up whole.
    std::optional<EIniFileException> refused;
    // Both calls run even if the first write is refused; refused keeps one refusal, reported only
    // after the skin below has been put on.
    KeepRefusedWrite(refused, [] { Search_Communication_Port(); });
    KeepRefusedWrite(refused, [this] { Frame_Options->Updata_Options(); });
    TComboBox* skins = Frame_Options->sComboBox2;
    // An options list with no selection, index -1, leaves the built-in skin in place.
    if (skins->ItemIndex() >= 0) sSkinManager1->SetSkinName(skins->Items()[skins->ItemIndex()]);
    if (refused) Application->HandleException(*refused);
    // A file named on the command line is opened last, once settings and language are in place.
    if (ParamCount() >= 1) OpenCommandLineFile();
}

void TForm1::FormCloseQuery(TObject* Sender, bool& CanClose)
{
    // With port type 1 and an open port, one instrument command is sent before closing; closing is
    // never refused.
    if (CommPortType == 1 && Comm1->PortOpen()) ReadInstrumentCommand(InstrumentAddress, 30000, 1);
    CanClose = true;
}

void TForm1::FormResize(TObject* Sender)
{
    // After a resize the measurement layout is redone and both redraw timers are switched on, so
    // the pages repaint at the new size.
    InitMform();
    Timer_UpdataDisplay->SetEnabled(true);
    Frame_Record1->Timer_Updata_Record_Display->SetEnabled(true);
}

void TForm1::sPageControl2Change(TObject* Sender)
{
    // The tab index, 0 help to 3 record, becomes the first-level menu fed to the display.
    DisplayControl.First_level_menu = static_cast<uint16_t>(sPageControl2->TabIndex());
    Feed(DisplayControl);
}

void TForm1::sPageControl2PageChanging(TObject* Sender, bool& AllowChange)
{
    // The same is fed while the page is changing; AllowChange is left as it came, so no change is
    // blocked, and both redraw timers are started.
    DisplayControl.First_level_menu = static_cast<uint16_t>(sPageControl2->TabIndex());
    Feed(DisplayControl);
    Timer_UpdataDisplay->SetEnabled(true);
    Frame_Record1->Timer_Updata_Record_Display->SetEnabled(true);
}

void TForm1::sCheckBox1Click(TObject* Sender)
{
    // The minimum is lifted before shrinking to 500 by 350, which the normal minimum would
    // otherwise hold up; going back, the minimum is set first and 1024 by 768 after.
    DisplayMode = sCheckBox1->Checked() ? 1 : 0;
    KeepMinimumSize(*this, DisplayMode == 1);
    if (DisplayMode == 1) {
        SetWidth(500);
        SetHeight(350);
    } else {
        SetWidth(1024);
        SetHeight(768);
    }
    Initialize_Test_Form();
}

void TForm1::Timer_UpdataDisplayTimer(TObject* Sender)
{
    // The page's time-of-data text goes to status panel 2 through the callback.
    UpdateMeasurementPage(*Frame_Test1, *Timer_UpdataDisplay, [this](const std::string& t) { SetPanelText(2, t); });
}

// Panel 4 speaks of the record page (packets, end of recording, a record
// file's rate): its text is kept aside while the measurement page is shown,
// and comes back with the record page unless something newer took its place.
void TForm1::sTabSheet2Show(TObject* Sender)
{
    MeasurementTabShown(*Timer_UpdataDisplay);
    // Only a non-empty text is kept, so showing the measurement page twice does not overwrite the
    // kept text with the blank the first showing left.
    if (!PanelText(4).empty()) RecordPanelText = PanelText(4);
    SetPanelText(4, "");
}

void TForm1::sTabSheet3Show(TObject* Sender)
{
    Frame_Record1->Timer_Updata_Record_Display->SetEnabled(true);
    // The kept text returns only to a blank panel and is dropped either way, so it cannot come
    // back a second time.
    if (PanelText(4).empty()) SetPanelText(4, RecordPanelText);
    RecordPanelText.clear();
}

void TForm1::sSpeedButton15Click(TObject* Sender)
{
    // Help tab: button 15 sets the second level to 1 and button 14 to 2.
    DisplayControl.Page_0_Second_level = 1;
    Feed(DisplayControl);
}

void TForm1::sSpeedButton14Click(TObject* Sender)
{
    DisplayControl.Page_0_Second_level = 2;
    Feed(DisplayControl);
}

// Button 1 and hidden button 12 both land here.
void TForm1::sSpeedButton1Click(TObject* Sender)
{
    DisplayControl.Page_1_Second_level = 0;
    Feed(DisplayControl);
}

void TForm1::sSpeedButton2Click(TObject* Sender)
{
    DisplayControl.Page_1_Second_level = 1;
    Feed(DisplayControl);
}

void TForm1::sSpeedButton5Click(TObject* Sender)
{
    // Does nothing until the calibration window has set the callback.
    if (ShowCalibrationWindow) ShowCalibrationWindow();
}

}  // namespace ovindra
