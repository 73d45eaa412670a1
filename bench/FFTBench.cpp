// ForwardFFT against FFTW's single-precision complex transform
// (plans made once, FFTW_ESTIMATE and FFTW_MEASURE) and a direct O(N^2) DFT, on
// the same random input, at the analyser's lengths and a few mixed ones. After
// Google Benchmark's own lines it prints one table: the time of each per
// transform and the ratios ForwardFFT / FFTW.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "spectrum/FFTs.h"

using spectrum::TComplex;

namespace {

const std::vector<int> kLengths = {128, 256, 384, 500, 512, 960, 1000, 1021, 1024, 2042};

std::vector<TComplex> RandomInput(int Count)
{
    std::mt19937 Generator(12345u + static_cast<unsigned>(Count));
    std::uniform_real_distribution<float> Value(-1.0f, 1.0f);
    std::vector<TComplex> Input(static_cast<size_t>(Count));
    for (TComplex& c : Input)
        c = spectrum::Complex(Value(Generator), Value(Generator));
    return Input;
}

void BM_ForwardFFT(benchmark::State& State)
{
    const int Count = static_cast<int>(State.range(0));
    const std::vector<TComplex> Input = RandomInput(Count);
    std::vector<TComplex> Output(Input.size());
    for (auto _ : State) {
        spectrum::ForwardFFT(Input.data(), Output.data(), Count);
        benchmark::DoNotOptimize(Output.data());
        benchmark::ClobberMemory();
    }
}

// The same on the baseline instruction set (SSE2 on x86-64), what a processor
// without AVX2 runs.
void BM_ForwardFFT_Baseline(benchmark::State& State)
{
    const int Count = static_cast<int>(State.range(0));
    const std::vector<TComplex> Input = RandomInput(Count);
    std::vector<TComplex> Output(Input.size());
    for (auto _ : State) {
        spectrum::ForwardFFTOn(spectrum::TFFTInstructionSet::Baseline, Input.data(), Output.data(), Count);
        benchmark::DoNotOptimize(Output.data());
        benchmark::ClobberMemory();
    }
}

// FFTW single precision, out of place like the ForwardFFT runs. Each plan is
// made once per length and flag, on its own aligned arrays, and kept (Google
// Benchmark calls a benchmark function more than once); with FFTW_MEASURE the
// planner overwrites the arrays, so the input is copied in after planning.
struct FFTWfPlan {
    fftwf_complex* In = nullptr;
    fftwf_complex* Out = nullptr;
    fftwf_plan Plan = nullptr;
};

FFTWfPlan& PlanFor(int Count, unsigned Flags)
{
    static std::map<std::pair<int, unsigned>, FFTWfPlan> Plans;
    FFTWfPlan& P = Plans[{Count, Flags}];
    if (!P.Plan) {
        P.In = fftwf_alloc_complex(static_cast<size_t>(Count));
        P.Out = fftwf_alloc_complex(static_cast<size_t>(Count));
        P.Plan = fftwf_plan_dft_1d(Count, P.In, P.Out, FFTW_FORWARD, Flags);
    }
    return P;
}

void FFTWf(benchmark::State& State, unsigned Flags)
{
    const int Count = static_cast<int>(State.range(0));
    FFTWfPlan& P = PlanFor(Count, Flags);
    const std::vector<TComplex> Input = RandomInput(Count);
    std::memcpy(P.In, Input.data(), sizeof(fftwf_complex) * static_cast<size_t>(Count));
    for (auto _ : State) {
        fftwf_execute(P.Plan);
        benchmark::DoNotOptimize(P.Out);
        benchmark::ClobberMemory();
    }
}

void BM_FFTWf_Estimate(benchmark::State& State)
{
    FFTWf(State, FFTW_ESTIMATE);
}

void BM_FFTWf_Measure(benchmark::State& State)
{
    FFTWf(State, FFTW_MEASURE);
}

// The definition, summed in double with the N roots of unity tabulated once.
void BM_DirectDFT(benchmark::State& State)
{
    const int Count = static_cast<int>(State.range(0));
    const std::vector<TComplex> Input = RandomInput(Count);
    std::vector<double> Cos(static_cast<size_t>(Count)), Sin(static_cast<size_t>(Count));
    for (int m = 0; m < Count; ++m) {
        const double Angle = 2 * std::numbers::pi * m / Count;
        Cos[static_cast<size_t>(m)] = std::cos(Angle);
        Sin[static_cast<size_t>(m)] = -std::sin(Angle);
    }
    std::vector<TComplex> Output(Input.size());
    for (auto _ : State) {
        for (int k = 0; k < Count; ++k) {
            double Re = 0.0, Im = 0.0;
            int m = 0;  // n*k mod Count
            for (int n = 0; n < Count; ++n) {
                const double c = Cos[static_cast<size_t>(m)], s = Sin[static_cast<size_t>(m)];
                const TComplex x = Input[static_cast<size_t>(n)];
                Re += x.Re * c - x.Im * s;
                Im += x.Re * s + x.Im * c;
                m += k;
                if (m >= Count)
                    m -= Count;
            }
            Output[static_cast<size_t>(k)] = spectrum::Complex(static_cast<float>(Re), static_cast<float>(Im));
        }
        benchmark::DoNotOptimize(Output.data());
        benchmark::ClobberMemory();
    }
}

void Lengths(benchmark::internal::Benchmark* Bench)
{
    for (int Count : kLengths)
        Bench->Arg(Count);
}

BENCHMARK(BM_ForwardFFT)->Apply(Lengths);
BENCHMARK(BM_ForwardFFT_Baseline)->Apply(Lengths);
BENCHMARK(BM_FFTWf_Estimate)->Apply(Lengths);
BENCHMARK(BM_FFTWf_Measure)->Apply(Lengths);
BENCHMARK(BM_DirectDFT)->Apply(Lengths);

// Prints Google Benchmark's usual lines and keeps each run's time per transform
// for the closing table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override
    {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run& R : Runs) {
            if (R.run_type != Run::RT_Iteration || R.error_occurred)
                continue;
            const std::string Name = R.benchmark_name();
            const size_t Slash = Name.find('/');
            if (Slash == std::string::npos)
                continue;
            const double Nanoseconds = R.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                       benchmark::GetTimeUnitMultiplier(R.time_unit);
            Times[std::stoi(Name.substr(Slash + 1))][Name.substr(0, Slash)] = Nanoseconds;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nTime per transform (real time, single thread). ForwardFFT runs on %s;\n"
                    "\"baseline\" is ForwardFFT on the baseline instruction set.\n",
                    spectrum::FFTBestInstructionSet() == spectrum::TFFTInstructionSet::AVX2 ? "AVX2"
                                                                                           : "the baseline");
        std::printf("%6s %13s %13s %13s %13s %13s %9s %9s %9s\n", "N", "ForwardFFT", "baseline", "FFTWf EST",
                    "FFTWf MEAS", "direct DFT", "FFT/EST", "FFT/MEAS", "base/EST");
        for (const auto& [Count, ByName] : Times) {
            // clang 14 cannot capture a structured binding; the map is named.
            auto Get = [&Map = ByName](const char* Key) {
                const auto Found = Map.find(Key);
                return Found == Map.end() ? NAN : Found->second;
            };
            const double Ours = Get("BM_ForwardFFT"), Base = Get("BM_ForwardFFT_Baseline"),
                         Estimate = Get("BM_FFTWf_Estimate"), Measure = Get("BM_FFTWf_Measure"),
                         Direct = Get("BM_DirectDFT");
            std::printf("%6d %10.2f us %10.2f us %10.2f us %10.2f us %10.1f us %9.2f %9.2f %9.2f\n", Count,
                        Ours / 1e3, Base / 1e3, Estimate / 1e3, Measure / 1e3, Direct / 1e3, Ours / Estimate,
                        Ours / Measure, Base / Estimate);
        }
        std::fflush(stdout);
    }

private:
    std::map<int, std::map<std::string, double>> Times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
