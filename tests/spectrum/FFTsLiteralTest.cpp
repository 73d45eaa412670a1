// ForwardFFT against a literal transcription of the reference algorithm's algorithm, bit for
// bit. The library arranges its passes for speed (a template per fixed radix,
// the odd-prime kernel's loops swapped, roots made only where they are read);
// this checks that none of it changes a single rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "spectrum/FFTs.h"
#include "tests/spectrum/FFTTestHelpers.h"

using namespace spectrum;

namespace literal {

// The kernels, as the reference algorithm writes them: +, - and a real factor are ComplexAdd,
// ComplexSub and ComplexScl; a component built from a real expression is that
// expression in double, rounded once.
float R32(double Value)
{
    // The kernels below build each component from a real expression by evaluating it in double and
    // rounding to float here, once; the library's kernels must round at the same points, or the
    // memcmp checks further down fail.
    return static_cast<float>(Value);
}

// T1 is taken before Z[1] is overwritten because both outputs read the original Z[0]; storing Z[0]
// first would feed the new sum into the difference.
void FFT_2(TComplex* Z)
{
    const TComplex T1 = ComplexAdd(Z[0], Z[1]);
    Z[1] = ComplexSub(Z[0], Z[1]);
    Z[0] = T1;
}

void FFT_3(TComplex* Z)
{
    const TComplex T1 = ComplexAdd(Z[1], Z[2]);
    // Z[0] gets its final value here, and S1 below reads this updated Z[0], not the input; M2
    // still sees the original Z[1] and Z[2], since only Z[0] has changed so far.
    Z[0] = ComplexAdd(Z[0], T1);
    const TComplex M1 = ComplexScl(c31, T1);
    const TComplex M2 = Complex(R32(double{c32} * (double{Z[1].Im} - double{Z[2].Im})),
                                R32(double{c32} * (double{Z[2].Re} - double{Z[1].Re})));
    const TComplex S1 = ComplexAdd(Z[0], M1);
    Z[1] = ComplexAdd(S1, M2);
    Z[2] = ComplexSub(S1, M2);
}

void FFT_4(TComplex* Z)
{
    const TComplex T1 = ComplexAdd(Z[0], Z[2]);
    const TComplex T2 = ComplexAdd(Z[1], Z[3]);
    const TComplex M2 = ComplexSub(Z[0], Z[2]);
    // (Z1 - Z3) times -i: with d = Z1 - Z3, the result is d.Im + (-d.Re)i, so each component is a
    // difference rounded once and no multiplication occurs.
    const TComplex M3 = Complex(R32(double{Z[1].Im} - double{Z[3].Im}), R32(double{Z[3].Re} - double{Z[1].Re}));
    // All four outputs are written only after every input has been read into T1, T2, M2 and M3, so
    // the in-place order is free.
    Z[0] = ComplexAdd(T1, T2);
    Z[2] = ComplexSub(T1, T2);
    Z[1] = ComplexAdd(M2, M3);
    Z[3] = ComplexSub(M2, M3);
}

void FFT_5(TComplex* Z)
{
    const TComplex T1 = ComplexAdd(Z[1], Z[4]);
    const TComplex T2 = ComplexAdd(Z[2], Z[3]);
    const TComplex T3 = ComplexSub(Z[1], Z[4]);
    const TComplex T4 = ComplexSub(Z[3], Z[2]);
    const TComplex T5 = ComplexAdd(T1, T2);
    // As in FFT_3, Z[0] is final here and S1 reads the new value.
    Z[0] = ComplexAdd(Z[0], T5);
    const TComplex M1 = ComplexScl(c51, T5);
    const TComplex M2 = ComplexScl(c52, ComplexSub(T1, T2));
    const TComplex M3 = Complex(R32(-double{c53} * (double{T3.Im} + double{T4.Im})),
                                R32(double{c53} * (double{T3.Re} + double{T4.Re})));
    const TComplex M4 = Complex(R32(-double{c54} * double{T4.Im}), R32(double{c54} * double{T4.Re}));
    const TComplex M5 = Complex(R32(-double{c55} * double{T3.Im}), R32(double{c55} * double{T3.Re}));
    const TComplex S3 = ComplexSub(M3, M4);
    const TComplex S5 = ComplexAdd(M3, M5);
    const TComplex S1 = ComplexAdd(Z[0], M1);
    const TComplex S2 = ComplexAdd(S1, M2);
    const TComplex S4 = ComplexSub(S1, M2);
    Z[1] = ComplexAdd(S2, S3);
    Z[2] = ComplexAdd(S4, S5);
    Z[3] = ComplexSub(S4, S5);
    Z[4] = ComplexSub(S2, S3);
}

void FFT_8(TComplex* Z)
{
    TComplex A[4] = {Z[0], Z[2], Z[4], Z[6]};
    TComplex B[4] = {Z[1], Z[3], Z[5], Z[7]};
    literal::FFT_4(A);
    literal::FFT_4(B);
    // Copies are needed because each new component of B[1] and B[3] reads both old components of
    // the same element.
    const TComplex B1 = B[1], B2 = B[2], B3 = B[3];
    B[1] = Complex(R32(double{c8} * (double{B1.Re} + double{B1.Im})), R32(double{c8} * (double{B1.Im} - double{B1.Re})));
    // Multiplying by -i is exact: swap the parts and negate one, with no rounding.
    B[2] = Complex(B2.Im, -B2.Re);
    B[3] = Complex(R32(double{c8} * (double{B3.Im} - double{B3.Re})), R32(-double{c8} * (double{B3.Re} + double{B3.Im})));
    // Radix-2 butterflies join the even-indexed half A and the twiddled odd-indexed half B: output
    // k is A[k] + B[k] and output k + 4 is A[k] - B[k].
    for (int k = 0; k < 4; ++k) {
        Z[k] = ComplexAdd(A[k], B[k]);
        Z[k + 4] = ComplexSub(A[k], B[k]);
    }
}

void FFT_10(TComplex* Z)
{
    TComplex A[5] = {Z[0], Z[2], Z[4], Z[6], Z[8]};
    // B starts at Z[5] and steps by 2 modulo 10, and the outputs below go to a fixed permutation
    // of indices (e.g. A[1] + B[1] to Z[6], A[1] - B[1] to Z[1]), so no twiddle factors are needed
    // between the two 5-point transforms.
    TComplex B[5] = {Z[5], Z[7], Z[9], Z[1], Z[3]};
    literal::FFT_5(A);
    literal::FFT_5(B);
    Z[0] = ComplexAdd(A[0], B[0]);
    Z[5] = ComplexSub(A[0], B[0]);
    Z[6] = ComplexAdd(A[1], B[1]);
    Z[1] = ComplexSub(A[1], B[1]);
    Z[2] = ComplexAdd(A[2], B[2]);
    Z[7] = ComplexSub(A[2], B[2]);
    Z[8] = ComplexAdd(A[3], B[3]);
    Z[3] = ComplexSub(A[3], B[3]);
    Z[4] = ComplexAdd(A[4], B[4]);
    Z[9] = ComplexSub(A[4], B[4]);
}

// SynthesizeFFT's nested FFT_Prime, loops in the reference algorithm's order (j outside).
void FFT_Prime(int32_t Radix, const TComplex* Trig, TComplex* Z)
{
    const int32_t N = Radix;
    // J symmetric pairs (j, N - j); for N = 7, AMax = 4 and J = 3, pairing (1,6), (2,5), (3,4).
    // For N = 1, J = 0, so every loop is skipped and Z is left unchanged.
    const int32_t AMax = (N + 1) / 2;
    const int32_t J = AMax - 1;
    TComplex V[cMaxPrimeFactorDiv2 + 1];  // indexed 1 .. J
    TComplex W[cMaxPrimeFactorDiv2 + 1];
    for (int32_t j = 1; j <= J; ++j) {
        // V holds the real sum and imaginary difference of each pair, W the real difference and
        // imaginary sum, each component rounded once from double.
        V[j] = Complex(static_cast<float>(double{Z[j].Re} + double{Z[N - j].Re}),
                       static_cast<float>(double{Z[j].Im} - double{Z[N - j].Im}));
        W[j] = Complex(static_cast<float>(double{Z[j].Re} - double{Z[N - j].Re}),
                       static_cast<float>(double{Z[j].Im} + double{Z[N - j].Im}));
    }
    for (int32_t j = 1; j <= J; ++j) {
        // Every output starts from Z[0], which still holds its input value because Z[0] is only
        // overwritten in the last loop.
        Z[j] = Z[0];
        Z[N - j] = Z[0];
        int32_t k = j;
        for (int32_t i = 1; i <= J; ++i) {
            // k runs through j*i modulo N; since j < N, adding j and subtracting N at most once
            // keeps k in range. For N = 7 and j = 3, k goes 3, 6, 2.
            const TComplex T = Trig[k];
            // Each product is rounded to float on its own; the three-term sum is then formed in
            // double and rounded once.
            const float RR = T.Re * V[i].Re;
            const float II = T.Im * V[i].Im;
            const float RI = T.Re * W[i].Im;
            const float IR = T.Im * W[i].Re;
            Z[N - j] = Complex(static_cast<float>(double{Z[N - j].Re} + double{RR} + double{II}),
                               static_cast<float>(double{Z[N - j].Im} + double{RI} - double{IR}));
            Z[j] = Complex(static_cast<float>(double{Z[j].Re} + double{RR} - double{II}),
                           static_cast<float>(double{Z[j].Im} + double{RI} + double{IR}));
            k += j;
            if (k >= N)
                k -= N;
        }
    }
    // Z[0] becomes the sum of all inputs: V[j].Re and W[j].Im are the pair sums of the real and
    // imaginary parts.
    for (int32_t j = 1; j <= J; ++j)
        Z[0] = Complex(static_cast<float>(double{Z[0].Re} + double{V[j].Re}),
                       static_cast<float>(double{Z[0].Im} + double{W[j].Im}));
}

// SynthesizeFFT, steps 1 to 4 as written.
void SynthesizeFFT(int32_t Sofar, int32_t Radix, int32_t Remain, TComplex* Y)
{
    // Per-thread buffers of the largest radix size, kept between calls; Trig is refilled on every
    // call.
    static thread_local TComplex Trig[cMaxPrimeFactor], Z[cMaxPrimeFactor], Synth[cMaxPrimeFactor];
    InitializeTrigonomials(Radix, Trig);
    // The angle is formed in long double and rounded to double, and its cosine and sine to float,
    // giving the unit step e^(-i Omega).
    const double Omega =
        static_cast<double>(2.0L * std::numbers::pi_v<long double> / (static_cast<long double>(Sofar) * Radix));
    const TComplex CosSin = Complex(static_cast<float>(std::cos(Omega)), static_cast<float>(-std::sin(Omega)));
    // S is CosSin raised to DataNo by repeated ComplexMul, so rounding compounds pass by pass.
    TComplex S = Complex(1.0f, 0.0f);
    int64_t DataOffset = 0, GroupOffset = 0, Position = 0;
    for (int32_t DataNo = 0; DataNo < Sofar; ++DataNo) {
        // On the first pass (Sofar 1) no twiddles are built; Synth[m] is S^m, again by repeated
        // multiplication.
        if (Sofar > 1) {
            Synth[0] = Complex(1.0f, 0.0f);
            Synth[1] = S;
            for (int32_t m = 2; m < Radix; ++m)
                Synth[m] = ComplexMul(S, Synth[m - 1]);
            S = ComplexMul(CosSin, S);
        }
        for (int32_t GroupNo = 0; GroupNo < Remain; ++GroupNo) {
            // For DataNo 0 all twiddles are 1, so inputs are copied unscaled.
            if (Sofar > 1 && DataNo > 0) {
                Z[0] = Y[Position];
                for (int32_t m = 1; m < Radix; ++m) {
                    // Inputs of one group are Sofar apart; with Sofar 2, Radix 3 and DataNo 1,
                    // group 0 reads Y[1], Y[3], Y[5].
                    Position += Sofar;
                    Z[m] = ComplexMul(Synth[m], Y[Position]);
                }
            } else {
                for (int32_t m = 0; m < Radix; ++m) {
                    Z[m] = Y[Position];
                    Position += Sofar;
                }
            }
            switch (Radix) {
            case 2: literal::FFT_2(Z); break;
            case 3: literal::FFT_3(Z); break;
            case 4: literal::FFT_4(Z); break;
            case 5: literal::FFT_5(Z); break;
            case 8: literal::FFT_8(Z); break;
            case 10: literal::FFT_10(Z); break;
            default: literal::FFT_Prime(Radix, Trig, Z); break;
            }
            // Results go back to the same strided positions they came from.
            Position = GroupOffset;
            for (int32_t m = 0; m < Radix; ++m) {
                Y[Position] = Z[m];
                Position += Sofar;
            }
            // Computed in 64 bits so the product Sofar * Radix cannot overflow.
            GroupOffset += int64_t{Sofar} * Radix;
            Position = GroupOffset;
        }
        // Each DataNo starts one element further along.
        ++DataOffset;
        GroupOffset = DataOffset;
        Position = DataOffset;
    }
}

void ForwardFFT(const TComplex* Source, TComplex* Dest, int32_t Count)
{
    int32_t FactorCount = 0;
    TIdx1FactorArray ActualRadix{}, SofarRadix{};
    TIdx0FactorArray RemainRadix{};
    Factorize(Count, FactorCount, ActualRadix);
    RemainRadix[0] = Count;
    SofarRadix[1] = 1;
    // SofarRadix[i] is the product of the radices before i and RemainRadix[i] is Count divided by
    // those through i; if Factorize gave 4 then 3 for 12, Sofar would be 1, 4 and Remain 3, 1.
    RemainRadix[1] = Count / ActualRadix[1];
    for (int32_t i = 2; i <= FactorCount; ++i) {
        SofarRadix[i] = SofarRadix[i - 1] * ActualRadix[i - 1];
        RemainRadix[i] = RemainRadix[i - 1] / ActualRadix[i];
    }
    // The input is permuted into Dest first; every pass then works in place on Dest.
    ReorderSeries(Count, ActualRadix, RemainRadix, Source, Dest);
    for (int32_t i = 1; i <= FactorCount; ++i)
        literal::SynthesizeFFT(SofarRadix[i], ActualRadix[i], RemainRadix[i], Dest);
}

}  // namespace literal

// Every length up to 2100 that the unit accepts, and some longer ones.
std::vector<int32_t> LiteralCounts()
{
    std::vector<int32_t> Counts;
    for (int32_t Count = 1; Count <= 2100; ++Count)
        if (ffttest::Transformable(Count))
            Counts.push_back(Count);
    // The longer lengths include 1021, the largest prime factor allowed, times 3, 5, 6 and 8.
    for (int32_t Count : {3063, 4096, 5105, 6126, 8192, 10000, 1021 * 8, 7 * 11 * 13 * 8})
        Counts.push_back(Count);
    return Counts;
}

class FFTsLiteral : public ::testing::TestWithParam<TFFTInstructionSet> {};

TEST_P(FFTsLiteral, ForwardFFTMatchesTheLiteralAlgorithmBitForBit)
{
    const TFFTInstructionSet Set = GetParam();
    if (!FFTInstructionSetAvailable(Set))
        GTEST_SKIP() << "instruction set not available on this processor";
    int Checked = 0;
    for (int32_t Count : LiteralCounts()) {
        // The seed depends on Count, so each length gets its own input, the same on every run.
        const std::vector<TComplex> Input = ffttest::RandomSignal(Count, 100u + static_cast<uint32_t>(Count));
        std::vector<TComplex> Fast(Input.size()), Literal(Input.size());
        ForwardFFTOn(Set, Input.data(), Fast.data(), Count);
        literal::ForwardFFT(Input.data(), Literal.data(), Count);
        // memcmp compares bit patterns, so even a sign difference on a zero counts as a mismatch,
        // which == would accept.
        ASSERT_EQ(std::memcmp(Fast.data(), Literal.data(), Input.size() * sizeof(TComplex)), 0) << "N = " << Count;
        // In place, through the temporary, likewise.
        std::vector<TComplex> InPlace = Input;
        ForwardFFTOn(Set, InPlace.data(), InPlace.data(), Count);
        ASSERT_EQ(std::memcmp(InPlace.data(), Literal.data(), Input.size() * sizeof(TComplex)), 0) << "N = " << Count;
        ++Checked;
    }
    std::printf("%d lengths bit-identical to the literal transcription\n", Checked);
}

INSTANTIATE_TEST_SUITE_P(FFTs, FFTsLiteral,
                         ::testing::Values(TFFTInstructionSet::Baseline, TFFTInstructionSet::AVX2),
                         [](const ::testing::TestParamInfo<TFFTInstructionSet>& info) {
                             return info.param == TFFTInstructionSet::AVX2 ? std::string("AVX2")
                                                                           : std::string("Baseline");
                         });

TEST(FFTsLiteral, KernelsMatchTheLiteralAlgorithmBitForBit)
{
    struct Case {
        int Length;
        void (*Unit)(TComplex*);
        void (*Literal)(TComplex*);
    };
    const Case Cases[] = {{2, FFT_2, literal::FFT_2}, {3, FFT_3, literal::FFT_3}, {4, FFT_4, literal::FFT_4},
                          {5, FFT_5, literal::FFT_5}, {8, FFT_8, literal::FFT_8}, {10, FFT_10, literal::FFT_10}};
    for (const Case& c : Cases) {
        // 200 random inputs per kernel length.
        for (uint32_t Seed = 0; Seed < 200; ++Seed) {
            std::vector<TComplex> A = ffttest::RandomSignal(c.Length, Seed), B = A;
            c.Unit(A.data());
            c.Literal(B.data());
            ASSERT_EQ(std::memcmp(A.data(), B.data(), A.size() * sizeof(TComplex)), 0) << "length " << c.Length;
        }
    }
    // FFT_Prime, the loops swapped, against the reference algorithm's order.
    for (int32_t Radix : {1, 3, 7, 11, 13, 101, 1021}) {
        // The table is sized for the largest prime whatever the radix; radix 1 and 1021 are the
        // two extremes.
        std::vector<TComplex> Trig(cMaxPrimeFactor);
        InitializeTrigonomials(Radix, Trig.data());
        std::vector<TComplex> A = ffttest::RandomSignal(Radix, 5u), B = A;
        FFT_Prime(Radix, Trig.data(), A.data());
        literal::FFT_Prime(Radix, Trig.data(), B.data());
        ASSERT_EQ(std::memcmp(A.data(), B.data(), A.size() * sizeof(TComplex)), 0) << "radix " << Radix;
    }
}

// The processor's own word (its flags in /proc/cpuinfo) against the unit's
// check: a GCC build for x86-64 carries the AVX2 copy, and a processor with
// AVX2 and FMA runs it; any other runs the baseline.
bool ProcessorHasAvx2AndFma()
{
    std::FILE* Info = std::fopen("/proc/cpuinfo", "r");
    // An unreadable file counts as no AVX2.
    if (!Info) return false;
    std::string Flags;
    char Line[4096];
    while (std::fgets(Line, sizeof Line, Info))
        if (std::strncmp(Line, "flags", 5) == 0) {
            Flags = Line;
            break;
        }
    std::fclose(Info);
    // The lambda reads Flags by reference, so the calls below see the normalised string; padding
    // with spaces makes only whole words match, so "fma" does not match "fma4".
    const auto Has = [&](const char* Flag) { return (" " + Flags + " ").find(std::string(" ") + Flag + " ") != std::string::npos; };
    // Tabs, the colon and the newline become spaces so that "flags\t: fpu ..." splits into words.
    for (char& c : Flags)
        if (c == '\t' || c == '\n' || c == ':') c = ' ';
    return Has("avx2") && Has("fma");
}

TEST(FFTsLiteral, TheProcessorsBestInstructionSetIsChosen)
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    const bool Avx2 = ProcessorHasAvx2AndFma();
#else
    const bool Avx2 = false;
#endif
    EXPECT_EQ(FFTInstructionSetAvailable(TFFTInstructionSet::AVX2), Avx2);
    EXPECT_EQ(FFTBestInstructionSet(), Avx2 ? TFFTInstructionSet::AVX2 : TFFTInstructionSet::Baseline);
    std::printf("ForwardFFT runs on %s\n", Avx2 ? "AVX2" : "the baseline instruction set");
}
