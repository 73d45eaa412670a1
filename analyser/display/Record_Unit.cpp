/*
 * Builds the record page and moves its window over the recording. Mouse and scroll-bar events
 * change RecordData.Point_Start, the trace flags and the unit globals, then only ask for a redraw.
 * The one-shot redraw timer fills the screen-sized bitmap, draws DisplayRecordWave into a plot
 * rectangle taken from the paint box's size, and copies the result straight onto the box. The main
 * window's two zoom buttons step Display_Number through 64, 128, 256 and 512 and keep each other's
 * enabled state in step.
 */
#include "analyser/display/Record_Unit.h"

#include <climits>
#include <cmath>

#include "analyser/Main.h"
#include "analyser/display/RecordDisplay.h"
#include "analyser/display/Unit_Test.h"
#include "analyser/files/DataRecords.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"

namespace ovindra {

using namespace platform;

TBitmap* Canvas_RecordWave = nullptr;
uint8_t mouse_down_flag = 0;
int32_t mouse_shift = 0;
uint8_t DisplayPoint = 0;

void CreateRecordCanvas()
{
    // The bitmap is made once, at the screen's size at that moment; later calls keep it even if
    // the screen's size has changed.
    if (!Canvas_RecordWave) Canvas_RecordWave = new TBitmap(Screen->Width(), Screen->Height());
}

namespace {

int RoundPx(long double x) { return static_cast<int>(std::nearbyint(x)); }

// The rectangle every copy uses: PicRect, (0, 0, screen width, screen
// height), also before the start-up has set it.
TRect ScreenRect()
{
    return PicRect.IsEmpty() ? TRect(0, 0, Screen->Width(), Screen->Height()) : PicRect;
}

}  // namespace

TFrame_Record::TFrame_Record(TComponent* AOwner) : TFrame(AOwner)
{
    SetName("Frame_Record1");
    SetBounds(0, 0, 1021, 621);
    sScrollBar1 = new TScrollBar(Owner());
    sScrollBar1->SetParent(this);
    sScrollBar1->SetAlign(alBottom);
    sScrollBar1->SetHeight(18);
    sScrollBar1->SetPageSize(0);
    sScrollBar1->OnChange = [this](TObject* s) { sScrollBar1Change(s); };
    PaintBox1 = new TPaintBox(Owner());
    PaintBox1->SetParent(this);
    PaintBox1->SetAlign(alClient);
    PaintBox1->OnPaint = [this](TObject* s) { PaintBox1Paint(s); };
    PaintBox1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        PaintBox1MouseDown(s, b, sh, x, y);
    };
    PaintBox1->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { PaintBox1MouseMove(s, sh, x, y); };
    PaintBox1->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        PaintBox1MouseUp(s, b, sh, x, y);
    };
    PaintBox1->OnMouseEnter = [this](TObject* s) { PaintBox1MouseEnter(s); };
    PaintBox1->OnMouseLeave = [this](TObject* s) { PaintBox1MouseLeave(s); };

    Memo1 = CreateControl<TMemo>(Owner(), this, 8, 8, 185, 89);
    Memo1->SetVisible(false);
    Memo1->Lines().Assign(std::vector<std::string>{"800SPS", "1600SPS", "3200SPS"});
    Memo2 = CreateControl<TMemo>(Owner(), this, 200, 8, 185, 89);
    Memo2->SetVisible(false);
    Memo2->Lines().Assign(std::vector<std::string>{"800SPS", "1600SPS"});

    Timer_Updata_Record_Display = new TTimer(Owner());
    Timer_Updata_Record_Display->SetEnabled(false);
    // Only RequestRedraw switches this timer on, and its handler switches it off first. Any number
    // of requests made before it fires therefore give a single redraw.
    Timer_Updata_Record_Display->SetInterval(10);
    Timer_Updata_Record_Display->OnTimer = [this](TObject* s) { Timer_Updata_Record_DisplayTimer(s); };
    Timer1 = new TTimer(Owner());
    Timer1->SetEnabled(false);
    // Its handler only switches itself off and asks for a redraw, so a scroll-bar change is drawn
    // one tick later.
    Timer1->SetInterval(50);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
}

void TFrame_Record::RequestRedraw() { Timer_Updata_Record_Display->SetEnabled(true); }

void TFrame_Record::PaintBox1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button != mbLeft) return;
    // The band is the strip above the plot, whose top the redraw puts at 0.04 of the height. For a
    // width of 1000, a is 970 and the zones start at 646.7, 727.5, 808.3 and 889.2. The toggles
    // are drawn at 664, 746, 828 and 910, so each zone begins a little left of its square.
    const int band = RoundPx(PaintBox1->Height() * 0.04L);
    const int a = RoundPx(PaintBox1->Width() * 0.97L);
    if (X > 55) {
        if (X > a * 8 / 12.0L && Y < band) {
            auto flip = [](int32_t& flag) { flag = flag == 1 ? 0 : 1; };
            if (X < a * 9 / 12.0L) {
                flip(Record_WAVE_U1_Index);
            } else if (X < a * 10 / 12.0L) {
                flip(Record_WAVE_I1_Index);
            } else if (X < a * 11 / 12.0L) {
                flip(Record_WAVE_U1xI1_Index);
            } else {
                // ALL switches all four flags to the opposite of ALL's own value.
                const int32_t all = Record_WAVE_ALL_Index == 1 ? 0 : 1;
                Record_WAVE_U1_Index = all;
                Record_WAVE_I1_Index = all;
                Record_WAVE_U1xI1_Index = all;
                Record_WAVE_ALL_Index = all;
            }
            // ALL is worked out again after every toggle, so it is 1 exactly when all three traces
            // are on; switching voltage off also clears it.
            Record_WAVE_ALL_Index =
                Record_WAVE_U1_Index == 1 && Record_WAVE_I1_Index == 1 && Record_WAVE_U1xI1_Index == 1 ? 1 : 0;
        }
        RequestRedraw();
    }
    // This test does not look at X. A left press below the band starts a drag even at x = 55 or
    // less, while a press on the toggles never does.
    if (Y > band) {
        mouse_down_flag = 1;
        mouse_shift = X;
    }
}

void TFrame_Record::PaintBox1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y)
{
    if (mouse_down_flag == 1) {
        // One sample per pixel, against the mouse, in 32-bit unsigned
        // arithmetic: a window moved before sample 0 wraps and starts at 0.
        const uint32_t d = static_cast<uint32_t>(static_cast<int64_t>(mouse_shift) - X);
        // The step wraps modulo 2^32. From Point_Start 10, a move of 20 pixels to the right gives
        // d = 4294967276 and a sum of 4294967286. That is above Total_Record_quantity + 512, so
        // the next line sets it to 0. A move of 5 pixels to the left adds 5.
        RecordData.Point_Start = RecordData.Point_Start + d;
        // The same reset to 0 also hits a window dragged forward more than 512 samples past the
        // recording's end.
        if (static_cast<uint64_t>(RecordData.Point_Start) > static_cast<uint64_t>(RecordData.Total_Record_quantity) + 512)
            RecordData.Point_Start = 0;
        const uint32_t start = RecordData.Point_Start;  // by value: the record is packed
        sScrollBar1->SetPosition(start > INT_MAX ? INT_MAX : static_cast<int>(start));
        Timer1->SetEnabled(true);
    }
    // This is updated on every move, also without a drag, so it is both the next move's origin and
    // the cursor x of the next redraw.
    mouse_shift = X;
    RequestRedraw();
}

void TFrame_Record::PaintBox1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // A release anywhere ends a drag (a drag that went on after a release in
    // the band would move the window with no button held).
    mouse_down_flag = 0;
    if (Y > RoundPx(PaintBox1->Height() * 0.04L)) mouse_shift = 0;
}

void TFrame_Record::PaintBox1MouseEnter(TObject* Sender)
{
    // DisplayPoint is passed to DisplayRecordWave as en, which switches the cursor on.
    DisplayPoint = 1;
    RequestRedraw();
}

void TFrame_Record::PaintBox1MouseLeave(TObject* Sender)
{
    DisplayPoint = 0;
    RequestRedraw();
}

void TFrame_Record::PaintBox1Paint(TObject* Sender)
{
    // The copy covers the whole screen-sized rectangle. Before the first redraw there is no
    // bitmap, so nothing is copied.
    if (Canvas_RecordWave) PaintBox1->Canvas().CopyRect(ScreenRect(), Canvas_RecordWave->Canvas(), ScreenRect());
}

void TFrame_Record::sScrollBar1Change(TObject* Sender)
{
    // The window's start follows the scroll bar directly; Timer1 delays only the drawing.
    RecordData.Point_Start = static_cast<uint32_t>(sScrollBar1->Position());
    Timer1->SetEnabled(true);
}

void TFrame_Record::Timer1Timer(TObject* Sender)
{
    Timer1->SetEnabled(false);
    RequestRedraw();
}

std::string RecordTimeText(double RecordDateTime)
{
    // 0001-01-01 to the end of 9999-12-31 in days since 1899-12-30.
    constexpr double kFirstDay = -693593.0;
    constexpr double kAfterLastDay = 2958466.0;
    std::string text = "Record Time: ";
    // 0 is no time: there is no record yet.
    if (std::isfinite(RecordDateTime) && RecordDateTime != 0 && RecordDateTime >= kFirstDay &&
        RecordDateTime < kAfterLastDay)
        text += DateTimeToStr(RecordDateTime);
    return text;
}

void TFrame_Record::Timer_Updata_Record_DisplayTimer(TObject* Sender)
{
    // Off first: a failing redraw shows one error box, not one every 10 ms.
    Timer_Updata_Record_Display->SetEnabled(false);
    // The bitmap is made here at the first redraw if nothing has made it before.
    CreateRecordCanvas();
    TCanvas& c = Canvas_RecordWave->Canvas();
    const int width = PaintBox1->Width();
    const int height = PaintBox1->Height();
    c.Brush().SetColor(DisplayControl.BackgroundColor);
    c.FillRect(Rect(0, 0, width, height));
    // For a 1000 x 600 paint box the plot is (8, 24, 992, 564). The top 4% holds the toggles,
    // which are drawn above T, and the bottom 6% holds the time labels.
    const TRect plot(RoundPx(0.008L * width), RoundPx(0.04L * height), RoundPx(0.992L * width),
                     RoundPx(0.94L * height));
    if (Form1) Form1->SetPanelText(2, RecordTimeText(RecordData.RecordDateTime));
    // mouse_shift is in paint-box coordinates; the bitmap is copied to the same origin, so it
    // serves directly as the cursor's canvas x.
    DisplayRecordWave(c, plot, DisplayControl, mouse_shift, 0, DisplayPoint);
    // The result is copied at once, so the paint event is not needed to show it.
    PaintBox1->Canvas().CopyRect(ScreenRect(), c, ScreenRect());
}

// ---------------------------------------------------------------------------
// The main window's zoom buttons: the window twice as long (sSpeedButton26),
// half as long (sSpeedButton17), between 64 and 512 samples.

void TForm1::sSpeedButton17Click(TObject* Sender)
{
    // Only the four steps are changed; any other value is left alone, yet the other button is
    // still switched on below.
    switch (RecordData.Display_Number) {
    case 512: RecordData.Display_Number = 256; break;
    case 256: RecordData.Display_Number = 128; break;
    case 128:
        RecordData.Display_Number = 64;
        sSpeedButton17->SetEnabled(false);
        break;
    default: break;
    }
    sSpeedButton26->SetEnabled(true);
    Frame_Record1->RequestRedraw();
}

void TForm1::sSpeedButton26Click(TObject* Sender)
{
    switch (RecordData.Display_Number) {
    case 64: RecordData.Display_Number = 128; break;
    case 128: RecordData.Display_Number = 256; break;
    case 256:
        RecordData.Display_Number = 512;
        sSpeedButton26->SetEnabled(false);
        break;
    default: break;
    }
    // A longer window at the end of the recording reaches back into it
    // rather than past its end, where nothing was recorded.
    const uint32_t total = RecordData.Total_Record_quantity;
    const uint32_t n = RecordData.Display_Number;
    // Example: with a total of 1000, a start of 800 and n = 256, 1056 exceeds 1000, so the start
    // becomes 744. With a total of 200 the start becomes 0. An empty recording leaves the start
    // alone.
    if (total > 0 && int64_t{RecordData.Point_Start} + n > total) {
        RecordData.Point_Start = total > n ? total - n : 0;
        Frame_Record1->sScrollBar1->SetPosition(static_cast<int>(RecordData.Point_Start));
    }
    // After any doubling the window can always be halved again.
    sSpeedButton17->SetEnabled(true);
    Frame_Record1->RequestRedraw();
}

}  // namespace ovindra
