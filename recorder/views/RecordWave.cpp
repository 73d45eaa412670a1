/*
 * Draws the live and the opened record view into off-screen pictures and copies them to the main
 * window's paint boxes. DrawRecordWave and DrawOpenRecordWave go through DrawView, which gathers a
 * WaveData and a WaveFrame from Form1 and the record set. DrawView passes them to DrawWave, which
 * fills TraceY and TraceValue, draws the grid, the traces (PlotTrace), the scale and the
 * statistics. DrawView then writes the status panels, moves the legend images and copies both
 * pictures. Both views share the TraceY and TraceValue buffers, and InitRecordViewsFor must run
 * first: until then DrawView returns at once, and the buffers' size caps how many columns are
 * drawn.
 */
#include "recorder/views/RecordWave.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "recorder/Unit1.h"
#include "recorder/link/ModbusLink.h"
#include "recorder/records/RecordFile.h"
#include "recorder/records/RecordSet.h"
#include "recorder/views/ValueFormat.h"

namespace rekvar {

using platform::TCanvas;
using platform::TColor;
using platform::TPoint;

RecordViewState LiveViewState;
RecordViewState OpenViewState;

// These references are bound to LiveViewState's members, so a control writing RecDisplayStep
// changes exactly what DrawWave reads for the live view; the Open names below do the same for
// OpenViewState, which has no grid-phase name.
int32_t& RecDisplayStep = LiveViewState.DisplayStep;
int32_t& RecScrollPos = LiveViewState.ScrollPos;
int32_t& RecRangeMode = LiveViewState.RangeMode;
int32_t& RecGridPhase = LiveViewState.GridPhase;
uint8_t (&RecZoomIndex)[ViewChannelCount] = LiveViewState.ZoomIndex;
float (&RecZoomFactor)[ViewChannelCount] = LiveViewState.ZoomFactor;
bool (&RecShowChannel)[ViewChannelCount] = LiveViewState.ShowChannel;
bool (&RecOffTop)[ViewChannelCount] = LiveViewState.OffTop;
bool (&RecOffBottom)[ViewChannelCount] = LiveViewState.OffBottom;

int32_t& OpenDisplayStep = OpenViewState.DisplayStep;
int32_t& OpenScrollPos = OpenViewState.ScrollPos;
int32_t& OpenRangeMode = OpenViewState.RangeMode;
uint8_t (&OpenZoomIndex)[ViewChannelCount] = OpenViewState.ZoomIndex;
float (&OpenZoomFactor)[ViewChannelCount] = OpenViewState.ZoomFactor;
bool (&OpenShowChannel)[ViewChannelCount] = OpenViewState.ShowChannel;
bool (&OpenOffTop)[ViewChannelCount] = OpenViewState.OffTop;
bool (&OpenOffBottom)[ViewChannelCount] = OpenViewState.OffBottom;

const float ZoomScaleTable[ZoomStepCount] = {0.05f, 0.1f, 0.25f, 0.5f, 1,    2.5f, 5,    10,   25,
                                             50,    100,  250,   500,  1000, 2500, 5000, 10000};

const TColor ChannelTraceColor[ViewChannelCount] = {
    0x008000, 0x0000FF, 0xFF0000, 0x000080, 0x00FFFF, 0xFF00FF,
    0x008080, 0x808000, 0x800080, 0x00FF00, 0xFFFF00, platform::clHighlight};
// Neighbouring offsets are 12 apart and each triangle is 10 wide, so the channels' triangles sit
// side by side without overlapping; channel A's lies furthest from the right edge.
const int32_t ChannelMarkOffset[ViewChannelCount] = {144, 132, 120, 108, 96, 84, 72, 60, 48, 36, 24, 12};
const char* const ChannelStatName[ViewChannelCount] = {" ChA: ", " ChB: ", " ChC: ", " ChD: ", " ChE: ", " ChF: ",
                                                       " ChG: ", " ChH: ", " ChI: ", " ChJ: ", " ChK: ", " ChL: "};

// Indexed by pixel column, where column 0 holds the newest drawn sample; their size, set at start
// to the screen width, caps the drawn length.
std::vector<int32_t> TraceY[ViewChannelCount];
std::vector<float> TraceValue[ViewChannelCount];

OffscreenPic RecWavePic;
OffscreenPic OpenWavePic;
OffscreenPic RecScalePic;
OffscreenPic OpenScalePic;

namespace {

// Index into ZoomScaleTable that every channel starts with, a factor of 0.25.
constexpr int kStartZoomIndex = 2;
// A sample's row offset is held within this, far beyond any edge, so the
// pixel arithmetic stays exact and the triangles still show.
constexpr double kRowLimit = 1000000.0;

int RoundPx(long double x) { return static_cast<int>(std::nearbyint(x)); }

void CreatePic(OffscreenPic& pic, int bitmapWidth, int bitmapHeight, int screenWidth, int screenHeight)
{
    // Deleting the previous bitmap first lets a second init replace the pictures; the bitmap may
    // be larger than Rect, which stays the screen size.
    delete pic.Bitmap;
    pic.Bitmap = new platform::TBitmap(bitmapWidth, bitmapHeight);
    pic.Canvas = &pic.Bitmap->Canvas();
    pic.Rect = platform::TRect(0, 0, screenWidth, screenHeight);
}

void StartState(RecordViewState& v)
{
    // Resets step to 1, scroll, mode and phase to 0 and all flags to false before the per-channel
    // zoom and visibility are set.
    v = RecordViewState{};
    for (int c = 0; c < ViewChannelCount; ++c) {
        v.ZoomIndex[c] = kStartZoomIndex;
        v.ZoomFactor[c] = ZoomScaleTable[kStartZoomIndex];
        v.ShowChannel[c] = true;
    }
}

// The row offset v of a sample: value x zoom x s, rounded (not for NaN).
int32_t RowOffset(float value, float zoom, float s)
{
    // With H = 532, s is 1.0, so a value of 40 at zoom 0.25 gives an offset of 10 rows.
    double x = static_cast<double>(value) * zoom * s;
    if (std::isnan(x)) return 0;  // an infinity times a zoom of 0
    x = std::clamp(x, -kRowLimit, kRowLimit);
    return static_cast<int32_t>(std::lrint(x));  // halves to even
}

// Mode 0 puts zero on the bottom grid line and 500 x s rows reach the top one; mode 1 puts zero at
// mid-height at half that scale; mode 2 puts zero on the top line, so negative offsets go down.
// With H = 532 and v = 10: mode 0 gives row 506, mode 1 gives 266 - 5 = 261, mode 2 gives 6.
int RowOf(int32_t v, int H, int mode)
{
    switch (mode) {
    case 1: return H / 2 - static_cast<int>(std::lrint(v / 2.0));
    case 2: return 16 - v;
    default: return (H - 16) - v;
    }
}

// Tick i runs from 0 at the top to 50 at the bottom. At i = 25, mode 0 reads 50%, mode 1 reads 0%
// and mode 2 reads -25%.
std::string ScaleLabel(int i, int mode)
{
    switch (mode) {
    case 1: return platform::IntToStr(100 - 4 * i) + "%";
    case 2: return "-" + platform::IntToStr(2 * i) + "%";
    default: return platform::IntToStr(100 - 2 * i) + "%";
    }
}

void Line(TCanvas& C, int x1, int y1, int x2, int y2)
{
    C.MoveTo(x1, y1);
    C.LineTo(x2, y2);
}

// Eleven horizontal lines split the span from row 16 to H - 16 into tenths (every 50 rows when H =
// 532), and vertical lines stand every 20 pixels shifted right by the phase.
void DrawGrid(TCanvas& C, const OffscreenPic& pic, int W, int H, int phase)
{
    C.Brush().SetColor(WaveBackColor);
    C.FillRect(pic.Rect);
    C.Pen().SetColor(WaveGridColor);
    C.Pen().SetWidth(1);
    C.Pen().SetStyle(platform::psDot);
    for (int k = 0; k <= 10; ++k) {
        const int y = 16 + RoundPx(static_cast<long double>(H - 32) * (k / 10.0L));
        Line(C, 0, y, W, y);
    }
    for (int k = 0; k <= W / 20; ++k) Line(C, 20 * k + phase, 16, 20 * k + phase, H - 16);
}

// Fifty-one ticks split the same span as the grid into fiftieths; every fifth tick is longer and
// labelled, with the text raised 6 pixels to sit on the tick.
void DrawScale(TCanvas& C, const OffscreenPic& pic, int H, int mode)
{
    C.Font().SetColor(platform::clBlack);
    C.Font().SetStyle({});
    C.Brush().SetColor(platform::clWhite);
    C.FillRect(pic.Rect);
    C.Pen().SetWidth(1);
    C.Pen().SetStyle(platform::psSolid);
    C.Pen().SetColor(platform::clBlack);
    for (int i = 0; i <= 50; ++i) {
        const int y = RoundPx(static_cast<long double>(H - 32) * (i / 50.0L)) + 16;
        if (i % 5 == 0) {
            Line(C, 3, y, 13, y);
            C.TextOut(20, y - 6, ScaleLabel(i, mode));
        } else {
            Line(C, 7, y, 13, y);
        }
    }
    C.Pen().SetWidth(2);
    Line(C, 13, 16, 13, H - 16);
}

struct ChannelStats {
    float Avg = 0, Max = 0, Min = 0;
};

// Over the drawn points; NaN is left out, and a channel whose every drawn
// point is NaN shows NaN.
ChannelStats StatsOf(const float* v, int N)
{
    ChannelStats s;
    if (N <= 0) return s;
    double sum = 0;
    int counted = 0;
    for (int j = 0; j < N; ++j) {
        const float x = v[j];
        if (std::isnan(x)) continue;
        if (counted == 0) {
            s.Max = s.Min = x;
        } else {
            s.Max = std::max(s.Max, x);
            s.Min = std::min(s.Min, x);
        }
        sum += x;
        ++counted;
    }
    if (counted == 0) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan};
    }
    s.Avg = static_cast<float>(sum / counted);
    return s;
}

void Label(TCanvas& C, int x, int y, const char* text)
{
    C.Font().SetStyle({platform::fsBold});
    C.Font().SetColor(platform::clWhite);
    C.Brush().SetColor(platform::clGray);
    C.TextOut(x, y, text);
}

// Each channel takes two rows of PH / 24.5 pixels each: the name and AVG on its first row, Max and
// Min on its second. With PH = 490 a row is 20 pixels, so row 3 lies at 70. Columns are shares of
// the strip's width.
void DrawStatistics(TCanvas& C, const WaveFrame& f, const WaveData& d, const ChannelStats* stats)
{
    const int PW = f.PW;
    auto row = [&](int r) { return RoundPx(static_cast<long double>(f.PH) / 24.5L * r) + 10; };
    auto col = [&](long double share) { return RoundPx(PW * share); };
    static const std::string kNoUnit;
    // A channel without a unit string is shown with an empty unit.
    auto unit = [&](int c) -> const std::string& { return d.Units[c] ? *d.Units[c] : kNoUnit; };
    auto value = [&](int x, int y, float v, int c) {
        C.Font().SetStyle({});
        C.Font().SetColor(platform::clBlack);
        C.Brush().SetColor(platform::clWhite);
        // Five characters with three decimals, unless DrawValueText switches to its percent scale.
        DrawValueText(C, x, y, v, unit(c), 5, 1000, 1000);
    };

    C.Font().SetStyle({platform::fsBold});
    for (int c = 0; c < ViewChannelCount; ++c) {
        C.Font().SetColor(c == 4 ? platform::clGray : platform::clWhite);
        C.Brush().SetColor(f.NameColors[c]);
        C.TextOut(col(0.21L), row(2 * c), ChannelStatName[c]);
    }
    for (int c = 0; c < ViewChannelCount; ++c) {
        Label(C, col(0.38L), row(2 * c), "AVG");
        value(col(0.5L), row(2 * c), stats[c].Avg, c);
    }
    for (int c = 0; c < ViewChannelCount; ++c) {
        Label(C, col(0.38L), row(2 * c + 1), "Max");
        value(col(0.5L), row(2 * c + 1), stats[c].Max, c);
    }
    for (int c = 0; c < ViewChannelCount; ++c) {
        Label(C, col(0.72L), row(2 * c + 1), "Min");
        value(col(0.82L), row(2 * c + 1), stats[c].Min, c);
    }
}

// A view with no samples to show whose box is hidden (its page is not in
// front, or the window is not shown yet) is drawn when its box is next
// painted: at the start each view's empty grid is drawn when its page first
// shows, not before the window is on the screen.
bool ViewDeferred[2] = {false, false};

// Draws one view of the main window from its record set and shows the result.
void DrawView(bool opened, bool evenHidden)
{
    // Nothing is drawn before the main window exists or before the pictures are created.
    if (!Form1 || !RecWavePic.Canvas) return;
    TForm1& f = *Form1;
    const RecordControlType& set = opened ? OpenRecord : LiveRecord;
    WaveData d;
    d.FileValid = set.FileValid != 0;
    // The opened view shows ShowCount rows, the live one Count, held between 0 and
    // MaxRecordSamples.
    d.Count = std::clamp<int32_t>(opened ? set.ShowCount : set.Count, 0, MaxRecordSamples);
    platform::TPaintBox* box = opened ? f.OpenPaintBox : f.RecPaintBox;
    // Without samples nothing but the pictures changes (no status, no legend).
    const bool samples = d.FileValid && d.Count > 1;
    // A call with evenHidden set always clears the flag, which is how ReadyRecordView ends the
    // deferral.
    ViewDeferred[opened] = !samples && !evenHidden && !box->Showing();
    if (ViewDeferred[opened]) return;
    for (int c = 0; c < ViewChannelCount; ++c) {
        d.Channels[c] = set.ChannelData[c].data();
        // Live units come from the link's channel units, opened ones from the record set itself.
        d.Units[c] = opened ? &set.Units[c] : &comData.ChannelUnit[static_cast<size_t>(c)];
    }
    d.TimeStamps = set.TimeStamps.data();

    platform::TPaintBox* strip = opened ? f.PaintBox2 : f.Pic5;
    WaveFrame frame;
    frame.WavePic = opened ? &OpenWavePic : &RecWavePic;
    frame.ScalePic = opened ? &OpenScalePic : &RecScalePic;
    frame.W = box->Width();
    frame.H = box->Height();
    frame.PW = strip->Width();
    frame.PH = strip->Height();
    frame.StepText = opened ? "Display Step:" : "Dispaly Step:";
    // Names take the background of the live rows' caption labels.
    for (int c = 0; c < ViewChannelCount; ++c) {
        const platform::TLabel* caption = f.RecRow(c).Caption;
        // A row without a caption label falls back to the channel's trace colour.
        frame.NameColors[c] = caption ? caption->Color() : ChannelTraceColor[c];
    }

    const WaveResult r = DrawWave(opened ? OpenViewState : LiveViewState, d, frame);
    if (r.HasData) {
        // Result texts 0 to 4 go to status panels 2 to 6.
        for (int k = 0; k < 5; ++k) f.SetPanelText(2 + k, r.Status[static_cast<size_t>(k)]);
        // Legend images 1 to 12 belong to the live view and 13 to 24 to the opened one.
        const int first = opened ? 13 : 1;
        for (int c = 0; c < ViewChannelCount; ++c)
            if (r.LegendMoved[c]) f.Image[static_cast<size_t>(first + c)]->SetTop(r.LegendTop[c]);
    }
    // Only the picture's Rect is copied, so a box larger than the screen shows nothing beyond it.
    box->Canvas().CopyRect(frame.WavePic->Rect, *frame.WavePic->Canvas, frame.WavePic->Rect);
    strip->Canvas().CopyRect(frame.ScalePic->Rect, *frame.ScalePic->Canvas, frame.ScalePic->Rect);
}

}  // namespace

void DrawRecordWave() { DrawView(false, false); }
void DrawOpenRecordWave() { DrawView(true, false); }

// Returns false and draws nothing unless a draw of this view was deferred.
bool ReadyRecordView(bool opened)
{
    if (!ViewDeferred[opened]) return false;
    DrawView(opened, true);
    return true;
}

void InitRecordViews() { InitRecordViewsFor(platform::Screen->Width(), platform::Screen->Height()); }

void InitRecordViewsFor(int screenWidth, int screenHeight)
{
    // Sizes are held at least 1, so the pictures and buffers never get a zero size.
    screenWidth = std::max(screenWidth, 1);
    screenHeight = std::max(screenHeight, 1);
    CreatePic(RecWavePic, std::max(2400, screenWidth), std::max(1600, screenHeight), screenWidth, screenHeight);
    CreatePic(OpenWavePic, std::max(2400, screenWidth), std::max(1600, screenHeight), screenWidth, screenHeight);
    CreatePic(RecScalePic, screenWidth, screenHeight, screenWidth, screenHeight);
    CreatePic(OpenScalePic, screenWidth, screenHeight, screenWidth, screenHeight);
    for (int c = 0; c < ViewChannelCount; ++c) {
        // A paint box wider than the screen at start gets no more than this many columns.
        TraceY[c].assign(static_cast<size_t>(screenWidth), 0);
        TraceValue[c].assign(static_cast<size_t>(screenWidth), 0.0f);
    }
    StartState(LiveViewState);
    StartState(OpenViewState);
}

bool IsShowableTime(double t)
{
    // 0001-01-01 to the end of 9999-12-31 in days since 1899-12-30.
    return std::isfinite(t) && t >= -693593.0 && t < 2958466.0;
}

// The record file's rule, so that the status bar, the opened file's start and
// end and the CSV write one stamp alike.
std::string TimeStampText(double t) { return RecordTimeText(t); }

int32_t PlotTrace(TCanvas& Canvas, int32_t Width, int32_t Height, TColor Colour, int32_t Count, const int32_t* Y,
                  bool OffTop, bool OffBottom, int32_t MarkOffset)
{
    TCanvas& C = Canvas;
    const int W = Width, H = Height, m = MarkOffset;
    C.Pen().SetWidth(2);
    C.Pen().SetColor(Colour);
    // Each run of points with a value is one polyline: the same segments as
    // a move to its first point and a line to every point, drawn in one
    // call. A point without a value breaks the trace.
    static std::vector<TPoint> points;
    // The first point with a value is at the smallest column, the newest sample, so the legend
    // follows the newest drawn point.
    int32_t top = NoTraceRow;
    for (int j = 0; j < Count;) {
        if (Y[j] == NoTraceRow) {
            ++j;
            continue;
        }
        if (top == NoTraceRow) top = Y[j] - 7;
        // The run's first point goes in twice, so a run of one point still makes a polyline of two
        // points.
        points.assign(1, TPoint(j, Y[j]));
        for (; j < Count && Y[j] != NoTraceRow; ++j) points.emplace_back(j, Y[j]);
        C.Polyline(points);
    }
    if (OffTop) {
        C.Pen().SetWidth(1);
        C.Brush().SetColor(Colour);
        // Apex on row 0 and base on row 5, 10 pixels wide starting MarkOffset pixels from the
        // right edge.
        C.Polygon({TPoint(W - m, 5), TPoint(W - m + 10, 5), TPoint(W - m + 5, 0)});
    }
    if (OffBottom) {
        C.Pen().SetWidth(1);
        C.Brush().SetColor(Colour);
        C.Polygon({TPoint(W - m, H - 6), TPoint(W - m + 10, H - 6), TPoint(W - m + 5, H - 1)});
    }
    return top;
}

WaveResult DrawWave(RecordViewState& view, const WaveData& d, const WaveFrame& f)
{
    WaveResult out;
    TCanvas& C = *f.WavePic->Canvas;
    // A negative width is taken as 0, which gives a drawn length of 0.
    const int W = std::max(f.W, 0);
    const int H = f.H;

    DrawGrid(C, *f.WavePic, W, H, view.GridPhase);

    ChannelStats stats[ViewChannelCount];
    const int n = d.Count;
    if (d.FileValid && n > 1) {
        out.HasData = true;
        const int last = n - 1;
        // The step is at least 1 and the scroll at least 0, whatever the controls hold.
        const int step = std::max(view.DisplayStep, 1);
        const int scroll = std::max(view.ScrollPos, 0);
        const int capacity = static_cast<int>(TraceY[0].size());
        // For example, n = 1001, scroll 0, step 2 and W = 800 give 500 columns. Because N x step
        // never exceeds last - scroll, every index read below stays between step and last.
        const int N = std::min({(last - scroll) / step, W, capacity});
        // Rows per offset unit, chosen so that an offset of 500 spans the grid's height of H - 32.
        const float s = static_cast<float>(H - 32) / 500;

        out.Status[0] = f.StepText + platform::IntToStr(view.DisplayStep);
        out.Status[1] = "Dispaly Length:" + platform::IntToStr(std::max(N, 0));
        out.Status[2] = "Start:";
        out.Status[3] = "End:";
        out.Status[4] = "Total records:" + platform::IntToStr(n);
        // Cleared first so that a redraw drawing no columns leaves no triangles set.
        for (int c = 0; c < ViewChannelCount; ++c) view.OffTop[c] = view.OffBottom[c] = false;

        if (N > 0) {
            // Start is the oldest drawn column (j = N - 1) and End the newest (j = 0).
            out.Status[2] += TimeStampText(d.TimeStamps[last - ((N - 1) * step + scroll)]);
            out.Status[3] += TimeStampText(d.TimeStamps[last - scroll]);
            const int mode = view.RangeMode;
            for (int c = 0; c < ViewChannelCount; ++c) {
                const float* samples = d.Channels[c];
                float* values = TraceValue[c].data();
                int32_t* rows = TraceY[c].data();
                const float zoom = view.ZoomFactor[c];
                bool top = false, bottom = false;
                for (int j = 0; j < N; ++j) {
                    const float value = samples[last - (scroll + j * step)];
                    values[j] = value;
                    if (std::isnan(value)) {
                        rows[j] = NoTraceRow;  // no value: no point
                        continue;
                    }
                    const int y = RowOf(RowOffset(value, zoom, s), H, mode);
                    rows[j] = y;
                    // Rows between the outer grid lines and the box's edges still count as in
                    // range; only rows above 0 or below H raise a triangle.
                    top |= y < 0;
                    bottom |= y > H;
                }
                view.OffTop[c] = top;
                view.OffBottom[c] = bottom;
                stats[c] = StatsOf(values, N);
            }
            C.Pen().SetStyle(platform::psSolid);
            for (int c = 0; c < ViewChannelCount; ++c) {
                // A hidden channel is still sampled and counted in the statistics; it is only not
                // plotted, and its legend is not moved.
                if (!view.ShowChannel[c]) continue;
                const int32_t top = PlotTrace(C, W, H, ChannelTraceColor[c], N, TraceY[c].data(), view.OffTop[c],
                                              view.OffBottom[c], ChannelMarkOffset[c]);
                // Without any value in the window the legend stays where it is.
                out.LegendMoved[c] = top != NoTraceRow;
                if (out.LegendMoved[c]) out.LegendTop[c] = top;
            }
        }
    }

    TCanvas& S = *f.ScalePic->Canvas;
    DrawScale(S, *f.ScalePic, H, view.RangeMode);
    // Statistics need a strip wider than 150 pixels; without data they show zeros for every
    // channel.
    if (f.PW > 150) DrawStatistics(S, f, d, stats);
    return out;
}

}  // namespace rekvar
