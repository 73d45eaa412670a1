/*
 * Turns a described waveform into what the instrument reports. Measure auto-ranges or takes the
 * locked ranges, quantises two signals into 16-bit counts with ToCounts, and then works out every
 * figure from those counts alone: RMS, DC, peak, THD, phase, the three powers, PF and impedance.
 * Integration figures are copied in last. RecordingSampler follows the same scaling for streamed
 * samples: it fixes its ranges when built and computes each packet from a continuous time base, so
 * consecutive packets join without a gap.
 */
#include "sim/Measurement.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace sim {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kVoltageRanges[kVoltageRangeCount] = {12.5, 25.0, 50.0, 100.0, 300.0, 600.0};
constexpr double kCurrentSteps[kCurrentRangeCount] = {0.001, 0.003, 0.01, 0.03, 0.1, 0.3, 1.0};
// Harmonics of a higher order are ignored by Wave and are not measured by Analyse.
constexpr int kHighestHarmonic = 50;

// A frequency of zero or less gives pure DC. Each harmonic's argument is order * (wt - lag), so
// the channel lag scales with the order. For example, a 30 degree current lag puts the 3rd
// harmonic 90 degrees behind. Orders outside 2..50 are skipped and do not add to the sum.
double Wave(double dc, double rms, double lagDeg, const std::vector<Harmonic>& harmonics, double f, double t)
{
    if (f <= 0.0)
        return dc;
    const double wt = 2.0 * kPi * f * t;
    const double lag = lagDeg * kPi / 180.0;
    double sum = std::sin(wt - lag);
    for (const Harmonic& h : harmonics) {
        if (h.order < 2 || h.order > kHighestHarmonic)
            continue;
        sum += h.ratio * std::sin(h.order * (wt - lag) + h.phaseDeg * kPi / 180.0);
    }
    return dc + std::sqrt(2.0) * rms * sum;
}

double PeakOf(const Waveform& w, bool current)
{
    // Two periods at N samples each cover the waveform's extremes closely enough.
    double peak = 0.0;
    // With no AC frequency, samples are still spaced as at 50 Hz, so the time grid is always
    // finite.
    const double f = w.frequency > 0.0 ? w.frequency : 50.0;
    for (int k = 0; k < kSamplingNumber; ++k) {
        const double t = k / (kSamplesPerPeriod * f);
        peak = std::max(peak, std::fabs(current ? CurrentAt(w, t) : VoltageAt(w, t)));
    }
    return peak;
}

struct Channel {
    double rms = 0, peak = 0, dc = 0, thd = 0;
    std::complex<double> fundamental;
};

// gene converts counts back to units. Every harmonic amplitude comes from a single-bin DFT of the
// same block, so the reported figures agree with the reported samples.
Channel Analyse(const int16_t* samples, double gene, bool thdR)
{
    Channel c;
    double sum = 0, sum2 = 0;
    for (int k = 0; k < kSamplingNumber; ++k) {
        const double v = samples[k] * gene;
        sum += v;
        sum2 += v * v;
        c.peak = std::max(c.peak, std::fabs(v));
    }
    c.dc = sum / kSamplingNumber;
    c.rms = std::sqrt(sum2 / kSamplingNumber);
    // The block holds kSamplingNumber / N whole periods, so harmonic h lies in
    // bin h * periods of the block's DFT.
    const int periods = kSamplingNumber / kSamplesPerPeriod;
    double harmonics2 = 0, fundamental2 = 0;
    for (int h = 1; h <= kHighestHarmonic; ++h) {
        std::complex<double> acc;
        const double step = -2.0 * kPi * h * periods / kSamplingNumber;
        for (int k = 0; k < kSamplingNumber; ++k)
            acc += samples[k] * gene * std::polar(1.0, step * k);
        // Scaling by 2 / kSamplingNumber makes |acc| the peak amplitude of that harmonic. A sine
        // of amplitude A gives |acc| = A.
        acc *= 2.0 / kSamplingNumber;
        if (h == 1) {
            c.fundamental = acc;
            fundamental2 = std::norm(acc);
        } else {
            harmonics2 += std::norm(acc);
        }
    }
    // With thdR the base is the total of all harmonics, otherwise only the fundamental. For a
    // fundamental of 1 and harmonics adding to 0.1: thdF = 0.1, thdR = 0.1 / sqrt(1.01), about
    // 0.0995. A zero base (no signal) gives 0.
    const double base = thdR ? fundamental2 + harmonics2 : fundamental2;
    c.thd = base > 0 ? std::sqrt(harmonics2 / base) : 0.0;
    return c;
}

}  // namespace

SettingsRegisters FactorySettings(uint8_t model)
{
    SettingsRegisters s{};
    s.External_CT_Delay = 0.0f;
    s.CT = 1.0f;
    s.PT = 1.0f;
    s.Trigger = 2;
    s.ThdArithmetic = 0;
    s.FT = 9;
    s.FtSlopeSwitch = 1;
    s.LockRangeSwitch = 0;
    s.LockRangeVolBand = 3;
    s.LockRangeAmpBand = 3;
    s.Model = model;
    s.Crossover_Filter = 0;
    s.StopTime = 0;
    return s;
}

double VoltageAt(const Waveform& w, double t)
{
    return Wave(w.voltageDc, w.voltageRms, 0.0, w.voltageHarmonics, w.frequency, t);
}

double CurrentAt(const Waveform& w, double t)
{
    return Wave(w.currentDc, w.currentRms, w.phaseDeg, w.currentHarmonics, w.frequency, t);
}

double VoltageRange(int index)
{
    return kVoltageRanges[std::clamp(index, 0, kVoltageRangeCount - 1)];
}

double CurrentRange(int model, int index)
{
    // Any model code other than 5, 10, 20 or 40 is treated as 10. The range is step * model, so
    // model 20 at index 6 is 20 A. Out-of-bounds indexes are clamped.
    const int m = (model == 5 || model == 10 || model == 20 || model == 40) ? model : 10;
    return kCurrentSteps[std::clamp(index, 0, kCurrentRangeCount - 1)] * m;
}

double RangeGene(double nominal)
{
    // For example, the 300 V range gives 300 * 1.414 * 1.25 / 32000, about 0.01657 V per count.
    // Its capacity at 32000 counts is about 530 V peak.
    return nominal * std::sqrt(2.0) * 1.25 / 32000.0;
}

// Capacity is RangeGene * 32000, which is nominal * sqrt(2) * 1.25. A 325 V peak is over the 100 V
// range's 176.8 V and within the 300 V range's 530.3 V, so index 4 is chosen.
int AutoRange(double peak, const double* ranges, int count)
{
    for (int i = 0; i < count; ++i)
        if (peak <= RangeGene(ranges[i]) * 32000.0)
            return i;
    return count - 1;
}

// clipped is only ever set, never cleared, so one flag collects a whole block. It may be null.
int16_t ToCounts(double value, double gene, bool* clipped)
{
    const double counts = std::round(value / gene);
    if (!std::isfinite(counts)) {  // no signal the converter could give: report it as over range
        if (clipped)
            *clipped = true;
        return 0;
    }
    // Values beyond the int16 span saturate at plus or minus 32767. Both ends are symmetric, so
    // -32768 is never produced.
    if (counts > 32767.0 || counts < -32767.0) {
        if (clipped)
            *clipped = true;
        return counts > 0 ? 32767 : -32767;
    }
    // Counts between 32000 and 32767 are kept as they are, but flagged, because they exceed the
    // range's nominal capacity.
    if (clipped && std::fabs(counts) > 32000.0)
        *clipped = true;
    return static_cast<int16_t>(counts);
}

void ApplyIntegration(SamplingRegisters& r, const Integration& integration)
{
    r.AH = static_cast<float>(integration.ah);
    r.WH = static_cast<float>(integration.wh);
    // A negative duration reports 0 seconds. For example, 10 Wh over 1800 s gives an Average_Power
    // of 10 * 3600 / 1800 = 20 W.
    r.dTime = static_cast<uint32_t>(std::max(0.0, std::floor(integration.seconds)));
    r.Average_Power = static_cast<float>(integration.seconds > 0 ? integration.wh * 3600.0 / integration.seconds : 0.0);
}

SamplingRegisters Measure(const Waveform& w, const SettingsRegisters& settings, const Integration& integration)
{
    SamplingRegisters r{};
    const int model = settings.Model;
    double currentRanges[kCurrentRangeCount];
    for (int i = 0; i < kCurrentRangeCount; ++i)
        currentRanges[i] = CurrentRange(model, i);

    int uRange = 0, iRange = 0;
    if (settings.LockRangeSwitch == 0) {
        uRange = AutoRange(PeakOf(w, false), kVoltageRanges, kVoltageRangeCount);
        iRange = AutoRange(PeakOf(w, true), currentRanges, kCurrentRangeCount);
    } else {
        // Locked band numbers that are too large are capped at the highest range. Autoranging is
        // skipped entirely.
        uRange = std::min<int>(settings.LockRangeVolBand, kVoltageRangeCount - 1);
        iRange = std::min<int>(settings.LockRangeAmpBand, kCurrentRangeCount - 1);
    }
    const double uGene = RangeGene(kVoltageRanges[uRange]);
    const double iGene = RangeGene(currentRanges[iRange]);

    bool uOver = false, iOver = false;
    const double f = w.frequency > 0.0 ? w.frequency : 50.0;
    for (int k = 0; k < kSamplingNumber; ++k) {
        const double t = k / (kSamplesPerPeriod * f);
        r.u_Sampling[k] = ToCounts(VoltageAt(w, t), uGene, &uOver);
        r.i_Sampling[k] = ToCounts(CurrentAt(w, t), iGene, &iOver);
    }
    r.SamplingNumber = kSamplingNumber;
    r.N = kSamplesPerPeriod;
    // The reported genes include the PT and CT ratios. Analyse and the power sum use these
    // reported genes, so every figure below is in primary units while the counts stay in terminal
    // units.
    r.UGene = static_cast<float>(uGene * settings.PT);
    r.IGene = static_cast<float>(iGene * settings.CT);
    r.U_Range = static_cast<uint8_t>(uRange);
    r.I_Range = static_cast<uint8_t>(iRange);
    r.Trigger = settings.Trigger;

    const bool thdR = settings.ThdArithmetic == 1;
    const Channel u = Analyse(r.u_Sampling, r.UGene, thdR);
    const Channel i = Analyse(r.i_Sampling, r.IGene, thdR);

    double p = 0;
    for (int k = 0; k < kSamplingNumber; ++k)
        p += (r.u_Sampling[k] * static_cast<double>(r.UGene)) * (r.i_Sampling[k] * static_cast<double>(r.IGene));
    p /= kSamplingNumber;
    const double s = u.rms * i.rms;
    double phase = 0;
    if (std::abs(u.fundamental) > 0 && std::abs(i.fundamental) > 0) {
        // arg(u / i) is positive when the current lags. For the default 30 degree lag this gives
        // +30. A result of exactly -180 is moved to +180, so the range is (-180, 180].
        phase = std::arg(u.fundamental / i.fundamental) * 180.0 / kPi;
        if (phase <= -180.0)
            phase += 360.0;
    }
    // Q takes the sign of the phase. The max with 0 keeps rounding from making S*S - P*P slightly
    // negative and producing NaN.
    const double q = std::copysign(std::sqrt(std::max(s * s - p * p, 0.0)), phase);

    r.U_rms = static_cast<float>(u.rms);
    r.U_peak = static_cast<float>(u.peak);
    r.U_DC = static_cast<float>(u.dc);
    r.U_Frequency = static_cast<float>(w.frequency > 0.0 ? w.frequency : 0.0);
    r.U_CrestFactor = static_cast<float>(u.rms > 0 ? u.peak / u.rms : 0.0);
    r.U_thdF = static_cast<float>(u.thd);
    r.I_rms = static_cast<float>(i.rms);
    r.I_peak = static_cast<float>(i.peak);
    r.I_DC = static_cast<float>(i.dc);
    r.I_Phase = static_cast<float>(phase);
    r.I_CrestFactor = static_cast<float>(i.rms > 0 ? i.peak / i.rms : 0.0);
    r.I_thdF = static_cast<float>(i.thd);
    r.ActivePower = static_cast<float>(p);
    r.ApparentPower = static_cast<float>(s);
    r.ReactivePower = static_cast<float>(q);
    r.PF = static_cast<float>(s > 0 ? p / s : 0.0);
    r.Z = static_cast<float>(i.rms > 0 ? u.rms / i.rms : 0.0);

    ApplyIntegration(r, integration);

    // Bit 0 flags a voltage over range, bit 1 a current over range, and 0x80 marks THD computed
    // against the total. The waveform's own errorBits are ORed on top.
    uint8_t code = (uOver ? 1 : 0) | (iOver ? 2 : 0);
    if (thdR)
        code |= 0x80;
    r.Error_code = code | w.errorBits;
    return r;
}

// The rate is 50 * samplesPerCycle whatever the waveform's frequency. The range indexes are
// clamped by VoltageRange and CurrentRange.
RecordingSampler::RecordingSampler(const Waveform& w, const SettingsRegisters& settings, int samplesPerCycle,
                                   int voltageRange, int currentRange)
    : w_(w), rate_(50.0 * samplesPerCycle)
{
    uGene_ = RangeGene(VoltageRange(voltageRange));
    iGene_ = RangeGene(CurrentRange(settings.Model, currentRange));
    reportedUGene_ = static_cast<float>(uGene_ * settings.PT);
    reportedIGene_ = static_cast<float>(iGene_ * settings.CT);
}

RecordHeaderType RecordingSampler::Header() const
{
    RecordHeaderType h{};
    h.U1Gene = reportedUGene_;
    h.I1Gene = reportedIGene_;
    return h;
}

RecordInstrumentDataType RecordingSampler::Packet(uint32_t packNumber) const
{
    RecordInstrumentDataType p{};
    p.PackNumber = packNumber;
    // Packet n begins at sample n * kPacketSamples, and Time_Stamp is that sample's time. Packets
    // can be computed in any order and still fit together.
    const double first = static_cast<double>(packNumber) * kPacketSamples;
    p.Time_Stamp = static_cast<float>(first / rate_);
    for (int k = 0; k < kPacketSamples; ++k) {
        const double t = (first + k) / rate_;
        // No clip flag is passed, so over-range samples in a recording saturate silently.
        p.u1_Sampling[k] = ToCounts(VoltageAt(w_, t), uGene_);
        p.i1_Sampling[k] = ToCounts(CurrentAt(w_, t), iGene_);
    }
    return p;
}

}  // namespace sim
