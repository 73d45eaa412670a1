#pragma once
// The signal at the instrument's terminals and what the instrument makes of it:
// the sampled measurement block and the samples of a recording. Every
// parameter is computed from the integer samples and their scale factors, so
// that the block agrees with itself.
#include <cstdint>
#include <vector>

#include "sim/Registers.h"

namespace sim {

struct Harmonic {
    int order = 3;          // 2 to 50
    double ratio = 0.0;     // amplitude relative to the fundamental
    double phaseDeg = 0.0;  // phase relative to the fundamental
};

// Voltage u(t) = DC + sqrt(2) * U * sum(ratio_h * sin(h * w * t + phase_h)),
// current i(t) the same with I, lagging the voltage by phaseDeg (h * phaseDeg
// for harmonic h). Values are those at the terminals; the PT and CT ratios of
// the settings scale what the instrument reports.
struct Waveform {
    double frequency = 50.0;     // Hz; 0 or less: DC only
    double voltageRms = 230.0;   // fundamental, V
    double currentRms = 5.0;     // fundamental, A
    double phaseDeg = 30.0;      // current lag; negative: current leads
    double voltageDc = 0.0;
    double currentDc = 0.0;
    std::vector<Harmonic> voltageHarmonics{{3, 0.03, 0.0}, {5, 0.02, 0.0}};
    std::vector<Harmonic> currentHarmonics{{3, 0.10, 0.0}, {5, 0.05, 0.0}, {7, 0.03, 0.0}};
    uint8_t errorBits = 0;       // forced into Error_code (OR'ed)
};

double VoltageAt(const Waveform& w, double t);
double CurrentAt(const Waveform& w, double t);

// Nominal ranges: voltage index 0..5, current index 0..6 by model (5, 10, 20
// or 40 A; any other model code counts as 10).
constexpr int kVoltageRangeCount = 6;
constexpr int kCurrentRangeCount = 7;
double VoltageRange(int index);
double CurrentRange(int model, int index);
// Terminal units per sample count for a range: the range's nominal peak plus a
// quarter maps to 32000 counts.
double RangeGene(double nominal);
// Smallest range index whose capacity holds the peak (the largest when none does).
int AutoRange(double peak, const double* ranges, int count);

// Integration figures that the block carries.
struct Integration {
    double ah = 0.0;
    double wh = 0.0;
    double seconds = 0.0;
};

// Writes AH, WH, dTime and Average_Power of the block.
void ApplyIntegration(SamplingRegisters& r, const Integration& integration);

// The measurement block for the waveform under the given settings.
SamplingRegisters Measure(const Waveform& w, const SettingsRegisters& settings, const Integration& integration);

// Samples of a recording: a continuous waveform at 50 * samplesPerCycle samples
// per second, sample n taken n / rate seconds after the start.
class RecordingSampler {
public:
    RecordingSampler(const Waveform& w, const SettingsRegisters& settings, int samplesPerCycle, int voltageRange,
                     int currentRange);
    RecordHeaderType Header() const;
    RecordInstrumentDataType Packet(uint32_t packNumber) const;
    double SampleRate() const { return rate_; }

private:
    Waveform w_;
    double rate_;
    double uGene_;   // terminal units per count
    double iGene_;
    float reportedUGene_;
    float reportedIGene_;
};

int16_t ToCounts(double value, double gene, bool* clipped = nullptr);

}  // namespace sim
