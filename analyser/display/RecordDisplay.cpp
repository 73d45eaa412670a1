#include "analyser/display/RecordDisplay.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "analyser/display/Display.h"
#include "analyser/display/PixelMath.h"
#include "analyser/files/DataRecords.h"

namespace ovindra {

using platform::TCanvas;
using platform::TRect;

namespace {

using namespace pixel;


void SetPen(TCanvas& C, platform::TColor color, int width, platform::TPenStyle style)
{
    C.Pen().SetColor(color);
    C.Pen().SetWidth(width);
    C.Pen().SetStyle(style);
}

void SetFont(TCanvas& C, platform::TColor color, platform::TFontStyles style, int size)
{
    C.Font().SetColor(color);
    C.Font().SetStyle(style);
    C.Font().SetSize(size);
}

void Line(TCanvas& C, int x1, int y1, int x2, int y2)
{
    C.MoveTo(x1, y1);
    C.LineTo(x2, y2);
}

// The samples that exist: those recorded, within the arrays (a record file
// may count more than they hold).
uint32_t SamplesThatExist()
{
    return std::min<uint32_t>(RecordData.Total_Record_quantity, kRecordCapacity);
}

// The scale that takes the largest magnitude of the values to height A; 0
// when every value is 0 (the trace lies on the centre line).
Ext ScaleFor(const std::vector<int32_t>& v, Ext A)
{
    int64_t m = 0;
    for (int32_t value : v) m = std::max<int64_t>(m, std::llabs(static_cast<int64_t>(value)));
    return m != 0 ? A / static_cast<Ext>(m) : 0;
}

// A polyline through the values, x stepping by dx in a 32-bit float.
void Polyline(TCanvas& C, const std::vector<int32_t>& v, Ext s, int L, int mid, float dx)
{
    const int n = static_cast<int>(v.size());
    if (n == 0) return;
    C.MoveTo(L, mid - RoundPx(static_cast<Ext>(v[0]) * s));
    float x = 0;
    for (int k = 1; k < n; ++k) {
        x = x + dx;
        C.LineTo(L + RoundPx(x), mid - RoundPx(static_cast<Ext>(v[k]) * s));
    }
}

}  // namespace

int32_t DisplayRecordWave(TCanvas& CanvasPIC, const TRect& myRect, DisplayControlType D_Control, int32_t x, int32_t y,
                          int32_t en)
{
    TCanvas& C = CanvasPIC;
    const DisplayControlType& D = D_Control;
    const int L = myRect.Left;
    const int T = myRect.Top;
    const int R = myRect.Right;
    const int B = myRect.Bottom;
    const int W = R - L;
    const int H = B - T;

    // 1. The window starts at the last recorded sample at the latest.
    if (RecordData.Point_Start > RecordData.Total_Record_quantity)
        RecordData.Point_Start = RecordData.Total_Record_quantity;
    const uint32_t P = RecordData.Point_Start;
    const int N = RecordData.Display_Number;

    // 2. Centre line, tick length and horizontal step.
    platform::SetBkMode(C, platform::OPAQUE);
    C.Pen().SetWidth(1);
    const int mid = T + TruncPx(static_cast<Ext>(H) / 2);
    const int tick = RoundPx(H * 0.01L);
    const float dx = N == 0 ? 1.0f : N == 1 ? 0.0f : ToSingle(static_cast<Ext>(W) / (N - 1));

    // Only samples that exist are drawn: a window reaching past the end of
    // the recording ends its traces at the last sample.
    const int n = static_cast<int>(std::clamp<int64_t>(int64_t{SamplesThatExist()} - P, 0, std::max(N, 0)));
    std::vector<int32_t> voltage, current;
    if (n > 0) {
        voltage.assign(RecordData.U1_Sampling + P, RecordData.U1_Sampling + P + n);
        current.assign(RecordData.I1_Sampling + P, RecordData.I1_Sampling + P + n);
    }

    // 3. Power: vertical strokes from the centre line, drawn under the grid.
    if (Record_WAVE_U1xI1_Index == 1) {
        SetPen(C, D.PowerColor, D.PenWidth, platform::psSolid);
        std::vector<int32_t> power(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            power[static_cast<size_t>(k)] = voltage[static_cast<size_t>(k)] * current[static_cast<size_t>(k)];
        const Ext s = ScaleFor(power, static_cast<Ext>(mid - T));
        if (n > 0) C.MoveTo(L, mid - RoundPx(static_cast<Ext>(power[0]) * s));
        float px = 0;
        for (int k = 1; k < n; ++k) {
            px = px + dx;
            const int X = L + RoundPx(px);
            Line(C, X, mid, X, mid - RoundPx(static_cast<Ext>(power[static_cast<size_t>(k)]) * s));
        }
    }

    // 4. Grid of 8 x 10 dotted divisions, ticks on the centre lines, time
    // labels under the vertical lines. The labels' cells take the background
    // colour: black cells would hide the black labels of a printed page.
    C.Brush().SetColor(D.BackgroundColor);
    SetPen(C, D.ScaleColor, 1, C.Pen().Style());
    SetFont(C, D.ScaleColor, {platform::fsBold}, D.Font1);
    int h = C.Font().Height();
    for (int i = 0; i <= 8; ++i) {
        const int gy = T + TruncPx(static_cast<Ext>(H) * i / 8);
        C.Pen().SetStyle(platform::psDot);
        Line(C, L, gy, R, gy);
        if (i < 8) {
            const int ty = T + TruncPx(static_cast<Ext>(H) * i / 8 + H * 0.0625L);
            C.Pen().SetStyle(platform::psSolid);
            Line(C, L + TruncPx(static_cast<Ext>(W) / 2) - tick + 1, ty, L + TruncPx(static_cast<Ext>(W) / 2) + tick, ty);
        }
    }
    for (int i = 0; i <= 10; ++i) {
        const int gx = L + TruncPx(static_cast<Ext>(W) * i / 10);
        C.Pen().SetStyle(platform::psDot);
        Line(C, gx, T, gx, B);
        if (i < 10) {
            const int tx = L + TruncPx(static_cast<Ext>(W) * i / 10 + static_cast<Ext>(W) / 20);
            C.Pen().SetStyle(platform::psSolid);
            Line(C, tx, T + TruncPx(static_cast<Ext>(H) / 2) - tick + 1, tx, T + TruncPx(static_cast<Ext>(H) / 2) + tick);
        }
        const Ext seconds = (i * (static_cast<Ext>(N) / 10) + P) * static_cast<Ext>(RecordData.Sampling_Rate);
        // Each label stays within the rectangle's width, so that the last
        // one is not cut at the view's edge and the first does not reach
        // into a printed page's margin.
        const std::string label = PrintedText(ToSingle(seconds), " ", 6, 1000, 1000);
        const int lx = TruncPx(static_cast<Ext>(W) * i / 10) + L / 2;
        C.TextOut(std::clamp(lx, L, std::max(L, R - C.TextWidth(label))), B - h / 2, label);
    }

    // 5. Current: its peaks reach three of the four divisions.
    if (Record_WAVE_I1_Index == 1) {
        SetPen(C, D.CurrentColor, D.PenWidth, platform::psSolid);
        Polyline(C, current, ScaleFor(current, static_cast<Ext>(mid - T) - static_cast<Ext>(H) / 8), L, mid, dx);
    }

    // 6. Voltage: its peaks reach the rectangle's edges.
    if (Record_WAVE_U1_Index == 1) {
        SetPen(C, D.VoltageColor, D.PenWidth, platform::psSolid);
        Polyline(C, voltage, ScaleFor(voltage, static_cast<Ext>(mid - T)), L, mid, dx);
    }

    // 7. The name plate above the rectangle.
    SetFont(C, D.BackgroundColor, {platform::fsBold, platform::fsItalic}, D.Font2);
    C.Brush().SetColor(D.ScaleColor);
    h = C.Font().Height();
    C.TextOut(L, T + h + h / 3, " Quirn ");

    // 8. The trace toggles: a square, a tick when on, and the caption, which
    // is a tag when the trace is on. The tick takes the font colour of the
    // moment: the scale colour at the first toggle, afterwards the previous
    // caption's.
    SetFont(C, D.ScaleColor, {platform::fsBold}, D.Font1);
    h = C.Font().Height();
    const int side = std::abs(h);
    struct Toggle {
        int32_t Flag;
        platform::TColor Color;
        const char* Caption;
    };
    const Toggle toggles[4] = {
        {Record_WAVE_U1_Index, D.VoltageColor, " Voltage "},
        {Record_WAVE_I1_Index, D.CurrentColor, " Current "},
        {Record_WAVE_U1xI1_Index, D.PowerColor, " Power "},
        {Record_WAVE_ALL_Index, D.PowerColor, " ALL "},
    };
    const int toggleTop = T + h + RoundPx(0.3L * h);
    const int toggleTextY = T + h + RoundPx(0.4L * h);
    for (int j = 8; j <= 11; ++j) {
        const Toggle& t = toggles[j - 8];
        const int left = L + RoundPx(static_cast<Ext>(W) / 12 * j);
        C.Brush().SetColor(t.Color);
        C.FillRect(platform::Bounds(left, toggleTop, side, side));
        if (t.Flag == 1) {
            C.TextOut(left, toggleTextY, "\xE2\x88\x9A ");
            C.Font().SetColor(D.BackgroundColor);
            C.Brush().SetColor(D.ScaleColor);
        } else {
            C.Font().SetColor(D.ScaleColor);
            C.Brush().SetColor(D.BackgroundColor);
        }
        C.TextOut(left + side + side / 2, toggleTextY, t.Caption);
    }

    // 9. The cursor and the values under it.
    if (en == 1) {
        C.Brush().SetColor(platform::clBlack);
        SetPen(C, D.ScaleColor, 1, platform::psDot);
        Line(C, x, T, x, B);
        SetFont(C, D.BackgroundColor, {platform::fsBold}, D.Font1);
        C.Brush().SetColor(D.ScaleColor);
        h = C.Font().Height();

        // The sample under the cursor; where there is none the nearest one
        // that exists.
        const Ext fraction = W != 0 ? static_cast<Ext>(static_cast<int64_t>(x) - L) / W : 0;
        int64_t t = static_cast<int64_t>(std::nearbyint(std::clamp<Ext>(fraction * N, -1e15L, 1e15L))) +
                    static_cast<int64_t>(P) - 1;
        t = std::clamp<int64_t>(t, 0, std::max<int64_t>(int64_t{SamplesThatExist()} - 1, 0));
        const int32_t uSample = RecordData.U1_Sampling[t];
        const int32_t iSample = RecordData.I1_Sampling[t];
        const Ext u = static_cast<Ext>(uSample) * RecordData.U1Gene;
        const Ext i = static_cast<Ext>(iSample) * RecordData.I1Gene;

        auto row = [&](Ext f) { return T + RoundPx(static_cast<Ext>(H) / 6 * f) + H / 75; };
        const int captionX = R + 11 * h;
        const int valueX = R + 5 * h;
        if (Record_WAVE_U1_Index == 1) {
            const int y1 = row(0.2L);
            C.TextOut(captionX, y1, "Voltage : ");
            C.Font().SetColor(D.VoltageColor);
            C.Brush().SetColor(D.BackgroundColor);
            PrintText(ToSingle(u), C, valueX, y1, " V", 6, 1000, 1000);
        }
        if (Record_WAVE_I1_Index == 1) {
            const int y2 = row(0.6L);
            C.Font().SetColor(D.BackgroundColor);
            C.Brush().SetColor(D.ScaleColor);
            C.TextOut(captionX, y2, "Current : ");
            C.Font().SetColor(D.CurrentColor);
            C.Brush().SetColor(D.BackgroundColor);
            PrintText(ToSingle(i), C, valueX, y2, " A", 6, 1000, 1000);
        }
        if (Record_WAVE_U1xI1_Index == 1) {
            // The caption takes the colours of the moment, as the toggles'
            // ticks do.
            const int y3 = row(1.0L);
            C.TextOut(captionX, y3, "Power :  ");
            C.Font().SetColor(D.PowerColor);
            C.Brush().SetColor(D.BackgroundColor);
            PrintText(ToSingle(i * uSample * RecordData.U1Gene), C, valueX, y3, " W", 6, 1000, 1000);
        }
    }
    (void)y;
    return 0;
}

}  // namespace ovindra
