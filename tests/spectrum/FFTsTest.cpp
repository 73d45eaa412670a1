// the mixed-radix forward FFT, against FFTW's double-precision
// transform and the reference algorithm's worked cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "spectrum/FFTs.h"
#include "tests/spectrum/FFTTestHelpers.h"

using namespace spectrum;
using ffttest::RandomSignal;
using ffttest::ReferenceDFT;
using ffttest::RelativeError;

namespace {

// ---- The accuracy bound ------------------------------------------------------
//
// Measured: the worst |ForwardFFT - exact| over all bins, relative to the
// largest exact bin, for random input (FFTW's double-precision transform of the
// same float input standing in for the exact one).
//
// Bound: u * (P + 64), u = 2^-24 = 6.0e-8 the float unit roundoff and P the
// highest power any of the reference algorithm's recurrences reaches for the length. Why:
// - The algorithm makes its roots of unity by recurrence from a base rounded to
//   float: Trig[k] = X^k (up to k = Radix - 1 in an odd-prime pass) and the
//   twiddles Synth[m] = S^m with S = CosSin^d (up to d*m = (Sofar-1)*(Radix-1)
//   in every pass after the first). The base is off by up to u in angle and in
//   length, and each multiplication of the recurrence adds up to about u more,
//   so a power p is off by up to ~2*p*u, coherently (always the same way).
// - In a bin these twiddle errors are weighted by random input values and add
//   like a random walk, so relative to the largest bin (itself ~3 times a typical
//   bin) the bin error is about the rms twiddle error, p*u/sqrt(3) at most.
//   Measured over every accepted length up to 8200 (five inputs each up to
//   2100, twenty each from 128 to 512), the worst is 0.50*P*u (N = 1318); the
//   bound P*u leaves a factor 2 on that.
// - The 64*u (3.8e-6) covers the kernels' own roundings, a few u per pass, when
//   P is small: single kernels measure 1e-7, lengths below 128 under 2e-6.
// For the analyser's lengths (128 to 512) P stays below 512, the bound below
// 3.5e-5, and the measured worst about 9e-6 (printed by the tests); the single-
// precision aim of 1e-5 is met there, but not for the long recurrences of
// larger lengths (N = 1021: 1.1e-5, 4096: 2.9e-5), an accepted property of the
// reference algorithm, which this unit follows.
int32_t RecurrencePower(int32_t Count)
{
    int32_t FactorCount = 0;
    TIdx1FactorArray Fact{};
    Factorize(Count, FactorCount, Fact);
    int64_t Power = 0;
    int64_t Sofar = 1;
    for (int32_t i = 1; i <= FactorCount; ++i) {
        const int32_t Radix = Fact[i];
        const bool Fixed = Radix == 2 || Radix == 3 || Radix == 4 || Radix == 5 || Radix == 8 || Radix == 10;
        if (!Fixed)
            Power = std::max<int64_t>(Power, Radix - 1);
        Power = std::max<int64_t>(Power, (Sofar - 1) * (Radix - 1));
        Sofar *= Radix;
    }
    return static_cast<int32_t>(Power);
}

double AllowedError(int32_t Count)
{
    return 0x1p-24 * (RecurrencePower(Count) + 64);
}

// The transform of Input by ForwardFFT, out of place.
std::vector<TComplex> Transform(const std::vector<TComplex>& Input)
{
    std::vector<TComplex> Output(Input.size());
    ForwardFFT(Input.data(), Output.data(), static_cast<int32_t>(Input.size()));
    return Output;
}

std::string FactorsText(int32_t Count)
{
    int32_t FactorCount = 0;
    TIdx1FactorArray Fact{};
    Factorize(Count, FactorCount, Fact);
    std::string Text;
    for (int32_t i = 1; i <= FactorCount; ++i)
        Text += (i > 1 ? "," : "") + std::to_string(Fact[i]);
    return Text;
}

// The worst relative error of ForwardFFT at Count for random input.
double MeasuredError(int32_t Count)
{
    const std::vector<TComplex> Input = RandomSignal(Count, static_cast<uint32_t>(Count));
    const std::vector<TComplex> Output = Transform(Input);
    return RelativeError(Output.data(), ReferenceDFT(Input));
}

bool SameBits(const std::vector<TComplex>& A, const std::vector<TComplex>& B)
{
    return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size() * sizeof(TComplex)) == 0;
}

const char* const kTooLarge = "Prime factor for FFT length too large. Change value for cMaxPrimeFactor in FFTs unit";

}  // namespace

// ---- Constants --------------------------------------------------------------

TEST(FFTs, KernelConstantsAreTheNearestFloats)
{
    const long double Pi = std::numbers::pi_v<long double>;
    struct Case {
        const char* Name;
        float Stored;
        long double Definition;
        double ReferenceValue;
    };
    const Case Cases[] = {
        {"c31", c31, cosl(2 * Pi / 3) - 1, -1.5},
        {"c32", c32, sinl(2 * Pi / 3), 0.866025388240814},
        {"c51", c51, (cosl(2 * Pi / 5) + cosl(4 * Pi / 5)) / 2 - 1, -1.25},
        {"c52", c52, (cosl(2 * Pi / 5) - cosl(4 * Pi / 5)) / 2, 0.559017002582550},
        {"c53", c53, -sinl(2 * Pi / 5), -0.951056540012360},
        {"c54", c54, -(sinl(2 * Pi / 5) + sinl(4 * Pi / 5)), -1.538841724395752},
        {"c55", c55, sinl(2 * Pi / 5) - sinl(4 * Pi / 5), 0.363271266222000},
        {"c8", c8, 1 / sqrtl(2), 0.707106769084930},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Stored, static_cast<float>(c.Definition));
        EXPECT_NEAR(c.Stored, c.ReferenceValue, 1e-14);
    }
    EXPECT_EQ(cMaxPrimeFactor, 1021);
    EXPECT_EQ(cMaxPrimeFactorDiv2, 511);
    EXPECT_EQ(cMaxFactorCount, 20);
    EXPECT_EQ(cRadixCount, 6);
    const int32_t Radices[] = {2, 3, 4, 5, 8, 10};
    for (int i = 1; i <= cRadixCount; ++i)
        EXPECT_EQ(cRadices[i], Radices[i - 1]);
}

// ---- Factorize --------------------------------------------------------------

struct FactorCase {
    int32_t Count;
    std::vector<int32_t> Factors;  // Fact[1] first
};

// Test listings name the case, not the bytes of the struct.
void PrintTo(const FactorCase& c, std::ostream* os) { *os << "N" << c.Count; }

class FactorizeExample : public ::testing::TestWithParam<FactorCase> {};

TEST_P(FactorizeExample, GivesTheKnownFactors)
{
    const FactorCase& c = GetParam();
    int32_t FactorCount = -1;
    TIdx1FactorArray Fact{};
    Factorize(c.Count, FactorCount, Fact);
    ASSERT_EQ(FactorCount, static_cast<int32_t>(c.Factors.size()));
    for (int32_t i = 1; i <= FactorCount; ++i)
        EXPECT_EQ(Fact[i], c.Factors[static_cast<size_t>(i - 1)]) << "factor " << i;
}

INSTANTIATE_TEST_SUITE_P(
    FFTs, FactorizeExample,
    ::testing::Values(FactorCase{1, {1}}, FactorCase{2, {2}}, FactorCase{6, {2, 3}}, FactorCase{9, {3, 3}},
                      FactorCase{12, {3, 4}}, FactorCase{16, {4, 4}}, FactorCase{20, {2, 10}},
                      FactorCase{128, {4, 4, 8}}, FactorCase{200, {2, 10, 10}}, FactorCase{256, {4, 8, 8}},
                      FactorCase{384, {4, 3, 4, 8}}, FactorCase{512, {8, 8, 8}}, FactorCase{640, {8, 8, 10}},
                      FactorCase{1000, {10, 10, 10}}, FactorCase{1024, {4, 4, 8, 8}}, FactorCase{221, {17, 13}},
                      FactorCase{1021, {1021}}, FactorCase{2042, {1021, 2}},
                      // Beyond the reference algorithm's list: the largest prime first, the most factors.
                      FactorCase{140, {7, 2, 10}}, FactorCase{250, {5, 5, 10}}, FactorCase{960, {3, 4, 8, 10}},
                      FactorCase{1031, {1031}}, FactorCase{1031 * 1031, {1031, 1031}},
                      FactorCase{1162261467, std::vector<int32_t>(19, 3)}),
    [](const ::testing::TestParamInfo<FactorCase>& info) { return "N" + std::to_string(info.param.Count); });

// ---- ReorderSeries ----------------------------------------------------------

TEST(FFTs, ReorderSeriesIsTheMixedRadixDigitReversal)
{
    for (int32_t Count : {1, 2, 12, 20, 128, 140, 384, 960, 1000, 2042}) {
        SCOPED_TRACE(Count);
        int32_t FactorCount = 0;
        TIdx1FactorArray Factors{};
        Factorize(Count, FactorCount, Factors);
        TIdx0FactorArray Remain{};
        Remain[0] = Count;
        for (int32_t i = 1; i <= FactorCount; ++i)
            Remain[i] = Remain[i - 1] / Factors[i];
        std::vector<TComplex> X(static_cast<size_t>(Count)), Y(static_cast<size_t>(Count));
        for (int32_t n = 0; n < Count; ++n)
            X[static_cast<size_t>(n)] = Complex(static_cast<float>(n), static_cast<float>(-n));
        ReorderSeries(Count, Factors, Remain, X.data(), Y.data());
        for (int32_t i = 0; i < Count; ++i) {
            // The digits of i, least significant first, in the bases Factors[1], Factors[2], ...
            int32_t Rest = i;
            int32_t Source = 0;
            for (int32_t j = 1; j <= FactorCount; ++j) {
                Source += (Rest % Factors[j]) * Remain[j];
                Rest /= Factors[j];
            }
            ASSERT_EQ(Y[static_cast<size_t>(i)].Re, static_cast<float>(Source)) << "i = " << i;
            ASSERT_EQ(Y[static_cast<size_t>(i)].Im, static_cast<float>(-Source)) << "i = " << i;
        }
    }
}

// ---- Each kernel alone ------------------------------------------------------

struct KernelCase {
    const char* Name;
    int32_t Length;
    void (*Kernel)(TComplex*);
};

void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.Name; }

class KernelAlone : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelAlone, IsTheDFTOfItsLength)
{
    const KernelCase& c = GetParam();
    const std::vector<TComplex> Input = RandomSignal(c.Length, 1000u + static_cast<uint32_t>(c.Length));
    std::vector<TComplex> Z = Input;
    if (c.Kernel) {
        c.Kernel(Z.data());
    } else {
        std::vector<TComplex> Trig(cMaxPrimeFactor);
        InitializeTrigonomials(c.Length, Trig.data());
        FFT_Prime(c.Length, Trig.data(), Z.data());
    }
    const double Error = RelativeError(Z.data(), ReferenceDFT(Input));
    const double Bound = c.Kernel ? AllowedError(1) : AllowedError(c.Length);
    std::printf("kernel %s (length %d): worst relative error %.3g (bound %.3g)\n", c.Name, c.Length, Error, Bound);
    RecordProperty("worst_relative_error", std::to_string(Error));
    EXPECT_LE(Error, Bound);
}

INSTANTIATE_TEST_SUITE_P(FFTs, KernelAlone,
                         ::testing::Values(KernelCase{"FFT_2", 2, FFT_2}, KernelCase{"FFT_3", 3, FFT_3},
                                           KernelCase{"FFT_4", 4, FFT_4}, KernelCase{"FFT_5", 5, FFT_5},
                                           KernelCase{"FFT_8", 8, FFT_8}, KernelCase{"FFT_10", 10, FFT_10},
                                           KernelCase{"FFT_Prime7", 7, nullptr},
                                           KernelCase{"FFT_Prime11", 11, nullptr},
                                           KernelCase{"FFT_Prime1021", 1021, nullptr}),
                         [](const ::testing::TestParamInfo<KernelCase>& info) { return std::string(info.param.Name); });

TEST(FFTs, PrimeKernelOfRadixOneLeavesZUnchanged)
{
    TComplex Trig[2] = {Complex(1.0f, 0.0f), Complex(0.0f, 0.0f)};
    TComplex Z[1] = {Complex(0.25f, -3.0f)};
    FFT_Prime(1, Trig, Z);
    EXPECT_EQ(Z[0].Re, 0.25f);
    EXPECT_EQ(Z[0].Im, -3.0f);
}

// ---- ForwardFFT against FFTW -------------------------------------------------

class ForwardFFTLength : public ::testing::TestWithParam<int32_t> {};

TEST_P(ForwardFFTLength, AgreesWithFFTW)
{
    const int32_t Count = GetParam();
    const double Error = MeasuredError(Count);
    std::printf("N = %d (factors %s): worst relative error %.3g (bound %.3g)\n", Count, FactorsText(Count).c_str(),
                Error, AllowedError(Count));
    RecordProperty("worst_relative_error", std::to_string(Error));
    EXPECT_LE(Error, AllowedError(Count));
}

// Each kernel as the only pass (2 .. 10, and FFT_Prime at 7 and 1021), the mixed
// lengths of the reference algorithm, and the lengths the analyser and the benchmark use.
INSTANTIATE_TEST_SUITE_P(FFTs, ForwardFFTLength,
                         ::testing::Values(2, 3, 4, 5, 8, 10, 7, 1021, 20, 140, 250, 384, 960, 2042, 500, 1000, 1024,
                                           4096, 1021 * 3 * 5, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) { return "N" + std::to_string(info.param); });

TEST(FFTs, EveryLengthFrom128To512AgreesWithFFTW)
{
    double Worst = 0.0;
    int32_t WorstCount = 0;
    for (int32_t Count = 128; Count <= 512; ++Count) {
        const double Error = MeasuredError(Count);
        EXPECT_LE(Error, AllowedError(Count)) << "N = " << Count << " (factors " << FactorsText(Count) << ")";
        if (Error > Worst) {
            Worst = Error;
            WorstCount = Count;
        }
    }
    std::printf("N = 128 .. 512: worst relative error %.3g at N = %d (factors %s)\n", Worst, WorstCount,
                FactorsText(WorstCount).c_str());
    RecordProperty("worst_relative_error", std::to_string(Worst));
    RecordProperty("worst_length", WorstCount);
}

// ---- Worked cases ---- -------------------------------------------------

TEST(FFTs, LengthOneCopiesTheSample)
{
    const TComplex Source[1] = {Complex(0.3f, -7.5f)};
    TComplex Dest[1] = {Complex(9.0f, 9.0f)};
    ForwardFFT(Source, Dest, 1);
    EXPECT_EQ(Dest[0].Re, 0.3f);
    EXPECT_EQ(Dest[0].Im, -7.5f);
}

TEST(FFTs, LengthTwoIsSumAndDifference)
{
    const TComplex Source[2] = {Complex(1.5f, -2.0f), Complex(0.25f, 4.0f)};
    TComplex Dest[2];
    ForwardFFT(Source, Dest, 2);
    EXPECT_EQ(Dest[0].Re, 1.75f);
    EXPECT_EQ(Dest[0].Im, 2.0f);
    EXPECT_EQ(Dest[1].Re, 1.25f);
    EXPECT_EQ(Dest[1].Im, -6.0f);
}

namespace {

// Signals whose transform is known exactly: every bin against its expected
// value, within the rounding of the twiddles scaled by the signal's size.
struct KnownAnswer {
    const char* Name;
    int32_t Count;
    TComplex (*Sample)(int32_t n, int32_t Count);
    TComplex (*Bin)(int32_t k, int32_t Count);
    float Scale;  // the largest bin: the tolerance is Scale * AllowedError(Count)
};

TComplex One(int32_t, int32_t) { return Complex(1.0f, 0.0f); }
TComplex Impulse(int32_t n, int32_t) { return Complex(n == 0 ? 1.0f : 0.0f, 0.0f); }
double AngleAtBin3(int32_t n, int32_t Count) { return 2 * std::numbers::pi * 3 * n / Count; }

const KnownAnswer KnownAnswers[] = {
    {"unit impulse, every bin one", 7, Impulse, One, 1.0f},
    {"unit impulse, every bin one", 128, Impulse, One, 1.0f},
    {"unit impulse, every bin one", 384, Impulse, One, 1.0f},
    {"unit impulse, every bin one", 960, Impulse, One, 1.0f},
    {"unit impulse, every bin one", 1000, Impulse, One, 1.0f},
    {"unit impulse, every bin one", 1021, Impulse, One, 1.0f},
    {"unit impulse, every bin one", 2042, Impulse, One, 1.0f},
    {"constant one, bin 0 alone", 128, One,
     [](int32_t k, int32_t Count) { return Complex(k == 0 ? static_cast<float>(Count) : 0.0f, 0.0f); }, 128.0f},
    {"cosine at bin 3, bins 3 and N-3", 128,
     [](int32_t n, int32_t Count) { return Complex(static_cast<float>(std::cos(AngleAtBin3(n, Count))), 0.0f); },
     [](int32_t k, int32_t Count) { return Complex(k == 3 || k == Count - 3 ? Count / 2.0f : 0.0f, 0.0f); }, 64.0f},
    {"positive exponent at bin 3, bin 3 alone", 128,
     [](int32_t n, int32_t Count) {
         return Complex(static_cast<float>(std::cos(AngleAtBin3(n, Count))),
                        static_cast<float>(std::sin(AngleAtBin3(n, Count))));
     },
     [](int32_t k, int32_t Count) { return Complex(k == 3 ? static_cast<float>(Count) : 0.0f, 0.0f); }, 128.0f},
};

}  // namespace

TEST(FFTs, KnownSignalsGiveTheirKnownBins)
{
    for (const KnownAnswer& c : KnownAnswers) {
        SCOPED_TRACE(std::string(c.Name) + ", N = " + std::to_string(c.Count));
        std::vector<TComplex> Input(static_cast<size_t>(c.Count));
        for (int32_t n = 0; n < c.Count; ++n) Input[static_cast<size_t>(n)] = c.Sample(n, c.Count);
        const std::vector<TComplex> Output = Transform(Input);
        const double Tolerance = c.Scale * AllowedError(c.Count);
        for (int32_t k = 0; k < c.Count; ++k) {
            const TComplex Expected = c.Bin(k, c.Count);
            ASSERT_NEAR(Output[static_cast<size_t>(k)].Re, Expected.Re, Tolerance) << "bin " << k;
            ASSERT_NEAR(Output[static_cast<size_t>(k)].Im, Expected.Im, Tolerance) << "bin " << k;
        }
        // Bin 0 of a constant is the sum of sums without twiddles: exact.
        if (c.Sample == One) {
            EXPECT_EQ(Output[0].Re, static_cast<float>(c.Count));
            EXPECT_EQ(Output[0].Im, 0.0f);
        }
    }
}

// ---- Calling contract ---------------------------------------------------------

TEST(FFTs, InPlaceEqualsOutOfPlace)
{
    for (int32_t Count : {1, 2, 7, 20, 128, 140, 250, 384, 512, 960, 1000, 1021, 2042}) {
        SCOPED_TRACE(Count);
        const std::vector<TComplex> Input = RandomSignal(Count, 7u);
        const std::vector<TComplex> OutOfPlace = Transform(Input);
        std::vector<TComplex> InPlace = Input;
        ForwardFFT(InPlace.data(), InPlace.data(), Count);
        EXPECT_TRUE(SameBits(InPlace, OutOfPlace));
    }
}

TEST(FFTs, ElementsFromCountOnAreUntouched)
{
    constexpr size_t Guard = 17;
    for (int32_t Count : {1, 2, 10, 128, 1021, 2042}) {
        SCOPED_TRACE(Count);
        const size_t Size = static_cast<size_t>(Count) + Guard;
        const std::vector<TComplex> Source = RandomSignal(static_cast<int32_t>(Size), 11u);
        const std::vector<TComplex> Filler = RandomSignal(static_cast<int32_t>(Size), 12u);
        // Out of place: Dest beyond Count keeps its values, Source is only read.
        std::vector<TComplex> Dest = Filler;
        std::vector<TComplex> SourceCopy = Source;
        ForwardFFT(SourceCopy.data(), Dest.data(), Count);
        EXPECT_TRUE(SameBits(SourceCopy, Source));
        EXPECT_EQ(std::memcmp(Dest.data() + Count, Filler.data() + Count, Guard * sizeof(TComplex)), 0);
        // In place: likewise.
        std::vector<TComplex> Both = Source;
        ForwardFFT(Both.data(), Both.data(), Count);
        EXPECT_EQ(std::memcmp(Both.data() + Count, Source.data() + Count, Guard * sizeof(TComplex)), 0);
        EXPECT_EQ(std::memcmp(Both.data(), Dest.data(), static_cast<size_t>(Count) * sizeof(TComplex)), 0);
    }
}

TEST(FFTs, CountZeroReturnsAtOnce)
{
    const std::vector<TComplex> Source = RandomSignal(4, 3u);
    std::vector<TComplex> Dest = RandomSignal(4, 4u);
    const std::vector<TComplex> Before = Dest;
    ForwardFFT(Source.data(), Dest.data(), 0);
    EXPECT_TRUE(SameBits(Dest, Before));
    ForwardFFT(Dest.data(), Dest.data(), 0);
    EXPECT_TRUE(SameBits(Dest, Before));
    ForwardFFT(nullptr, nullptr, 0);  // nothing is read or written
}

TEST(FFTs, PrimeFactorAbove1021RaisesAndLeavesDestUnchanged)
{
    // 1031 is the smallest prime above 1021; then its multiples, a square, and
    // the largest 32-bit prime.
    for (int32_t Count : {1031, 2062, 1031 * 1000, 1031 * 1031, 2147483647}) {
        SCOPED_TRACE(Count);
        const int32_t Held = 2100;  // the arrays need hold nothing the call may touch
        const std::vector<TComplex> Source = RandomSignal(Held, 5u);
        std::vector<TComplex> Dest = RandomSignal(Held, 6u);
        const std::vector<TComplex> Before = Dest;
        try {
            ForwardFFT(Source.data(), Dest.data(), Count);
            ADD_FAILURE() << "no exception";
        } catch (const platform::EMathError& e) {
            EXPECT_STREQ(e.what(), kTooLarge);
        }
        EXPECT_TRUE(SameBits(Dest, Before));
        std::vector<TComplex> Both = Before;
        EXPECT_THROW(ForwardFFT(Both.data(), Both.data(), Count), platform::EMathError);
        EXPECT_TRUE(SameBits(Both, Before));
    }
    // The error is the platform's, catchable as any of its exceptions.
    const std::vector<TComplex> Source(1031);
    std::vector<TComplex> Dest(1031);
    EXPECT_THROW(ForwardFFT(Source.data(), Dest.data(), 1031), platform::Exception);
}

TEST(FFTs, Prime1021IsTheLargestAccepted)
{
    const std::vector<TComplex> Input = RandomSignal(1021, 9u);
    std::vector<TComplex> Output(1021);
    EXPECT_NO_THROW(ForwardFFT(Input.data(), Output.data(), 1021));
}

TEST(FFTs, ConcurrentCallsGiveTheSerialResults)
{
    // No state between calls: threads transforming at once get what one
    // thread gets alone.
    const std::vector<int32_t> Counts = {128, 384, 500, 512, 960, 1000, 1021, 2042};
    std::vector<std::vector<TComplex>> Inputs, Expected;
    for (int32_t Count : Counts) {
        Inputs.push_back(RandomSignal(Count, static_cast<uint32_t>(Count) + 17u));
        Expected.push_back(Transform(Inputs.back()));
    }
    std::vector<int> Mismatches(Counts.size(), 0);
    std::vector<std::thread> Threads;
    for (size_t t = 0; t < Counts.size(); ++t) {
        Threads.emplace_back([&, t] {
            for (int Round = 0; Round < 20; ++Round) {
                const size_t Which = (t + static_cast<size_t>(Round)) % Counts.size();
                std::vector<TComplex> Output = Inputs[Which];
                ForwardFFT(Output.data(), Output.data(), Counts[Which]);  // in place: the temporary too
                if (!SameBits(Output, Expected[Which]))
                    ++Mismatches[t];
            }
        });
    }
    for (std::thread& Thread : Threads)
        Thread.join();
    for (size_t t = 0; t < Counts.size(); ++t)
        EXPECT_EQ(Mismatches[t], 0) << "thread " << t;
}
