/*
 * Sets up the measurement page: three panels, each filled by a paint box that copies one of the
 * off-screen canvases. The canvases and PicRect are made once at the screen's size.
 * UpdateMeasurementPage fills the sampling wave, parameter and harmonic canvases from
 * Sampling_Data, draws each view into a rectangle taken from the paint boxes' sizes, and copies
 * each one onto its box. A left click on the harmonic box's top strip chooses
 * DisplayControl.Display_THD_Index and switches FRedrawTimer on.
 */
#include "analyser/display/Unit_Test.h"

#include <cmath>
#include <memory>

#include "analyser/display/Display.h"
#include "analyser/files/DataRecords.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/SysUtils.h"

namespace ovindra {

using namespace platform;

// Each pointer is the canvas of a bitmap held in the unnamed namespace below; it stays valid for
// the whole run once set.
TCanvas* Canvas_SamplingWave = nullptr;
TCanvas* Canvas_Harmonic = nullptr;
TCanvas* Canvas_I_Harmonic = nullptr;
TCanvas* Canvas_Parameter = nullptr;
// The source and target rectangle of every copy onto a paint box, here and on the record page.
TRect PicRect;

namespace {

// The bitmaps behind the canvases; they live until the program ends.
std::unique_ptr<TBitmap> gSamplingWave;
std::unique_ptr<TBitmap> gHarmonic;
std::unique_ptr<TBitmap> gIHarmonic;
std::unique_ptr<TBitmap> gParameter;

TCanvas* MakeCanvas(std::unique_ptr<TBitmap>& bitmap, int width, int height)
{
    bitmap = std::make_unique<TBitmap>(width, height);
    TCanvas& canvas = bitmap->Canvas();
    // The main window's font face.
    canvas.Font().SetName("Tahoma");
    return &canvas;
}

int RoundPx(long double x) { return static_cast<int>(std::nearbyint(x)); }

}  // namespace

void CreateMeasurementCanvases()
{
    const int width = Screen->Width();
    const int height = Screen->Height();
    // PicRect follows the screen at every call, but the bitmaps are made only at the first call
    // and keep that first size.
    PicRect = TRect(0, 0, width, height);
    if (Canvas_SamplingWave) return;
    // Each canvas is the screen's width and half its height, enough for one half of the page.
    Canvas_SamplingWave = MakeCanvas(gSamplingWave, width, height / 2);
    Canvas_Harmonic = MakeCanvas(gHarmonic, width, height / 2);
    Canvas_I_Harmonic = MakeCanvas(gIHarmonic, width, height / 2);
    Canvas_Parameter = MakeCanvas(gParameter, width, height / 2);
}

// ---------------------------------------------------------------------------

TFrame_Test::TFrame_Test(TComponent* AOwner) : TFrame(AOwner)
{
    SetName("Frame_Test1");
    SetBounds(0, 0, 1021, 621);
    auto panel = [this](const char* name, int left, int top, int width, int height) {
        TPanel* p = CreateControl<TPanel>(this, this, left, top, width, height);
        p->SetName(name);
        p->SetBevelOuter(bvLowered);
        p->SetCaption("");
        return p;
    };
    // A paint box keeps a picture of its own size, made again at every size
    // change: each box starts empty and takes its size once, from its panel.
    auto paintBox = [this](TPanel* parent, const char* name) {
        TPaintBox* b = CreateControl<TPaintBox>(this, parent, 0, 0, 0, 0);
        b->SetName(name);
        b->SetAlign(alClient);
        return b;
    };
    // These are the starting bounds. ArrangeMeasurementPanels computes the same values for a 1021
    // x 621 frame: 510 - 8 = 502, 310 - 8 = 302, 310 + 2 = 312 and 1021 - 10 = 1011.
    sPanel1 = panel("sPanel1", 4, 4, 502, 302);
    PaintBox1 = paintBox(sPanel1, "PaintBox1");
    sPanel3 = panel("sPanel3", 512, 4, 502, 302);
    PaintBox4 = paintBox(sPanel3, "PaintBox4");
    sPanel2 = panel("sPanel2", 4, 312, 1011, 302);
    PaintBox2 = paintBox(sPanel2, "PaintBox2");

    PaintBox1->OnPaint = [this](TObject* Sender) { PaintBox1Paint(Sender); };
    PaintBox4->OnPaint = [this](TObject* Sender) { PaintBox4Paint(Sender); };
    PaintBox2->OnPaint = [this](TObject* Sender) { PaintBox2Paint(Sender); };
    PaintBox2->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        PaintBox2MouseDown(Sender, Button, Shift, X, Y);
    };
}

namespace {

// Without a canvas, that is before CreateMeasurementCanvases, nothing is drawn.
void CopyCanvas(TPaintBox* box, TCanvas* canvas)
{
    if (canvas) box->Canvas().CopyRect(PicRect, *canvas, PicRect);
}

}  // namespace

void TFrame_Test::PaintBox1Paint(TObject*) { CopyCanvas(PaintBox1, Canvas_SamplingWave); }

void TFrame_Test::PaintBox4Paint(TObject*) { CopyCanvas(PaintBox4, Canvas_Parameter); }

void TFrame_Test::PaintBox2Paint(TObject*) { CopyCanvas(PaintBox2, Canvas_Harmonic); }

void TFrame_Test::PaintBox2MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button != mbLeft || X <= 55) return;
    // The zones begin just left of the four boxes the harmonic view draws at
    // 0.54, 0.66, 0.78 and 0.90 of its width.
    const int a = RoundPx(0.97L * PaintBox2->Width());
    const int b = RoundPx(0.08L * PaintBox2->Height());
    if (X > 0.53L * a && Y < b) {
        if (X < 0.65L * a)
            DisplayControl.Display_THD_Index = 0;
        else if (X < 0.77L * a)
            DisplayControl.Display_THD_Index = 1;
        else if (X < 0.89L * a)
            DisplayControl.Display_THD_Index = 2;
        else
            DisplayControl.Display_THD_Index = 3;
    }
    // Any left click right of x = 55 asks for a redraw, including one outside the four zones.
    if (FRedrawTimer) FRedrawTimer->SetEnabled(true);
}

// ---------------------------------------------------------------------------

void ArrangeMeasurementPanels(TFrame_Test& Frame, bool SimpleDisplay)
{
    // Hidden panels keep their bounds; they are laid out again only on a later call with
    // SimpleDisplay false.
    if (SimpleDisplay) {
        Frame.sPanel1->Hide();
        Frame.sPanel2->Hide();
        Frame.sPanel3->Hide();
        return;
    }
    const int W = Frame.Width();
    const int H = Frame.Height();
    // sPanel1 and sPanel2 keep their Left; only their top, width and height follow the frame.
    Frame.sPanel1->SetBounds(Frame.sPanel1->Left(), 4, W / 2 - 8, H / 2 - 8);
    Frame.sPanel2->SetBounds(Frame.sPanel2->Left(), H / 2 + 2, W - 10, H / 2 - 8);
    Frame.sPanel3->SetBounds(W / 2 + 2, 4, W / 2 - 8, H / 2 - 8);
    Frame.sPanel1->Show();
    Frame.sPanel2->Show();
    Frame.sPanel3->Show();
}

std::string TestTimeText(double TestTime)
{
    // 0001-01-01 to the end of 9999-12-31 in days since 1899-12-30.
    constexpr double kFirstDay = -693593.0;
    constexpr double kAfterLastDay = 2958466.0;
    std::string text = "Test Time: ";
    // Unlike RecordTimeText, 0 is not treated as no time; it is formatted as the base day.
    if (std::isfinite(TestTime) && TestTime >= kFirstDay && TestTime < kAfterLastDay)
        text += DateTimeToStr(TestTime);
    return text;
}

void UpdateMeasurementPage(TFrame_Test& Frame, TTimer& Timer_UpdataDisplay,
                           const std::function<void(const std::string&)>& ShowTestTime)
{
    // Off on every way out: a failing redraw shows one error box, not one
    // every 150 ms.
    struct SwitchOff {
        TTimer& Timer;
        // The destructor runs when the function returns and also when a drawing call throws, so
        // the timer is switched off in both cases.
        ~SwitchOff() { Timer.SetEnabled(false); }
    } switchOff{Timer_UpdataDisplay};

    if (!Canvas_SamplingWave) CreateMeasurementCanvases();
    const DisplayControlType& D = DisplayControl;
    const int W1 = Frame.PaintBox1->Width();
    const int H1 = Frame.PaintBox1->Height();
    const int W2 = Frame.PaintBox2->Width();
    const int H2 = Frame.PaintBox2->Height();

    // The parameter canvas takes PaintBox1's size: both top panels are laid
    // out alike.
    for (TCanvas* canvas : {Canvas_SamplingWave, Canvas_Parameter}) {
        canvas->Brush().SetColor(D.BackgroundColor);
        canvas->FillRect(TRect(0, 0, W1, H1));
    }
    Canvas_Harmonic->Brush().SetColor(D.BackgroundColor);
    Canvas_Harmonic->FillRect(TRect(0, 0, W2, H2));

    // Example: PaintBox1 at 502 x 302 gives R = (5, 21, 497, 284), that is 5.02, 21.14, 496.98 and
    // 283.88 rounded.
    TRect R(RoundPx(W1 * 0.01L), RoundPx(H1 * 0.07L), RoundPx(W1 * 0.99L), RoundPx(H1 * 0.94L));
    DisplaySamplingWave(*Canvas_SamplingWave, R, DisplayControl, Sampling_Data);
    CopyCanvas(Frame.PaintBox1, Canvas_SamplingWave);
    DisplayParameters(*Canvas_Parameter, R, DisplayControl, Sampling_Data);
    CopyCanvas(Frame.PaintBox4, Canvas_Parameter);
    // The harmonic rectangle keeps the left and top margins taken from PaintBox1's size. Its right
    // edge comes from PaintBox2's width (1011 gives 1001) and it reaches PaintBox2's full height.
    R.Right = RoundPx(W2 * 0.99L);
    R.Bottom = H2;
    DisplayHarmonicWave(*Canvas_Harmonic, R, DisplayControl, Sampling_Data,
                        static_cast<uint8_t>(DisplayControl.Display_THD_Index));
    CopyCanvas(Frame.PaintBox2, Canvas_Harmonic);

    // The caller may pass an empty function, and then no time text is shown.
    if (ShowTestTime) ShowTestTime(TestTimeText(Sampling_Data.TestTime));
}

// Nothing is drawn here; the page is drawn at the timer's next tick, by the handler that calls
// UpdateMeasurementPage.
void MeasurementTabShown(TTimer& Timer_UpdataDisplay) { Timer_UpdataDisplay.SetEnabled(true); }

}  // namespace ovindra
