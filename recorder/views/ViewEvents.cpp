// The controls around the two record views: the channel rows under each view,
// the range button, the tool bar's scroll and step buttons, the scroll bar
// with its redraw timer, the cursor read-out, the scale strip's width, the
// live view's grid timer and the paint handlers.
//
// The opened view's controls work as the live view's with a few differences
// (drag, strip width at once, value label greyed with the channel, scroll
// test, read-out units and date text); both run through the same routines
// below, given the view they act on.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "recorder/Unit1.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"
#include "recorder/records/RecordSet.h"
#include "recorder/views/RecordWave.h"
#include "recorder/views/ValueFormat.h"

namespace rekvar {

using namespace platform;

namespace {

constexpr int kBarPositions = 450;
constexpr int kNarrowStrip = 50;
// Wide enough for the statistics' longest texts ("1e+27 KVAR" in the Min
// column, at 0.82 of the width) with the shipped units.
constexpr int kWideStrip = 350;
constexpr int kRowButtons = 3;

// Component numbers of the live view's channel rows, A..L.
struct RowNumbers {
    int panel, caption, place, value, up, down, onoff;
};
constexpr RowNumbers kLiveRows[ViewChannelCount] = {
    {15, 13, 14, 21, 3, 2, 1},     {16, 16, 17, 24, 4, 5, 6},     {17, 19, 20, 27, 7, 8, 9},
    {18, 22, 23, 30, 10, 11, 12},  {19, 25, 26, 33, 13, 14, 15},  {20, 28, 29, 36, 16, 17, 18},
    {21, 15, 18, 39, 20, 21, 22},  {24, 31, 32, 42, 23, 24, 25},  {25, 34, 35, 45, 26, 27, 28},
    {26, 37, 38, 46, 29, 30, 31},  {27, 40, 41, 47, 32, 33, 34},  {28, 43, 44, 48, 35, 36, 37}};

// The opened view's: Panel30 + c, Label49 + 3c .. Label51 + 3c, and the
// buttons 38 + 3c .. 40 + 3c (channel A's zoom buttons the other way round).
RowNumbers OpenRowNumbers(int c)
{
    if (c == 0) return {30, 49, 50, 51, 40, 39, 38};
    return {30 + c, 49 + 3 * c, 50 + 3 * c, 51 + 3 * c, 38 + 3 * c, 39 + 3 * c, 40 + 3 * c};
}

RowNumbers RowNumbersOf(bool opened, int c) { return opened ? OpenRowNumbers(c) : kLiveRows[c]; }

// Panel left edges by column and tops by row, in the group box.
constexpr int kRowLeft[4] = {108, 333, 557, 781};
constexpr int kRowTop[3] = {16, 51, 86};
// In a channel panel: the place name's left edge, the value read-out's, the
// gap between them and the right edge that the read-out keeps to.
constexpr int kPlaceLeft = 38;
constexpr int kValueLeft = 156;
constexpr int kValueGap = 4;
constexpr int kRowRightInset = 2;

// One view with its controls, as the handlers need them.
struct View {
    bool Opened;
    RecordViewState& State;
    RecordControlType& Set;
    TPaintBox* Box;
    TPaintBox* Strip;
    TScrollBar* Bar;
    TSpeedButton* RangeButton;
    TSpeedButton* Newer;
    TSpeedButton* Older;
    TSpeedButton* StepUp;
    TSpeedButton* StepDown;
    TTimer* ScrollTimer;
    TLabel* DateLabel;
    TLabel* TimeLabel;
    OffscreenPic& WavePic;
    OffscreenPic& ScalePic;
    bool& ScaleWide;
    int FirstLegend;

    // The displayed count n, read afresh at every event.
    int32_t Count() const { return Opened ? Set.ShowCount : Set.Count; }
    void Redraw() const { Opened ? DrawOpenRecordWave() : DrawRecordWave(); }
};

View ViewOf(TForm1& f, bool opened)
{
    if (opened)
        return View{true, OpenViewState, OpenRecord, f.OpenPaintBox, f.PaintBox2, f.SeSkinScrollBar2,
                    f.SeSkinButton74, f.SeSkinSpeedButton13, f.SeSkinSpeedButton14, f.SeSkinSpeedButton16,
                    f.SeSkinSpeedButton15, f.openScrollBar1ChangeTimer, f.Label87, f.Label88, OpenWavePic,
                    OpenScalePic, f.OpenScaleWide, 13};
    return View{false, LiveViewState, LiveRecord, f.RecPaintBox, f.Pic5, f.SeSkinScrollBar1, f.SeSkinButton19,
                f.SeSkinSpeedButton10, f.SeSkinSpeedButton11, f.SeSkinSpeedButton4, f.SeSkinSpeedButton12,
                f.ScrollBar1ChangeTimer, f.Label85, f.Label86, RecWavePic, RecScalePic, f.RecScaleWide, 1};
}

TForm1::ViewChannelRow RowOf(const TForm1& f, bool opened, int c)
{
    const RowNumbers n = RowNumbersOf(opened, c);
    auto label = [&](int k) { return f.Label[static_cast<size_t>(k)]; };
    auto button = [&](int k) { return f.SeSkinButton[static_cast<size_t>(k)]; };
    return {f.Panel[static_cast<size_t>(n.panel)], label(n.caption), label(n.place), label(n.value),
            button(n.up), button(n.down), button(n.onoff)};
}

void CopyPic(TPaintBox* box, OffscreenPic& pic)
{
    if (box && pic.Canvas) box->Canvas().CopyRect(pic.Rect, *pic.Canvas, pic.Rect);
}

// Shows one of a view's pictures in its box, drawing the view first where its
// drawing waited for the box to show (which shows both pictures).
void ShowPic(bool opened, TPaintBox* box, OffscreenPic& pic)
{
    if (!ReadyRecordView(opened)) CopyPic(box, pic);
}

// The bar shows where the view stands: scroll position x 450 / n, rounded
// halves to even. Its change handler follows when the position really moves.
void SetBarFromScroll(const View& v)
{
    const int32_t n = v.Count();
    if (n <= 0) return;
    const long double p = static_cast<long double>(v.State.ScrollPos) * kBarPositions / n;
    v.Bar->SetPosition(static_cast<int>(std::nearbyint(std::clamp(p, -1.0L, kBarPositions + 1.0L))));
}

// ---- range mode, channel rows -----------------------------------------------

void RangeClick(TForm1& f, const View& v)
{
    int32_t& mode = v.State.RangeMode;
    mode = mode + 1 > 2 ? 0 : mode + 1;
    v.Redraw();
    static const char* const kTexts[] = {"Range:Positive", "Range:Positive and negative", "Range:Negative"};
    f.SetPanelText(6, kTexts[std::clamp(mode, 0, 2)]);
}

void ChannelOnOff(TForm1& f, const View& v, int c)
{
    bool& shown = v.State.ShowChannel[c];
    shown = !shown;
    const TForm1::ViewChannelRow r = RowOf(f, v.Opened, c);
    r.Caption->SetEnabled(shown);
    r.PlaceName->SetEnabled(shown);
    if (v.Opened) r.Value->SetEnabled(shown);
    if (shown) {
        if (v.State.ZoomIndex[c] < ZoomStepCount - 1) r.ZoomUp->SetEnabled(true);
        if (v.State.ZoomIndex[c] > 0) r.ZoomDown->SetEnabled(true);
    } else {
        r.ZoomUp->SetEnabled(false);
        r.ZoomDown->SetEnabled(false);
    }
    f.Image[static_cast<size_t>(v.FirstLegend + c)]->SetVisible(shown);
    v.Redraw();
}

void Zoom(TForm1& f, const View& v, int c, int direction)
{
    uint8_t& index = v.State.ZoomIndex[c];
    const int next = std::clamp(index + direction, 0, ZoomStepCount - 1);
    index = static_cast<uint8_t>(next);
    v.State.ZoomFactor[c] = ZoomScaleTable[next];
    const TForm1::ViewChannelRow r = RowOf(f, v.Opened, c);
    if (direction > 0) {
        if (next >= ZoomStepCount - 1) r.ZoomUp->SetEnabled(false);
        r.ZoomDown->SetEnabled(true);
    } else {
        if (next == 0) r.ZoomDown->SetEnabled(false);
        r.ZoomUp->SetEnabled(true);
    }
    v.Redraw();
}

void ShowRowButtons(TForm1& f, bool opened, int c, bool visible)
{
    const TForm1::ViewChannelRow r = RowOf(f, opened, c);
    r.ZoomUp->SetVisible(visible);
    r.ZoomDown->SetVisible(visible);
    r.OnOff->SetVisible(visible);
}

// ---- display step and scroll buttons ------------------------------------------

void AfterStep(TForm1& f, const View& v)
{
    if (!v.Opened) {
        // One grid pixel per drawn column; a very long period is held at the
        // longest a timer takes.
        const uint64_t period = uint64_t{f.RecordTimer->Interval()} * static_cast<uint64_t>(v.State.DisplayStep);
        f.GridTimer->SetInterval(static_cast<unsigned>(std::min<uint64_t>(period, UINT32_MAX)));
    }
    SetBarFromScroll(v);
    v.Redraw();
}

void StepUp(TForm1& f, const View& v)
{
    const int64_t fits = static_cast<int64_t>(std::nearbyint(v.Box->Width() * 0.95L));
    if (v.Count() / std::max(v.State.DisplayStep, 1) > fits)
        ++v.State.DisplayStep;
    else
        v.StepUp->SetEnabled(false);
    v.StepDown->SetEnabled(true);
    AfterStep(f, v);
}

void StepDown(TForm1& f, const View& v)
{
    if (v.State.DisplayStep > 1)
        --v.State.DisplayStep;
    else
        v.StepDown->SetEnabled(false);
    v.StepUp->SetEnabled(true);
    AfterStep(f, v);
}

void ScrollNewer(const View& v)
{
    v.Older->SetEnabled(true);
    int32_t& pos = v.State.ScrollPos;
    if (pos <= 0)
        v.Newer->SetEnabled(false);
    else
        pos = std::max(pos - 300, 0);
    SetBarFromScroll(v);
    v.Redraw();
}

void ScrollOlder(const View& v)
{
    v.Newer->SetEnabled(true);
    int32_t& pos = v.State.ScrollPos;
    const int64_t n = v.Count();
    // The live view asks for 500 samples more than the scroll position
    // beyond it; the opened view only that the new position lies in the set.
    const bool room = v.Opened ? pos + 500LL < n : pos + 500LL < n - pos;
    if (room)
        pos += 500;
    else
        v.Older->SetEnabled(false);
    SetBarFromScroll(v);
    v.Redraw();
}

// ---- scroll bar ----------------------------------------------------------------

void BarChanged(TForm1& f, const View& v)
{
    const int64_t n = v.Count();
    if (n <= kBarPositions) return;
    const int64_t s = v.Bar->Position() * n / kBarPositions;
    if (!(static_cast<long double>(n - s) > v.Box->Width() * 0.95L)) return;
    // A drag of the opened view sets the bar itself from the drag's position.
    if (!(v.Opened && f.OpenDragging)) v.State.ScrollPos = static_cast<int32_t>(std::clamp<int64_t>(s, 0, n - 1));
    v.ScrollTimer->SetEnabled(true);
}

void ScrollTimerTick(const View& v)
{
    v.ScrollTimer->SetEnabled(false);
    v.Redraw();
}

// ---- cursor read-out -----------------------------------------------------------

// The read-out stands at its place while its text fits there and moves left
// as far as a longer text needs (the " K", a long unit), the place name giving
// way, so its whole text shows.
void FitReadOut(const TForm1::ViewChannelRow& r)
{
    const int right = r.Panel->Width() - kRowRightInset;
    r.Value->SetLeft(std::max(kPlaceLeft, std::min(kValueLeft, right - r.Value->Width())));
    r.PlaceName->SetWidth(std::max(0, r.Value->Left() - kValueGap - kPlaceLeft));
}

void ReadOut(TForm1& f, const View& v, int x)
{
    v.Redraw();
    ReadyRecordView(v.Opened);
    TCanvas& C = *v.WavePic.Canvas;
    C.Pen().SetWidth(1);
    C.Pen().SetStyle(psDot);
    C.Pen().SetColor(0xA4A0A0);
    C.MoveTo(x, 0);
    C.LineTo(x, v.Box->Height());
    CopyPic(v.Box, v.WavePic);

    if (v.Set.FileValid == 0) return;
    // Sample 0 is never read out, nor anything beyond the set.
    const int64_t n = std::min<int64_t>(v.Count(), MaxRecordSamples);
    const int64_t i = n - 1 - v.State.ScrollPos - static_cast<int64_t>(x) * v.State.DisplayStep;
    if (i < 1 || i > n - 1) return;
    const size_t row = static_cast<size_t>(i);
    const double t = v.Set.TimeStamps[row];
    if (IsShowableTime(t)) {
        v.DateLabel->SetCaption("Date: " + DateToStr(t) + (v.Opened ? "      " : "  "));
        v.TimeLabel->SetCaption("Time: " + TimeToStr(t) + "  ");
    }
    for (int c = 0; c < ViewChannelCount; ++c) {
        const std::string unit = v.Opened ? OpenRecord.Units[c] : RecSetForm->UnitEdit(c)->Text();
        const TForm1::ViewChannelRow r = RowOf(f, v.Opened, c);
        ShowValueOnLabel(r.Value, " " + unit, 6, v.Set.ChannelData[c][row]);
        FitReadOut(r);
    }
}

// ---- drag of the opened view ---------------------------------------------------

void Drag(TForm1& f, const View& v, int x)
{
    const int64_t n = v.Count();
    const int64_t target = static_cast<int64_t>(f.OpenDragStartScroll) + f.OpenDragStartX - x;
    if (target > 0 && target < n - 500) v.State.ScrollPos = static_cast<int32_t>(target);
    SetBarFromScroll(v);
    v.Redraw();
}

// ---- scale strip width ---------------------------------------------------------

void ScaleClick(TForm1& f, const View& v)
{
    v.ScaleWide = !v.ScaleWide;
    if (v.Opened) {
        v.Strip->SetWidth(v.ScaleWide ? kWideStrip : kNarrowStrip);
        v.RangeButton->SetLeft(v.Strip->Left() + 1);
        // The traces widen or narrow at once: a picture drawn for the old
        // width would leave a band without grid and traces where the strip
        // was (no mouse move follows a drag that ended here), so the view is
        // drawn again for its new size.
        v.Redraw();
        return;
    }
    f.Pic5_Zoom_In_Timer->SetEnabled(v.ScaleWide);
    f.Pic5_Zoom_out_Timer->SetEnabled(!v.ScaleWide);
    ShowPic(v.Opened, v.Box, v.WavePic);
}

// One tick of the live strip's widening or narrowing: from one width to the
// other in one step.
void StripTick(TForm1& f, TTimer* timer, bool widen)
{
    constexpr int step = kWideStrip - kNarrowStrip;
    const int w = f.Pic5->Width();
    if (widen ? w < kWideStrip : w > kNarrowStrip)
        f.Pic5->SetWidth(w + (widen ? step : -step));
    else
        timer->SetEnabled(false);
    f.SeSkinButton19->SetLeft(f.Pic5->Left() + 1);
}

// ---- the buttons' pictures: plus, minus, on-off and the range ------------------

// Index of the range buttons' picture in the list of RowGlyphs.
constexpr int kRangeGlyph = kRowButtons;

TImageList* RowGlyphs(TForm1& f)
{
    TImageList* list = new TImageList(&f);
    list->SetSize(16, 16);
    constexpr TColor clear = clFuchsia;
    for (int k = 0; k <= kRangeGlyph; ++k) {
        TBitmap bmp(16, 16);
        TCanvas& c = bmp.Canvas();
        c.Brush().SetColor(clear);
        c.FillRect(TRect(0, 0, 16, 16));
        c.Pen().SetColor(0x404040);
        c.Pen().SetWidth(2);
        if (k < 2) {
            c.MoveTo(3, 8);
            c.LineTo(13, 8);
        }
        if (k == 0) {
            c.MoveTo(8, 3);
            c.LineTo(8, 13);
        }
        if (k == 2) {
            c.Brush().SetStyle(bsClear);
            c.Ellipse(3, 4, 14, 15);
            c.Pen().SetColor(clear);
            c.Pen().SetWidth(4);
            c.MoveTo(8, 2);
            c.LineTo(8, 7);
            c.Pen().SetColor(0x404040);
            c.Pen().SetWidth(2);
            c.MoveTo(8, 1);
            c.LineTo(8, 9);
        }
        if (k == kRangeGlyph) {
            // A double arrow up and down across the zero line.
            c.Pen().SetWidth(1);
            c.Brush().SetColor(0x404040);
            c.Polygon({TPoint(8, 0), TPoint(13, 5), TPoint(3, 5)});
            c.Polygon({TPoint(8, 15), TPoint(13, 10), TPoint(3, 10)});
            c.Pen().SetWidth(2);
            c.MoveTo(8, 5);
            c.LineTo(8, 11);
            c.Pen().SetWidth(1);
            c.MoveTo(1, 8);
            c.LineTo(15, 8);
        }
        list->Add(bmp, clear);
    }
    return list;
}

}  // namespace

TForm1::ViewChannelRow TForm1::RecRow(int c) const { return RowOf(*this, false, c); }
TForm1::ViewChannelRow TForm1::OpenRow(int c) const { return RowOf(*this, true, c); }

void TForm1::CreateViewControls()
{
    TImageList* glyphs = RowGlyphs(*this);
    for (bool opened : {false, true}) {
        TGroupBox* box = opened ? GroupBox3 : GroupBox1;
        for (int c = 0; c < ViewChannelCount; ++c) {
            const RowNumbers n = RowNumbersOf(opened, c);
            TPanel* panel = CreateControl<TPanel>(this, box, kRowLeft[c / 3], kRowTop[c % 3], 216, 30);
            panel->SetBevelOuter(bvLowered);
            Panel[static_cast<size_t>(n.panel)] = panel;

            // Fixed-size labels: the value label's text changes with every read-out.
            auto label = [&](int left, int width) {
                TLabel* l = CreateControl<TLabel>(this, panel, left, 8, width, 14);
                l->SetAutoSize(false);
                l->SetBounds(left, 8, width, 14);
                return l;
            };
            TLabel* caption = label(4, 30);
            caption->SetAlignment(taCenter);
            caption->SetCaption(std::string("Ch") + static_cast<char>('A' + c));
            caption->SetColor(ChannelTraceColor[c]);
            caption->Font().SetColor(clWhite);
            caption->Font().SetStyle({fsBold});
            TLabel* place = label(kPlaceLeft, kValueLeft - kValueGap - kPlaceLeft);
            // The read-out takes the width of its text.
            TLabel* value = label(kValueLeft, 216 - kRowRightInset - kValueLeft);
            value->SetAutoSize(true);
            Label[static_cast<size_t>(n.caption)] = caption;
            Label[static_cast<size_t>(n.place)] = place;
            Label[static_cast<size_t>(n.value)] = value;

            const int numbers[kRowButtons] = {n.up, n.down, n.onoff};
            const int lefts[kRowButtons] = {120, 148, 176};
            for (int k = 0; k < kRowButtons; ++k) {
                TSpeedButton* b = CreateControl<TSpeedButton>(this, panel, lefts[k], 1, 28, 28);
                b->SetImages(glyphs);
                b->SetImageIndex(k);
                b->SetVisible(false);
                SeSkinButton[static_cast<size_t>(numbers[k])] = b;
            }
            SeSkinButton[static_cast<size_t>(n.up)]->OnClick = [this, opened, c](TObject*) {
                ChannelZoomUpClick(opened, c);
            };
            SeSkinButton[static_cast<size_t>(n.down)]->OnClick = [this, opened, c](TObject*) {
                ChannelZoomDownClick(opened, c);
            };
            SeSkinButton[static_cast<size_t>(n.onoff)]->OnClick = [this, opened, c](TObject*) {
                ChannelOnOffClick(opened, c);
            };
            panel->OnMouseMove = [this, opened, c](TObject*, TShiftState, int, int) {
                ChannelPanelMouseMove(opened, c);
            };
        }
        // The date and time stand behind the channel panels without a
        // background of their own: the blanks that end their texts never
        // cover the first column's captions.
        TLabel* date = CreateControl<TLabel>(this, box, 8, 30, 96, 14);
        TLabel* time = CreateControl<TLabel>(this, box, 8, 60, 96, 14);
        for (TLabel* l : {date, time}) {
            l->SetTransparent(true);
            l->SendToBack();
        }
        Label[opened ? 87 : 85] = date;
        Label[opened ? 88 : 86] = time;
    }
    // The range buttons carry a picture, so they are seen without the mouse over them.
    for (TSpeedButton* range : {SeSkinButton19, SeSkinButton74}) {
        range->SetImages(glyphs);
        range->SetImageIndex(kRangeGlyph);
    }
    Label85->SetCaption("Data:");
    Label86->SetCaption("Time:");
    Label87->SetCaption("Date: ");
    Label88->SetCaption("Time:  ");

    GroupBox1->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { GroupBox1MouseMove(s, sh, x, y); };
    GroupBox3->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { GroupBox3MouseMove(s, sh, x, y); };
    SeSkinButton19->OnClick = [this](TObject* s) { SeSkinButton19Click(s); };
    SeSkinButton74->OnClick = [this](TObject* s) { SeSkinButton74Click(s); };
    SeSkinSpeedButton4->OnClick = [this](TObject* s) { SeSkinSpeedButton4Click(s); };
    SeSkinSpeedButton12->OnClick = [this](TObject* s) { SeSkinSpeedButton12Click(s); };
    SeSkinSpeedButton10->OnClick = [this](TObject* s) { SeSkinSpeedButton10Click(s); };
    SeSkinSpeedButton11->OnClick = [this](TObject* s) { SeSkinSpeedButton11Click(s); };
    SeSkinSpeedButton16->OnClick = [this](TObject* s) { SeSkinSpeedButton16Click(s); };
    SeSkinSpeedButton15->OnClick = [this](TObject* s) { SeSkinSpeedButton15Click(s); };
    SeSkinSpeedButton13->OnClick = [this](TObject* s) { SeSkinSpeedButton13Click(s); };
    SeSkinSpeedButton14->OnClick = [this](TObject* s) { SeSkinSpeedButton14Click(s); };
    SeSkinScrollBar1->OnChange = [this](TObject* s) { SeSkinScrollBar1Change(s); };
    SeSkinScrollBar2->OnChange = [this](TObject* s) { SeSkinScrollBar2Change(s); };
    ScrollBar1ChangeTimer->OnTimer = [this](TObject* s) { ScrollBar1ChangeTimerTimer(s); };
    openScrollBar1ChangeTimer->OnTimer = [this](TObject* s) { openScrollBar1ChangeTimerTimer(s); };
    Pic5_Zoom_In_Timer->OnTimer = [this](TObject* s) { Pic5_Zoom_In_TimerTimer(s); };
    Pic5_Zoom_out_Timer->OnTimer = [this](TObject* s) { Pic5_Zoom_out_TimerTimer(s); };
    GridTimer->OnTimer = [this](TObject* s) { GridTimerTimer(s); };
    RecPaintBox->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { RecPaintBoxMouseMove(s, sh, x, y); };
    RecPaintBox->OnClick = [this](TObject* s) { RecPaintBoxClick(s); };
    Pic5->OnClick = [this](TObject* s) { RecPaintBoxClick(s); };
    RecPaintBox->OnPaint = [this](TObject* s) { RecPaintBoxPaint(s); };
    Pic5->OnPaint = [this](TObject* s) { Pic5Paint(s); };
    OpenPaintBox->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        OpenPaintBoxMouseDown(s, b, sh, x, y);
    };
    OpenPaintBox->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { OpenPaintBoxMouseMove(s, sh, x, y); };
    OpenPaintBox->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        OpenPaintBoxMouseUp(s, b, sh, x, y);
    };
    OpenPaintBox->OnClick = [this](TObject* s) { OpenPaintBoxClick(s); };
    PaintBox2->OnClick = [this](TObject* s) { OpenPaintBoxClick(s); };
    OpenPaintBox->OnPaint = [this](TObject* s) { OpenPaintBoxPaint(s); };
    PaintBox2->OnPaint = [this](TObject* s) { PaintBox2Paint(s); };
}

void TForm1::RedrawViews()
{
    DrawRecordWave();
    DrawOpenRecordWave();
}

// ---- live view ------------------------------------------------------------------

void TForm1::SeSkinButton19Click(TObject*) { RangeClick(*this, ViewOf(*this, false)); }
void TForm1::GroupBox1MouseMove(TObject*, TShiftState, int, int)
{
    for (int c = 0; c < ViewChannelCount; ++c) ShowRowButtons(*this, false, c, false);
}
void TForm1::SeSkinSpeedButton4Click(TObject*) { StepUp(*this, ViewOf(*this, false)); }
void TForm1::SeSkinSpeedButton12Click(TObject*) { StepDown(*this, ViewOf(*this, false)); }
void TForm1::SeSkinSpeedButton10Click(TObject*) { ScrollNewer(ViewOf(*this, false)); }
void TForm1::SeSkinSpeedButton11Click(TObject*) { ScrollOlder(ViewOf(*this, false)); }
void TForm1::SeSkinScrollBar1Change(TObject*) { BarChanged(*this, ViewOf(*this, false)); }
void TForm1::ScrollBar1ChangeTimerTimer(TObject*) { ScrollTimerTick(ViewOf(*this, false)); }
void TForm1::RecPaintBoxMouseMove(TObject*, TShiftState, int X, int) { ReadOut(*this, ViewOf(*this, false), X); }
void TForm1::RecPaintBoxClick(TObject*) { ScaleClick(*this, ViewOf(*this, false)); }
void TForm1::Pic5_Zoom_In_TimerTimer(TObject*) { StripTick(*this, Pic5_Zoom_In_Timer, true); }
void TForm1::Pic5_Zoom_out_TimerTimer(TObject*) { StripTick(*this, Pic5_Zoom_out_Timer, false); }
void TForm1::GridTimerTimer(TObject*) { RecGridPhase = RecGridPhase + 1 > 19 ? 0 : RecGridPhase + 1; }
void TForm1::RecPaintBoxPaint(TObject*) { ShowPic(false, RecPaintBox, RecWavePic); }
void TForm1::Pic5Paint(TObject*) { ShowPic(false, Pic5, RecScalePic); }

// ---- opened view ----------------------------------------------------------------

void TForm1::SeSkinButton74Click(TObject*) { RangeClick(*this, ViewOf(*this, true)); }
void TForm1::GroupBox3MouseMove(TObject*, TShiftState, int, int)
{
    for (int c = 0; c < ViewChannelCount; ++c) ShowRowButtons(*this, true, c, false);
}
void TForm1::SeSkinSpeedButton16Click(TObject*) { StepUp(*this, ViewOf(*this, true)); }
void TForm1::SeSkinSpeedButton15Click(TObject*) { StepDown(*this, ViewOf(*this, true)); }
void TForm1::SeSkinSpeedButton13Click(TObject*) { ScrollNewer(ViewOf(*this, true)); }
void TForm1::SeSkinSpeedButton14Click(TObject*) { ScrollOlder(ViewOf(*this, true)); }
void TForm1::SeSkinScrollBar2Change(TObject*) { BarChanged(*this, ViewOf(*this, true)); }
void TForm1::openScrollBar1ChangeTimerTimer(TObject*) { ScrollTimerTick(ViewOf(*this, true)); }

void TForm1::OpenPaintBoxMouseDown(TObject*, TMouseButton, TShiftState, int X, int)
{
    OpenDragging = true;
    OpenDragStartX = X;
    OpenDragStartScroll = OpenScrollPos;
}

void TForm1::OpenPaintBoxMouseMove(TObject*, TShiftState, int X, int)
{
    if (OpenDragging)
        Drag(*this, ViewOf(*this, true), X);
    else
        ReadOut(*this, ViewOf(*this, true), X);
}

void TForm1::OpenPaintBoxMouseUp(TObject*, TMouseButton, TShiftState, int, int) { OpenDragging = false; }
void TForm1::OpenPaintBoxClick(TObject*) { ScaleClick(*this, ViewOf(*this, true)); }
void TForm1::OpenPaintBoxPaint(TObject*) { ShowPic(true, OpenPaintBox, OpenWavePic); }
void TForm1::PaintBox2Paint(TObject*) { ShowPic(true, PaintBox2, OpenScalePic); }

// ---- channel rows of either view ------------------------------------------------

void TForm1::ChannelOnOffClick(bool opened, int c) { ChannelOnOff(*this, ViewOf(*this, opened), c); }
void TForm1::ChannelZoomUpClick(bool opened, int c) { Zoom(*this, ViewOf(*this, opened), c, +1); }
void TForm1::ChannelZoomDownClick(bool opened, int c) { Zoom(*this, ViewOf(*this, opened), c, -1); }
void TForm1::ChannelPanelMouseMove(bool opened, int c) { ShowRowButtons(*this, opened, c, true); }

}  // namespace rekvar
