// One complete redraw of the live record view as every recorded row causes
// it: twelve channels in a 1900 x 600 trace picture with the statistics of a
// widened scale strip, from a recording of 100000 rows, next to a rival that
// draws the same picture the obvious way: a pen set and one LineTo per point
// of every channel, and the statistics formatted with FloatToStr. The target
// is one frame at 60 Hz (16 ms); the medians are printed beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "recorder/views/RecordWave.h"
#include "tests/support/TestSupport.h"

using namespace rekvar;

namespace {

// Both benchmarks read only the newest kWidth of these rows, one per pixel column of the trace
// picture.
constexpr int kRows = 100000;
constexpr int kWidth = 1900;
constexpr int kHeight = 600;

// A synthetic recording of kRows samples per channel. Each sample is a large sine whose period is
// 400 + 37 * c rows plus a small fast sine, so every channel has its own period. Channel 0 repeats
// every 400 rows and channel 2 every 474, and every value stays within about ±233.
struct Recording {
    std::array<std::vector<float>, ViewChannelCount> Channels;
    std::vector<double> Times;
    std::array<std::string, ViewChannelCount> Units;

    Recording()
    {
        for (int c = 0; c < ViewChannelCount; ++c) {
            Channels[c].resize(kRows);
            for (int i = 0; i < kRows; ++i)
                Channels[c][i] = static_cast<float>(230 * std::sin(2 * std::numbers::pi * i / (400 + 37 * c)) +
                                                    3 * std::sin(i * 0.7 + c));
            Units[c] = "V";
        }
        // The time stamps rise strictly with the row, one per row, so Times has as many entries as
        // each channel.
        for (int i = 0; i < kRows; ++i) Times.push_back(46000 + i / 86400.0);
    }
    // The returned WaveData points into this Recording's vectors. The Recording must outlive it
    // and must not be resized while it is in use.
    WaveData Data() const
    {
        WaveData d;
        d.FileValid = true;
        d.Count = kRows;
        for (int c = 0; c < ViewChannelCount; ++c) {
            d.Channels[c] = Channels[c].data();
            d.Units[c] = &Units[c];
        }
        d.TimeStamps = Times.data();
        return d;
    }
};

// Gives the wave picture kWidth x kHeight and the scale picture 250 pixels wide at the same
// height, with each channel's name colour taken from its trace colour.
WaveFrame Frame()
{
    WaveFrame f;
    f.WavePic = &RecWavePic;
    f.ScalePic = &RecScalePic;
    f.W = kWidth;
    f.H = kHeight;
    f.PW = 250;
    f.PH = kHeight;
    for (int c = 0; c < ViewChannelCount; ++c) f.NameColors[c] = ChannelTraceColor[c];
    return f;
}

// The static Recording is built on the first call, before the timing loop, so filling the samples
// is never timed. Each iteration is one DrawWave over the same data and frame.
void BM_LiveRedraw(benchmark::State& state)
{
    InitRecordViews();
    static const Recording rec;
    const WaveData data = rec.Data();
    const WaveFrame f = Frame();
    for (auto _ : state) {
        WaveResult r = DrawWave(LiveViewState, data, f);
        // Passing the status text to DoNotOptimize keeps the compiler from dropping the DrawWave
        // call.
        benchmark::DoNotOptimize(r.Status[1].data());
    }
}
// Seven repetitions, reported as aggregates only; MedianReporter picks the median from these.
BENCHMARK(BM_LiveRedraw)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The rival: the same picture drawn the obvious way: the pen set again and
// one LineTo for every point, rounding through the layer's Round, and every
// statistic formatted by FloatToStr.
void BM_LiveRedrawObvious(benchmark::State& state)
{
    InitRecordViews();
    static const Recording rec;
    platform::TCanvas& C = *RecWavePic.Canvas;
    platform::TCanvas& S = *RecScalePic.Canvas;
    const int W = kWidth, H = kHeight, PW = 250, PH = kHeight;
    // The vertical scale is H - 32 pixels for 500 units: 568 / 500 = 1.136 pixels per unit.
    const float s = static_cast<float>(H - 32) / 500;
    // A text row is PH / 24.5 pixels, offset by 10: row(2) = Round(48.98) + 10 = 59. A column is a
    // share of PW: col(0.5) = 125.
    auto row = [&](int r) { return static_cast<int>(platform::Round(PH / 24.5 * r)) + 10; };
    auto col = [&](double share) { return static_cast<int>(platform::Round(PW * share)); };
    for (auto _ : state) {
        C.Brush().SetColor(WaveBackColor);
        C.FillRect(RecWavePic.Rect);
        C.Pen().SetColor(WaveGridColor);
        C.Pen().SetWidth(1);
        C.Pen().SetStyle(platform::psDot);
        for (int k = 0; k <= 10; ++k) {
            // Eleven dotted horizontal lines, from y = 16 (k = 0) to y = 16 + 568 = 584 (k = 10).
            const int y = 16 + static_cast<int>(platform::Round((H - 32) * (k / 10.0)));
            C.MoveTo(0, y);
            C.LineTo(W, y);
        }
        for (int k = 0; k <= W / 20; ++k) {
            C.MoveTo(20 * k, 16);
            C.LineTo(20 * k, H - 16);
        }
        C.Pen().SetStyle(platform::psSolid);
        // The statistics cover the same W newest samples that are drawn, not the whole recording.
        float avg[ViewChannelCount], mx[ViewChannelCount], mn[ViewChannelCount];
        for (int c = 0; c < ViewChannelCount; ++c) {
            const std::vector<float>& v = rec.Channels[c];
            mx[c] = v[kRows - 1];
            mn[c] = v[kRows - 1];
            double sum = 0;
            for (int j = 0; j < W; ++j) {
                // Column j shows row kRows - 1 - j, so the newest sample is at x = 0 and older
                // ones run to the right.
                const float value = v[kRows - 1 - j];
                // The baseline is H - 16 = 584. With a zoom factor of 1, a value of 230 gives 584
                // - Round(261.28) = 323.
                const int y = (H - 16) - static_cast<int>(platform::Round(value * RecZoomFactor[c] * s));
                C.Pen().SetColor(ChannelTraceColor[c]);
                C.Pen().SetWidth(2);
                // The first point moves to x = 0, so the LineTo for j = 0 draws no length.
                if (j == 0) C.MoveTo(0, y);
                C.LineTo(j, y);
                mx[c] = std::max(mx[c], value);
                mn[c] = std::min(mn[c], value);
                sum += value;
            }
            avg[c] = static_cast<float>(sum / W);
        }
        S.Font().SetColor(platform::clBlack);
        S.Brush().SetColor(platform::clWhite);
        S.FillRect(RecScalePic.Rect);
        S.Pen().SetWidth(1);
        // Draws 51 ticks over the H - 32 pixels. Every fifth tick starts at x = 3 instead of 7 and
        // carries 100 - 2i percent: i = 0 is "100%" at y = 16 and i = 50 is "0%" at y = 584.
        for (int i = 0; i <= 50; ++i) {
            const int y = static_cast<int>(platform::Round((H - 32) * (i / 50.0))) + 16;
            S.MoveTo(i % 5 == 0 ? 3 : 7, y);
            S.LineTo(13, y);
            if (i % 5 == 0) S.TextOut(20, y - 6, platform::IntToStr(100 - 2 * i) + "%");
        }
        // Channel c takes two text rows: its name and AVG on row 2c, and Max and Min on row 2c +
        // 1.
        for (int c = 0; c < ViewChannelCount; ++c) {
            S.Font().SetStyle({platform::fsBold});
            S.Font().SetColor(platform::clWhite);
            S.Brush().SetColor(ChannelTraceColor[c]);
            S.TextOut(col(0.21), row(2 * c), ChannelStatName[c]);
            const struct {
                const char* name;
                double x, vx;
                int r;
                float value;
            } items[] = {{"AVG", 0.38, 0.5, 2 * c, avg[c]}, {"Max", 0.38, 0.5, 2 * c + 1, mx[c]},
                         {"Min", 0.72, 0.82, 2 * c + 1, mn[c]}};
            for (const auto& it : items) {
                S.Font().SetStyle({platform::fsBold});
                S.Font().SetColor(platform::clWhite);
                S.Brush().SetColor(platform::clGray);
                S.TextOut(col(it.x), row(it.r), it.name);
                S.Font().SetStyle({});
                S.Font().SetColor(platform::clBlack);
                S.Brush().SetColor(platform::clWhite);
                // Only the first five characters of the formatted number are kept, then the
                // channel's unit is appended.
                S.TextOut(col(it.vx), row(it.r), platform::FloatToStr(it.value).substr(0, 5) + rec.Units[c]);
            }
        }
        benchmark::DoNotOptimize(C.PenPos());
    }
}
BENCHMARK(BM_LiveRedrawObvious)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// Prints the normal console report and also collects each benchmark's median real time for a
// closing summary.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The time is in each benchmark's own unit, kMillisecond here, so the " ms" label matches.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_ += "  " + run.benchmark_name() + ": " + std::to_string(run.GetAdjustedRealTime()) + " ms\n";
    }
    void Finalize() override
    {
        // Finalize runs after every benchmark, so the median summary comes last.
        ConsoleReporter::Finalize();
        std::printf("\nMedian of one live redraw, 12 channels, 1900 pixels (goal under 16 ms):\n%s",
                    medians_.c_str());
    }

private:
    std::string medians_;
};

}  // namespace

int main(int argc, char** argv)
{
    // The toolkit off screen on the test machines' 1920 x 1080 screen: the
    // canvases are as wide as the screen.
    const auto app = testsupport::StartOffscreenApplication(argc, argv);

    // app is held until main returns, so the toolkit stays up while the benchmarks draw.
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
