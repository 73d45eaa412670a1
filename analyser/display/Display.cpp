/*
 * Draws the analyser's views of one measurement record onto a canvas, each inside a given
 * rectangle: a table of measured values, the sampled voltage and current waveforms with an
 * optional power trace, and the harmonics as a bar chart or a table. Each view takes its layout
 * from the rectangle, sets pen, font and brush through the small helpers in the anonymous
 * namespace, and leaves the background mode opaque. Numbers go through PrintText, which scales,
 * rounds and cuts them to a set length before adding the unit. DisplayHarmonicWave runs
 * AnalyseHarmonics on every draw and picks a chart or a table by D.Display_THD_Index. The two
 * range lists are globals the caller sets; while they are null, the range texts in the parameter
 * footer are empty.
 */
#include "analyser/display/Display.h"
#include "analyser/display/PixelMath.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/SysUtils.h"
#include "spectrum/Complexs.h"
#include "spectrum/FFTs.h"

namespace ovindra {

using platform::TCanvas;
using platform::TRect;

// Indexed by the record's U_Range and I_Range; a null list or an index outside the list gives an
// empty text through RangeText.
const platform::TStrings* VoltageRangeItems = nullptr;
const platform::TStrings* CurrentRangeItems = nullptr;

namespace {

using namespace pixel;

// Samples each of a measurement's two sample arrays holds.
constexpr int kSampleCapacity = static_cast<int>(sizeof(SamplingDataType::u_Sampling) / sizeof(int16_t));

// Integer values in [-2^63, 2^63) are the ones that fit int64_t, so ScaledText checks against this
// bound before it casts.
constexpr Ext kTwoPow63 = 9223372036854775808.0L;

// round(product) / divisor in the general form. A product that is not finite
// or does not round into 64 bits is written unrounded; Rounded tells which.
std::string ScaledText(Ext product, Ext divisor, bool* rounded = nullptr)
{
    if (std::isfinite(product)) {
        // nearbyint rounds in the current rounding mode, to the nearest value by default. Example:
        // product 12345.6 and divisor 1000 give 12346, then the text "12.346".
        const Ext whole = std::nearbyint(product);
        if (whole >= -kTwoPow63 && whole < kTwoPow63) {
            if (rounded) *rounded = true;
            const auto n = static_cast<int64_t>(whole);
            return platform::FloatToStr(static_cast<double>(static_cast<Ext>(n) / divisor));
        }
    }
    // NaN, an infinity or a rounded value outside the int64_t range reaches here and is divided
    // without rounding.
    if (rounded) *rounded = false;
    return platform::FloatToStr(static_cast<double>(product / divisor));
}

// Text drawn without a background; the canvas is opaque again afterwards.
void TransparentTextOut(TCanvas& C, int x, int y, const std::string& text)
{
    // Set back to OPAQUE afterwards because later TextOut calls rely on the brush colour filling
    // the cell behind the text.
    platform::SetBkMode(C, platform::TRANSPARENT);
    C.TextOut(x, y, text);
    platform::SetBkMode(C, platform::OPAQUE);
}

// A tag: background-coloured text on a scale-coloured cell.
void TagFont(TCanvas& C, const DisplayControlType& D, int size, platform::TFontStyles style)
{
    C.Font().SetColor(D.BackgroundColor);
    C.Font().SetStyle(style);
    C.Font().SetSize(size);
    C.Brush().SetColor(D.ScaleColor);
}

// Ordinary captions: scale-coloured text on a background-coloured cell.
void CaptionFont(TCanvas& C, const DisplayControlType& D, int size)
{
    C.Font().SetColor(D.ScaleColor);
    C.Font().SetStyle({});
    C.Font().SetSize(size);
    C.Brush().SetColor(D.BackgroundColor);
}

void Line(TCanvas& C, int x1, int y1, int x2, int y2)
{
    // The pen stays at (x2, y2), so a following LineTo continues from that end point.
    C.MoveTo(x1, y1);
    C.LineTo(x2, y2);
}

void SetPen(TCanvas& C, platform::TColor color, int width, platform::TPenStyle style)
{
    C.Pen().SetColor(color);
    C.Pen().SetWidth(width);
    C.Pen().SetStyle(style);
}

std::string RangeText(const platform::TStrings* items, int index)
{
    // Guards both a list the caller never set and a range index from the record that the list does
    // not cover.
    if (!items || index < 0 || index >= items->Count()) return {};
    return (*items)[index];
}

// The number of samples a measurement really holds.
int SampleCount(const SamplingDataType& Data)
{
    // SamplingNumber comes from the record and may exceed the arrays; a count of 0 or less makes
    // every loop over the samples draw nothing.
    return std::min<int>(Data.SamplingNumber, kSampleCapacity);
}

// One trace of the waveform view: the peak of the values reaches height A
// above or below the zero line y0; x steps by W / n in a 32-bit accumulator.
// With Fill, a vertical stroke joins each point after the first to the zero
// line.
void PlotTrace(TCanvas& C, const int32_t* v, int n, Ext A, int L, int W, int y0, bool Fill)
{
    // A single point draws nothing, since at least one segment is needed.
    if (n < 2) return;
    int64_t peak = 0;
    // llabs on a 64-bit value keeps the magnitude of INT32_MIN from overflowing. Example: peak
    // 1000 and A 100 give k = 0.1, so a sample of -500 is drawn 50 pixels below y0.
    for (int i = 0; i < n; ++i) peak = std::max<int64_t>(peak, std::llabs(static_cast<int64_t>(v[i])));
    // When every value is zero, k is 0 and the trace lies flat on the zero line.
    const Ext k = peak != 0 ? A / static_cast<Ext>(peak) : 0;
    const float step = ToSingle(static_cast<Ext>(W) / n);
    float x = 0;
    C.MoveTo(L + RoundPx(x), y0 - RoundPx(static_cast<Ext>(v[0]) * k));
    for (int i = 1; i < n; ++i) {
        x = x + step;
        const int px = L + RoundPx(x);
        const int py = y0 - RoundPx(ToSingle(static_cast<Ext>(v[i]) * k));
        C.LineTo(px, py);
        if (Fill) {
            C.MoveTo(px, y0);
            C.LineTo(px, py);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------

std::string PrintedText(float Data, const std::string& UnitStr, int32_t StrLength, float aRate, float bRate)
{
    float F = Data;
    std::string u = UnitStr;
    // Magnitudes above 1000 are shown in thousands, with " K" put in front of UnitStr. Example:
    // 2500 with aRate and bRate 1000 becomes 2.5, the product 2500 rounds to 2500 and the text is
    // "2.5" followed by " K" and the unit.
    if (std::fabs(F) > 1000) {
        F = F / 1000;
        u = " K" + UnitStr;
    }
    bool rounded = false;
    // aRate and bRate fix the decimals: the value times aRate is rounded, then divided by bRate.
    // With 1000 and 1000, 1.23456 becomes 1235 and then "1.235".
    std::string text = ScaledText(static_cast<Ext>(F) * aRate, bRate, &rounded);
    const std::string& sep = platform::FormatSettings.DecimalSeparator;
    // A rounded whole number gets ".0", so 230 reads "230.0"; an unrounded text is left as it is.
    if (rounded && text.find(sep.empty() ? std::string(".") : sep) == std::string::npos) text += ".0";
    // The text is cut, not rounded, to StrLength characters: "123.4567" with 6 becomes "123.45". A
    // length of 0 or less leaves only the unit.
    if (StrLength <= 0)
        text.clear();
    else if (text.size() > static_cast<size_t>(StrLength))
        text.resize(static_cast<size_t>(StrLength));
    return text + u;
}

void PrintText(float Data, TCanvas& Target, int32_t x, int32_t y, const std::string& UnitStr, int32_t StrLength,
               float aRate, float bRate)
{
    Target.TextOut(x, y, PrintedText(Data, UnitStr, StrLength, aRate, bRate));
}

void AngleTextOut(TCanvas& Canvas, const std::string& Text, int32_t X, int32_t Y, int32_t Angle)
{
    // A copy of the font before the orientation is changed; the guard's destructor assigns it back
    // when the function leaves, even if TextOut throws.
    const platform::TFont kept(Canvas.Font());
    struct Restore {
        TCanvas& C;
        const platform::TFont& F;
        ~Restore() { C.Font().Assign(F); }
    } restore{Canvas, kept};
    // Orientation is given in tenths of a degree, so an Angle of 270 becomes 2700.
    Canvas.Font().SetOrientation(Angle * 10);
    Canvas.TextOut(X, Y, Text);
}

// ---------------------------------------------------------------------------

void DisplayParameters(TCanvas& CanvasPIC, const TRect& myRect, DisplayControlType D_Control,
                       const SamplingDataType& Data)
{
    TCanvas& C = CanvasPIC;
    const DisplayControlType& D = D_Control;
    const int L = myRect.Left;
    const int T = myRect.Top;
    const int W = myRect.Right - L;
    const int H = myRect.Bottom - T;
    // The right twentieth of the width is kept for the coloured group bars, and the three columns
    // share the rest.
    const int usable = W - W / 20;
    const int col[3] = {L, L + usable / 3, L + RoundPx(static_cast<Ext>(usable * 2) / 3)};
    int row[7];
    // Rows start at rounded sevenths of the height: rows 0 to 1 are voltage, 2 to 3 current and 4
    // to 6 power.
    for (int k = 0; k < 7; ++k) row[k] = T + RoundPx(static_cast<Ext>(H) / 7 * k);
    platform::SetBkMode(C, platform::OPAQUE);

    // Grid: solid lines around the three groups, dotted lines inside them.
    for (int i = 0; i <= 7; ++i) {
        // Solid lines at 0, 2, 4 and 7 enclose the three groups; the dotted lines stop 2 pixels
        // short of the right edge.
        const bool solid = i == 0 || i == 2 || i == 4 || i == 7;
        SetPen(C, D.ScaleColor, 1, solid ? platform::psSolid : platform::psDot);
        const int y = T + H * i / 7;
        Line(C, L, y, solid ? L + W : L + W - 2, y);
    }

    TagFont(C, D, D.Font2, {platform::fsBold});
    int h = C.Font().Height();
    C.TextOut(L, T + h + h / 3, " Measure ");

    // Group bars at the right edge.
    const int barWidth = W / 20;
    const int barLeft = L + W - barWidth;
    C.Brush().SetColor(D.VoltageColor);
    // Each bar spans its group's rows, starting H/80 lower and ending H/40 shorter, which leaves a
    // gap between bars. Example: H = 700 gives the voltage bar a top 8 below T and a height of 200
    // - 17 = 183.
    C.FillRect(platform::Bounds(barLeft, T + H / 80, barWidth, TruncPx(static_cast<Ext>(H) / 7 * 2) - H / 40));
    C.Brush().SetColor(D.CurrentColor);
    C.FillRect(platform::Bounds(barLeft, T + RoundPx(static_cast<Ext>(H) / 7 * 2) + H / 80, barWidth,
                                TruncPx(static_cast<Ext>(H) / 7 * 2) - H / 40));
    C.Brush().SetColor(D.PowerColor);
    C.FillRect(platform::Bounds(barLeft, T + RoundPx(static_cast<Ext>(H) / 7 * 4) + H / 80, barWidth,
                                TruncPx(static_cast<Ext>(H) / 7 * 3) - H / 40));

    // Group captions, turned to run down the bars. They are drawn in the
    // background colour, so a caption longer than its bar would lose its end
    // (on white paper the report's small bars cut "Voltage" to "Voltag"): the
    // size steps down from Font4 until every caption fits its bar.
    C.Font().SetColor(D.BackgroundColor);
    C.Font().SetStyle({});
    C.Font().SetSize(D.Font4);
    // Each caption starts 9 pixels below a multiple of this, the top of its group's first row.
    const int seventh = RoundPx(static_cast<Ext>(H) / 7);
    {
        // From each caption's start to its bar's end.
        const int room[3] = {H / 80 + TruncPx(static_cast<Ext>(H) / 7 * 2) - H / 40 - 9,
                             RoundPx(static_cast<Ext>(H) / 7 * 2) + H / 80 + TruncPx(static_cast<Ext>(H) / 7 * 2) - H / 40 -
                                 (2 * seventh + 9),
                             RoundPx(static_cast<Ext>(H) / 7 * 4) + H / 80 + TruncPx(static_cast<Ext>(H) / 7 * 3) - H / 40 -
                                 (4 * seventh + 9)};
        const char* captions[3] = {"Voltage", "Current", "Complex"};
        auto fits = [&] {
            for (int k = 0; k < 3; ++k)
                if (C.TextWidth(captions[k]) > room[k]) return false;
            return true;
        };
        // Stops at size 1 even if a caption still does not fit.
        for (int size = D.Font4; size > 1 && !fits(); --size) C.Font().SetSize(size - 1);
    }
    platform::SetBkMode(C, platform::TRANSPARENT);
    // Drawn at the right edge and turned by 270 degrees, so each caption runs down its bar.
    AngleTextOut(C, "Voltage", L + W - 1, T + 9, 270);
    AngleTextOut(C, "Current", L + W - 1, T + 2 * seventh + 9, 270);
    AngleTextOut(C, "Complex", L + W - 1, T + 4 * seventh + 9, 270);
    platform::SetBkMode(C, platform::OPAQUE);

    // Bit 0x80 of Error_code chooses the caption for the THD cells, which are the null slots of
    // kCaptions.
    const char* thd = (Data.Error_code & 0x80) != 0 ? "THD-R" : "THD-F";
    static const char* const kCaptions[7][3] = {
        {"RMS", "Peak", "DC"},       {"Frequency", "CF", nullptr}, {"RMS", "Peak", "DC"},
        {"Phase", "CF", nullptr},    {"Power", "S", "Q"},          {"PF", "Impedance", "AH"},
        {"WH", "Time", "Average Power"},
    };

    // Each cell holds its caption at the top and its value below it, round(H/8)
    // + h under the row. The value's cell may reach up under the caption's
    // only as far as its own blank top (the font's internal leading, which no
    // digit reaches) and must end inside its row; where the rows are too low
    // for that (a landscape page), the value moves down below the caption and
    // both sizes step down together from Font1 and Font6 until they fit.
    int lowestRow = H - (row[6] - T);
    // The lowest row also counts the space from the last row's top to the bottom of the rectangle.
    for (int k = 0; k < 6; ++k) lowestRow = std::min(lowestRow, row[k + 1] - row[k]);
    int captionSize = D.Font1;
    int valueSize = D.Font6;
    int d = 0;
    for (;;) {
        C.Font().SetSize(captionSize);
        const int captionCell = C.TextHeight("0");
        C.Font().SetSize(valueSize);
        h = C.Font().Height();
        const int valueCell = C.TextHeight("0");
        // With a negative Height, valueCell + h is the cell height less the character height; a
        // positive Height counts as no blank top.
        const int blankTop = valueCell + std::min(h, 0);
        // d is the value's offset below its row's top. Example: H = 700 and h = -12 give
        // round(87.5) - 12 = 76; with a value cell of 16, 76 + 16 = 92 fits a row of 100, so the
        // loop stops at once.
        d = std::max(RoundPx(static_cast<Ext>(H) / 8) + h, captionCell - blankTop);
        // The loop also stops when either size reaches 1, even if the rows are still too low.
        if (d + valueCell <= lowestRow || captionSize <= 1 || valueSize <= 1) break;
        --captionSize;
        --valueSize;
    }

    // Values first, so that the captions over their blank tops stay whole.
    struct Cell {
        float Value;
        const char* Unit;
        float aRate;
        float bRate;
    };
    // The THD values are multiplied by 10 and shown with aRate 1000 and bRate 100: a value of
    // 1.234 becomes 12.34, then 12340, then "123.4". I_rms uses 10000 for four decimals, the phase
    // 100 for two.
    const Cell cells[7][3] = {
        {{Data.U_rms, " V", 1000, 1000}, {Data.U_peak, " V", 1000, 1000}, {Data.U_DC, " V", 1000, 1000}},
        {{Data.U_Frequency, " Hz", 1000, 1000},
         {Data.U_CrestFactor, "  ", 1000, 1000},
         {Data.U_thdF * 10, " %", 1000, 100}},
        {{Data.I_rms, " A", 10000, 10000}, {Data.I_peak, " A", 1000, 1000}, {Data.I_DC, " A", 1000, 1000}},
        {{Data.I_Phase, " deg", 100, 100},
         {Data.I_CrestFactor, "  ", 1000, 1000},
         {Data.I_thdF * 10, " %", 1000, 100}},
        {{Data.ActivePower, " W", 1000, 1000},
         {Data.ApparentPower, " VA", 1000, 1000},
         {Data.ReactivePower, " Var", 1000, 1000}},
        {{Data.PF, "  ", 1000, 1000}, {Data.Z, " \xCE\xA9", 1000, 1000}, {Data.AH, " AH", 1000, 1000}},
        {{Data.WH, " WH", 1000, 1000},
         {static_cast<float>(Data.dTime), " S", 1000, 1000},
         {Data.Average_Power, " W", 1000, 1000}},
    };
    C.Brush().SetColor(D.BackgroundColor);
    C.Font().SetStyle({});
    C.Font().SetSize(valueSize);
    for (int r = 0; r < 7; ++r) {
        // Rows 0 to 1 take the voltage colour, rows 2 to 3 the current colour, and the rest the
        // power colour, matching the bars.
        C.Font().SetColor(r < 2 ? D.VoltageColor : r < 4 ? D.CurrentColor : D.PowerColor);
        for (int c = 0; c < 3; ++c) {
            const Cell& cell = cells[r][c];
            // Each value is cut to 6 characters before its unit and starts W/40 inside its column.
            PrintText(cell.Value, C, col[c] + W / 40, row[r] + d, cell.Unit, 6, cell.aRate, cell.bRate);
        }
    }

    CaptionFont(C, D, captionSize);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 3; ++c) C.TextOut(col[c], row[r], kCaptions[r][c] ? kCaptions[r][c] : thd);

    // Footer: ranges and status below the table.
    const int footer = T + RoundPx(static_cast<Ext>(H) / 6 * 6) + H / 75;
    const int quarter = L + RoundPx(static_cast<Ext>(W) / 4);
    const int half = L + RoundPx(static_cast<Ext>(W * 2) / 4);
    TagFont(C, D, D.Font1, {platform::fsBold});
    h = C.Font().Height();
    C.TextOut(L + 2, footer, " U-Range ");
    C.TextOut(quarter, footer, " I-Range ");
    C.TextOut(half, footer, " Status ");
    CaptionFont(C, D, D.Font1);
    static const char* const kStatus[4] = {"Normal", "U Overflow", "I Overflow", "U&I Overflow"};
    // The value's x is L - 6*h; for a font whose Height is -12, that is 72 pixels right of the
    // tag's start.
    C.TextOut(L - 6 * h, footer, RangeText(VoltageRangeItems, Data.U_Range));
    C.TextOut(quarter - 6 * h, footer, RangeText(CurrentRangeItems, Data.I_Range));
    // Only the low two bits index the status names, so the index is always 0 to 3.
    C.TextOut(half - 5 * h, footer, kStatus[Data.Error_code & 0x03]);
}

// ---------------------------------------------------------------------------

void DisplaySamplingWave(TCanvas& CanvasPIC, const TRect& myRect, DisplayControlType D_Control,
                         const SamplingDataType& Data)
{
    TCanvas& C = CanvasPIC;
    const DisplayControlType& D = D_Control;
    const int L = myRect.Left;
    const int T = myRect.Top;
    const int W = myRect.Right - L;
    const int H = myRect.Bottom - T;
    const int n = SampleCount(Data);
    const int y0 = T + H / 2;
    // The half-length of the ticks across the centre lines, one percent of the height.
    const int t = RoundPx(H * 0.01L);
    // The current and power peaks reach three of the four divisions above the
    // zero line, the voltage peak all four.
    const Ext threeDivisions = static_cast<Ext>(H / 2) - static_cast<Ext>(H) / 8;
    platform::SetBkMode(C, platform::OPAQUE);

    // The samples as plain integers (the record is packed).
    int32_t voltage[kSampleCapacity];
    int32_t current[kSampleCapacity];
    // Only the first n entries are filled, and PlotTrace reads no further.
    for (int i = 0; i < n; ++i) {
        voltage[i] = Data.u_Sampling[i];
        current[i] = Data.i_Sampling[i];
    }

    C.Pen().SetWidth(1);
    if (D.PowerDisplay_Display) {
        int32_t power[kSampleCapacity];
        // Each sample comes from a 16-bit value, so the product's magnitude is at most 2^30 and
        // fits int32_t.
        for (int i = 0; i < n; ++i) power[i] = voltage[i] * current[i];
        SetPen(C, D.PowerColor, D.PenWidth, platform::psSolid);
        // The power trace is drawn before the grid and the other traces so they lie on top of its
        // filled area.
        PlotTrace(C, power, n, threeDivisions, L, W, y0, true);
    }

    // Grid of 8 x 10 divisions with ticks across the centre lines.
    for (int i = 0; i <= 8; ++i) {
        const int y = T + H * i / 8;
        SetPen(C, D.ScaleColor, 1, platform::psDot);
        Line(C, L, y, L + W, y);
        if (i < 8) {
            // Ticks fall halfway between grid lines, at H*i/8 + H/16, crossing the vertical centre
            // line.
            const int ty = T + TruncPx(static_cast<Ext>(H * i) / 8 + H * 0.0625L);
            C.Pen().SetStyle(platform::psSolid);
            Line(C, L + W / 2 - t + 1, ty, L + W / 2 + t, ty);
        }
    }
    for (int i = 0; i <= 10; ++i) {
        const int x = L + W * i / 10;
        SetPen(C, D.ScaleColor, 1, platform::psDot);
        Line(C, x, T, x, T + H);
        if (i < 10) {
            const int tx = L + TruncPx(static_cast<Ext>(W * i) / 10 + static_cast<Ext>(W) / 20);
            C.Pen().SetStyle(platform::psSolid);
            Line(C, tx, T + H / 2 - t + 1, tx, T + H / 2 + t);
        }
    }

    SetPen(C, D.CurrentColor, D.PenWidth, platform::psSolid);
    // Current goes before voltage so that the voltage trace is drawn on top.
    PlotTrace(C, current, n, threeDivisions, L, W, y0, false);
    SetPen(C, D.VoltageColor, D.PenWidth, platform::psSolid);
    PlotTrace(C, voltage, n, static_cast<Ext>(H / 2), L, W, y0, false);

    TagFont(C, D, D.Font2, {platform::fsBold, platform::fsItalic});
    int h = C.Font().Height();
    C.TextOut(L, T + h + h / 3, " Quirn ");

    // Legend above the grid.
    CaptionFont(C, D, D.Font1);
    h = C.Font().Height();
    const int legendY = T + h + h / 3;
    // The swatches sit 5 percent of the height above the rectangle's top, so the caller must leave
    // room there.
    const int swatchTop = T - RoundPx(H * 0.05L);
    const int swatchHeight = RoundPx(H * 0.04L);
    const int swatchWidth = RoundPx(W * 0.03L);
    auto legend = [&](platform::TColor color, Ext swatchAt, Ext captionAt, const char* caption) {
        C.Brush().SetColor(color);
        C.FillRect(platform::Bounds(L + RoundPx(W * swatchAt), swatchTop, swatchWidth, swatchHeight));
        C.Brush().SetColor(D.BackgroundColor);
        C.TextOut(L + RoundPx(W * captionAt), legendY, caption);
    };
    legend(D.VoltageColor, 0.15L, 0.2L, "Voltage");
    legend(D.CurrentColor, 0.3L, 0.35L, "Current");
    if (D.PowerDisplay_Display) legend(D.PowerColor, 0.45L, 0.5L, "Power");

    // Footer: time, volts and amperes per division and the trigger source.
    const std::string timeText =
        Data.U_Frequency > 0 ? ScaledText(0.2L / Data.U_Frequency * 100000, 100) : std::string("4");
    // The voltage peak spans four divisions and the current peak three, as in the traces: a peak
    // of 311 V gives 7775 and "77.75". A record with no RMS value shows the fixed texts.
    const std::string voltsText = Data.U_rms > 0 ? ScaledText(Data.U_peak / 4.0L * 100, 100) : std::string("50");
    const std::string ampsText = Data.I_rms > 0 ? ScaledText(Data.I_peak / 3.0L * 100, 100) : std::string("1");
    static const char* const kTriggers[5] = {"DC", "VOL 0.5-500HZ", "VOL 40-500HZ", "CUR 0.5-500HZ", "CUR 40-500HZ"};
    // A trigger code of 5 or more gives an empty text.
    const std::string triggerText = Data.Trigger < 5 ? kTriggers[Data.Trigger] : "";

    const int footer = T + RoundPx(static_cast<Ext>(H) / 6 * 6) + H / 75;
    const int quarter = L + RoundPx(static_cast<Ext>(W) / 4);
    const int half = L + RoundPx(static_cast<Ext>(W * 2) / 4);
    const int threeQuarters = L + RoundPx(static_cast<Ext>(W * 3) / 4);
    TagFont(C, D, D.Font1, {platform::fsBold});
    h = C.Font().Height();
    C.TextOut(L, footer, "SEC/DIV");
    C.TextOut(quarter, footer, "Vol/DIV");
    C.TextOut(half, footer, "Amp/DIV");
    C.TextOut(threeQuarters, footer, "Trigger ");
    CaptionFont(C, D, D.Font1);
    // As in the parameter footer, each value is placed at an offset of a multiple of h from its
    // tag's x.
    C.TextOut(L - 5 * h, footer, timeText + "ms ");
    C.TextOut(quarter - 5 * h, footer, voltsText + "V ");
    C.TextOut(half - 6 * h, footer, ampsText + "A ");
    C.TextOut(threeQuarters - 5 * h, footer, triggerText);

    // The pen's width is set back to 1 for whoever draws next.
    C.Pen().SetWidth(1);
}

// ---------------------------------------------------------------------------

namespace {

// The DC value and the RMS value of harmonics 1 to 127 from an N-point
// transform of one period.
void HarmonicsFromSpectrum(const spectrum::TComplex* output, int N, float Gene, float* Z)
{
    // A magnitude divided by N/2 gives a sinusoid's peak amplitude; the DC bin counts twice that
    // way, hence the halving, and each harmonic's peak divided by root two gives its RMS. Gene
    // scales sample counts to volts or amperes. The output must hold at least 128 entries.
    const Ext halfN = static_cast<Ext>(N) / 2;
    float dc = ToSingle(spectrum::ComplexMag(output[0]) / halfN * Gene);
    Z[0] = dc / 2;
    for (int k = 1; k <= 127; ++k)
        Z[k] = ToSingle(spectrum::ComplexMag(output[k]) / halfN * Gene / 1.4142135623731L);
}

}  // namespace

void AnalyseHarmonics(const SamplingDataType& Data, HarmonicValues& Result)
{
    constexpr int kBuffer = 1024;
    std::vector<spectrum::TComplex> input(kBuffer, spectrum::TComplex{0, 0});
    std::vector<spectrum::TComplex> output(kBuffer, spectrum::TComplex{0, 0});
    // Both result arrays are zeroed in full, beyond the entries the transform fills.
    std::fill(std::begin(Result.U_Z_Data), std::end(Result.U_Z_Data), 0.0f);
    std::fill(std::begin(Result.I_Z_Data), std::end(Result.I_Z_Data), 0.0f);

    int N = Data.N;
    // N is clamped to at least 128 so that the output holds harmonics up to 127, and to at most
    // the samples the record can hold.
    if (N < 128) N = 128;
    if (N > kSampleCapacity) N = kSampleCapacity;

    // The imaginary parts stay zero from the start; the current pass below overwrites the same
    // first N real parts. The N samples are taken as one period, so bin k is harmonic k.
    for (int i = 0; i < N; ++i) input[i].Re = static_cast<float>(Data.u_Sampling[i]);
    spectrum::ForwardFFT(input.data(), output.data(), N);
    HarmonicsFromSpectrum(output.data(), N, Data.UGene, Result.U_Z_Data);

    for (int i = 0; i < N; ++i) input[i].Re = static_cast<float>(Data.i_Sampling[i]);
    spectrum::ForwardFFT(input.data(), output.data(), N);
    HarmonicsFromSpectrum(output.data(), N, Data.IGene, Result.I_Z_Data);
}

namespace {

void DrawSelectionBoxes(TCanvas& C, const DisplayControlType& D, int T, int usable, int h)
{
    struct Box {
        Ext Fraction;
        platform::TColor Color;
        const char* Caption;
    };
    const Box boxes[4] = {
        {0.54L, D.VoltageColor, "Voltage"},
        {0.66L, D.VoltageColor, "Report"},
        {0.78L, D.CurrentColor, "Current"},
        {0.90L, D.CurrentColor, "Report"},
    };
    // h may be negative; the box side uses its size.
    const int side = std::abs(h);
    const int textY = T + h + RoundPx(h * 0.4L);
    for (int k = 0; k < 4; ++k) {
        // Measured from the canvas's left edge, not from the view's.
        const int left = RoundPx(usable * boxes[k].Fraction);
        C.Brush().SetColor(boxes[k].Color);
        C.FillRect(platform::Bounds(left, T + h + RoundPx(h * 0.3L), side, side));
        // The chosen box gets a black mark drawn over it and its caption drawn as a tag; the
        // others keep plain captions.
        if (D.Display_THD_Index == k) {
            C.Font().SetColor(platform::clBlack);
            TransparentTextOut(C, left, textY, "\xE2\x88\x9A");
            C.Font().SetColor(D.BackgroundColor);
            C.Brush().SetColor(D.ScaleColor);
        } else {
            C.Font().SetColor(D.ScaleColor);
            C.Brush().SetColor(D.BackgroundColor);
        }
        C.TextOut(left + side - RoundPx(h * 0.4L), textY, boxes[k].Caption);
    }
}

void DrawBarChart(TCanvas& C, const DisplayControlType& D, const float* values, platform::TColor color, int L,
                  int T, int H, int usable, int h)
{
    // The baseline lies at 90 percent of the height, and G is the chart's height above it.
    const int base = T + TruncPx(H * 0.9L);
    const int right = L + usable + RoundPx(usable * 0.01L);
    SetPen(C, D.ScaleColor, 2, platform::psSolid);
    Line(C, L, base, right, base);
    const int G = base - T;

    // The largest of harmonics 0 to 50 reaches the top line. Values that are
    // not finite take no part and draw no bar.
    Ext largest = 0;
    bool any = false;
    for (int i = 0; i <= 50; ++i) {
        if (!std::isfinite(values[i])) continue;
        // The first finite value starts the search, so a leading NaN cannot block the maximum.
        if (!any || values[i] > largest) largest = values[i];
        any = true;
    }
    // Example: a largest value of 230 with G = 630 gives a scale of about 2.74, so a harmonic of
    // 23 draws a bar 63 pixels high. With no positive value, every bar has height zero.
    const Ext scale = largest > 0 ? static_cast<Ext>(G) / largest : 0;

    const int captionY = base - RoundPx(h * 0.4L);
    const int halfBar = RoundPx(usable * 0.002L);
    for (int i = 0; i <= 50; ++i) {
        const int x = L + RoundPx(static_cast<Ext>(i * usable) / 50);
        // The grid and the "0" and "100%" labels are drawn on the first pass, before any bar, so
        // the bars cover the grid.
        if (i == 0) {
            C.Font().SetColor(D.ScaleColor);
            C.Brush().SetColor(D.BackgroundColor);
            C.TextOut(L, captionY, "0");
            C.Pen().SetWidth(1);
            SetPen(C, D.ScaleColor, 1, platform::psDot);
            for (int j = 0; j <= 9; ++j) {
                const int y = T + G * j / 10;
                Line(C, L, y, right, y);
            }
            C.TextOut(L, T + h + RoundPx(h * 0.3L), "100%");
        } else if (i % 5 == 0) {
            C.Font().SetColor(D.ScaleColor);
            C.Brush().SetColor(D.BackgroundColor);
            C.TextOut(x + RoundPx(h * (i == 5 ? 0.3L : 0.5L)), captionY, platform::IntToStr(i));
            SetPen(C, D.ScaleColor, 1, platform::psSolid);
            Line(C, x, base - 1, x, base + RoundPx(G * 0.015L));
        }
        const Ext value = std::isfinite(values[i]) ? values[i] : 0;
        SetPen(C, color, 1, platform::psSolid);
        C.Brush().SetColor(color);
        // Each bar is 2 * halfBar wide, centred on its harmonic's x.
        C.Rectangle(x - halfBar, base - TruncPx(scale * value), x + halfBar, base);
        C.Brush().SetColor(D.BackgroundColor);
    }
}

void DrawTable(TCanvas& C, const DisplayControlType& D, float* values, bool voltage, int L, int T, int H,
               int usable, int h)
{
    const int base = T + TruncPx(H * 0.9L);
    const int right = L + usable + RoundPx(usable * 0.01L);
    SetPen(C, D.ScaleColor, 1, platform::psSolid);
    Line(C, L, base, right, base);
    const int G = base - T;
    // The width is split into 42 units, 7 per group of nine harmonics: the "n" column at 7g, the
    // RMS at 1 + 7g and the share at 3.5 + 7g.
    const Ext unit = static_cast<Ext>(usable) / 42;
    auto column = [&](Ext m) { return L + TruncPx(unit * m); };

    auto rowY = [&](int j) { return T + TruncPx(G * (static_cast<Ext>(j) / 10 + 0.02L)); };
    auto valueY = [&](int i) {
        // The values of row i line up with tag row i + 1; the voltage table rounds this position
        // and the current table truncates it.
        const Ext at = G * (static_cast<Ext>(i + 1) / 10 + 0.005L);
        return T + (voltage ? RoundPx(at) : TruncPx(at));
    };

    // The rows must hold their texts: each tag ends before the next row's,
    // the header ends above the first row of values and each value before
    // the one below it. Where the rows are too low for that (a landscape
    // page), the tags' size steps down from Font1 and the values' from Font3.
    const platform::TFontStyles style = C.Font().Style();
    int tagSize = D.Font1;
    for (; tagSize > 1; --tagSize) {
        C.Font().SetSize(tagSize);
        const int cell = C.TextHeight("0");
        // The header must end above both the first tag row and the first value row; tag rows 1 to
        // 9 must each end before the next one starts.
        bool fits = rowY(0) + 3 + cell <= std::min(rowY(1), valueY(0));
        for (int j = 1; j < 9; ++j) fits = fits && rowY(j) + cell <= rowY(j + 1);
        if (fits) break;
    }
    int valueSize = D.Font3;
    for (; valueSize > 1; --valueSize) {
        C.Font().SetSize(valueSize);
        const int cell = C.TextHeight("0");
        bool fits = true;
        for (int i = 0; i < 8; ++i) fits = fits && valueY(i) + cell <= valueY(i + 1);
        if (fits) break;
    }

    for (int j = 0; j <= 9; ++j) {
        SetPen(C, D.ScaleColor, 1, platform::psDot);
        const int y = T + G * j / 10;
        Line(C, L, y, right, y);
        TagFont(C, D, tagSize, style);
        if (j == 0) {
            C.TextOut(L + 7, rowY(0) + 3, "n");
            for (int m = 7; m <= 35; m += 7) C.TextOut(column(m) + 3, rowY(0) + 3, "n");
            for (int m = 1; m <= 36; m += 7) C.TextOut(column(m) + 3, rowY(0) + 3, "RMS");
            for (int g = 0; g < 6; ++g) C.TextOut(column(3.5L + 7 * g) + 3, rowY(0) + 3, "%F");
        } else {
            for (int g = 0; g < 6; ++g) {
                const int x = g == 0 ? L + 7 : L + g * TruncPx(static_cast<Ext>(usable) / 6);
                // Row j of group g names harmonic j - 1 + 9g, so the table covers harmonics 0 to
                // 53.
                C.TextOut(x, rowY(j), platform::IntToStr(j - 1 + 9 * g));
            }
        }
    }

    C.Font().SetSize(valueSize);
    C.Font().SetColor(voltage ? D.VoltageColor : D.CurrentColor);
    C.Brush().SetColor(D.BackgroundColor);
    const char* unitText = voltage ? "V" : "A";
    // Voltage shows one decimal, current three. Example: 230.04 V times 10 rounds to 2300, giving
    // "230.0" and then "V".
    const float rate = voltage ? 10.0f : 1000.0f;
    for (int i = 0; i <= 8; ++i) {
        const int y = valueY(i);
        for (int g = 0; g < 6; ++g) PrintText(values[i + 9 * g], C, column(1 + 7 * g), y, unitText, 5, rate, rate);
        // A fundamental of (nearly) nothing would make every share unbounded.
        if (values[1] < 1e-7L) values[1] = static_cast<float>(1e-6);
        for (int g = 0; g < 6; ++g)
            PrintText(ToSingle(static_cast<Ext>(values[i + 9 * g]) / values[1]), C, column(3.5L + 7 * g), y, "%", 5,
                      1000, 10);
    }
}

}  // namespace

void DisplayHarmonicWave(TCanvas& CanvasPIC, const TRect& myRect, DisplayControlType D_Control,
                         const SamplingDataType& Data, uint8_t DisplayType)
{
    TCanvas& C = CanvasPIC;
    const DisplayControlType& D = D_Control;
    HarmonicValues harmonics;
    // The spectrum is computed again on every draw.
    AnalyseHarmonics(Data, harmonics);

    const int L = myRect.Left;
    const int T = myRect.Top;
    const int H = myRect.Bottom - T;
    const int width = myRect.Right - L;
    // Two percent of the width is kept free at the right; the boxes and both kinds of view take
    // their positions from the rest.
    const int usable = width - RoundPx(width * 0.02L);
    platform::SetBkMode(C, platform::OPAQUE);
    SetPen(C, D.ScaleColor, 1, C.Pen().Style());
    C.Font().SetSize(D.Font1);
    // h, from Font1, sets the spacing of the boxes and the chart's captions.
    const int h = C.Font().Height();

    DrawSelectionBoxes(C, D, T, usable, h);
    switch (D.Display_THD_Index) {
    case 0:
        DrawBarChart(C, D, harmonics.U_Z_Data, D.VoltageColor, L, T, H, usable, h);
        break;
    case 1:
        DrawTable(C, D, harmonics.U_Z_Data, true, L, T, H, usable, h);
        break;
    case 2:
        DrawBarChart(C, D, harmonics.I_Z_Data, D.CurrentColor, L, T, H, usable, h);
        break;
    case 3:
        DrawTable(C, D, harmonics.I_Z_Data, false, L, T, H, usable, h);
        break;
    // An index outside 0 to 3 draws only the selection boxes.
    default:
        break;
    }
}

}  // namespace ovindra
