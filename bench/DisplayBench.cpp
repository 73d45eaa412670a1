// One full redraw of the analyser's measurement page, as the main window's
// redraw timer does it: background fills, the sampled waveform, the parameter
// table and the harmonic view (its analysis with both 256-point transforms
// included) into the off-screen canvases, and the copies onto the three paint
// boxes. The page is that of a 1021 x 729 main window (paint boxes of 500 x 300
// and 1009 x 300). Pen widths 1 and 3, power trace on, for the voltage bar
// chart and the current table. The target is 5 ms, so that continuous
// measurement at five redraws a second costs the machine almost nothing; the
// median of the repetitions is printed beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

#include <unistd.h>

#include "analyser/display/Unit_Test.h"
#include "analyser/files/DataRecords.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Timer.h"
#include "tests/support/TestSupport.h"

using namespace ovindra;

namespace {

struct Page {
    platform::TForm Form{nullptr};
    TFrame_Test* Frame;
    platform::TTimer Timer{nullptr};

    Page()
    {
        Form.SetClientWidth(1021);
        Form.SetClientHeight(729);
        Frame = new TFrame_Test(&Form);
        Frame->SetParent(&Form);
        Frame->SetBounds(0, 0, 1021, 621);
        ArrangeMeasurementPanels(*Frame, false);
        Timer.SetEnabled(false);
    }
};

// 230 V and 5 A at 50 Hz, 30 degrees apart, with third and fifth harmonics:
// two periods of 256 samples.
void Measurement()
{
    SamplingDataType& d = Sampling_Data;
    d = SamplingDataType{};
    d.SamplingNumber = 512;
    d.N = 256;
    d.UGene = 0.0125f;
    d.IGene = 0.0003f;
    for (int k = 0; k < 512; ++k) {
        const double a = 2 * std::numbers::pi * k / 256;
        const double u = 325.27 * (std::sin(a) + 0.03 * std::sin(3 * a) + 0.02 * std::sin(5 * a));
        const double i = 7.07 * (std::sin(a - 0.5236) + 0.1 * std::sin(3 * a) + 0.05 * std::sin(5 * a));
        d.u_Sampling[k] = static_cast<int16_t>(std::lround(u / d.UGene));
        d.i_Sampling[k] = static_cast<int16_t>(std::lround(i / d.IGene));
    }
    d.U_rms = 230.1f;
    d.U_peak = 325.3f;
    d.U_Frequency = 50;
    d.I_rms = 5.03f;
    d.I_peak = 7.4f;
    d.ActivePower = 1001.5f;
    d.ApparentPower = 1157.4f;
    d.dTime = 600;
    d.Trigger = 2;
    d.TestTime = 45000.5;
}

void Settings(int penWidth, int view)
{
    DisplayControl.BackgroundColor = 0x010200;
    DisplayControl.ScaleColor = 0xC0C0C0;
    DisplayControl.VoltageColor = 0x008000;
    DisplayControl.CurrentColor = 0x0000FF;
    DisplayControl.PowerColor = 0x808000;
    DisplayControl.PenWidth = penWidth;
    DisplayControl.PowerDisplay_Display = true;
    DisplayControl.Display_THD_Index = view;
    DisplayControl.Font1 = 8;
    DisplayControl.Font2 = 10;
    DisplayControl.Font3 = 11;
    DisplayControl.Font4 = 12;
    DisplayControl.Font5 = 14;
    DisplayControl.Font6 = 16;
}

void BM_MeasurementPageRedraw(benchmark::State& state)
{
    static Page page;
    CreateMeasurementCanvases();
    Measurement();
    Settings(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::string status;
    for (auto _ : state) {
        UpdateMeasurementPage(*page.Frame, page.Timer, [&](const std::string& text) { status = text; });
        benchmark::DoNotOptimize(status.data());
    }
    state.SetLabel(std::string("pen ") + std::to_string(state.range(0)) +
                   (state.range(1) == 0 ? ", voltage chart" : ", current table"));
}
BENCHMARK(BM_MeasurementPageRedraw)
    ->ArgsProduct({{1, 3}, {0, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Prints the medians once more beside the target.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_ += "  " + run.benchmark_name() + " (" + run.report_label + "): " +
                            std::to_string(run.GetAdjustedRealTime()) + " ms\n";
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nMedian of one full redraw (target under 5 ms):\n%s", medians_.c_str());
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

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
