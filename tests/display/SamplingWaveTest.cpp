// The sampled waveform view: grid and ticks, the traces' scaling, the power
// trace and legend, and the footer texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <set>
#include <tuple>

#include "analyser/display/Display.h"
#include "sim/Measurement.h"
#include "DisplayFixture.h"

using namespace displaytest;
using platform::TPoint;

namespace {

// W 500, H 400: zero line at y 230, divisions of 50 pixels each way.
const platform::TRect kRect(20, 30, 520, 430);
constexpr int kFooterY = 435;  // T + round(H/6*6) + H div 75

ovindra::SamplingDataType Sines(int count, double voltage, double current)
{
    ovindra::SamplingDataType data{};
    data.SamplingNumber = static_cast<uint16_t>(count);
    for (int i = 0; i < 512; ++i) {
        const double s = std::sin(2 * std::numbers::pi * i / 256);
        data.u_Sampling[i] = static_cast<int16_t>(std::lround(voltage * s));
        data.i_Sampling[i] = static_cast<int16_t>(std::lround(current * s));
    }
    return data;
}

struct Drawn {
    LoggingCanvas Canvas;
    explicit Drawn(const ovindra::SamplingDataType& data, bool power = false)
    {
        ovindra::DisplaySamplingWave(Canvas.C, kRect, Settings(0, power), data);
    }
    // The points of the trace drawn in this colour; the power trace's every
    // second line is a fill stroke.
    std::vector<TPoint> Trace(platform::TColor color) const
    {
        const auto lines = Canvas.Lines(color);
        const size_t step = color == kPower ? 2 : 1;
        std::vector<TPoint> points;
        for (size_t k = 0; k < lines.size(); k += step) {
            if (points.empty()) points.push_back(lines[k]->Points.at(0));
            EXPECT_EQ(lines[k]->Points.at(0), points.back()) << "trace not continuous at line " << k;
            points.push_back(lines[k]->Points.at(1));
        }
        return points;
    }
};

using Segment = std::tuple<int, int, int, int>;

std::set<Segment> ScaleLines(const LoggingCanvas& canvas, platform::TPenStyle style)
{
    std::set<Segment> out;
    for (const platform::TDrawCall* c : canvas.Lines(kScale))
        if (c->Pen.Style == style && c->Pen.Width == 1)
            out.insert({c->Points[0].X, c->Points[0].Y, c->Points[1].X, c->Points[1].Y});
    return out;
}

TEST(DisplaySamplingWave, GridOfEightByTenDivisionsWithTicksAcrossTheCentreLines)
{
    Drawn drawn(Sines(256, 1000, 100));
    std::set<Segment> dotted, ticks;
    for (int i = 0; i <= 8; ++i) dotted.insert({20, 30 + 50 * i, 520, 30 + 50 * i});
    for (int i = 0; i <= 10; ++i) dotted.insert({20 + 50 * i, 30, 20 + 50 * i, 430});
    // Ticks halfway between the grid lines, 2t = 8 pixels long (the first
    // pixel one in from the centre line minus t).
    for (int i = 0; i < 8; ++i) ticks.insert({267, 55 + 50 * i, 274, 55 + 50 * i});
    for (int i = 0; i < 10; ++i) ticks.insert({45 + 50 * i, 227, 45 + 50 * i, 234});
    EXPECT_EQ(ScaleLines(drawn.Canvas, platform::psDot), dotted);
    EXPECT_EQ(ScaleLines(drawn.Canvas, platform::psSolid), ticks);
}

TEST(DisplaySamplingWave, VoltagePeakReachesTheEdgesAndCurrentThreeDivisions)
{
    Drawn drawn(Sines(256, 1000, 100));
    const std::vector<TPoint> u = drawn.Trace(kVoltage);
    const std::vector<TPoint> i = drawn.Trace(kCurrent);
    ASSERT_EQ(u.size(), 256u);
    ASSERT_EQ(i.size(), 256u);
    auto byY = [](TPoint a, TPoint b) { return a.Y < b.Y; };
    EXPECT_EQ(std::min_element(u.begin(), u.end(), byY)->Y, 30);
    EXPECT_EQ(std::max_element(u.begin(), u.end(), byY)->Y, 430);
    EXPECT_EQ(std::min_element(i.begin(), i.end(), byY)->Y, 80);
    EXPECT_EQ(std::max_element(i.begin(), i.end(), byY)->Y, 380);
    EXPECT_EQ(u.front(), TPoint(20, 230));
    // 255 steps of 500/256 pixels.
    EXPECT_EQ(u.back().X, 518);
    for (size_t k = 0; k < u.size(); ++k) ASSERT_EQ(u[k].X, i[k].X) << k;

    // Both traces solid at the pen width, the voltage drawn last.
    const auto lines = drawn.Canvas.Calls(TDrawOp::LineTo);
    const auto lastTrace = std::find_if(lines.rbegin(), lines.rend(), [](const platform::TDrawCall* c) {
        return c->Pen.Color == kVoltage || c->Pen.Color == kCurrent;
    });
    EXPECT_EQ((*lastTrace)->Pen.Color, kVoltage);
    for (platform::TColor color : {kVoltage, kCurrent})
        for (const platform::TDrawCall* c : drawn.Canvas.Lines(color)) {
            ASSERT_EQ(c->Pen.Width, 2);
            ASSERT_EQ(c->Pen.Style, platform::psSolid);
        }
    EXPECT_EQ(drawn.Canvas.C.Pen().Width(), 1);
}

TEST(DisplaySamplingWave, FlatOrShortSignalsAndOversizedCounts)
{
    // A zero peak lies on the zero line.
    Drawn flat(Sines(256, 0, 100));
    for (const TPoint& p : flat.Trace(kVoltage)) ASSERT_EQ(p.Y, 230);

    // Fewer than two samples draw no trace.
    for (int count : {0, 1}) {
        Drawn drawn(Sines(count, 1000, 100), true);
        EXPECT_TRUE(drawn.Canvas.Lines(kVoltage).empty()) << count;
        EXPECT_TRUE(drawn.Canvas.Lines(kCurrent).empty()) << count;
        EXPECT_TRUE(drawn.Canvas.Lines(kPower).empty()) << count;
    }

    // A count beyond the arrays draws the 512 samples they hold.
    Drawn oversized(Sines(60000, 1000, 100), true);
    const std::vector<TPoint> u = oversized.Trace(kVoltage);
    ASSERT_EQ(u.size(), 512u);
    EXPECT_EQ(u.back().X, 519);
    EXPECT_EQ(oversized.Trace(kPower).size(), 512u);
}

TEST(DisplaySamplingWave, PowerTraceAndLegendOnlyWhenSwitchedOn)
{
    auto swatch = [](const LoggingCanvas& canvas, platform::TColor color) {
        for (const platform::TDrawCall* c : canvas.Calls(TDrawOp::FillRect))
            if (c->Brush.Color == color) return c->Rect;
        return platform::TRect();
    };
    Drawn off(Sines(256, 1000, 100), false);
    EXPECT_TRUE(off.Canvas.Lines(kPower).empty());
    EXPECT_FALSE(off.Canvas.HasText("Power"));
    EXPECT_EQ(swatch(off.Canvas, kPower), platform::TRect());
    EXPECT_EQ(swatch(off.Canvas, kVoltage), platform::TRect(95, 10, 110, 26));
    EXPECT_EQ(swatch(off.Canvas, kCurrent), platform::TRect(170, 10, 185, 26));
    EXPECT_EQ(TextAtDescription(off.Canvas, 120, 16), "\"Voltage\"");
    EXPECT_EQ(TextAtDescription(off.Canvas, 195, 16), "\"Current\"");

    Drawn on(Sines(256, 1000, 100), true);
    EXPECT_EQ(swatch(on.Canvas, kPower), platform::TRect(245, 10, 260, 26));
    EXPECT_EQ(TextAtDescription(on.Canvas, 270, 16), "\"Power\"");
    // u*i is a sine squared, never negative: its peak reaches three divisions
    // above the zero line, and every point after the first has a stroke down
    // to the zero line.
    const std::vector<TPoint> p = on.Trace(kPower);
    ASSERT_EQ(p.size(), 256u);
    auto byY = [](TPoint a, TPoint b) { return a.Y < b.Y; };
    EXPECT_EQ(std::min_element(p.begin(), p.end(), byY)->Y, 80);
    EXPECT_EQ(std::max_element(p.begin(), p.end(), byY)->Y, 230);
    std::set<Segment> strokes;
    for (const platform::TDrawCall* c : on.Canvas.Lines(kPower))
        if (c->Points[0].Y == 230 && c->Points[0].X == c->Points[1].X)
            strokes.insert({c->Points[0].X, 230, c->Points[1].X, c->Points[1].Y});
    for (size_t k = 1; k < p.size(); ++k)
        EXPECT_EQ(strokes.count({p[k].X, 230, p[k].X, p[k].Y}), 1u) << k;
    // The power trace is drawn first, under the grid.
    const auto& log = on.Canvas.Log();
    const auto firstPower = std::find_if(log.begin(), log.end(), [](const platform::TDrawCall& c) {
        return c.Op == TDrawOp::LineTo && c.Pen.Color == kPower;
    });
    const auto firstGrid = std::find_if(log.begin(), log.end(), [](const platform::TDrawCall& c) {
        return c.Op == TDrawOp::LineTo && c.Pen.Color == kScale;
    });
    EXPECT_LT(firstPower - log.begin(), firstGrid - log.begin());
}

TEST(DisplaySamplingWave, TitleAndFooterTags)
{
    Drawn drawn(Sines(256, 1000, 100));
    struct Tag {
        int X, Y;
        const char* Text;
        int Height;
        bool Italic;
    };
    const Tag tags[] = {
        {20, 13, " Quirn ", -13, true},
        {20, kFooterY, "SEC/DIV", -11, false},
        {145, kFooterY, "Vol/DIV", -11, false},
        {270, kFooterY, "Amp/DIV", -11, false},
        {395, kFooterY, "Trigger ", -11, false},
    };
    for (const Tag& t : tags) {
        const platform::TDrawCall* call = drawn.Canvas.TextAt(t.X, t.Y);
        ASSERT_NE(call, nullptr) << t.Text;
        EXPECT_EQ(call->Text, t.Text);
        EXPECT_EQ(call->Font.Height, t.Height);
        EXPECT_EQ(call->Font.Color, kBackground);
        EXPECT_EQ(call->Brush.Color, kScale);
        EXPECT_TRUE(call->Font.Style.Contains(platform::fsBold));
        EXPECT_EQ(call->Font.Style.Contains(platform::fsItalic), t.Italic);
    }
}

TEST(DisplaySamplingWave, FooterTextsPerDivisionAndTrigger)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float Frequency, Urms, Upeak, Irms, Ipeak;
        uint8_t Trigger;
        const char* Time;
        const char* Volts;
        const char* Amps;
        const char* TriggerText;
    };
    const Case cases[] = {
        {50, 230, 325.27f, 1, 1, 0, "4ms ", "81.32V ", "0.33A ", "DC"},
        {60, 230, 325.27f, 1, 1, 1, "3.33ms ", "81.32V ", "0.33A ", "VOL 0.5-500HZ"},
        {0, 0, 325.27f, 0, 1, 2, "4ms ", "50V ", "1A ", "VOL 40-500HZ"},
        {-50, -1, 325.27f, -1, 1, 3, "4ms ", "50V ", "1A ", "CUR 0.5-500HZ"},
        {kNaN, kNaN, 325.27f, kNaN, 1, 4, "4ms ", "50V ", "1A ", "CUR 40-500HZ"},
        {kInf, 1, kInf, 1, kNaN, 5, "0ms ", "INFV ", "NANA ", ""},
        {1e-30f, 1, -kInf, 1, 3e38f, 7, "1.99999999365785E32ms ", "-INFV ", "1.00000000183259E38A ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Time + std::string(" ") + c.Volts + c.Amps);
        ovindra::SamplingDataType data = Sines(256, 1000, 100);
        data.U_Frequency = c.Frequency;
        data.U_rms = c.Urms;
        data.U_peak = c.Upeak;
        data.I_rms = c.Irms;
        data.I_peak = c.Ipeak;
        data.Trigger = c.Trigger;
        Drawn drawn(data);
        // Right of their tags: 5|h|, 5|h|, 6|h| and 5|h|.
        EXPECT_EQ(TextAtDescription(drawn.Canvas, 75, kFooterY), std::string("\"") + c.Time + "\"");
        EXPECT_EQ(TextAtDescription(drawn.Canvas, 200, kFooterY), std::string("\"") + c.Volts + "\"");
        EXPECT_EQ(TextAtDescription(drawn.Canvas, 336, kFooterY), std::string("\"") + c.Amps + "\"");
        const platform::TDrawCall* trigger = drawn.Canvas.TextAt(450, kFooterY);
        ASSERT_NE(trigger, nullptr);
        EXPECT_EQ(trigger->Text, c.TriggerText);
        EXPECT_EQ(trigger->Font.Color, kScale);
        EXPECT_EQ(trigger->Brush.Color, kBackground);
    }
}

// The simulated instrument's measurement as the views get it: the footer's
// time per division, the grid and the samples tell the same time (ten
// divisions hold the two periods of the block, a period ends on the middle
// grid line), and the harmonic analysis of one period finds the waveform's
// harmonics in their own bins.
TEST(DisplaySamplingWave, SimulatorMeasurementAgreesWithLabelGridAndHarmonics)
{
    struct Case {
        double Frequency;
        const char* Time;
    } cases[] = {{50, "4ms "}, {60, "3.33ms "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Time);
        sim::Waveform wave;
        wave.frequency = c.Frequency;
        const sim::SamplingRegisters block = sim::Measure(wave, sim::FactorySettings(), {});
        ovindra::SamplingDataType data{};
        static_assert(sizeof(block) == ovindra::kSamplingRegisterBytes);
        std::memcpy(&data, &block, ovindra::kSamplingRegisterBytes);
        ASSERT_EQ(data.SamplingNumber, 512);
        ASSERT_EQ(data.N, 256);

        Drawn drawn(data);
        EXPECT_EQ(TextAtDescription(drawn.Canvas, 75, kFooterY), std::string("\"") + c.Time + "\"");
        // Five divisions of the stated time make one period.
        EXPECT_NEAR(5 * std::atof(c.Time), 1000 / c.Frequency, 0.05);
        // The voltage starts rising through zero at the left edge and again
        // after one period, on the middle grid line (x 270), and nowhere else.
        const std::vector<TPoint> trace = drawn.Trace(kVoltage);
        std::vector<int> rising;
        for (size_t k = 1; k < trace.size(); ++k)
            if (trace[k - 1].Y > 230 && trace[k].Y <= 230) rising.push_back(trace[k].X);
        ASSERT_EQ(rising.size(), 1u);
        EXPECT_NEAR(rising[0], 270, 1);

        ovindra::HarmonicValues h;
        ovindra::AnalyseHarmonics(data, h);
        EXPECT_NEAR(h.U_Z_Data[1], 230, 1.0);
        EXPECT_NEAR(h.U_Z_Data[3] / h.U_Z_Data[1], 0.03, 0.002);
        EXPECT_NEAR(h.U_Z_Data[5] / h.U_Z_Data[1], 0.02, 0.002);
        EXPECT_NEAR(h.U_Z_Data[2] / h.U_Z_Data[1], 0, 0.002);
        EXPECT_NEAR(h.I_Z_Data[1], 5, 0.05);
        EXPECT_NEAR(h.I_Z_Data[7] / h.I_Z_Data[1], 0.03, 0.002);
    }
}

}  // namespace
