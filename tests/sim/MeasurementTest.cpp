// The measurement reply agrees with itself: every parameter recomputed from
// the reply's own samples and scale factors, and with the waveform asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "tests/sim/SimFixture.h"

namespace simtest {
namespace {

constexpr double kPi = std::numbers::pi;

// Expected outcome for one case. A negative uThd skips both THD checks, and a zero uRmsAbout skips
// both RMS checks, so uRmsAbout decides for iRmsAbout too.
struct Expect {
    double frequency;
    double phaseDeg;
    int uRange, iRange;
    uint8_t errorCode;
    double uThd, iThd;   // as the block should carry them (THD-F or THD-R)
    double uRmsAbout;    // expected RMS within 0.5 %, or 0 to skip
    double iRmsAbout;
};

struct MeasureCase {
    const char* name;
    sim::Waveform wave;
    sim::SettingsRegisters settings;
    Expect expect;
};

// THD-F is the root of the summed squared harmonic ratios: ratios 0.03 and 0.04 give 0.05.
double ThdF(const std::vector<sim::Harmonic>& h)
{
    double s = 0;
    for (const auto& x : h)
        s += x.ratio * x.ratio;
    return std::sqrt(s);
}

double ThdR(const std::vector<sim::Harmonic>& h)
{
    const double f = ThdF(h);
    return f / std::sqrt(1 + f * f);
}

// With ratios taken against the fundamental, RMS squared is the fundamental squared times (1 +
// THD-F squared), plus DC squared. For example, 20 V with 1.5 V DC and no harmonics gives sqrt(400
// + 2.25), about 20.056.
double Rms(double fundamental, const std::vector<sim::Harmonic>& h, double dc)
{
    const double thd = ThdF(h);
    return std::sqrt(fundamental * fundamental * (1 + thd * thd) + dc * dc);
}

std::vector<MeasureCase> Cases()
{
    std::vector<MeasureCase> cases;
    const sim::SettingsRegisters factory = sim::FactorySettings();
    {
        sim::Waveform w;  // 230 V, 5 A, current lagging 30 degrees, with harmonics
        cases.push_back({"default mains load", w, factory,
                         {50, 30, 4, 6, 0x00, ThdF(w.voltageHarmonics), ThdF(w.currentHarmonics),
                          Rms(230, w.voltageHarmonics, 0), Rms(5, w.currentHarmonics, 0)}});
    }
    {
        sim::Waveform w;
        w.frequency = 60;
        w.voltageRms = 20;
        w.currentRms = 0.2;
        w.phaseDeg = -45;  // capacitive: current leads
        w.voltageDc = 1.5;
        w.currentDc = -0.01;
        w.voltageHarmonics = {};
        w.currentHarmonics = {{2, 0.1, 90}};
        cases.push_back({"60 Hz leading current with DC", w, factory,
                         {60, -45, 1, 3, 0x00, 0.0, 0.1, Rms(20, {}, 1.5), Rms(0.2, w.currentHarmonics, -0.01)}});
    }
    {
        sim::Waveform w;
        w.phaseDeg = 45;  // a whole number of samples: the clipped edges stay on the sample grid
        sim::SettingsRegisters s = factory;
        s.LockRangeSwitch = 1;  // manual: 12.5 V and 10 mA ranges, far too small
        s.LockRangeVolBand = 0;
        s.LockRangeAmpBand = 0;
        // A uThd of -1 and zero RMS skip the checks against the waveform asked for, since the
        // samples are clipped. Error code 0x03 has bit 0x01 set, which turns on the clipping check
        // below.
        cases.push_back({"overflow on manual ranges", w, s, {50, 45, 0, 0, 0x03, -1, -1, 0, 0}});
    }
    {
        sim::Waveform w;
        sim::SettingsRegisters s = factory;
        s.ThdArithmetic = 1;
        s.PT = 10;
        s.CT = 100;
        s.Trigger = 3;
        // Results are expected scaled by PT and CT, with THD in the THD-R form. The Trigger value
        // set here must come back in the low byte of register 143.
        cases.push_back({"THD-R with transformer ratios", w, s,
                         {50, 30, 4, 6, 0x80, ThdR(w.voltageHarmonics), ThdR(w.currentHarmonics),
                          10 * Rms(230, w.voltageHarmonics, 0), 100 * Rms(5, w.currentHarmonics, 0)}});
    }
    {
        sim::Waveform w;
        w.errorBits = 0x02;  // the flags asked for by a test
        // Only the flags are forced and the waveform is the default, so THD is still checked but
        // the RMS checks are skipped.
        cases.push_back({"forced current overflow flag", w, factory,
                         {50, 30, 4, 6, 0x02, ThdF(w.voltageHarmonics), ThdF(w.currentHarmonics), 0, 0}});
    }
    return cases;
}

// What FromSamples recomputes for one channel: RMS, largest magnitude, mean, and the complex
// amplitude at the bin of two periods per block.
struct Channel {
    double rms = 0, peak = 0, dc = 0;
    std::complex<double> fundamental;
};

// Recomputes from the samples: registers 150.. (voltage) or 662.. (current).
Channel FromSamples(const Image& m, int firstReg, float gene, int count)
{
    Channel c;
    double sum = 0, sum2 = 0;
    for (int k = 0; k < count; ++k) {
        // Each raw signed 16-bit sample is scaled by the reply's own factor, so every check below
        // compares in physical units.
        const double v = m.S16(firstReg + k) * static_cast<double>(gene);
        sum += v;
        sum2 += v * v;
        c.peak = std::max(c.peak, std::fabs(v));
        // Correlating with exp(-i 2 pi 2k / count) picks the DFT bin of two cycles per block. With
        // count 512, k = 128 gives an angle of -pi.
        c.fundamental += v * std::polar(1.0, -2 * kPi * 2 * k / count);  // two periods in the block
    }
    c.dc = sum / count;
    c.rms = std::sqrt(sum2 / count);
    return c;
}

// The tolerance is relative to expected, floored at 1e-6 so that an expected zero does not demand
// an exact match.
void Near(double actual, double expected, double relative, const char* what)
{
    EXPECT_NEAR(actual, expected, relative * std::max(std::fabs(expected), 1e-6)) << what;
}

class Measurement : public SimTest {};

TEST_F(Measurement, ParametersAgreeWithTheSamplesOfTheSameReply)
{
    for (const MeasureCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        sim_->SetWaveform(c.wave);
        sim_->SetSettings(c.settings);
        // Reads 1074 registers from 100 on slave 1. The reply is 3 header bytes, 2148 data bytes
        // and a 2-byte CRC, 2153 in all, and it ends at register 1173, the last current sample.
        const Bytes reply = pc_->Ask(ReadFrame(1, 100, 1074), 2153);
        ASSERT_EQ(reply.size(), 2153u);
        ASSERT_TRUE(CrcOk(reply));
        // From here on, registers are addressed by their absolute numbers, with 100 being the
        // first.
        const Image m(reply, 100);

        const int count = m.U16(144);
        ASSERT_EQ(count, 512);
        EXPECT_EQ(m.U16(145), 256);  // N: one period, half the block
        // Each scale factor is a float spanning two registers, hence 146 and 148.
        const float uGene = m.F(146), iGene = m.F(148);
        const Channel u = FromSamples(m, 150, uGene, count);
        const Channel i = FromSamples(m, 662, iGene, count);

        Near(m.F(100), u.rms, 1e-5, "U_rms");
        Near(m.F(102), u.peak, 1e-5, "U_peak");
        // DC can be near zero, so its tolerance scales with the RMS instead of with itself.
        EXPECT_NEAR(m.F(104), u.dc, 1e-5 * u.rms) << "U_DC";
        Near(m.F(108), u.peak / u.rms, 1e-5, "U_CrestFactor");
        Near(m.F(112), i.rms, 1e-5, "I_rms");
        Near(m.F(114), i.peak, 1e-5, "I_peak");
        EXPECT_NEAR(m.F(116), i.dc, 1e-5 * i.rms) << "I_DC";
        Near(m.F(120), i.peak / i.rms, 1e-5, "I_CrestFactor");

        // Active power is the mean of the instantaneous products of the scaled voltage and current
        // samples.
        double p = 0;
        for (int k = 0; k < count; ++k)
            p += m.S16(150 + k) * double(uGene) * m.S16(662 + k) * double(iGene);
        p /= count;
        const double s = u.rms * i.rms;
        Near(m.F(124), p, 1e-5, "ActivePower");
        Near(m.F(126), s, 1e-5, "ApparentPower");
        // Reactive power is compared by magnitude only and with a looser tolerance, because sqrt(S
        // squared minus P squared) magnifies rounding when P is close to S. The max keeps a
        // slightly negative difference from becoming NaN.
        Near(std::fabs(m.F(128)), std::sqrt(std::max(s * s - p * p, 0.0)), 1e-3, "ReactivePower");
        Near(m.F(130), p / s, 1e-5, "PF");
        Near(m.F(132), u.rms / i.rms, 1e-5, "Z");

        const double phase = std::arg(u.fundamental / i.fundamental) * 180 / kPi;
        EXPECT_NEAR(m.F(118), phase, 0.01) << "I_Phase from the samples";
        EXPECT_NEAR(m.F(118), c.expect.phaseDeg, 0.2) << "I_Phase asked for";
        EXPECT_EQ(std::signbit(m.F(128)), c.expect.phaseDeg < 0) << "reactive power takes the phase's sign";

        Near(m.F(106), c.expect.frequency, 1e-6, "U_Frequency");
        EXPECT_EQ(m.Low(142), c.expect.uRange) << "U_Range";
        EXPECT_EQ(m.High(142), c.expect.iRange) << "I_Range";
        EXPECT_EQ(m.Low(143), c.settings.Trigger) << "Trigger";
        EXPECT_EQ(m.High(143), c.expect.errorCode) << "Error_code";
        if (c.expect.uThd >= 0) {
            EXPECT_NEAR(m.F(110), c.expect.uThd, 1e-3) << "U_thdF";
            EXPECT_NEAR(m.F(122), c.expect.iThd, 1e-3) << "I_thdF";
        }
        if (c.expect.uRmsAbout > 0) {
            Near(m.F(100), c.expect.uRmsAbout, 5e-3, "U_rms asked for");
            Near(m.F(112), c.expect.iRmsAbout, 5e-3, "I_rms asked for");
        }
        // Only the voltage samples are scanned for the full-scale magnitude 32767.
        if (c.expect.errorCode & 0x01) {
            // Over range: the samples stop at full scale.
            int clipped = 0;
            for (int k = 0; k < count; ++k)
                clipped += std::abs(m.S16(150 + k)) == 32767;
            EXPECT_GT(clipped, 0);
        }
    }
}

}  // namespace
}  // namespace simtest
