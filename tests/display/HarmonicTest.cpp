// The harmonic analysis and its four views: bar charts and tables of the
// voltage and the current, and the selection boxes above them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "analyser/display/Display.h"
#include "DisplayFixture.h"

using namespace displaytest;
using platform::TPoint;

namespace {

constexpr double kRoot2 = 1.4142135623731;

// Samples of Amplitude counts at `Harmonic` periods per Period samples, plus
// an Offset, over the whole array.
void Fill(int16_t* samples, double amplitude, int period, int harmonic = 1, double offset = 0)
{
    for (int i = 0; i < 512; ++i)
        samples[i] = static_cast<int16_t>(
            std::lround(offset + amplitude * std::sin(2 * std::numbers::pi * harmonic * i / period)));
}

ovindra::SamplingDataType Measurement(int n, float uGene = 0.01f, float iGene = 0.001f)
{
    ovindra::SamplingDataType data{};
    data.N = static_cast<uint16_t>(n);
    data.SamplingNumber = 512;
    data.UGene = uGene;
    data.IGene = iGene;
    return data;
}

ovindra::HarmonicValues Analyse(const ovindra::SamplingDataType& data)
{
    ovindra::HarmonicValues values;
    ovindra::AnalyseHarmonics(data, values);
    return values;
}

TEST(AnalyseHarmonics, SineGivesTheRmsOfItsHarmonicAndOffsetTheDcValue)
{
    ovindra::SamplingDataType data = Measurement(256);
    Fill(data.u_Sampling, 1000, 256);
    Fill(data.i_Sampling, 0, 256, 1, 200);
    const ovindra::HarmonicValues v = Analyse(data);

    EXPECT_NEAR(v.U_Z_Data[1], 10 / kRoot2, 5e-4);  // 7.0711 V of samples rounded to counts
    EXPECT_NEAR(v.U_Z_Data[0], 0, 1e-4);
    for (int k = 2; k <= 127; ++k) ASSERT_NEAR(v.U_Z_Data[k], 0, 1e-3) << k;
    // DC: the doubled bin-0 magnitude halved.
    EXPECT_FLOAT_EQ(v.I_Z_Data[0], 0.2f);
    for (int k = 1; k <= 127; ++k) ASSERT_NEAR(v.I_Z_Data[k], 0, 1e-5) << k;
    for (int k = 128; k < ovindra::kHarmonicEntries; ++k) {
        ASSERT_EQ(v.U_Z_Data[k], 0.0f) << k;
        ASSERT_EQ(v.I_Z_Data[k], 0.0f) << k;
    }
}

TEST(AnalyseHarmonics, TransformLengthIsNRaisedTo128AndLimitedTo512)
{
    // One period of the signal is 128 samples: a transform of 128 sees it as
    // harmonic 1, one of 256 as harmonic 2, one of 512 as harmonic 4.
    struct Case {
        int N;
        int Harmonic;
    };
    const Case cases[] = {{0, 1}, {100, 1}, {127, 1}, {128, 1}, {256, 2}, {512, 4}, {513, 4}, {65535, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("N " + std::to_string(c.N));
        ovindra::SamplingDataType data = Measurement(c.N);
        Fill(data.u_Sampling, 1000, 128);
        const ovindra::HarmonicValues v = Analyse(data);
        EXPECT_NEAR(v.U_Z_Data[c.Harmonic], 10 / kRoot2, 5e-4);
        // Below half the transform length; above it the bins mirror.
        const int half = std::clamp(c.N, 128, 512) / 2;
        for (int k = 0; k < std::min(half, 128); ++k) {
            if (k == c.Harmonic) continue;
            ASSERT_NEAR(v.U_Z_Data[k], 0, 1e-3) << k;
        }
    }
}

// The page's harmonic rectangle for paint boxes of 502 x 302 and 1011 x 302:
// usable width W' = 996 - 20 = 976, h = -11, baseline at 273, G = 252.
const platform::TRect kRect(5, 21, 1001, 302);
constexpr int kBase = 273;
constexpr int kBoxLeft[4] = {527, 644, 761, 878};  // round(W' * 0.54 ...) from x = 0

struct Drawn {
    LoggingCanvas Canvas;
    Drawn(const ovindra::SamplingDataType& data, int view)
    {
        ovindra::DisplayHarmonicWave(Canvas.C, kRect, Settings(view), data, 0);
    }
    // The bars, left to right.
    std::vector<const platform::TDrawCall*> Bars() const { return Canvas.Calls(TDrawOp::Rectangle); }
};

TEST(DisplayHarmonicWave, SelectionBoxesWithTheCheckMarkOnTheChosenView)
{
    const platform::TColor boxColor[4] = {kVoltage, kVoltage, kCurrent, kCurrent};
    const char* const caption[4] = {"Voltage", "Report", "Current", "Report"};
    for (int view = 0; view <= 4; ++view) {
        SCOPED_TRACE("view " + std::to_string(view));
        Drawn drawn(Measurement(256), view);
        const auto checks = drawn.Canvas.Texts("\xE2\x88\x9A");
        ASSERT_EQ(checks.size(), view < 4 ? 1u : 0u);
        for (int k = 0; k < 4; ++k) {
            // A square of |h| whose top is T + h + round(0.3h).
            bool box = false;
            for (const platform::TDrawCall* c : drawn.Canvas.Calls(TDrawOp::FillRect))
                box |= c->Rect == platform::TRect(kBoxLeft[k], 7, kBoxLeft[k] + 11, 18) && c->Brush.Color == boxColor[k];
            EXPECT_TRUE(box) << k;
            const platform::TDrawCall* text = drawn.Canvas.TextAt(kBoxLeft[k] + 15, 6);
            ASSERT_NE(text, nullptr) << k;
            EXPECT_EQ(text->Text, caption[k]);
            const bool chosen = k == view;
            EXPECT_EQ(text->Font.Color, chosen ? kBackground : kScale) << k;
            EXPECT_EQ(text->Brush.Color, chosen ? kScale : kBackground) << k;
            if (chosen) {
                EXPECT_EQ(checks[0]->Points.at(0), TPoint(kBoxLeft[k], 6));
                EXPECT_EQ(checks[0]->Font.Color, platform::clBlack);
                EXPECT_FALSE(checks[0]->Opaque);
            }
        }
    }
    // Any other view draws the boxes and nothing else.
    Drawn none(Measurement(256), 4);
    EXPECT_TRUE(none.Canvas.Calls(TDrawOp::LineTo).empty());
    EXPECT_TRUE(none.Bars().empty());
    EXPECT_EQ(none.Canvas.Calls(TDrawOp::TextOut).size(), 4u);
}

TEST(DisplayHarmonicWave, BarChartAxisGridAndCaptions)
{
    Drawn drawn(Measurement(256), 0);
    const LoggingCanvas& canvas = drawn.Canvas;
    const auto lines = canvas.Lines(kScale);
    ASSERT_FALSE(lines.empty());
    // The baseline, two pixels wide, to L + W' + round(W' * 0.01).
    EXPECT_EQ(lines[0]->Points.at(0), TPoint(5, kBase));
    EXPECT_EQ(lines[0]->Points.at(1), TPoint(991, kBase));
    EXPECT_EQ(lines[0]->Pen.Width, 2);
    // Ten dotted lines at tenths of G from the top line.
    const int grid[10] = {21, 46, 71, 96, 121, 147, 172, 197, 222, 247};
    for (int j = 0; j < 10; ++j) {
        EXPECT_EQ(lines[1 + j]->Points.at(0), TPoint(5, grid[j])) << j;
        EXPECT_EQ(lines[1 + j]->Points.at(1), TPoint(991, grid[j])) << j;
        EXPECT_EQ(lines[1 + j]->Pen.Style, platform::psDot) << j;
        EXPECT_EQ(lines[1 + j]->Pen.Width, 1) << j;
    }
    // Ticks and captions every fifth harmonic, below the baseline.
    EXPECT_EQ(lines.size(), 1u + 10u + 10u);
    EXPECT_EQ(lines[11]->Points.at(0), TPoint(103, 272));  // harmonic 5 at L + round(5 * 976 / 50)
    EXPECT_EQ(lines[11]->Points.at(1), TPoint(103, 277));
    EXPECT_EQ(lines[20]->Points.at(0), TPoint(981, 272));  // harmonic 50
    const std::pair<TPoint, const char*> captions[] = {
        {{5, 277}, "0"}, {{5, 7}, "100%"}, {{100, 277}, "5"}, {{194, 277}, "10"}, {{975, 277}, "50"},
    };
    for (const auto& [at, text] : captions) {
        const platform::TDrawCall* call = canvas.TextAt(at.X, at.Y);
        ASSERT_NE(call, nullptr) << text;
        EXPECT_EQ(call->Text, text);
        EXPECT_EQ(call->Font.Color, kScale);
        EXPECT_EQ(call->Brush.Color, kBackground);
    }
}

TEST(DisplayHarmonicWave, BarsScaleToTheLargestOfHarmonicsZeroToFifty)
{
    // A DC value of 3 V above a fundamental of 0.7071 V: the DC bar reaches
    // the top line.
    ovindra::SamplingDataType dc = Measurement(256);
    Fill(dc.u_Sampling, 100, 256, 1, 300);
    Drawn withDc(dc, 0);
    auto bars = withDc.Bars();
    ASSERT_EQ(bars.size(), 51u);
    EXPECT_EQ(bars[0]->Rect, platform::TRect(3, 21, 7, kBase));
    EXPECT_EQ(bars[1]->Rect, platform::TRect(23, kBase - 59, 27, kBase));  // trunc(252 / 3 * 0.7071)
    EXPECT_EQ(bars[2]->Rect.Top, kBase);
    EXPECT_EQ(bars[0]->Pen.Color, kVoltage);
    EXPECT_EQ(bars[0]->Brush.Color, kVoltage);
    EXPECT_EQ(bars[0]->Pen.Style, platform::psSolid);
    EXPECT_EQ(withDc.Canvas.C.Brush().Color(), kBackground);

    // A larger harmonic 60 takes no part: the fundamental reaches the top.
    ovindra::SamplingDataType high = Measurement(256);
    for (int i = 0; i < 512; ++i)
        high.i_Sampling[i] = static_cast<int16_t>(std::lround(1000 * std::sin(2 * std::numbers::pi * i / 256) +
                                                              3000 * std::sin(2 * std::numbers::pi * 60 * i / 256)));
    Drawn current(high, 2);
    bars = current.Bars();
    ASSERT_EQ(bars.size(), 51u);
    EXPECT_EQ(bars[1]->Rect.Top, 21);
    EXPECT_EQ(bars[1]->Brush.Color, kCurrent);

    // Nothing measured, or nothing but values without meaning: flat bars.
    ovindra::SamplingDataType bad = Measurement(256, std::numeric_limits<float>::infinity(),
                                                std::numeric_limits<float>::quiet_NaN());
    Fill(bad.u_Sampling, 1000, 256);
    Fill(bad.i_Sampling, 1000, 256);
    for (const auto& [data, view] : {std::pair{Measurement(256), 0}, std::pair{bad, 0}, std::pair{bad, 2}}) {
        Drawn flat(data, view);
        const auto flatBars = flat.Bars();
        ASSERT_EQ(flatBars.size(), 51u);
        for (const platform::TDrawCall* bar : flatBars) ASSERT_EQ(bar->Rect.Top, kBase);
    }
}

TEST(DisplayHarmonicWave, VoltageTableShowsRmsAndShareOfTheFundamental)
{
    ovindra::SamplingDataType data = Measurement(256);
    Fill(data.u_Sampling, 1000, 256);
    Drawn drawn(data, 1);
    const LoggingCanvas& canvas = drawn.Canvas;

    // Harmonic 1 is row 1 of group 0: y = T + round(G * 0.205); RMS at
    // L + trunc(W'/42), %F at L + trunc(W'/42 * 3.5).
    const platform::TDrawCall* rms = canvas.TextAt(28, 73);
    ASSERT_NE(rms, nullptr);
    EXPECT_EQ(rms->Text, "7.1V");
    EXPECT_EQ(rms->Font.Color, kVoltage);
    EXPECT_EQ(rms->Font.Height, -15);
    EXPECT_EQ(rms->Brush.Color, kBackground);
    EXPECT_EQ(TextAtDescription(canvas, 86, 73), "\"100.0%\"");
    EXPECT_EQ(TextAtDescription(canvas, 28, 47), "\"0.0V\"");    // DC
    EXPECT_EQ(TextAtDescription(canvas, 86, 47), "\"0.0%\"");
    EXPECT_EQ(TextAtDescription(canvas, 841, 249), "\"0.0V\"");  // harmonic 53, the last cell

    // Header tags and harmonic numbers.
    const std::pair<TPoint, const char*> tags[] = {
        {{12, 29}, "n"},   {{31, 29}, "RMS"}, {{89, 29}, "%F"}, {{170, 29}, "n"}, {{844, 29}, "RMS"},
        {{12, 76}, "1"},   {{167, 76}, "10"}, {{815, 76}, "46"}, {{815, 252}, "53"},
    };
    for (const auto& [at, text] : tags) {
        const platform::TDrawCall* call = canvas.TextAt(at.X, at.Y);
        ASSERT_NE(call, nullptr) << text;
        EXPECT_EQ(call->Text, text);
        EXPECT_EQ(call->Font.Color, kBackground);
        EXPECT_EQ(call->Brush.Color, kScale);
    }
    // Baseline one pixel wide, then a dotted line per row.
    const auto lines = canvas.Lines(kScale);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0]->Pen.Width, 1);
    EXPECT_EQ(lines[0]->Pen.Style, platform::psSolid);
    EXPECT_EQ(lines[0]->Points.at(0), TPoint(5, kBase));
    EXPECT_EQ(lines[10]->Points.at(0), TPoint(5, 247));
    EXPECT_EQ(lines[10]->Pen.Style, platform::psDot);
}

TEST(DisplayHarmonicWave, CurrentTableWithoutFundamentalDividesByTheGuard)
{
    ovindra::SamplingDataType data = Measurement(256);
    Fill(data.i_Sampling, 0, 256, 1, 200);
    Drawn drawn(data, 3);
    const LoggingCanvas& canvas = drawn.Canvas;
    // The current table truncates its rows: DC at T + trunc(G * 0.105).
    const platform::TDrawCall* dc = canvas.TextAt(28, 47);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->Text, "0.2A");
    EXPECT_EQ(dc->Font.Color, kCurrent);
    // 0.2 A of a 1e-6 A fundamental: 200000, shown in thousands and cut to
    // five characters.
    EXPECT_EQ(TextAtDescription(canvas, 86, 47), "\"20000 K%\"");
    // The fundamental itself now reads as the guard value.
    EXPECT_EQ(TextAtDescription(canvas, 28, 72), "\"0.0A\"");
    EXPECT_EQ(TextAtDescription(canvas, 86, 72), "\"100.0%\"");
}

TEST(DisplayHarmonicWave, ValuesWithoutMeaningAreWrittenNotRaised)
{
    ovindra::SamplingDataType data = Measurement(256, std::numeric_limits<float>::infinity(), -1e30f);
    Fill(data.u_Sampling, 1000, 256);
    Fill(data.i_Sampling, 1000, 256);
    for (int view : {1, 3}) {
        LoggingCanvas canvas;
        ASSERT_NO_THROW(ovindra::DisplayHarmonicWave(canvas.C, kRect, Settings(view), data, 0)) << view;
        EXPECT_FALSE(canvas.Calls(TDrawOp::TextOut).empty());
    }
}

}  // namespace
