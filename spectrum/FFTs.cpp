// Unit FFTs: the mixed-radix forward FFT.
//
// The arithmetic is the reference algorithm's, operation for operation: "+", "-" and a real
// factor on complex values are ComplexAdd, ComplexSub and ComplexScl (each
// component rounded to 32 bits), a real expression that builds a component, such
// as c32*(Z1.Im - Z2.Im), runs in double and is rounded once when stored, and the
// twiddles and roots come from the reference algorithm's recurrences. What is arranged for speed
// changes no result bit; the tests compare every length up to 2100 with a literal
// transcription of the reference algorithm, bit for bit, on each instruction set:
// - a fixed-radix pass is a template over its radix and transforms several
//   groups at once, one in each lane of vector registers (FFTLanes.inc); the
//   reference arrays Z and Synth shrink to Radix elements and live in registers;
// - the first pass, when its radix is a fixed one, reads its groups straight
//   from the source in digit-reversed order instead of after a ReorderSeries
//   (the same elements in the same places; an in-place call still goes through
//   a temporary copy of Count elements);
// - the roots of unity (Trig) are made only for the passes that read them, the
//   odd-prime ones, and the twiddle base (CosSin) only when Sofar > 1;
// - FFT_Prime runs its double loop with the two loops swapped (see there);
// - the twiddle recurrences are stepped a little ahead of their use, between
//   other work (FFTLanes.inc);
// - on x86-64 processors with AVX2 and FMA the fixed-radix passes run from a
//   copy compiled for them (the same source, eight lanes, the double
//   intermediates four to a register); elsewhere the baseline copy (SSE2 on
//   x86-64: four lanes).
// The library is compiled with -ffp-contract=off (spectrum/CMakeLists.txt): a
// product fused with a sum would skip the rounding of the product.
#include "spectrum/FFTs.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <type_traits>

#include "platform/Exceptions.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif
// The AVX2 copy needs GCC's "#pragma GCC target" and the x86-64 processor check.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SPECTRUM_FFT_AVX2 1
#else
#define SPECTRUM_FFT_AVX2 0
#endif

namespace spectrum {

namespace {

#define FFT_INLINE [[gnu::always_inline]] inline

bool IsFixedRadix(int32_t Radix)
{
    return Radix == 2 || Radix == 3 || Radix == 4 || Radix == 5 || Radix == 8 || Radix == 10;
}

// 2*pi/Length with 2*pi taken at extended precision, as a 64-bit float.
double TwoPiOver(int64_t Length)
{
    return static_cast<double>(2.0L * std::numbers::pi_v<long double> / static_cast<long double>(Length));
}

// (cos Angle, -sin Angle), each rounded to 32 bits.
TComplex CosMinusSin(double Angle)
{
    return Complex(static_cast<float>(std::cos(Angle)), static_cast<float>(-std::sin(Angle)));
}

// CosSin of a pass: (cos Omega, -sin Omega), Omega = 2pi/(Sofar*Radix). Only read when Sofar > 1.
TComplex PassCosSin(int32_t Sofar, int32_t Radix)
{
    return Sofar > 1 ? CosMinusSin(TwoPiOver(int64_t{Sofar} * Radix)) : Complex(1.0f, 0.0f);
}

// The twiddle bases of a pass, S = CosSin^d for d = 0, 1, 2 ..., taken one
// after the other, made by the reference algorithm's recurrence S := ComplexMul(CosSin, S).
struct TTwiddleBases {
    TComplex CosSin;
    TComplex S;

    TTwiddleBases(int32_t Sofar, int32_t Radix) : CosSin(PassCosSin(Sofar, Radix)), S(Complex(1.0f, 0.0f)) {}

    // The next base.
    FFT_INLINE TComplex Take()
    {
        const TComplex Base = S;
        S = ComplexMul(CosSin, S);
        return Base;
    }
};

// The vector types' functions are all inlined, so GCC's note that a 32-byte
// vector argument is passed differently with AVX concerns no real call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The kernels and fixed-radix passes for the target's baseline instruction set.
#define SPECTRUM_LANES_AVX 0
namespace baseline {
#include "spectrum/FFTLanes.inc"
}  // namespace baseline
#undef SPECTRUM_LANES_AVX

#if SPECTRUM_FFT_AVX2
// The same, compiled for AVX2 and FMA.
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#define SPECTRUM_LANES_AVX 1
namespace avx2 {
#include "spectrum/FFTLanes.inc"
}  // namespace avx2
#undef SPECTRUM_LANES_AVX
#pragma GCC pop_options
#endif

#pragma GCC diagnostic pop

// ---- Odd-prime passes -------------------------------------------------------------

// A pass of an odd prime radix (or radix 1): the reference algorithm's Trig, Z and Synth arrays
// of cMaxPrimeFactor elements, and FFT_Prime.
void SynthesizePrime(int32_t Sofar, int32_t Radix, int32_t Remain, TComplex* __restrict Y, TTwiddleBases& Bases)
{
    TComplex Trig[cMaxPrimeFactor];
    TComplex Z[cMaxPrimeFactor];
    TComplex Synth[cMaxPrimeFactor];
    InitializeTrigonomials(Radix, Trig);
    const int64_t Span = int64_t{Sofar} * Radix;
    for (int32_t d = 0; d < Sofar; ++d) {
        if (Sofar > 1)
            baseline::NextTwiddles(Radix, Synth, Bases);
        const bool Twiddle = Sofar > 1 && d > 0;
        TComplex* Group = Y + d;
        for (int32_t g = 0; g < Remain; ++g, Group += Span) {
            Z[0] = Group[0];
            if (Twiddle) {
                for (int32_t m = 1; m < Radix; ++m)
                    Z[m] = ComplexMul(Synth[m], Group[int64_t{m} * Sofar]);
            } else {
                for (int32_t m = 1; m < Radix; ++m)
                    Z[m] = Group[int64_t{m} * Sofar];
            }
            FFT_Prime(Radix, Trig, Z);
            for (int32_t m = 0; m < Radix; ++m)
                Group[int64_t{m} * Sofar] = Z[m];
        }
    }
}

// One pass on the given instruction set.
void SynthesizeOn([[maybe_unused]] TFFTInstructionSet Set, int32_t Sofar, int32_t Radix, int32_t Remain, TComplex* Y)
{
    TTwiddleBases Bases(Sofar, Radix);
    if (!IsFixedRadix(Radix)) {
        SynthesizePrime(Sofar, Radix, Remain, Y, Bases);
        return;
    }
#if SPECTRUM_FFT_AVX2
    if (Set == TFFTInstructionSet::AVX2) {
        avx2::FixedPass(Sofar, Radix, Remain, Y, Bases);
        return;
    }
#endif
    baseline::FixedPass(Sofar, Radix, Remain, Y, Bases);
}

}  // namespace

// ---- Kernels ------------------------------------------------------------------------

void FFT_2(TComplex* Z) { baseline::Kernel2(Z); }
void FFT_3(TComplex* Z) { baseline::Kernel3(Z); }
void FFT_4(TComplex* Z) { baseline::Kernel4(Z); }
void FFT_5(TComplex* Z) { baseline::Kernel5(Z); }
void FFT_8(TComplex* Z) { baseline::Kernel8(Z); }
void FFT_10(TComplex* Z) { baseline::Kernel10(Z); }

// The reference step 2 is "for j: (for i: update Zj and Z(N-j) with Trig[i*j mod N])".
// Here the loops are swapped, i outside and j inside. Each Zj still receives its
// updates in the order i = 1, 2, ..., J, so every rounding and every result bit is
// the reference algorithm's; but consecutive updates now go to different elements and no longer
// wait for one another, which is what makes the kernel fast (N = 1021: 260,100
// updates). Trig[i*j mod N] is stepped by adding i, as the reference algorithm steps it by j.
void FFT_Prime(int32_t Radix, const TComplex* __restrict Trig, TComplex* __restrict Z)
{
    using baseline::Narrow;
    const int32_t N = Radix;
    const int32_t J = (N + 1) / 2 - 1;  // AMax - 1 pairs
    // V[j-1] and W[j-1] hold the reference algorithm's V[j] and W[j].
    TComplex V[cMaxPrimeFactorDiv2];
    TComplex W[cMaxPrimeFactorDiv2];
    for (int32_t j = 1; j <= J; ++j) {
        const TComplex A = Z[j], B = Z[N - j];
        V[j - 1] = Complex(Narrow(double{A.Re} + double{B.Re}), Narrow(double{A.Im} - double{B.Im}));
        W[j - 1] = Complex(Narrow(double{A.Re} - double{B.Re}), Narrow(double{A.Im} + double{B.Im}));
    }
    const TComplex Z0 = Z[0];
    for (int32_t j = 1; j <= J; ++j) {
        Z[j] = Z0;
        Z[N - j] = Z0;
    }
    for (int32_t i = 1; i <= J; ++i) {
        const TComplex Vi = V[i - 1];
        const TComplex Wi = W[i - 1];
        int32_t k = i;
        for (int32_t j = 1; j <= J; ++j) {
            const TComplex T = Trig[k];
            // Each product rounded to 32 bits (a float product of floats is exactly that).
            const double RR = static_cast<float>(T.Re * Vi.Re);
            const double II = static_cast<float>(T.Im * Vi.Im);
            const double RI = static_cast<float>(T.Re * Wi.Im);
            const double IR = static_cast<float>(T.Im * Wi.Re);
            TComplex& Lo = Z[j];
            TComplex& Hi = Z[N - j];
            Hi = Complex(Narrow(double{Hi.Re} + RR + II), Narrow(double{Hi.Im} + RI - IR));
            Lo = Complex(Narrow(double{Lo.Re} + RR - II), Narrow(double{Lo.Im} + RI + IR));
            k += i;
            if (k >= N)
                k -= N;
        }
    }
    for (int32_t j = 1; j <= J; ++j)
        Z[0] = Complex(Narrow(double{Z[0].Re} + double{V[j - 1].Re}), Narrow(double{Z[0].Im} + double{W[j - 1].Im}));
}

// ---- Routines -----------------------------------------------------------------------

void InitializeTrigonomials(int32_t Radix, TComplex* Trig)
{
    const double W = TwoPiOver(Radix);
    const TComplex X = CosMinusSin(W);
    Trig[0] = Complex(1.0f, 0.0f);
    Trig[1] = X;
    for (int32_t k = 2; k < Radix; ++k)
        Trig[k] = ComplexMul(X, Trig[k - 1]);
}

void SynthesizeFFT(int32_t Sofar, int32_t Radix, int32_t Remain, TComplex* Y)
{
    SynthesizeOn(FFTBestInstructionSet(), Sofar, Radix, Remain, Y);
}

void Factorize(int32_t Count, int32_t& FactorCount, TIdx1FactorArray& Fact)
{
    TIdx1FactorArray Factors{};
    int32_t n = Count;
    // Step 1.
    if (Count == 1) {
        FactorCount = 1;
        Factors[1] = 1;
    } else {
        FactorCount = 0;
    }
    // Step 2: the preferred radices 10, 8, 5, 4, 3, 2, each as often as it divides.
    int32_t i = cRadixCount;
    while (n > 1 && i > 0) {
        if (n % cRadices[i] == 0) {
            n /= cRadices[i];
            Factors[++FactorCount] = cRadices[i];
        } else {
            --i;
        }
    }
    // Step 3: a final 2 and the last 8 before it become 4 and 4.
    if (FactorCount > 0 && Factors[FactorCount] == 2) {
        for (int32_t j = FactorCount - 1; j >= 1; --j) {
            if (Factors[j] == 8) {
                Factors[j] = 4;
                Factors[FactorCount] = 4;
                break;
            }
        }
    }
    // Step 4: the primes above 5, ascending, the bound taken once.
    if (n > 1) {
        const int32_t b = static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
        for (int32_t d = 2; d <= b; ++d) {
            while (n % d == 0) {
                n /= d;
                Factors[++FactorCount] = d;
            }
        }
        if (n > 1)
            Factors[++FactorCount] = n;
    }
    // Step 5: reversed.
    for (int32_t j = 1; j <= FactorCount; ++j)
        Fact[j] = Factors[FactorCount - j + 1];
}

void ReorderSeries(int32_t Count, const TIdx1FactorArray& Factors, const TIdx0FactorArray& Remain,
                   const TComplex* X, TComplex* Y)
{
    TIdx1FactorArray Counts{};
    int32_t k = 0;
    for (int32_t i = 0; i <= Count - 2; ++i) {
        Y[i] = X[k];
        int32_t j = 1;
        k += Remain[1];
        ++Counts[1];
        while (Counts[j] >= Factors[j]) {
            Counts[j] = 0;
            k = k - Remain[j - 1] + Remain[j + 1];
            ++j;
            ++Counts[j];
        }
    }
    // The last element maps to itself (and a carry past the last digit is avoided).
    Y[Count - 1] = X[Count - 1];
}

bool FFTInstructionSetAvailable(TFFTInstructionSet Set)
{
    switch (Set) {
    case TFFTInstructionSet::Baseline: return true;
    case TFFTInstructionSet::AVX2:
#if SPECTRUM_FFT_AVX2
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
        return false;
#endif
    }
    return false;
}

TFFTInstructionSet FFTBestInstructionSet()
{
    return FFTInstructionSetAvailable(TFFTInstructionSet::AVX2) ? TFFTInstructionSet::AVX2
                                                                : TFFTInstructionSet::Baseline;
}

void ForwardFFTOn(TFFTInstructionSet Set, const TComplex* Source, TComplex* Dest, int32_t Count)
{
    if (Count == 0)
        return;
    if (!FFTInstructionSetAvailable(Set))
        Set = TFFTInstructionSet::Baseline;

    int32_t FactorCount = 0;
    TIdx1FactorArray ActualRadix{};
    TIdx1FactorArray SofarRadix{};
    TIdx0FactorArray RemainRadix{};
    Factorize(Count, FactorCount, ActualRadix);
    // The largest prime factor comes first whenever it is above 5.
    if (ActualRadix[1] > cMaxPrimeFactor)
        throw platform::EMathError(
            "Prime factor for FFT length too large. Change value for cMaxPrimeFactor in FFTs unit");

    RemainRadix[0] = Count;
    SofarRadix[1] = 1;
    RemainRadix[1] = Count / ActualRadix[1];
    for (int32_t i = 2; i <= FactorCount; ++i) {
        SofarRadix[i] = SofarRadix[i - 1] * ActualRadix[i - 1];
        RemainRadix[i] = RemainRadix[i - 1] / ActualRadix[i];
    }

    // In place, the source is first copied to a temporary of Count elements.
    std::unique_ptr<TComplex[]> TmpDest;
    if (Source == Dest) {
        TmpDest = std::make_unique_for_overwrite<TComplex[]>(static_cast<size_t>(Count));
        std::memcpy(TmpDest.get(), Source, sizeof(TComplex) * static_cast<size_t>(Count));
        Source = TmpDest.get();
    }

    int32_t First = 1;
    if (IsFixedRadix(ActualRadix[1])) {
        // ReorderSeries and the first pass in one sweep.
#if SPECTRUM_FFT_AVX2
        if (Set == TFFTInstructionSet::AVX2)
            avx2::FirstPass(FactorCount, ActualRadix, RemainRadix, Source, Dest);
        else
#endif
            baseline::FirstPass(FactorCount, ActualRadix, RemainRadix, Source, Dest);
        First = 2;
    } else {
        ReorderSeries(Count, ActualRadix, RemainRadix, Source, Dest);
    }
    for (int32_t i = First; i <= FactorCount; ++i)
        SynthesizeOn(Set, SofarRadix[i], ActualRadix[i], RemainRadix[i], Dest);
}

void ForwardFFT(const TComplex* Source, TComplex* Dest, int32_t Count)
{
    ForwardFFTOn(FFTBestInstructionSet(), Source, Dest, Count);
}

}  // namespace spectrum
