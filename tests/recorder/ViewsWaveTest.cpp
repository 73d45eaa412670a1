// The record views' redraw (DrawWave) checked through the draw log of its two
// pictures: grid and its phase, the window of samples, the rows of each range
// mode, the out-of-range triangles, the percent scale, the statistics and the
// status texts, with bad samples (NaN "no value", infinities, 1e30) and empty
// windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "recorder/views/RecordWave.h"
#include "recorder/views/ValueFormat.h"
#include "tests/support/DrawLog.h"

using namespace rekvar;
using platform::TDrawCall;
using platform::TDrawOp;
using platform::TPoint;
using testsupport::CallsOf;
using testsupport::FindText;
using testsupport::TextsDrawn;

namespace {

constexpr double kDay = 46000.0;  // a day in 2025

// A record set of n rows: channel c's sample i is value(c, i); row i's time
// stamp is kDay + i seconds.
struct Recording {
    std::array<std::vector<float>, ViewChannelCount> Channels;
    std::vector<double> Times;
    std::array<std::string, ViewChannelCount> Units;

    template <class F>
    Recording(int n, F value)
    {
        for (int c = 0; c < ViewChannelCount; ++c) {
            Channels[c].resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) Channels[c][static_cast<size_t>(i)] = value(c, i);
            Units[c] = "V";
        }
        for (int i = 0; i < n; ++i) Times.push_back(kDay + i / 86400.0);
    }
    WaveData Data(bool fileValid = true) const
    {
        WaveData d;
        d.FileValid = fileValid;
        d.Count = static_cast<int32_t>(Times.size());
        for (int c = 0; c < ViewChannelCount; ++c) {
            d.Channels[c] = Channels[c].data();
            d.Units[c] = &Units[c];
        }
        d.TimeStamps = Times.data();
        return d;
    }
};

class WaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitRecordViewsFor(1920, 1080);
        Frame.WavePic = &RecWavePic;
        Frame.ScalePic = &RecScalePic;
        Frame.W = 400;
        Frame.H = 332;  // band of 300 pixels from y = 16 to 316; s = 0.6
        Frame.PW = 50;
        Frame.PH = 245;  // statistics rows every 10 pixels from y = 10
        for (int c = 0; c < ViewChannelCount; ++c) Frame.NameColors[c] = ChannelTraceColor[c];
        Wave().SetLogging(true);
        Scale().SetLogging(true);
    }
    platform::TCanvas& Wave() { return *RecWavePic.Canvas; }
    platform::TCanvas& Scale() { return *RecScalePic.Canvas; }
    // The trace polylines, in channel order of the shown channels.
    std::vector<TDrawCall> Traces() { return CallsOf(Wave(), TDrawOp::Polyline); }
    WaveResult Draw(const Recording& r, bool fileValid = true)
    {
        Wave().ClearLog();
        Scale().ClearLog();
        return DrawWave(LiveViewState, r.Data(fileValid), Frame);
    }
    // Every channel at zoom factor 1, so a value of 500 is 100 % of the band.
    void UnitZoom()
    {
        for (float& z : RecZoomFactor) z = 1;
    }
    WaveFrame Frame;
};

TEST_F(WaveTest, StartStateAndPictures)
{
    EXPECT_EQ(RecDisplayStep, 1);
    EXPECT_EQ(OpenScrollPos, 0);
    for (int c = 0; c < ViewChannelCount; ++c) {
        EXPECT_EQ(RecZoomIndex[c], 2);
        // The factor matches the start index, so the first zoom step goes the
        // way its button says.
        EXPECT_FLOAT_EQ(OpenZoomFactor[c], 0.25f);
        EXPECT_TRUE(RecShowChannel[c]);
    }
    EXPECT_EQ(RecWavePic.Bitmap->Width(), 2400);
    EXPECT_EQ(RecWavePic.Bitmap->Height(), 1600);
    EXPECT_EQ(OpenScalePic.Bitmap->Width(), 1920);
    EXPECT_EQ(RecWavePic.Rect, platform::TRect(0, 0, 1920, 1080));
    EXPECT_EQ(TraceY[11].size(), 1920u);
}

TEST_F(WaveTest, GridLinesFollowThePhase)
{
    RecGridPhase = 7;
    const WaveResult r = Draw(Recording(0, [](int, int) { return 0.0f; }));
    EXPECT_FALSE(r.HasData);
    const auto fills = CallsOf(Wave(), TDrawOp::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].Brush.Color, WaveBackColor);
    EXPECT_EQ(fills[0].Rect, RecWavePic.Rect);
    const auto lines = CallsOf(Wave(), TDrawOp::LineTo);
    ASSERT_EQ(lines.size(), 11u + 21u);  // 400 div 20 + 1 vertical lines
    for (int k = 0; k <= 10; ++k) {
        EXPECT_EQ(lines[k].Points[0], TPoint(0, 16 + 30 * k));
        EXPECT_EQ(lines[k].Points[1], TPoint(400, 16 + 30 * k));
        EXPECT_EQ(lines[k].Pen.Style, platform::psDot);
        EXPECT_EQ(lines[k].Pen.Color, WaveGridColor);
    }
    for (int k = 0; k <= 20; ++k) {
        EXPECT_EQ(lines[11 + k].Points[0], TPoint(20 * k + 7, 16));
        EXPECT_EQ(lines[11 + k].Points[1], TPoint(20 * k + 7, 316));
    }
    EXPECT_TRUE(Traces().empty());
}

TEST_F(WaveTest, WindowRunsFromTheNewestSampleAtTheLeft)
{
    // Sample i of channel c is i + c; with step 3 and scroll 10 of 1000 rows,
    // point j is sample 989 - 3j, and N = 989 div 3 capped at W = 400.
    UnitZoom();
    RecDisplayStep = 3;
    RecScrollPos = 10;
    const Recording rec(1000, [](int c, int i) { return static_cast<float>(i % 100 + c); });
    const WaveResult r = Draw(rec);
    ASSERT_TRUE(r.HasData);
    EXPECT_EQ(r.Status[0], "Dispaly Step:3");
    EXPECT_EQ(r.Status[1], "Dispaly Length:329");
    EXPECT_EQ(r.Status[2], "Start:" + platform::DateTimeToStr(rec.Times[989 - 3 * 328]));
    EXPECT_EQ(r.Status[3], "End:" + platform::DateTimeToStr(rec.Times[989]));
    EXPECT_EQ(r.Status[4], "Total records:1000");
    for (int j : {0, 1, 328}) EXPECT_EQ(TraceValue[2][static_cast<size_t>(j)], static_cast<float>((989 - 3 * j) % 100 + 2));

    // More samples than columns: N = W, the oldest drawn one at x = W - 1.
    RecDisplayStep = 1;
    const WaveResult wide = Draw(rec);
    EXPECT_EQ(wide.Status[1], "Dispaly Length:400");
    const auto traces = Traces();
    ASSERT_EQ(traces.size(), 12u);
    EXPECT_EQ(traces[0].Points.size(), 401u);
    EXPECT_EQ(traces[0].Points.back().X, 399);
    EXPECT_EQ(traces[0].Pen.Width, 2);
    EXPECT_EQ(traces[0].Pen.Color, ChannelTraceColor[0]);

    // Two samples: one point at x = 0; start and end are the second sample.
    RecScrollPos = 0;
    const Recording two(2, [](int, int i) { return static_cast<float>(i); });
    const WaveResult r2 = Draw(two);
    EXPECT_EQ(r2.Status[1], "Dispaly Length:1");
    EXPECT_EQ(r2.Status[2], "Start:" + platform::DateTimeToStr(two.Times[1]));
    EXPECT_EQ(r2.Status[3], "End:" + platform::DateTimeToStr(two.Times[1]));
    EXPECT_EQ(r2.Status[4], "Total records:2");
}

TEST_F(WaveTest, RowsByRangeMode)
{
    // value x zoom (1) x s (0.6) gives v; the row then depends on the mode.
    struct Case {
        int mode;
        float value;
        int row;
    };
    const Case cases[] = {
        {0, 500, 16},   {0, 0, 316},  {0, -10, 322},  // 100 %, 0 %, below
        {1, 500, 16},   {1, -500, 316}, {1, 0, 166},
        {1, 5, 164},    {1, 25.0f / 3, 164},  // v = 3 and 5: v / 2 rounds halves to even (2)
        {2, 0, 16},     {2, -500, 316},
    };
    UnitZoom();
    for (const Case& k : cases) {
        RecRangeMode = k.mode;
        const Recording rec(2, [&](int, int) { return k.value; });
        Draw(rec);
        const auto traces = Traces();
        ASSERT_EQ(traces.size(), 12u);
        EXPECT_EQ(traces[0].Points.back().Y, k.row) << "mode " << k.mode << " value " << k.value;
    }
}

TEST_F(WaveTest, TrianglesMarkPointsBeyondTheBox)
{
    // Mode 0: y = 316 - v. Rows 0 and H raise nothing; -1 and H + 1 do.
    UnitZoom();
    auto row = [](int y) { return static_cast<float>((316 - y) / 0.6); };
    struct Case {
        int y;
        bool top, bottom;
    };
    for (const Case& k : {Case{0, false, false}, Case{332, false, false}, Case{-1, true, false}, Case{333, false, true}}) {
        const Recording rec(3, [&](int c, int) { return c == 7 ? row(k.y) : 100.0f; });
        Draw(rec);
        EXPECT_EQ(RecOffTop[7], k.top) << k.y;
        EXPECT_EQ(RecOffBottom[7], k.bottom) << k.y;
        EXPECT_FALSE(RecOffTop[6] || RecOffBottom[6]);
        const auto marks = CallsOf(Wave(), TDrawOp::Polygon);
        ASSERT_EQ(marks.size(), (k.top || k.bottom) ? 1u : 0u);
        if (marks.empty()) continue;
        // Channel H's marks stand between G's and I's: x from W - 60 to W - 50.
        const std::vector<TPoint> up = {TPoint(340, 5), TPoint(350, 5), TPoint(345, 0)};
        const std::vector<TPoint> down = {TPoint(340, 326), TPoint(350, 326), TPoint(345, 331)};
        EXPECT_EQ(marks[0].Points, k.top ? up : down);
        EXPECT_EQ(marks[0].Brush.Color, ChannelTraceColor[7]);
        EXPECT_EQ(marks[0].Pen.Width, 1);
    }
}

TEST_F(WaveTest, ChannelSwitchedOffKeepsItsStatistics)
{
    UnitZoom();
    RecShowChannel[1] = false;
    Frame.PW = 250;
    const Recording rec(3, [](int c, int) { return c == 1 ? 2000.0f : 100.0f; });
    const WaveResult r = Draw(rec);
    EXPECT_EQ(Traces().size(), 11u);
    EXPECT_TRUE(CallsOf(Wave(), TDrawOp::Polygon).empty());  // B lies far above, but is off
    EXPECT_FALSE(r.LegendMoved[1]);
    EXPECT_TRUE(r.LegendMoved[0]);
    EXPECT_EQ(r.LegendTop[0], 316 - 60 - 7);  // newest point's row - 7
    EXPECT_TRUE(RecOffTop[1]);
    // B's statistics are written all the same (2000 shows with the kilo prefix).
    EXPECT_EQ(TextsDrawn(Scale()).size(), 11u + 12u + 12u * 3 * 2);
}

TEST_F(WaveTest, PercentScaleByRangeMode)
{
    const std::vector<std::vector<std::string>> labels = {
        {"100%", "90%", "80%", "70%", "60%", "50%", "40%", "30%", "20%", "10%", "0%"},
        {"100%", "80%", "60%", "40%", "20%", "0%", "-20%", "-40%", "-60%", "-80%", "-100%"},
        {"-0%", "-10%", "-20%", "-30%", "-40%", "-50%", "-60%", "-70%", "-80%", "-90%", "-100%"},
    };
    for (int mode = 0; mode < 3; ++mode) {
        RecRangeMode = mode;
        Draw(Recording(0, [](int, int) { return 0.0f; }));
        EXPECT_EQ(TextsDrawn(Scale()), labels[static_cast<size_t>(mode)]);
    }
    const auto texts = CallsOf(Scale(), TDrawOp::TextOut);
    EXPECT_EQ(texts[1].Points[0], TPoint(20, 46 - 6));
    const auto lines = CallsOf(Scale(), TDrawOp::LineTo);
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[0].Points, (std::vector<TPoint>{TPoint(3, 16), TPoint(13, 16)}));  // major tick
    EXPECT_EQ(lines[1].Points, (std::vector<TPoint>{TPoint(7, 22), TPoint(13, 22)}));  // minor tick
    EXPECT_EQ(lines[51].Points, (std::vector<TPoint>{TPoint(13, 16), TPoint(13, 316)}));
    EXPECT_EQ(lines[51].Pen.Width, 2);
}

TEST_F(WaveTest, StatisticsOnlyInTheWideStrip)
{
    const Recording rec(5, [](int, int i) { return static_cast<float>(i); });
    Frame.PW = 150;
    Draw(rec);
    EXPECT_EQ(FindText(Scale(), "AVG"), nullptr);

    Frame.PW = 250;
    Draw(rec);
    // Row r at Round(245 / 24.5 x r) + 10; columns at 0.21, 0.38, 0.5, 0.72
    // and 0.82 of the width.
    const TDrawCall* name = FindText(Scale(), " ChC: ");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Points[0], TPoint(52, 50));
    EXPECT_EQ(name->Brush.Color, ChannelTraceColor[2]);
    EXPECT_EQ(name->Font.Color, platform::clWhite);
    EXPECT_TRUE(name->Font.Style.Contains(platform::fsBold));
    EXPECT_EQ(FindText(Scale(), " ChE: ")->Font.Color, platform::clGray);

    const auto texts = CallsOf(Scale(), TDrawOp::TextOut);
    std::vector<TDrawCall> avg, max, min;
    for (const TDrawCall& t : texts) {
        if (t.Text == "AVG") avg.push_back(t);
        if (t.Text == "Max") max.push_back(t);
        if (t.Text == "Min") min.push_back(t);
    }
    ASSERT_EQ(avg.size(), 12u);
    ASSERT_EQ(max.size(), 12u);
    ASSERT_EQ(min.size(), 12u);
    EXPECT_EQ(avg[3].Points[0], TPoint(95, 70));
    EXPECT_EQ(max[3].Points[0], TPoint(95, 80));
    EXPECT_EQ(min[3].Points[0], TPoint(180, 80));
    EXPECT_EQ(avg[0].Brush.Color, platform::clGray);
    // Each label is followed by its value, black on white.
    for (size_t k = 0; k + 1 < texts.size(); ++k) {
        if (texts[k].Text != "Min" || texts[k].Points[0] != TPoint(180, 80)) continue;
        EXPECT_EQ(texts[k + 1].Points[0], TPoint(205, 80));
        EXPECT_EQ(texts[k + 1].Font.Color, platform::clBlack);
        EXPECT_EQ(texts[k + 1].Brush.Color, platform::clWhite);
    }
}

TEST_F(WaveTest, EmptyWindowReadsNothingOutsideTheSet)
{
    // Scrolled back beyond a short set: data, but no drawn point.
    RecScrollPos = 5000;
    RecOffTop[0] = true;
    const Recording rec(100, [](int, int) { return 1.0f; });
    const WaveResult r = Draw(rec);
    ASSERT_TRUE(r.HasData);
    EXPECT_EQ(r.Status[1], "Dispaly Length:0");
    EXPECT_EQ(r.Status[2], "Start:");
    EXPECT_EQ(r.Status[3], "End:");
    EXPECT_EQ(r.Status[4], "Total records:100");
    EXPECT_FALSE(RecOffTop[0]);
    for (bool moved : r.LegendMoved) EXPECT_FALSE(moved);
    EXPECT_TRUE(Traces().empty());

    // Without a file, or with a single row, nothing but grid and scale.
    RecScrollPos = 0;
    EXPECT_FALSE(Draw(rec, false).HasData);
    EXPECT_FALSE(Draw(Recording(1, [](int, int) { return 1.0f; })).HasData);
    EXPECT_TRUE(Traces().empty());
}

TEST_F(WaveTest, TimeStampsOutsideTheCalendarGiveNoText)
{
    Recording rec(3, [](int, int) { return 1.0f; });
    rec.Times[2] = std::numeric_limits<double>::quiet_NaN();
    rec.Times[1] = 1e300;
    const WaveResult r = Draw(rec);
    EXPECT_EQ(r.Status[2], "Start:");
    EXPECT_EQ(r.Status[3], "End:");
    EXPECT_EQ(TimeStampText(-693594.0), "");
    EXPECT_NE(TimeStampText(kDay), "");
}

TEST_F(WaveTest, BadSamplesNeverRaiseAndShowTheirTriangles)
{
    // NaN gets no point; infinities and 1e30 lie far beyond the edge.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {nan, inf, 1e30f, -inf, -1e30f, 3.4e38f};
    Frame.PW = 250;
    const Recording rec(4, [&](int c, int) { return c < 6 ? bad[c] : 1.0f; });
    for (int mode = 0; mode < 3; ++mode) {
        RecRangeMode = mode;
        for (float& z : RecZoomFactor) z = 10000;
        ASSERT_NO_THROW(Draw(rec));
    }
    RecRangeMode = 0;
    UnitZoom();
    const WaveResult r = Draw(rec);
    // Channel A (all NaN) draws nothing and its legend stays.
    EXPECT_EQ(Traces().size(), 11u);
    for (const TDrawCall& t : Traces()) EXPECT_NE(t.Pen.Color, ChannelTraceColor[0]);
    EXPECT_FALSE(r.LegendMoved[0]);
    EXPECT_FALSE(RecOffTop[0] || RecOffBottom[0]);
    for (int c : {1, 2, 5}) EXPECT_TRUE(RecOffTop[c]) << c;
    for (int c : {3, 4}) EXPECT_TRUE(RecOffBottom[c]) << c;
    EXPECT_EQ(CallsOf(Wave(), TDrawOp::Polygon).size(), 5u);
    // A channel whose every drawn point is NaN shows the no-value mark as its
    // statistics; an infinite one shows infinity.
    const auto texts = TextsDrawn(Scale());
    auto shown = [&](const std::string& prefix) {
        return std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(std::count(texts.begin(), texts.end(), NoValueText), 3);  // channel A's AVG, Max and Min
    EXPECT_EQ(shown("INF"), 3);  // channel B's
    EXPECT_EQ(shown("-INF"), 3);
}

TEST_F(WaveTest, NoValueBreaksTheTraceAndStaysOutOfTheStatistics)
{
    // Channel A's samples 1..7: 10, 20, NaN, 30, 40, NaN, NaN (sample 0 lies
    // outside the window); channel B has no value at all. Point j is sample
    // 7 - j: A's points 2, 3 and 5, 6 have values, rows 316 - Round(v x 0.6).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float a[] = {0, 10, 20, nan, 30, 40, nan, nan};
    UnitZoom();
    Frame.PW = 250;
    RecOffTop[1] = true;
    const Recording rec(8, [&](int c, int i) { return c == 0 ? a[i] : c == 1 ? nan : 100.0f; });
    const WaveResult r = Draw(rec);
    std::vector<std::vector<TPoint>> runsA;
    for (const TDrawCall& t : Traces()) {
        EXPECT_NE(t.Pen.Color, ChannelTraceColor[1]);
        if (t.Pen.Color == ChannelTraceColor[0]) runsA.push_back(t.Points);
    }
    const std::vector<std::vector<TPoint>> expected = {
        {TPoint(2, 292), TPoint(2, 292), TPoint(3, 298)},
        {TPoint(5, 304), TPoint(5, 304), TPoint(6, 310)},
    };
    EXPECT_EQ(runsA, expected);
    EXPECT_EQ(TraceY[0][0], NoTraceRow);
    // The legend goes to the newest point with a value; B's stays.
    EXPECT_TRUE(r.LegendMoved[0]);
    EXPECT_EQ(r.LegendTop[0], 292 - 7);
    EXPECT_FALSE(r.LegendMoved[1]);
    EXPECT_FALSE(RecOffTop[1] || RecOffBottom[1]);
    EXPECT_FALSE(RecOffTop[0] || RecOffBottom[0]);

    // AVG, Max and Min of A over 40, 30, 20, 10 only.
    const auto calls = CallsOf(Scale(), TDrawOp::TextOut);
    std::string avgA, maxA, minA;
    for (size_t k = 0; k + 1 < calls.size(); ++k) {
        if (calls[k].Text == "AVG" && avgA.empty()) avgA = calls[k + 1].Text;
        if (calls[k].Text == "Max" && maxA.empty()) maxA = calls[k + 1].Text;
        if (calls[k].Text == "Min" && minA.empty()) minA = calls[k + 1].Text;
    }
    EXPECT_EQ(avgA, "25.0V");
    EXPECT_EQ(maxA, "40.0V");
    EXPECT_EQ(minA, "10.0V");
}

TEST_F(WaveTest, MaximumAndMinimumStartAtTheFirstPoint)
{
    Frame.PW = 250;
    const float window[][3] = {{-5, -1, -3}, {2e10f, 3e10f, 2.5e10f}};
    for (const auto& w : window) {
        const Recording rec(4, [&](int, int i) { return i == 0 ? 0.0f : w[i - 1]; });
        RecScrollPos = 0;
        RecDisplayStep = 1;  // 3 drawn points: rows 3, 2, 1 (row 0 stays out)
        Draw(rec);
        const auto calls = CallsOf(Scale(), TDrawOp::TextOut);
        std::string maxA, minA;
        for (size_t k = 0; k + 1 < calls.size(); ++k) {
            if (calls[k].Text == "Max" && maxA.empty()) maxA = calls[k + 1].Text;
            if (calls[k].Text == "Min" && minA.empty()) minA = calls[k + 1].Text;
        }
        if (w[0] < 0) {
            EXPECT_EQ(maxA, "-1.0V");
            EXPECT_EQ(minA, "-5.0V");
        } else {
            EXPECT_EQ(maxA, "3E10V");  // too many digits for five characters
            EXPECT_EQ(minA, "2E10V");
        }
    }
}

TEST(WaveScreenTest, TracePicturesCoverAWideScreen)
{
    // A 3840-pixel screen and a 3000-pixel view: the rightmost points appear.
    InitRecordViewsFor(3840, 2160);
    EXPECT_EQ(RecWavePic.Bitmap->Width(), 3840);
    EXPECT_EQ(OpenWavePic.Bitmap->Height(), 2160);
    const Recording rec(3500, [](int, int) { return 100.0f; });
    WaveFrame f;
    f.WavePic = &OpenWavePic;
    f.ScalePic = &OpenScalePic;
    f.W = 3000;
    f.H = 532;
    f.PW = 50;
    f.PH = 532;
    for (float& z : OpenZoomFactor) z = 1;
    const WaveResult r = DrawWave(OpenViewState, rec.Data(), f);
    EXPECT_EQ(r.Status[1], "Dispaly Length:3000");
    const int y = 516 - static_cast<int>(std::nearbyint(100 * (500.0f / 500)));
    EXPECT_EQ(RecWavePic.Bitmap->Canvas().Pixel(0, 0), platform::clBlack);
    EXPECT_EQ(OpenWavePic.Canvas->Pixel(2998, y), platform::ColorToRGB(ChannelTraceColor[11]));
}

}  // namespace
