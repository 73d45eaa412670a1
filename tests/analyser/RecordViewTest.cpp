// The record page: DisplayRecordWave's drawing (grid, time labels, traces,
// name plate, toggles, cursor read-out) checked through the draw log; the
// frame's redraw, paint, mouse and scroll handling; the main window's zoom
// buttons; and a recording streamed by the simulated analyser showing up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "analyser/display/Display.h"
#include "analyser/display/RecordDisplay.h"
#include "analyser/display/Record_Unit.h"
#include "analyser/display/Unit_Test.h"
#include "analyser/files/DataRecords.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "tests/analyser/OvindraFixture.h"
#include "tests/support/DrawLog.h"
#include "tests/support/UserInput.h"

using namespace ovindra;
using platform::TDrawCall;
using platform::TDrawOp;
using platform::TPoint;
using platform::TRect;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

// Distinct colours, so that every call tells what it belongs to.
constexpr platform::TColor kBackground = 0x101010;
constexpr platform::TColor kScale = 0x808080;
constexpr platform::TColor kVoltage = 0x0000FF;
constexpr platform::TColor kCurrent = 0x00FF00;
constexpr platform::TColor kPower = 0xFF00FF;

DisplayControlType Settings(int penWidth = 3)
{
    DisplayControlType d{};
    d.BackgroundColor = kBackground;
    d.ScaleColor = kScale;
    d.VoltageColor = kVoltage;
    d.CurrentColor = kCurrent;
    d.PowerColor = kPower;
    d.PenWidth = penWidth;
    d.Font1 = 8;   // 11 pixels
    d.Font2 = 10;  // 13 pixels
    d.Font3 = 11;
    d.Font4 = 12;
    d.Font5 = 14;
    d.Font6 = 16;
    return d;
}

// The program's start: an empty recording, a window of 256 samples, the
// voltage and current traces on.
void ResetRecording()
{
    std::memset(&RecordData, 0, sizeof RecordData);
    RecordData.Display_Number = 256;
    Record_WAVE_U1_Index = 1;
    Record_WAVE_I1_Index = 1;
    Record_WAVE_U1xI1_Index = 0;
    Record_WAVE_ALL_Index = 0;
    mouse_down_flag = 0;
    mouse_shift = 0;
    DisplayPoint = 0;
}

// count samples of a 50 Hz sine at 1/period samples per second; the current
// lags by a quarter period of the sine.
void RecordSines(uint32_t count, double voltage, double current, uint32_t samplesPerCycle)
{
    RecordData.Total_Record_quantity = count;
    RecordData.Sampling_Rate = 1.0f / static_cast<float>(samplesPerCycle) / 50;
    for (uint32_t i = 0; i < count; ++i) {
        const double a = 2 * std::numbers::pi * i / samplesPerCycle;
        RecordData.U1_Sampling[i] = static_cast<int16_t>(std::lround(voltage * std::sin(a)));
        RecordData.I1_Sampling[i] = static_cast<int16_t>(std::lround(current * std::sin(a - std::numbers::pi / 2)));
    }
}

// A bitmap whose canvas logs, filled with the background as the callers do.
struct LoggingCanvas {
    std::unique_ptr<platform::TBitmap> Bitmap = std::make_unique<platform::TBitmap>(1200, 700);
    platform::TCanvas& C = Bitmap->Canvas();
    LoggingCanvas()
    {
        C.Brush().SetColor(kBackground);
        C.FillRect(TRect(0, 0, 1200, 700));
        C.SetLogging(true);
    }
    std::vector<const TDrawCall*> Calls(TDrawOp op) const
    {
        std::vector<const TDrawCall*> out;
        for (const TDrawCall& c : C.DrawLog())
            if (c.Op == op) out.push_back(&c);
        return out;
    }
    // The last text drawn with its top-left at (x, y), or null.
    const TDrawCall* TextAt(int x, int y) const
    {
        const TDrawCall* found = nullptr;
        for (const TDrawCall* c : Calls(TDrawOp::TextOut))
            if (c->Points.at(0) == TPoint(x, y)) found = c;
        return found;
    }
    std::string TextAtOrNothing(int x, int y) const
    {
        const TDrawCall* c = TextAt(x, y);
        return c ? c->Text : std::string("(nothing)");
    }
    bool HasText(const std::string& text) const
    {
        for (const TDrawCall* c : Calls(TDrawOp::TextOut))
            if (c->Text == text) return true;
        return false;
    }
    std::vector<const TDrawCall*> Lines(platform::TColor penColor) const
    {
        std::vector<const TDrawCall*> out;
        for (const TDrawCall* c : Calls(TDrawOp::LineTo))
            if (c->Pen.Color == penColor) out.push_back(c);
        return out;
    }
};

// W 600, H 400: centre line at y 240, divisions of 50 pixels down and 60
// across; Font1 is 11 pixels high (h = -11), Font2 13.
const TRect kRect(20, 40, 620, 440);

struct Drawn {
    LoggingCanvas Canvas;
    explicit Drawn(int x = 0, int en = 0, TRect rect = kRect, DisplayControlType d = Settings())
    {
        DisplayRecordWave(Canvas.C, rect, d, x, 0, en);
    }
    // The points of a polyline trace drawn in this colour.
    std::vector<TPoint> Trace(platform::TColor color) const
    {
        std::vector<TPoint> points;
        for (const TDrawCall* c : Canvas.Lines(color)) {
            if (points.empty()) points.push_back(c->Points.at(0));
            EXPECT_EQ(c->Points.at(0), points.back()) << "trace not continuous";
            points.push_back(c->Points.at(1));
        }
        return points;
    }
};

using Segment = std::tuple<int, int, int, int>;

std::set<Segment> ScaleLines(const LoggingCanvas& canvas, platform::TPenStyle style)
{
    std::set<Segment> out;
    for (const TDrawCall* c : canvas.Lines(kScale))
        if (c->Pen.Style == style && c->Pen.Width == 1)
            out.insert({c->Points[0].X, c->Points[0].Y, c->Points[1].X, c->Points[1].Y});
    return out;
}

// The x positions of a trace of n samples: a 32-bit float accumulator
// stepping by W / (n - 1), rounded halves to even.
std::vector<int> TraceXs(int L, int W, int n)
{
    std::vector<int> xs{L};
    const float dx = static_cast<float>(static_cast<long double>(W) / (n - 1));
    float x = 0;
    for (int k = 1; k < n; ++k) {
        x = x + dx;
        xs.push_back(L + static_cast<int>(std::nearbyint(x)));
    }
    return xs;
}

class RecordWave : public ::testing::Test {
protected:
    void SetUp() override { ResetRecording(); }
};

// ---------------------------------------------------------------------------
// DisplayRecordWave. (RecordData is packed: its fields are read by value.)

TEST_F(RecordWave, GridOfEightByTenDivisionsWithTicksAcrossTheCentreLines)
{
    RecordSines(4096, 1000, 100, 16);
    Drawn drawn;
    std::set<Segment> dotted, ticks;
    for (int i = 0; i <= 8; ++i) dotted.insert({20, 40 + 50 * i, 620, 40 + 50 * i});
    for (int i = 0; i <= 10; ++i) dotted.insert({20 + 60 * i, 40, 20 + 60 * i, 440});
    // tick = round(H * 0.01) = 4: from the centre line - 3 to + 4, halfway
    // between the grid lines.
    for (int i = 0; i < 8; ++i) ticks.insert({317, 65 + 50 * i, 324, 65 + 50 * i});
    for (int i = 0; i < 10; ++i) ticks.insert({50 + 60 * i, 237, 50 + 60 * i, 244});
    EXPECT_EQ(ScaleLines(drawn.Canvas, platform::psDot), dotted);
    EXPECT_EQ(ScaleLines(drawn.Canvas, platform::psSolid), ticks);
    // The dots' gaps take the background colour.
    for (const TDrawCall* c : drawn.Canvas.Lines(kScale)) ASSERT_EQ(c->Brush.Color, kBackground);
}

TEST_F(RecordWave, TimeLabelsUnderTheGridLinesCountFromTheWindowStart)
{
    // 800 samples per second: the ten divisions of 25.6 samples are 32 ms each.
    RecordSines(4096, 1000, 100, 16);
    {
        Drawn drawn;
        const char* texts[11] = {"0.0 ",   "0.032 ", "0.064 ", "0.096 ", "0.128 ", "0.16 ",
                                 "0.192 ", "0.224 ", "0.256 ", "0.288 ", "0.32 "};
        for (int i = 0; i <= 10; ++i) {
            // x = trunc(W * i / 10) + L div 2, y = B - h div 2, kept within
            // the rectangle's width: the first starts at its left edge, the
            // last ends at its right edge.
            const TDrawCall* c = drawn.Canvas.TextAt(i == 0 ? 20 : 60 * i + 10, 445);
            if (i == 10)
                for (const TDrawCall* t : drawn.Canvas.Calls(TDrawOp::TextOut))
                    if (t->Text == texts[10]) c = t;
            ASSERT_NE(c, nullptr) << i;
            EXPECT_EQ(c->Text, texts[i]) << i;
            if (i == 10) { EXPECT_EQ(c->Points[0].Y, 445); }
            if (i == 10) { EXPECT_EQ(testsupport::TextBoxOf(*c).Cell.Right, 620); }
            EXPECT_EQ(c->Font.Color, kScale);
            EXPECT_EQ(c->Font.Height, -11);
            EXPECT_TRUE(c->Font.Style.Contains(platform::fsBold));
            // On background cells: black cells would hide a printed page's black labels.
            EXPECT_EQ(c->Brush.Color, kBackground);
            EXPECT_TRUE(c->Opaque);
        }
    }
    // From sample 1000 at 3200 samples per second: 0.3125 s, rounded to
    // three decimals with the half going to the even neighbour.
    RecordData.Sampling_Rate = 1.0f / 3200;
    RecordData.Point_Start = 1000;
    Drawn later;
    EXPECT_EQ(later.Canvas.TextAtOrNothing(20, 445), "0.312 ");
}

TEST_F(RecordWave, VoltageReachesTheEdgesCurrentThreeDivisionsPowerIsStrokes)
{
    // A window of 64 samples alternating between the peaks.
    RecordData.Total_Record_quantity = 4096;
    RecordData.Display_Number = 64;
    RecordData.Point_Start = 100;
    for (int k = 0; k < 200; ++k) {
        RecordData.U1_Sampling[100 + k] = static_cast<int16_t>(k % 2 ? -1000 : 1000);
        RecordData.I1_Sampling[100 + k] = static_cast<int16_t>(k % 2 ? -20 : 20);
    }
    Record_WAVE_U1xI1_Index = 1;
    Drawn drawn;
    const std::vector<int> xs = TraceXs(20, 600, 64);
    EXPECT_EQ(xs.back(), 620);

    const std::vector<TPoint> u = drawn.Trace(kVoltage);
    const std::vector<TPoint> i = drawn.Trace(kCurrent);
    ASSERT_EQ(u.size(), 64u);
    ASSERT_EQ(i.size(), 64u);
    for (size_t k = 0; k < 64; ++k) {
        EXPECT_EQ(u[k], TPoint(xs[k], k % 2 ? 440 : 40)) << k;
        EXPECT_EQ(i[k], TPoint(xs[k], k % 2 ? 390 : 90)) << k;
    }

    // u * i is always +20000: 63 strokes from the centre line to the top.
    const auto strokes = drawn.Canvas.Lines(kPower);
    ASSERT_EQ(strokes.size(), 63u);
    for (size_t k = 0; k < strokes.size(); ++k) {
        EXPECT_EQ(strokes[k]->Points[0], TPoint(xs[k + 1], 240)) << k;
        EXPECT_EQ(strokes[k]->Points[1], TPoint(xs[k + 1], 40)) << k;
    }

    // Traces solid at the pen width; the power under the grid, the voltage
    // over the current.
    for (platform::TColor color : {kVoltage, kCurrent, kPower})
        for (const TDrawCall* c : drawn.Canvas.Lines(color)) {
            ASSERT_EQ(c->Pen.Width, 3);
            ASSERT_EQ(c->Pen.Style, platform::psSolid);
        }
    const auto lines = drawn.Canvas.Calls(TDrawOp::LineTo);
    auto first = [&](platform::TColor color) {
        return std::find_if(lines.begin(), lines.end(), [&](const TDrawCall* c) { return c->Pen.Color == color; }) -
               lines.begin();
    };
    EXPECT_LT(first(kPower), first(kScale));
    EXPECT_LT(first(kScale), first(kCurrent));
    EXPECT_LT(first(kCurrent), first(kVoltage));
}

TEST_F(RecordWave, SineTracesOverTheWholeWidth)
{
    RecordSines(4096, 1000, 100, 64);
    RecordData.Point_Start = 512;
    Drawn drawn;
    const std::vector<TPoint> u = drawn.Trace(kVoltage);
    const std::vector<TPoint> i = drawn.Trace(kCurrent);
    ASSERT_EQ(u.size(), 256u);
    ASSERT_EQ(i.size(), 256u);
    EXPECT_EQ(u.front(), TPoint(20, 240));
    EXPECT_EQ(u.back().X, 620);
    auto byY = [](TPoint a, TPoint b) { return a.Y < b.Y; };
    EXPECT_EQ(std::min_element(u.begin(), u.end(), byY)->Y, 40);
    EXPECT_EQ(std::max_element(u.begin(), u.end(), byY)->Y, 440);
    EXPECT_EQ(std::min_element(i.begin(), i.end(), byY)->Y, 90);
    EXPECT_EQ(std::max_element(i.begin(), i.end(), byY)->Y, 390);
    EXPECT_TRUE(drawn.Canvas.Lines(kPower).empty()) << "the power trace is off at start";
}

TEST_F(RecordWave, SwitchedOffTracesAreNotDrawnAndFlatTracesLieOnTheCentreLine)
{
    RecordSines(4096, 0, 0, 64);
    Record_WAVE_U1xI1_Index = 1;
    {
        Drawn flat;
        for (platform::TColor color : {kVoltage, kCurrent}) {
            const std::vector<TPoint> t = flat.Trace(color);
            ASSERT_EQ(t.size(), 256u);
            for (const TPoint& p : t) ASSERT_EQ(p.Y, 240);
        }
        for (const TDrawCall* c : flat.Canvas.Lines(kPower)) ASSERT_EQ(c->Points[1].Y, 240);
    }
    Record_WAVE_U1_Index = 0;
    Record_WAVE_I1_Index = 0;
    Record_WAVE_U1xI1_Index = 0;
    Drawn none;
    EXPECT_TRUE(none.Canvas.Lines(kVoltage).empty());
    EXPECT_TRUE(none.Canvas.Lines(kCurrent).empty());
    EXPECT_TRUE(none.Canvas.Lines(kPower).empty());
}

TEST_F(RecordWave, AWindowPastTheRecordingStartsAtItsEnd)
{
    RecordSines(4096, 1000, 100, 16);
    RecordData.Point_Start = 5000;
    Drawn drawn;
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 4096u);
    // 4096 / 800 s; after the recording there are no samples to draw.
    EXPECT_EQ(drawn.Canvas.TextAtOrNothing(20, 445), "5.12 ");
    EXPECT_TRUE(drawn.Trace(kVoltage).empty());
    EXPECT_TRUE(drawn.Trace(kCurrent).empty());

    // Within the recording the window is left as it is.
    RecordData.Point_Start = 4095;
    Drawn inside;
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 4095u);
}

TEST_F(RecordWave, AWindowPastTheArraysReadsNothingThere)
{
    // A record file may point its window at the end of the arrays.
    RecordData.Total_Record_quantity = 4000000000u;
    RecordData.Point_Start = kRecordCapacity - 10;
    RecordData.Display_Number = 512;
    RecordData.Sampling_Rate = 1.0f / 3200;
    for (uint32_t k = kRecordCapacity - 10; k < kRecordCapacity; ++k) RecordData.U1_Sampling[k] = 100;
    Record_WAVE_U1xI1_Index = 1;
    Drawn drawn(700, 1, kRect);
    const std::vector<TPoint> u = drawn.Trace(kVoltage);
    ASSERT_EQ(u.size(), 10u) << "the samples the arrays hold";
    for (size_t k = 0; k < u.size(); ++k) ASSERT_EQ(u[k].Y, 40) << k;
}

// The widest window over the end of a recording (zoomed out while it followed
// the newest samples): the traces end at the last sample instead of running
// on as a flat line at 0 V, and the cursor past it shows the last sample.
TEST_F(RecordWave, AWindowReachingPastTheLastSampleDrawsOnlyTheSamplesThatExist)
{
    RecordSines(4096, 1000, 100, 16);
    RecordData.U1Gene = 1;
    RecordData.Point_Start = 4096 - 256;
    RecordData.Display_Number = 512;
    Record_WAVE_U1xI1_Index = 1;
    Drawn drawn(600, 1, kRect);  // the cursor in the empty half
    const std::vector<int> xs = TraceXs(20, 600, 512);
    for (platform::TColor trace : {kVoltage, kCurrent}) {
        const std::vector<TPoint> points = drawn.Trace(trace);
        ASSERT_EQ(points.size(), 256u);
        EXPECT_EQ(points.back().X, xs[255]);
    }
    const auto strokes = drawn.Canvas.Lines(kPower);
    ASSERT_EQ(strokes.size(), 255u);
    EXPECT_EQ(strokes.back()->Points[0].X, xs[255]);
    PrintText(static_cast<float>(RecordData.U1_Sampling[4095]), drawn.Canvas.C, 0, 0, " V", 6, 1000, 1000);
    const std::string lastSample = drawn.Canvas.C.DrawLog().back().Text;
    const TDrawCall* value = drawn.Canvas.TextAt(620 + 5 * -11, 40 + 13 + 400 / 75);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Text, lastSample);
}

TEST_F(RecordWave, NamePlateAboveTheRectangle)
{
    Drawn drawn;
    const TDrawCall* c = drawn.Canvas.TextAt(20, 23);  // T + h + h div 3 with h = -13
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Text, " Quirn ");
    EXPECT_EQ(c->Font.Height, -13);
    EXPECT_EQ(c->Font.Style, (platform::TFontStyles{platform::fsBold, platform::fsItalic}));
    EXPECT_EQ(c->Font.Color, kBackground);
    EXPECT_EQ(c->Brush.Color, kScale);
}

struct ToggleDrawn {
    platform::TColor SquareColor;
    bool Tick;
    platform::TColor TickColor;  // font colour of the tick
    platform::TColor CaptionColor, CaptionBrush;
};

// Squares at L + round(W / 12 * j) = 420, 470, 520, 570, 11 pixels, top
// T + h + round(0.3 h) = 26; ticks and captions at y T + h + round(0.4 h) = 25,
// the captions 16 pixels right of the squares.
void ExpectToggles(const LoggingCanvas& canvas, const ToggleDrawn (&expected)[4])
{
    const char* captions[4] = {" Voltage ", " Current ", " Power ", " ALL "};
    std::vector<const TDrawCall*> squares = canvas.Calls(TDrawOp::FillRect);
    ASSERT_EQ(squares.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(captions[k]);
        const int left = 420 + 50 * k;
        EXPECT_EQ(squares[static_cast<size_t>(k)]->Rect, TRect(left, 26, left + 11, 37));
        EXPECT_EQ(squares[static_cast<size_t>(k)]->Brush.Color, expected[k].SquareColor);
        const TDrawCall* tick = canvas.TextAt(left, 25);
        if (expected[k].Tick) {
            ASSERT_NE(tick, nullptr);
            EXPECT_EQ(tick->Text, "\xE2\x88\x9A ");
            EXPECT_EQ(tick->Brush.Color, expected[k].SquareColor);
            EXPECT_EQ(tick->Font.Color, expected[k].TickColor);
        } else {
            EXPECT_EQ(tick, nullptr);
        }
        const TDrawCall* caption = canvas.TextAt(left + 16, 25);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->Text, captions[k]);
        EXPECT_EQ(caption->Font.Color, expected[k].CaptionColor);
        EXPECT_EQ(caption->Brush.Color, expected[k].CaptionBrush);
        EXPECT_EQ(caption->Font.Height, -11);
        EXPECT_TRUE(caption->Font.Style.Contains(platform::fsBold));
    }
}

TEST_F(RecordWave, TogglesShowWhichTracesAreOn)
{
    {
        // At start: voltage and current on. The current's tick takes the
        // font colour the voltage caption left.
        Drawn drawn;
        const ToggleDrawn expected[4] = {
            {kVoltage, true, kScale, kBackground, kScale},
            {kCurrent, true, kBackground, kBackground, kScale},
            {kPower, false, 0, kScale, kBackground},
            {kPower, false, 0, kScale, kBackground},
        };
        ExpectToggles(drawn.Canvas, expected);
    }
    {
        Record_WAVE_U1_Index = 0;
        Record_WAVE_U1xI1_Index = 1;
        Drawn drawn;
        const ToggleDrawn expected[4] = {
            {kVoltage, false, 0, kScale, kBackground},
            {kCurrent, true, kScale, kBackground, kScale},
            {kPower, true, kBackground, kBackground, kScale},
            {kPower, false, 0, kScale, kBackground},
        };
        ExpectToggles(drawn.Canvas, expected);
    }
    {
        Record_WAVE_U1_Index = 1;
        Record_WAVE_ALL_Index = 1;
        Drawn drawn;
        const ToggleDrawn expected[4] = {
            {kVoltage, true, kScale, kBackground, kScale},
            {kCurrent, true, kBackground, kBackground, kScale},
            {kPower, true, kBackground, kBackground, kScale},
            {kPower, true, kBackground, kBackground, kScale},
        };
        ExpectToggles(drawn.Canvas, expected);
    }
}

TEST_F(RecordWave, CursorLineAndTheValuesUnderIt)
{
    RecordData.Total_Record_quantity = 4096;
    RecordData.Point_Start = 1000;
    RecordData.U1Gene = 0.25f;
    RecordData.I1Gene = 1.0f / 1024;
    // The sample under x 320: round(300 / 600 * 256) + 1000 - 1.
    RecordData.U1_Sampling[1127] = 922;  // 230.5 V
    RecordData.I1_Sampling[1127] = 512;  // 0.5 A
    Record_WAVE_U1xI1_Index = 1;
    Drawn drawn(320, 1);

    std::vector<const TDrawCall*> cursor;
    for (const TDrawCall* c : drawn.Canvas.Lines(kScale))
        if (c->Points[0].X == 320 && c->Points[0].Y == 40 && c->Points[1] == TPoint(320, 440)) cursor.push_back(c);
    ASSERT_EQ(cursor.size(), 2u) << "the grid's middle line and the cursor";
    EXPECT_EQ(cursor[1]->Pen.Style, platform::psDot);
    EXPECT_EQ(cursor[1]->Pen.Width, 1);
    EXPECT_EQ(cursor[1]->Brush.Color, platform::clBlack);

    // Captions at R + 11 h = 499, values at R + 5 h = 565; rows at
    // T + round(H / 6 * f) + H div 75 for f = 0.2, 0.6, 1.0.
    struct Text {
        int X, Y;
        const char* Text;
        platform::TColor Color, Brush;
    };
    const Text texts[] = {
        {499, 58, "Voltage : ", kBackground, kScale},  {565, 58, "230.5 V", kVoltage, kBackground},
        {499, 85, "Current : ", kBackground, kScale},  {565, 85, "0.5 A", kCurrent, kBackground},
        // The power caption keeps the colours of the current's value.
        {499, 112, "Power :  ", kCurrent, kBackground}, {565, 112, "115.25 W", kPower, kBackground},
    };
    for (const Text& t : texts) {
        const TDrawCall* c = drawn.Canvas.TextAt(t.X, t.Y);
        ASSERT_NE(c, nullptr) << t.Text;
        EXPECT_EQ(c->Text, t.Text);
        EXPECT_EQ(c->Font.Color, t.Color) << t.Text;
        EXPECT_EQ(c->Brush.Color, t.Brush) << t.Text;
        EXPECT_EQ(c->Font.Height, -11);
        EXPECT_TRUE(c->Font.Style.Contains(platform::fsBold));
    }

    // Only the traces that are on are read out.
    Record_WAVE_U1_Index = 0;
    Record_WAVE_I1_Index = 0;
    Drawn powerOnly(320, 1);
    EXPECT_FALSE(powerOnly.Canvas.HasText("Voltage : "));
    EXPECT_FALSE(powerOnly.Canvas.HasText("Current : "));
    const TDrawCall* power = powerOnly.Canvas.TextAt(499, 112);
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->Font.Color, kBackground);
    EXPECT_EQ(power->Brush.Color, kScale);
    EXPECT_EQ(powerOnly.Canvas.TextAtOrNothing(565, 112), "115.25 W");
}

TEST_F(RecordWave, NoCursorWhenTheMouseIsAway)
{
    RecordData.Total_Record_quantity = 4096;
    Drawn drawn(321, 0);
    for (const TDrawCall* c : drawn.Canvas.Lines(kScale)) ASSERT_NE(c->Points[0].X, 321);
    EXPECT_FALSE(drawn.Canvas.HasText("Voltage : "));
    EXPECT_FALSE(drawn.Canvas.HasText("Current : "));
}

TEST_F(RecordWave, ACursorLeftOfTheFirstSampleShowsTheFirstSample)
{
    RecordData.Total_Record_quantity = 4096;
    RecordData.U1Gene = 1;
    RecordData.U1_Sampling[0] = 7;
    for (int x : {20, 5, -3000}) {
        Drawn drawn(x, 1);
        EXPECT_EQ(drawn.Canvas.TextAtOrNothing(565, 58), "7.0 V") << x;
    }
}

TEST_F(RecordWave, DrawsIntoAnyRectangleWithoutFillingIt)
{
    RecordSines(4096, 1000, 100, 16);
    // W 800, H 600.
    const TRect rect(100, 60, 900, 660);
    Drawn drawn(0, 0, rect);
    std::set<Segment> dotted;
    for (int i = 0; i <= 8; ++i) dotted.insert({100, 60 + 75 * i, 900, 60 + 75 * i});
    for (int i = 0; i <= 10; ++i) dotted.insert({100 + 80 * i, 60, 100 + 80 * i, 660});
    EXPECT_EQ(ScaleLines(drawn.Canvas, platform::psDot), dotted);
    // Labels at trunc(W i / 10) + L div 2, B - h div 2, within the
    // rectangle's width.
    for (int i = 1; i < 10; ++i) EXPECT_NE(drawn.Canvas.TextAt(80 * i + 50, 665), nullptr) << i;
    EXPECT_NE(drawn.Canvas.TextAt(100, 665), nullptr);
    int labels = 0;
    for (const TDrawCall* c : drawn.Canvas.Calls(TDrawOp::TextOut)) {
        if (c->Points[0].Y != 665) continue;
        ++labels;
        EXPECT_GE(c->Points[0].X, 100) << c->ToString();
        EXPECT_LE(testsupport::TextBoxOf(*c).Cell.Right, 900) << c->ToString();
    }
    EXPECT_EQ(labels, 11);
    EXPECT_EQ(drawn.Canvas.TextAtOrNothing(100, 43), " Quirn ");
    // Only the four toggle squares are filled: 100 + round(800 / 12 j).
    const auto fills = drawn.Canvas.Calls(TDrawOp::FillRect);
    ASSERT_EQ(fills.size(), 4u);
    const int lefts[4] = {633, 700, 767, 833};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(fills[static_cast<size_t>(k)]->Rect, TRect(lefts[k], 46, lefts[k] + 11, 57));

    // Bigger fonts move what stands off the rectangle with them.
    DisplayControlType d = Settings();
    d.Font1 = 16;  // 21 pixels
    d.Font2 = 20;  // 27 pixels
    Drawn big(0, 0, rect, d);
    EXPECT_EQ(big.Canvas.TextAtOrNothing(100, 670), "0.0 ");
    EXPECT_EQ(big.Canvas.TextAtOrNothing(100, 60 - 27 - 9), " Quirn ");
}

TEST_F(RecordWave, WindowLengthsOtherThanTheZoomSteps)
{
    RecordSines(4096, 1000, 100, 16);
    for (uint16_t n : {0, 1, 2, 1000}) {
        RecordData.Display_Number = n;
        Drawn drawn;
        EXPECT_EQ(drawn.Trace(kVoltage).size(), n < 2 ? 0u : n) << n;
    }
}

// ---------------------------------------------------------------------------
// The frame: redraw, paint, mouse and scroll bar.

// A window holding the record page, its paint box 1000 x 600: the band above
// the plot is round(600 * 0.04) = 24 high, a = round(1000 * 0.97) = 970, the
// plot (8, 24, 992, 564).
struct Page {
    std::unique_ptr<platform::TForm> Form = std::make_unique<platform::TForm>(nullptr);
    TFrame_Record* Frame = nullptr;
    platform::TCanvas* Canvas = nullptr;

    Page()
    {
        ResetRecording();
        DisplayControl = Settings();
        CreateRecordCanvas();
        Canvas = &Canvas_RecordWave->Canvas();
        Canvas->ClearLog();
        Canvas->SetLogging(true);
        Form->SetBounds(0, 0, 1040, 700);
        Frame = new TFrame_Record(Form.get());
        Frame->SetParent(Form.get());
        Frame->PaintBox1->SetAlign(platform::alNone);
        Frame->PaintBox1->SetBounds(0, 0, 1000, 600);
    }
    bool RedrawRequested() const { return Frame->Timer_Updata_Record_Display->Enabled(); }
    void NoRedrawPending()
    {
        Frame->Timer_Updata_Record_Display->SetEnabled(false);
        Frame->Timer1->SetEnabled(false);
    }
    int Redraws() const
    {
        int n = 0;
        for (const TDrawCall& c : Canvas->DrawLog()) n += c.Text == " Quirn ";
        return n;
    }
    void Down(int x, int y, platform::TMouseButton b = platform::mbLeft)
    {
        Frame->PaintBox1MouseDown(Frame->PaintBox1, b, {}, x, y);
    }
    void Move(int x, int y) { Frame->PaintBox1MouseMove(Frame->PaintBox1, {}, x, y); }
    void Up(int x, int y) { Frame->PaintBox1MouseUp(Frame->PaintBox1, platform::mbLeft, {}, x, y); }
    // The window start the last redraw labelled, at 800 samples per second.
    std::string FirstLabel() const
    {
        std::string text;
        for (const TDrawCall& c : Canvas->DrawLog())
            if (c.Op == TDrawOp::TextOut && c.Points[0] == TPoint(8, 569)) text = c.Text;
        return text;
    }
};

TEST(RecordPage, TheCanvasHasTheScreensSize)
{
    CreateRecordCanvas();
    ASSERT_NE(Canvas_RecordWave, nullptr);
    EXPECT_EQ(Canvas_RecordWave->Width(), 1920);
    EXPECT_EQ(Canvas_RecordWave->Height(), 1080);
    platform::TBitmap* first = Canvas_RecordWave;
    CreateRecordCanvas();
    EXPECT_EQ(Canvas_RecordWave, first);
}

TEST(RecordPage, TheFrameHoldsThePlotTheScrollBarAndTheRateLists)
{
    Page page;
    TFrame_Record& f = *page.Frame;
    EXPECT_EQ(f.Name(), "Frame_Record1");
    EXPECT_EQ(f.sScrollBar1->Align(), platform::alBottom);
    EXPECT_EQ(f.sScrollBar1->PageSize(), 0);
    EXPECT_EQ(f.sScrollBar1->Kind(), platform::sbHorizontal);
    EXPECT_EQ(f.Timer1->Interval(), 50u);
    EXPECT_EQ(f.Timer_Updata_Record_Display->Interval(), 10u);
    EXPECT_FALSE(f.Timer1->Enabled());
    EXPECT_FALSE(f.Timer_Updata_Record_Display->Enabled());
    EXPECT_FALSE(f.Memo1->Visible());
    EXPECT_FALSE(f.Memo2->Visible());
    EXPECT_EQ(f.Memo1->Lines().Lines(), (std::vector<std::string>{"800SPS", "1600SPS", "3200SPS"}));
    EXPECT_EQ(f.Memo2->Lines().Lines(), (std::vector<std::string>{"800SPS", "1600SPS"}));
}

TEST(RecordPage, ARedrawFillsDrawsForThePaintBoxAndCopies)
{
    Page page;
    RecordSines(4096, 1000, 100, 16);
    page.Frame->PaintBox1->Canvas().SetLogging(true);
    page.Frame->Timer_Updata_Record_Display->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return page.Redraws() == 1; }));
    EXPECT_FALSE(page.RedrawRequested());

    const auto& log = page.Canvas->DrawLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].Op, TDrawOp::FillRect);
    EXPECT_EQ(log[0].Rect, TRect(0, 0, 1000, 600));
    EXPECT_EQ(log[0].Brush.Color, kBackground);
    std::set<Segment> firstAndLast;
    for (const TDrawCall& c : log)
        if (c.Op == TDrawOp::LineTo && c.Pen.Style == platform::psDot)
            firstAndLast.insert({c.Points[0].X, c.Points[0].Y, c.Points[1].X, c.Points[1].Y});
    EXPECT_EQ(firstAndLast.count({8, 24, 992, 24}), 1u);
    EXPECT_EQ(firstAndLast.count({8, 564, 992, 564}), 1u);
    EXPECT_EQ(firstAndLast.count({8, 24, 8, 564}), 1u);
    EXPECT_EQ(page.FirstLabel(), "0.0 ");

    const auto& shown = page.Frame->PaintBox1->Canvas().DrawLog();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().Op, TDrawOp::CopyRect);
    EXPECT_EQ(shown.back().Rect, TRect(0, 0, 1920, 1080));
    EXPECT_EQ(shown.back().SourceRect, TRect(0, 0, 1920, 1080));
    EXPECT_EQ(shown.back().Source, page.Canvas);

    // Painting only copies.
    const size_t drawn = log.size();
    page.Frame->PaintBox1Paint(page.Frame->PaintBox1);
    EXPECT_EQ(page.Canvas->DrawLog().size(), drawn);
    EXPECT_EQ(page.Frame->PaintBox1->Canvas().DrawLog().back().Op, TDrawOp::CopyRect);
}

TEST(RecordPage, RequestsWithinTheIntervalGiveOneRedraw)
{
    Page page;
    for (int k = 0; k < 5; ++k) page.Frame->RequestRedraw();
    ASSERT_TRUE(PumpUntil([&] { return page.Redraws() == 1; }));
    PumpFor(100);
    EXPECT_EQ(page.Redraws(), 1);
}

TEST(RecordPage, ClicksOnTheTogglesSwitchTraces)
{
    // a = 970: the toggles from 8/12 a = 646.7, then 727.5, 808.3, 889.2.
    struct Case {
        platform::TMouseButton Button;
        int X, Y;
        int U, I, P, All;  // the flags afterwards, starting from 1 1 0 0
        bool Redraw;
    };
    const Case cases[] = {
        {platform::mbLeft, 55, 1, 1, 1, 0, 0, false},   {platform::mbRight, 700, 1, 1, 1, 0, 0, false},
        {platform::mbMiddle, 700, 1, 1, 1, 0, 0, false}, {platform::mbLeft, 56, 1, 1, 1, 0, 0, true},
        {platform::mbLeft, 646, 1, 1, 1, 0, 0, true},   {platform::mbLeft, 700, 24, 1, 1, 0, 0, true},
        {platform::mbLeft, 647, 23, 0, 1, 0, 0, true},  {platform::mbLeft, 727, 1, 0, 1, 0, 0, true},
        {platform::mbLeft, 728, 1, 1, 0, 0, 0, true},   {platform::mbLeft, 808, 1, 1, 0, 0, 0, true},
        {platform::mbLeft, 809, 1, 1, 1, 1, 1, true},   {platform::mbLeft, 889, 1, 1, 1, 1, 1, true},
        {platform::mbLeft, 890, 1, 1, 1, 1, 1, true},   {platform::mbLeft, 1500, -5, 1, 1, 1, 1, true},
    };
    Page page;
    for (const Case& c : cases) {
        SCOPED_TRACE("X " + std::to_string(c.X) + " Y " + std::to_string(c.Y));
        Record_WAVE_U1_Index = 1;
        Record_WAVE_I1_Index = 1;
        Record_WAVE_U1xI1_Index = 0;
        Record_WAVE_ALL_Index = 0;
        page.NoRedrawPending();
        page.Down(c.X, c.Y, c.Button);
        EXPECT_EQ(Record_WAVE_U1_Index, c.U);
        EXPECT_EQ(Record_WAVE_I1_Index, c.I);
        EXPECT_EQ(Record_WAVE_U1xI1_Index, c.P);
        EXPECT_EQ(Record_WAVE_ALL_Index, c.All);
        EXPECT_EQ(page.RedrawRequested(), c.Redraw);
        EXPECT_EQ(mouse_down_flag, 0) << "a press in the band starts no drag";
    }
}

TEST(RecordPage, TheAllToggleFollowsTheThreeTraces)
{
    Page page;
    // Power on: all three are on.
    page.Down(850, 10);
    EXPECT_EQ(Record_WAVE_ALL_Index, 1);
    // Any of them off turns it off.
    page.Down(700, 10);
    EXPECT_EQ(Record_WAVE_ALL_Index, 0);
    page.Down(700, 10);
    EXPECT_EQ(Record_WAVE_ALL_Index, 1);
    // The all toggle: everything off, then everything on.
    page.Down(950, 10);
    EXPECT_EQ((std::vector<int>{Record_WAVE_U1_Index, Record_WAVE_I1_Index, Record_WAVE_U1xI1_Index,
                                Record_WAVE_ALL_Index}),
              (std::vector<int>{0, 0, 0, 0}));
    page.Down(950, 10);
    EXPECT_EQ((std::vector<int>{Record_WAVE_U1_Index, Record_WAVE_I1_Index, Record_WAVE_U1xI1_Index,
                                Record_WAVE_ALL_Index}),
              (std::vector<int>{1, 1, 1, 1}));
    // Turning them on one by one turns it on.
    page.Down(950, 10);
    page.Down(700, 10);
    page.Down(780, 10);
    EXPECT_EQ(Record_WAVE_ALL_Index, 0);
    page.Down(850, 10);
    EXPECT_EQ(Record_WAVE_ALL_Index, 1);
}

TEST(RecordPage, DraggingMovesTheWindowAgainstTheMouse)
{
    Page page;
    RecordSines(10240, 1000, 100, 16);
    page.Frame->sScrollBar1->SetMax(10240);
    page.Frame->sScrollBar1->SetPosition(1000);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 1000u);
    page.NoRedrawPending();

    // A press below the band starts a drag; a press in it does not.
    page.Down(100, 24);
    EXPECT_EQ(mouse_down_flag, 0);
    page.Down(500, 25);
    EXPECT_EQ(mouse_down_flag, 1);
    EXPECT_EQ(mouse_shift, 500);

    // Ten pixels left: ten samples later; the scroll bar follows.
    page.NoRedrawPending();
    page.Move(490, 300);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 1010u);
    EXPECT_EQ(page.Frame->sScrollBar1->Position(), 1010);
    EXPECT_EQ(mouse_shift, 490);
    EXPECT_TRUE(page.Frame->Timer1->Enabled());
    EXPECT_TRUE(page.RedrawRequested());
    page.Move(520, 300);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 980u);

    // Before sample 0 the window wraps and starts at 0.
    page.Frame->sScrollBar1->SetPosition(5);
    page.Move(530, 300);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 0u);
    EXPECT_EQ(page.Frame->sScrollBar1->Position(), 0);

    // The drag and scroll moves pass through Timer1 to one redraw of the
    // window.
    page.NoRedrawPending();
    page.Canvas->ClearLog();
    page.Move(430, 300);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 100u);
    ASSERT_TRUE(PumpUntil([&] { return page.Redraws() == 1; }));
    EXPECT_EQ(page.FirstLabel(), "0.125 ");

    // A release below the band ends the drag; moves only move the cursor.
    page.Up(430, 25);
    EXPECT_EQ(mouse_down_flag, 0);
    EXPECT_EQ(mouse_shift, 0);
    page.NoRedrawPending();
    page.Move(300, 300);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 100u);
    EXPECT_EQ(mouse_shift, 300);
    EXPECT_FALSE(page.Frame->Timer1->Enabled());
    EXPECT_TRUE(page.RedrawRequested());
}

TEST(RecordPage, DraggingPastTheRecordingPlusOneWindowStartsAtZero)
{
    Page page;
    RecordSines(4096, 1000, 100, 16);
    page.Frame->sScrollBar1->SetMax(20000);
    page.Frame->sScrollBar1->SetPosition(4000);
    page.Down(800, 300);
    // Up to the recording's end + 512 the window stays where it was dragged;
    // the drawing starts it at the end.
    page.Move(300, 300);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 4500u);
    page.Move(192, 300);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 4608u);
    page.Canvas->ClearLog();
    page.Frame->Timer_Updata_Record_DisplayTimer(nullptr);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 4096u);
    EXPECT_EQ(page.FirstLabel(), "5.12 ");
    // Beyond it the window starts at 0.
    RecordData.Point_Start = 4608;
    page.Move(191, 300);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 0u);
    EXPECT_EQ(page.Frame->sScrollBar1->Position(), 0);
}

TEST(RecordPage, AReleaseInTheBandAlsoEndsTheDrag)
{
    Page page;
    RecordSines(4096, 1000, 100, 16);
    page.Frame->sScrollBar1->SetMax(4096);
    page.Down(500, 300);
    page.Move(450, 10);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 50u);
    page.Up(450, 10);
    EXPECT_EQ(mouse_down_flag, 0);
    EXPECT_EQ(mouse_shift, 450) << "the cursor stays where the release was";
    page.Move(400, 10);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 50u);
}

TEST(RecordPage, TheScrollBarMovesTheWindow)
{
    Page page;
    RecordSines(4096, 1000, 100, 16);
    page.Frame->sScrollBar1->SetMax(4096);
    testsupport::ShowForm(*page.Form);
    ASSERT_TRUE(PumpUntil([&] { return !page.Frame->Timer1->Enabled() && !page.RedrawRequested(); }));
    page.Canvas->ClearLog();

    testsupport::UserScrollTo(*page.Frame->sScrollBar1, 800);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 800u);
    EXPECT_TRUE(page.Frame->Timer1->Enabled());
    EXPECT_FALSE(page.RedrawRequested());
    ASSERT_TRUE(PumpUntil([&] { return page.Redraws() == 1; }));
    EXPECT_FALSE(page.Frame->Timer1->Enabled());
    EXPECT_EQ(page.FirstLabel(), "1.0 ");

    // A position set beyond the maximum arrives as the maximum.
    page.Frame->sScrollBar1->SetPosition(100000);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 4096u);
}

TEST(RecordPage, TheCursorFollowsTheMouseOverThePlot)
{
    Page page;
    RecordSines(4096, 1000, 100, 16);
    RecordData.U1Gene = 0.5f;
    testsupport::ShowForm(*page.Form);
    // Off the paint box, on the frame right of it.
    testsupport::UserMove(*page.Frame, 1010, 300);
    ASSERT_TRUE(PumpUntil([&] { return !page.RedrawRequested(); }));
    page.Canvas->ClearLog();

    testsupport::UserMove(*page.Frame->PaintBox1, 400, 300);
    EXPECT_EQ(DisplayPoint, 1);
    EXPECT_EQ(mouse_shift, 400);
    ASSERT_TRUE(PumpUntil([&] { return page.Redraws() == 1; }));
    bool line = false, caption = false;
    for (const TDrawCall& c : page.Canvas->DrawLog()) {
        line |= c.Op == TDrawOp::LineTo && c.Points[0] == TPoint(400, 24) && c.Points[1] == TPoint(400, 564) &&
                c.Pen.Style == platform::psDot;
        caption |= c.Text == "Voltage : ";
    }
    EXPECT_TRUE(line);
    EXPECT_TRUE(caption);

    // Leaving the plot hides the cursor.
    page.Canvas->ClearLog();
    testsupport::UserMove(*page.Frame, 1010, 300);
    EXPECT_EQ(DisplayPoint, 0);
    ASSERT_TRUE(PumpUntil([&] { return page.Redraws() == 1; }));
    for (const TDrawCall& c : page.Canvas->DrawLog()) ASSERT_NE(c.Text, "Voltage : ");
}

TEST(RecordPage, TheUserDragsThePlot)
{
    Page page;
    RecordSines(4096, 1000, 100, 16);
    page.Frame->sScrollBar1->SetMax(4096);
    page.Frame->sScrollBar1->SetPosition(2000);
    testsupport::ShowForm(*page.Form);
    testsupport::UserPress(*page.Frame->PaintBox1, 600, 300);
    testsupport::UserMove(*page.Frame->PaintBox1, 500, 310, true);
    testsupport::UserMove(*page.Frame->PaintBox1, 360, 320, true);
    testsupport::UserRelease(*page.Frame->PaintBox1, 360, 320);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 2240u);
    EXPECT_EQ(page.Frame->sScrollBar1->Position(), 2240);
    EXPECT_EQ(mouse_down_flag, 0);
    page.Canvas->ClearLog();
    ASSERT_TRUE(PumpUntil([&] { return page.Redraws() >= 1; }));
    // 2240 / 800 s.
    EXPECT_EQ(page.FirstLabel(), "2.8 ");
}

TEST(RecordPage, RecordTimeText)
{
    EXPECT_EQ(RecordTimeText(0), "Record Time: ") << "no record yet";
    EXPECT_EQ(RecordTimeText(0.5), "Record Time: " + platform::DateTimeToStr(0.5));
    const double t = platform::EncodeDateTime(2024, 5, 17, 14, 3, 9);
    EXPECT_EQ(RecordTimeText(t), "Record Time: " + platform::DateTimeToStr(t));
    EXPECT_EQ(RecordTimeText(std::nan("")), "Record Time: ");
    EXPECT_EQ(RecordTimeText(1e300), "Record Time: ");
}

}  // namespace

// ---------------------------------------------------------------------------
// In the main window.

namespace ovindratest {
namespace {

int Redraws(platform::TCanvas& canvas)
{
    int n = 0;
    for (const TDrawCall& c : canvas.DrawLog()) n += c.Text == " Quirn ";
    return n;
}

TEST_F(Ovindra, ZoomButtonsHalveAndDoubleTheWindowBetween64And512)
{
    StartProgram();  // no instrument: the message box is answered
    EXPECT_EQ(int{RecordData.Display_Number}, 256);
    TFrame_Record& page = *form->Frame_Record1;
    auto check = [&](platform::TSpeedButton* button, int before, int after, bool halfEnabled, bool doubleEnabled) {
        SCOPED_TRACE(button->Name() + " at " + std::to_string(before));
        RecordData.Display_Number = static_cast<uint16_t>(before);
        page.Timer_Updata_Record_Display->SetEnabled(false);
        button->Click();
        EXPECT_EQ(int{RecordData.Display_Number}, after);
        EXPECT_EQ(form->sSpeedButton17->Enabled(), halfEnabled);
        EXPECT_EQ(form->sSpeedButton26->Enabled(), doubleEnabled);
        EXPECT_TRUE(page.Timer_Updata_Record_Display->Enabled());
    };
    check(form->sSpeedButton17, 512, 256, true, true);
    check(form->sSpeedButton17, 256, 128, true, true);
    check(form->sSpeedButton17, 128, 64, false, true);
    check(form->sSpeedButton17, 64, 64, false, true);
    check(form->sSpeedButton26, 64, 128, true, true);
    check(form->sSpeedButton26, 128, 256, true, true);
    check(form->sSpeedButton26, 256, 512, true, false);
    check(form->sSpeedButton26, 512, 512, true, false);
    check(form->sSpeedButton17, 100, 100, true, true);
    form->sSpeedButton17->SetEnabled(false);
    check(form->sSpeedButton26, 100, 100, true, true);
}

// Zoomed out at the end of a recording, the window reaches back into it: the
// time labels are times that were recorded, the last one the recording's end,
// written whole inside the view.
TEST_F(Ovindra, ZoomingOutAtTheEndOfARecordingShowsItsLastSamples)
{
    StartProgram();
    testsupport::ShowForm(*form);
    testsupport::UserSelectTab(*form->sPageControl2, 3);
    TFrame_Record& page = *form->Frame_Record1;
    RecordSines(4096, 1000, 100, 16);  // 5.12 s at 800 samples per second
    page.sScrollBar1->SetMax(4096);
    RecordData.Display_Number = 64;
    RecordData.Point_Start = 4096 - 64;
    page.sScrollBar1->SetPosition(4096 - 64);
    platform::TCanvas& canvas = Canvas_RecordWave->Canvas();
    canvas.SetLogging(true);
    for (int n : {128, 256, 512}) {
        SCOPED_TRACE(n);
        canvas.ClearLog();
        testsupport::UserClick(*form->sSpeedButton26);
        ASSERT_EQ(int{RecordData.Display_Number}, n);
        EXPECT_EQ(int64_t{RecordData.Point_Start}, 4096 - n);
        ASSERT_TRUE(PumpUntil([&] { return Redraws(canvas) >= 1 && !page.Timer1->Enabled(); }));
        EXPECT_EQ(int64_t{RecordData.Point_Start}, 4096 - n);
        EXPECT_EQ(page.sScrollBar1->Position(), 4096 - n);
        double last = -1;
        const TDrawCall* end = nullptr;
        for (const TDrawCall& c : canvas.DrawLog()) {
            if (c.Op != TDrawOp::TextOut || c.Text.empty() || c.Text.back() != ' ') continue;
            char* rest = nullptr;
            const double seconds = std::strtod(c.Text.c_str(), &rest);
            if (rest == c.Text.c_str() || std::string(rest) != " ") continue;
            if (seconds > last) {
                last = seconds;
                end = &c;
            }
        }
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->Text, "5.12 ");
        EXPECT_LE(testsupport::TextBoxOf(*end).Ink.Right, page.PaintBox1->Width());
    }
}

TEST_F(Ovindra, TheRecordTabShowsTheRecordViewAndItsButtonsZoom)
{
    StartProgram();
    testsupport::ShowForm(*form);
    platform::TCanvas& canvas = Canvas_RecordWave->Canvas();
    canvas.SetLogging(true);
    PumpFor(50);
    canvas.ClearLog();
    // The tab change also asks the measurement page for a redraw, which
    // writes its own time into the same panel; held back here, it cannot
    // overtake the record view's on a slow machine.
    form->Timer_UpdataDisplay->SetInterval(600000);
    testsupport::UserSelectTab(*form->sPageControl2, 3);
    EXPECT_TRUE(form->Frame_Record1->Visible());
    ASSERT_TRUE(PumpUntil([&] { return Redraws(canvas) >= 1; }));
    EXPECT_EQ(form->PanelText(2), "Record Time: ") << "no record yet";

    testsupport::UserClick(*form->sSpeedButton17);
    EXPECT_EQ(int{RecordData.Display_Number}, 128);
    testsupport::UserClick(*form->sSpeedButton26);
    testsupport::UserClick(*form->sSpeedButton26);
    EXPECT_EQ(int{RecordData.Display_Number}, 512);
    EXPECT_FALSE(form->sSpeedButton26->Enabled());
    testsupport::UserClick(*form->sSpeedButton26);
    EXPECT_EQ(int{RecordData.Display_Number}, 512) << "a disabled button ignores the user";
}

TEST_F(Ovindra, ARecordingStreamedByTheInstrumentShowsUp)
{
    StartSim();
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
    DisplayControl = Settings(2);
    testsupport::ShowForm(*form);
    testsupport::UserSelectTab(*form->sPageControl2, 3);
    platform::TCanvas& canvas = Canvas_RecordWave->Canvas();
    canvas.SetLogging(true);

    // 3200 samples per second for 5 s: packets of 1024 samples every 0.32 s.
    ASSERT_EQ(form->sComboBox1->ItemIndex(), 2);
    form->sComboBox2->SetItemIndex(0);
    const double started = platform::Now();
    testsupport::UserClick(*form->sSpeedButton24);
    ASSERT_TRUE(PumpUntil([&] { return i_shift >= 2048 || !responder.Shown.empty(); }, 8000))
        << "samples " << i_shift << ", panel 3 " << form->PanelText(3);
    ASSERT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    ASSERT_GE(i_shift, 2048u) << responder.Shown.size();

    // The view follows the newest samples.
    TFrame_Record& page = *form->Frame_Record1;
    EXPECT_EQ(uint32_t{RecordData.Total_Record_quantity}, i_shift);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, i_shift - 256);
    EXPECT_EQ(page.sScrollBar1->Max(), 16384);
    EXPECT_EQ(page.sScrollBar1->Position(), static_cast<int>(i_shift) - 256);
    EXPECT_GE(double{RecordData.RecordDateTime}, started - 1.0 / 86400);
    ASSERT_TRUE(PumpUntil([&] { return Redraws(canvas) >= 1; }));

    // Stopped: the last window is drawn.
    testsupport::UserClick(*form->sSpeedButton25);
    // The packet on the line when the stop went out is taken whole: once the
    // instrument heard the stop and wrote all it had, every packet it wrote
    // is in (a stopped recording's blocks are no longer awaited, so the link
    // being free says nothing of them).
    ASSERT_TRUE(PumpUntil([&] {
        if (Record_RUN != 0 || Count(RecordRequest(0, 0, 0, 0)) != 1 || analyser->OutputPending() != 0) return false;
        const std::vector<sim::SentLogEntry> sent = analyser->Sent();
        const auto packets = std::count_if(sent.begin(), sent.end(),
                                           [](const sim::SentLogEntry& e) { return e.bytes.size() == 4109; });
        return RecordData.Total_Record_quantity == 1024 * packets;
    })) << "samples " << RecordData.Total_Record_quantity;
    const uint32_t total = RecordData.Total_Record_quantity;
    ASSERT_GE(total, 2048u);
    ASSERT_EQ(total % 1024, 0u);
    canvas.ClearLog();
    page.RequestRedraw();
    ASSERT_TRUE(PumpUntil([&] { return Redraws(canvas) == 1; }));
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, total - 256);
    EXPECT_EQ(form->PanelText(2), RecordTimeText(RecordData.RecordDateTime));

    // The first time label: the window's start at 1/3200 s per sample.
    const int width = page.PaintBox1->Width();
    const int height = page.PaintBox1->Height();
    const TRect plot(static_cast<int>(std::nearbyint(0.008L * width)), static_cast<int>(std::nearbyint(0.04L * height)),
                     static_cast<int>(std::nearbyint(0.992L * width)), static_cast<int>(std::nearbyint(0.94L * height)));
    platform::TBitmap scratch(200, 50);
    scratch.Canvas().SetLogging(true);
    PrintText(static_cast<float>((total - 256) * static_cast<long double>(1.0f / 3200)), scratch.Canvas(), 0, 0, " ", 6,
              1000, 1000);
    const std::string expectedLabel = scratch.Canvas().DrawLog().back().Text;
    bool labelled = false;
    std::vector<TPoint> voltage;
    for (const TDrawCall& c : canvas.DrawLog()) {
        labelled |= c.Op == TDrawOp::TextOut && c.Points[0] == TPoint(plot.Left, plot.Bottom + 5) &&
                    c.Text == expectedLabel;
        if (c.Op == TDrawOp::LineTo && c.Pen.Color == kVoltage) voltage.push_back(c.Points[1]);
    }
    EXPECT_TRUE(labelled) << expectedLabel;

    // The simulated sine: 256 samples are four cycles, so its peak reaches the
    // plot's top or bottom edge.
    ASSERT_EQ(voltage.size(), 255u);
    const int mid = plot.Top + plot.Height() / 2;
    auto byY = [](TPoint a, TPoint b) { return a.Y < b.Y; };
    const int top = std::min_element(voltage.begin(), voltage.end(), byY)->Y;
    const int bottom = std::max_element(voltage.begin(), voltage.end(), byY)->Y;
    EXPECT_TRUE(top == plot.Top || bottom == mid + (mid - plot.Top)) << top << " " << bottom;
    EXPECT_LT(top, mid - plot.Height() / 4);
    EXPECT_GT(bottom, mid + plot.Height() / 4);
}

}  // namespace
}  // namespace ovindratest
