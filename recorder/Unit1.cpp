// The main window as the user meets it: the control bar with its tool bars,
// the three pages, the status bar with the progress bar over panel 1, the
// menus, the serial component and the timers; the start-up handler, the
// layout on resize, the page switching and the menu commands.
#include "recorder/Unit1.h"

#include <vector>

#include "platform/Dialogs.h"
#include "platform/Printers.h"
#include "platform/SysUtils.h"
#include "recorder/FormAdjustment.h"
#include "recorder/Language.h"
#include "recorder/dialogs/Communication.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/views/ValueFormat.h"

namespace rekvar {

using namespace platform;

// Set by the constructor and read by AdjustMainForm, ApplyCaptions and the language code; cleared
// in the destructor only while it still points to that window.
TForm1* Form1 = nullptr;

// The maker's home page, opened by About.
const char* const HomePageAddress = "https://www.rdx-instruments.example/rekvar";

namespace {

// A tool button's picture: filled shapes on a clear 32 x 32 plate.
struct Shape {
    // Poly uses every point as a vertex; Box and Round use the first two points as opposite
    // corners.
    enum Kind { Poly, Box, Round } kind;
    TColor color;
    std::vector<TPoint> points;  // Box and Round: two corners
};

// Fills the plate with clFuchsia, then draws the shapes in order with a dark outline, so later
// shapes cover earlier ones. The list gets clFuchsia as its clear colour, so plate pixels stay
// transparent and no shape should use that colour. Returns the index the list gives the picture.
int AddToolGlyph(TImageList* list, const std::vector<Shape>& shapes)
{
    constexpr TColor clear = clFuchsia;
    TBitmap bmp(32, 32);
    TCanvas& c = bmp.Canvas();
    c.Brush().SetColor(clear);
    c.FillRect(Rect(0, 0, 32, 32));
    c.Pen().SetColor(0x00303030);
    for (const Shape& s : shapes) {
        c.Brush().SetColor(s.color);
        if (s.kind == Shape::Poly)
            c.Polygon(s.points);
        else if (s.kind == Shape::Box)
            c.Rectangle(s.points[0].X, s.points[0].Y, s.points[1].X, s.points[1].Y);
        else
            c.Ellipse(s.points[0].X, s.points[0].Y, s.points[1].X, s.points[1].Y);
    }
    return list->Add(bmp, clear);
}

// Button numbers are those of CreateToolBars. 10 and 13, 11 and 14, and 4 and 16 share pictures;
// 12 and 15 fall to the default, an arrow with its point down, the reverse of 4's.
std::vector<Shape> GlyphOf(int button)
{
    constexpr TColor paper = 0x00F0F0F0, folder = 0x0040B0E0, run = 0x00209020, halt = 0x002020C0,
                     view = 0x00A06020;
    switch (button) {
    case 1: return {{Shape::Poly, paper, {{7, 3}, {20, 3}, {26, 9}, {26, 29}, {7, 29}}},
                    {Shape::Poly, 0x00C0C0C0, {{20, 3}, {20, 9}, {26, 9}}}};
    case 2: return {{Shape::Poly, folder, {{3, 8}, {12, 8}, {15, 11}, {28, 11}, {28, 27}, {3, 27}}},
                    {Shape::Poly, 0x0060D0F0, {{7, 15}, {31, 15}, {27, 27}, {3, 27}}}};
    case 5: return {{Shape::Poly, run, {{8, 6}, {24, 16}, {8, 26}}}, {Shape::Box, run, {{24, 6}, {27, 26}}}};
    case 6: return {{Shape::Poly, run, {{4, 6}, {16, 16}, {4, 26}}}, {Shape::Poly, run, {{16, 6}, {28, 16}, {16, 26}}}};
    case 7: return {{Shape::Box, halt, {{8, 8}, {24, 24}}}};
    case 8: return {{Shape::Round, halt, {{6, 6}, {26, 26}}}};
    case 9: return {{Shape::Round, 0x00808080, {{4, 4}, {28, 28}}}, {Shape::Box, halt, {{10, 10}, {22, 22}}}};
    case 10:
    case 13: return {{Shape::Poly, view, {{26, 6}, {12, 16}, {26, 26}}}, {Shape::Box, view, {{6, 6}, {10, 26}}}};
    case 11:
    case 14: return {{Shape::Poly, view, {{6, 6}, {20, 16}, {6, 26}}}, {Shape::Box, view, {{22, 6}, {26, 26}}}};
    case 4:
    case 16: return {{Shape::Poly, view, {{16, 4}, {28, 18}, {4, 18}}}, {Shape::Box, view, {{12, 18}, {20, 28}}}};
    default: return {{Shape::Poly, view, {{16, 28}, {28, 14}, {4, 14}}}, {Shape::Box, view, {{12, 4}, {20, 14}}}};
    }
}

}  // namespace

// Form1 is set first so code run while the controls are built can reach the window; CreateControls
// comes before the view controls and the record events.
TForm1::TForm1(TComponent* AOwner) : TForm(AOwner)
{
    Form1 = this;
    CreateControls();
    CreateViewControls();
    BindRecordEvents();
}

TForm1::~TForm1()
{
    // Another window may have taken Form1 since; only this one's own pointer is cleared.
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::CreateControls()
{
    SetCaption("RDX5306 Rekvar ");
    SetPosition(poScreenCenter);
    Font().SetName("Tahoma");
    Font().SetSize(8);
    SetWidth(1024);
    SetHeight(768);
    // The handlers are stored here; FormCreate runs when the toolkit raises OnCreate, not during
    // this constructor.
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };

    CreateMenus();
    CreateToolBars();

    SeSkinStatusBar1 = new TStatusBar(this);
    SeSkinStatusBar1->SetParent(this);
    SeSkinStatusBar1->SetAlign(alBottom);
    SeSkinStatusBar1->SetHeight(21);
    // Seven panels, indexed 0..6 by SetPanelText and PanelText.
    for (int w : {180, 150, 100, 120, 150, 150, 150}) SeSkinStatusBar1->Panels().Add().SetWidth(w);
    ProgressBar1 = new TProgressBar(this);
    {
        // The progress bar covers panel 1 with a 2-px margin; the rectangle is taken once, so it
        // does not follow later panel width changes.
        const TRect r = SeSkinStatusBar1->PanelRect(1);
        ProgressBar1->SetBounds(r.Left + 2, r.Top + 2, r.Width() - 4, r.Height() - 4);
    }
    ProgressBar1->SetParent(SeSkinStatusBar1);
    ProgressBar1->SetSmooth(true);
    ProgressBar1->SetMax(0);

    CreatePages();

    // Starts on COM2 at 9600 baud; each receive event goes to Comm1ReceiveData.
    Comm1 = new serial::TComm(this);
    Comm1->SetCommPort(serial::pnCOM2);
    Comm1->SetBaudRate(serial::br9600);
    Comm1->SetRThreshold(1);
    Comm1->SetAfterTrigger(true);
    Comm1->OnReceiveData = [this](TObject* s) { Comm1ReceiveData(s); };

    // A TTimer arms itself at construction with 1000 ms and Enabled true. Switching it off first
    // kills that arming, so the interval change arms nothing, and the final SetEnabled(true)
    // starts exactly one period of the right length. A timer left off is never armed.
    auto timer = [this](unsigned interval, bool enabled) {
        TTimer* t = new TTimer(this);
        t->SetEnabled(false);
        t->SetInterval(interval);
        t->SetEnabled(enabled);
        return t;
    };
    // SentTimer ticks every 50 ms once enabled, ReSentTimer every second; only these two get
    // handlers here. Both scroll-change timers start running at 100 ms.
    SentTimer = timer(50, false);
    ReSentTimer = timer(1000, false);
    RecordTimer = timer(1000, false);
    TimerSave = timer(60000, false);
    GridTimer = timer(1000, false);
    ScrollBar1ChangeTimer = timer(100, true);
    openScrollBar1ChangeTimer = timer(100, true);
    Pic5_Zoom_In_Timer = timer(25, false);
    Pic5_Zoom_out_Timer = timer(25, false);
    SentTimer->OnTimer = [this](TObject* s) { SentTimerTimer(s); };
    ReSentTimer->OnTimer = [this](TObject* s) { ReSentTimerTimer(s); };

    SaveDialog1 = new TSaveDialog(this);
    OpenDialog1 = new TOpenDialog(this);
    SaveDialog2 = new TSaveDialog(this);

    // Reads SeSkinSpeedButton[n], so CreateToolBars must already have filled slots 5..7.
    auto bind = [this](int n, void (TForm1::*handler)(TObject*)) {
        SeSkinSpeedButton[static_cast<size_t>(n)]->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
    };
    bind(5, &TForm1::SeSkinSpeedButton5Click);
    bind(6, &TForm1::SeSkinSpeedButton6Click);
    bind(7, &TForm1::SeSkinSpeedButton7Click);
    // The layout needs every control above.
    OnResize = [this](TObject* s) { FormResize(s); };
}

// Each item gets its caption, an optional click handler and its parent menu. The English captions
// shown here hold until ApplyCaptions replaces them.
void TForm1::CreateMenus()
{
    MainMenu1 = new TMainMenu(this);
    auto item = [this](TMenuItem* parent, const std::string& caption, void (TForm1::*handler)(TObject*)) {
        TMenuItem* m = new TMenuItem(this);
        m->SetCaption(caption);
        if (handler) m->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
        parent->Add(m);
        return m;
    };
    TMenuItem* bar = MainMenu1->Items();
    File1 = item(bar, "File", nullptr);
    NEW1 = item(File1, "New", &TForm1::NEW1Click);
    Open1 = item(File1, "Open", &TForm1::Open1Click);
    // A "-" caption makes a separator line.
    item(File1, "-", nullptr);
    ExportExcel1 = item(File1, "Export Excel", nullptr);  // bound with the recording's events
    item(File1, "-", nullptr);
    item(File1, "-", nullptr);
    exit1 = item(File1, "exit", &TForm1::exit1Click);
    Options1 = item(bar, "Options", nullptr);
    CommPort1 = item(Options1, "Com Port", &TForm1::CommPort1Click);
    RecordSet1 = item(Options1, "Record Set", &TForm1::RecordSet1Click);
    Language1 = item(Options1, "Language", nullptr);
    Chinese1 = item(Language1, "Chinese (Simplified)", &TForm1::Chinese1Click);
    ChineseTraditional1 = item(Language1, "Chinese (Traditional )", &TForm1::ChineseTraditional1Click);
    English1 = item(Language1, "English", &TForm1::English1Click);
    Auto1 = item(Language1, "Auto", &TForm1::Auto1Click);
    Run1 = item(bar, "Run", nullptr);
    Singlesampling1 = item(Run1, "Single sampling", &TForm1::Singlesampling1Click);
    Continuoussampling1 = item(Run1, "Continuous sampling", &TForm1::Continuoussampling1Click);
    N3 = item(Run1, "Stop sampling", &TForm1::N3Click);
    item(Run1, "-", nullptr);
    Startrecording1 = item(Run1, "Start recording", &TForm1::Startrecording1Click);
    Stoprecording1 = item(Run1, "Stop recording", &TForm1::Stoprecording1Click);
    About1 = item(bar, "About", &TForm1::About1Click);
    SetMenu(MainMenu1);
}

void TForm1::CreateToolBars()
{
    SeSkinControlBar1 = new TControlBar(this);
    SeSkinControlBar1->SetParent(this);
    SeSkinControlBar1->SetAlign(alTop);
    ToolImages = new TImageList(this);
    ToolImages->SetSize(32, 32);

    // Each bar's buttons left to right; 0 is a divider.
    struct BarDef {
        TToolBar** bar;
        std::vector<int> buttons;
        bool visible;
    };
    // Button numbers left to right, 0 a divider. Bars 2 and 5 start hidden and take turns by page
    // in SeSkinPageControl1Click.
    const BarDef bars[] = {{&SeSkinToolBar1, {1, 0, 2}, true},
                           {&SeSkinToolBar4, {5, 6, 7}, true},
                           {&SeSkinToolBar3, {8, 9}, true},
                           {&SeSkinToolBar2, {10, 11, 0, 4, 12}, false},
                           {&SeSkinToolBar5, {13, 14, 0, 16, 15}, false}};
    // Each bar starts 4 px after the previous one's width.
    int left = 0;
    for (const BarDef& d : bars) {
        TToolBar* bar = new TToolBar(this);
        bar->SetBounds(left, 2, 0, 43);
        bar->SetParent(SeSkinControlBar1);
        for (int n : d.buttons) {
            if (n == 0) {
                // An 8-px bevel drawing a line on its left edge.
                TBevel* divider = CreateControl<TBevel>(this, bar, 0, 0, 8, 41);
                divider->SetShape(bsLeftLine);
                continue;
            }
            TSpeedButton* b = CreateControl<TSpeedButton>(this, bar, 0, 0, 41, 41);
            b->SetName("SeSkinSpeedButton" + std::to_string(n));
            b->SetImages(ToolImages);
            // Each button adds its own picture, so buttons that share a shape still get separate
            // list entries.
            b->SetImageIndex(AddToolGlyph(ToolImages, GlyphOf(n)));
            b->SetFlat(true);
            // Indexed by button number, so slot 3 stays unset.
            SeSkinSpeedButton[static_cast<size_t>(n)] = b;
        }
        left += bar->Width() + 4;
        bar->SetVisible(d.visible);
        *d.bar = bar;
    }
    // The start- and stop-recording buttons begin disabled, so their menu commands do nothing
    // until the buttons are enabled.
    SeSkinSpeedButton8->SetEnabled(false);
    SeSkinSpeedButton9->SetEnabled(false);
}

void TForm1::CreatePages()
{
    SeSkinPageControl1 = new TPageControl(this);
    SeSkinPageControl1->SetParent(this);
    SeSkinPageControl1->SetAlign(alClient);
    SeSkinPageControl1->SetTabPosition(tpBottom);
    SeSkinPageControl1->OnClick = [this](TObject* s) { SeSkinPageControl1Click(s); };
    TTabSheet** sheets[] = {&SeCustomTabSheet1, &SeCustomTabSheet2, &SeCustomTabSheet3};
    const char* captions[] = {"    Panel    ", "    Record    ", "    Open Record    "};
    for (int i = 0; i < 3; ++i) {
        TTabSheet* sheet = new TTabSheet(this);
        sheet->SetPageControl(SeSkinPageControl1);
        sheet->SetCaption(captions[i]);
        *sheets[i] = sheet;
    }

    // The live-value grid; AdjustMainForm places it.
    Panel2 = new TPanel(this);
    Panel2->SetParent(SeCustomTabSheet1);
    Panel2->SetAlign(alClient);
    Panel2->SetColor(clGray);
    Panel2->SetBevelOuter(bvLowered);
    Panel2->SetBevelInner(bvLowered);
    // Captions become Label1..Label12 and value panels Panel3..Panel14, the indices AdjustMainForm
    // places; the 0,0 positions are temporary.
    for (int k = 0; k < 12; ++k) {
        TLabel* caption = CreateControl<TLabel>(this, Panel2, 0, 0, 175, 16);
        caption->SetName("Label" + std::to_string(k + 1));
        caption->SetTransparent(true);
        caption->Font().SetColor(clWhite);
        Label[static_cast<size_t>(k + 1)] = caption;
        TPanel* value = CreateControl<TPanel>(this, Panel2, 0, 0, 175, 33);
        value->SetName("Panel" + std::to_string(k + 3));
        value->SetColor(clWhite);
        value->SetBevelOuter(bvLowered);
        value->SetBevelInner(bvLowered);
        value->Font().SetName("Tahoma");
        value->Font().SetHeight(-29);
        // No value until the channel is read.
        value->SetCaption(NoValueText);
        Panel[static_cast<size_t>(k + 3)] = value;
    }

    // The two record views, built alike.
    struct ViewDef {
        TTabSheet* sheet;
        TGroupBox** rows;
        TGroupBox** view;
        int panel, legend, firstImage, rangeButton;
        TPaintBox** traces;
        TPaintBox** strip;
        TScrollBar** scroll;
        TTrackBar** track;
    };
    // Record page: panel 22, legend 23, images 1..12, range button 19. Open Record page: panel 42,
    // legend 43, images 13..24, button 74. The image ranges match LoadLegends' first values 1 and
    // 13.
    const ViewDef views[] = {
        {SeCustomTabSheet2, &GroupBox1, &GroupBox2, 22, 23, 1, 19, &RecPaintBox, &Pic5, &SeSkinScrollBar1, &TrackBar1},
        {SeCustomTabSheet3, &GroupBox3, &GroupBox4, 42, 43, 13, 74, &OpenPaintBox, &PaintBox2, &SeSkinScrollBar2,
         &SeSkinTrackBar1}};
    for (const ViewDef& v : views) {
        TGroupBox* rows = new TGroupBox(this);
        rows->SetParent(v.sheet);
        rows->SetAlign(alBottom);
        rows->SetHeight(121);
        rows->SetCaption(" Parameters ");
        *v.rows = rows;
        TGroupBox* view = new TGroupBox(this);
        view->SetParent(v.sheet);
        view->SetAlign(alClient);
        view->SetCaption("Record Wave");
        *v.view = view;
        // A temporary 500 x 300 size; PlaceView fits it to the group box on resize.
        TPanel* panel = CreateControl<TPanel>(this, view, 5, 16, 500, 300);
        panel->SetBevelOuter(bvNone);
        Panel[static_cast<size_t>(v.panel)] = panel;
        TScrollBar* scroll = new TScrollBar(this);
        scroll->SetParent(panel);
        scroll->SetAlign(alBottom);
        scroll->SetHeight(17);
        scroll->SetParams(0, 0, 450);
        *v.scroll = scroll;
        TPanel* legend = new TPanel(this);
        legend->SetParent(panel);
        legend->SetAlign(alLeft);
        legend->SetWidth(25);
        legend->SetColor(clWhite);
        legend->SetBevelOuter(bvNone);
        Panel[static_cast<size_t>(v.legend)] = legend;
        // Twelve 14-px images, 20 px apart from y = 8, so the last starts at 228.
        for (int k = 0; k < 12; ++k) {
            TImage* image = CreateControl<TImage>(this, legend, 0, 8 + k * 20, 25, 14);
            Image[static_cast<size_t>(v.firstImage + k)] = image;
        }
        // Sized before they are aligned: a paint box's picture is made again
        // at every size change.
        TPaintBox* strip = new TPaintBox(this);
        strip->SetWidth(50);
        strip->SetParent(panel);
        strip->SetAlign(alRight);
        *v.strip = strip;
        TPaintBox* traces = new TPaintBox(this);
        traces->SetParent(panel);
        traces->SetAlign(alClient);
        *v.traces = traces;
        // Placed from the temporary panel size; PlaceView moves it again on each resize.
        TSpeedButton* range = CreateControl<TSpeedButton>(this, panel, strip->Left() + 1, panel->Height() - 36, 17, 17);
        range->SetHint("单击选择数据显示范围");
        SeSkinButton[static_cast<size_t>(v.rangeButton)] = range;
        *v.track = CreateControl<TTrackBar>(this, panel, 29, 4, panel->Width() - 81, 20);
    }
    // Both track bars are hidden: only the recording start sets the live one,
    // to 150, its maximum.
    TrackBar1->SetMax(150);
    TrackBar1->SetVisible(false);
    SeSkinTrackBar1->SetVisible(false);
    // The window opens on the third page, Open Record.
    SeSkinPageControl1->SetActivePageIndex(2);
}

void TForm1::SetPanelText(int i, const std::string& text) { SeSkinStatusBar1->Panels()[i].SetText(text); }

std::string TForm1::PanelText(int i) { return SeSkinStatusBar1->Panels()[i].Text(); }

// ---------------------------------------------------------------- handlers

void TForm1::FormCreate(TObject* Sender)
{
    // Lays SysSet.ini down again if it was removed after CreateForms, then runs the recording's
    // own start-up.
    LayDownFirstStartSettings();
    RecordFormCreate();
}

void TForm1::FormResize(TObject* Sender)
{
    // Layout before redraw, so the views draw at their new sizes.
    AdjustMainForm();
    RedrawViews();
}

// RecordingCloseQuery decides, so closing can be refused.
void TForm1::FormCloseQuery(TObject* Sender, bool& CanClose) { CanClose = RecordingCloseQuery(); }

void TForm1::SeSkinPageControl1Click(TObject* Sender)
{
    switch (SeSkinPageControl1->ActivePageIndex()) {
    case 0:
        SeSkinToolBar2->Hide();
        SeSkinToolBar5->Hide();
        break;
    case 1:
        SeSkinToolBar2->Show();
        SeSkinToolBar5->Hide();
        break;
    case 2:
        SeSkinToolBar2->Hide();
        SeSkinToolBar5->Show();
        // SeSkinToolBar5 takes the place of the hidden SeSkinToolBar2.
        SeSkinToolBar5->SetLeft(SeSkinToolBar2->Left());
        break;
    default: break;
    }
}

namespace {
// A menu command that stands for a tool button runs it only while it is enabled.
void ClickIfEnabled(TSpeedButton* button)
{
    // Keeps the menu from starting what the tool bar currently refuses.
    if (button->Enabled()) button->Click();
}
}  // namespace

// Each menu command maps to the tool button with the same action: 1 new, 2 open, 5 to 7 sampling,
// 8 and 9 recording.
void TForm1::NEW1Click(TObject* Sender) { ClickIfEnabled(SeSkinSpeedButton1); }
void TForm1::Open1Click(TObject* Sender) { ClickIfEnabled(SeSkinSpeedButton2); }
void TForm1::Singlesampling1Click(TObject* Sender) { ClickIfEnabled(SeSkinSpeedButton5); }
void TForm1::Continuoussampling1Click(TObject* Sender) { ClickIfEnabled(SeSkinSpeedButton6); }
void TForm1::N3Click(TObject* Sender) { ClickIfEnabled(SeSkinSpeedButton7); }
void TForm1::Startrecording1Click(TObject* Sender) { ClickIfEnabled(SeSkinSpeedButton8); }
void TForm1::Stoprecording1Click(TObject* Sender) { ClickIfEnabled(SeSkinSpeedButton9); }

// Close goes through OnCloseQuery, so the unsaved-rows question still applies.
void TForm1::exit1Click(TObject* Sender) { Close(); }

void TForm1::CommPort1Click(TObject* Sender)
{
    // Does nothing before CreateForms has made the dialog.
    if (CommForm) CommForm->Show();
}

void TForm1::RecordSet1Click(TObject* Sender)
{
    if (RecSetForm) RecSetForm->Show();
}

// A desktop that cannot open the address says so in a plain box.
void TForm1::About1Click(TObject* Sender) { OpenDocumentOrSayWhy(HomePageAddress); }

}  // namespace rekvar
