#pragma once
// Unit FFTs: the mixed-radix forward FFT, decimation in time.
//
//   X[k] = sum over n = 0 .. Count-1 of x[n] * e^(-2*pi*i*n*k/Count)
//
// unnormalised, negative exponent, 32-bit floats throughout, for any Count whose
// largest prime factor is at most cMaxPrimeFactor (1021). Kernels for the radices
// 2, 3, 4, 5, 8, 10 and a general odd-prime kernel. No state is kept between
// calls; every routine is reentrant.
//
// Callers use ForwardFFT only. The other routines are the unit's internal steps,
// declared here so that the tests can check each one on its own.
#include <cassert>
#include <cstdint>

#include "spectrum/Complexs.h"

namespace spectrum {

// ---- Constants --------------------------------------------------------------

// Largest prime factor allowed in Count; also the length of a pass's working arrays.
inline constexpr int32_t cMaxPrimeFactor = 1021;
// Length of the odd-prime kernel's two half-size working arrays.
inline constexpr int32_t cMaxPrimeFactorDiv2 = 511;
// Capacity of the factor tables (a positive 32-bit length has at most 19 factors).
inline constexpr int32_t cMaxFactorCount = 20;
// Number of preferred radices.
inline constexpr int32_t cRadixCount = 6;

// Kernel constants: the nearest 32-bit float to each defining expression.
inline constexpr float c31 = -1.5f;                    // cos(2pi/3) - 1
inline constexpr float c32 = 0.866025403784438647f;    // sin(2pi/3)
inline constexpr float c51 = -1.25f;                   // (cos(2pi/5) + cos(4pi/5))/2 - 1
inline constexpr float c52 = 0.559016994374947424f;    // (cos(2pi/5) - cos(4pi/5))/2
inline constexpr float c53 = -0.951056516295153572f;   // -sin(2pi/5)
inline constexpr float c54 = -1.538841768587626701f;   // -(sin(2pi/5) + sin(4pi/5))
inline constexpr float c55 = 0.363271264002680442f;    // sin(2pi/5) - sin(4pi/5)
inline constexpr float c8 = 0.707106781186547524f;     // 1/sqrt(2)

// ---- Types ------------------------------------------------------------------

// A fixed array indexed Low .. High, as the reference algorithm's tables are.
template <typename T, int Low, int High>
struct TIndexedArray {
    T Items[High - Low + 1];

    constexpr T& operator[](int i)
    {
        assert(i >= Low && i <= High);
        return Items[i - Low];
    }
    constexpr const T& operator[](int i) const
    {
        assert(i >= Low && i <= High);
        return Items[i - Low];
    }
};

// Indexed 1 .. 20: factors, or one value per factor.
using TIdx1FactorArray = TIndexedArray<int32_t, 1, cMaxFactorCount>;
// Indexed 0 .. 20: the remaining-length table, entry 0 the whole length.
using TIdx0FactorArray = TIndexedArray<int32_t, 0, cMaxFactorCount>;
// An unbounded array of TComplex and its pointer type (the in-place temporary).
using TComplexArray = TComplex[];
using PComplexArray = TComplex*;

// The preferred radices, indexed 1 .. 6 in ascending order.
inline constexpr TIndexedArray<int32_t, 1, cRadixCount> cRadices{{2, 3, 4, 5, 8, 10}};

// ---- The operation ----------------------------------------------------------

// Transforms Source[0 .. Count-1] into Dest[0 .. Count-1] (natural order).
// Source and Dest may be the same array; elements of Dest from Count on are not
// touched; Count 0 returns at once. Raises platform::EMathError ("Prime factor for
// FFT length too large. Change value for cMaxPrimeFactor in FFTs unit") when the
// largest prime factor of Count exceeds 1021, before anything is written.
// The caller guarantees 0 <= Count and arrays of at least Count elements.
void ForwardFFT(const TComplex* Source, TComplex* Dest, int32_t Count);

// ---- Instruction sets ---------------------------------------------------------

// The fixed-radix passes exist twice, compiled from the same source: for the
// baseline of the target (SSE2 on x86-64) and, on x86-64 with GCC, for AVX2 with
// FMA. Both give the same result bits. ForwardFFT runs the best one the processor
// has; the tests and the benchmark run each one through ForwardFFTOn.
enum class TFFTInstructionSet { Baseline, AVX2 };
bool FFTInstructionSetAvailable(TFFTInstructionSet Set);
TFFTInstructionSet FFTBestInstructionSet();
// ForwardFFT on the given instruction set (the baseline when it is not available).
void ForwardFFTOn(TFFTInstructionSet Set, const TComplex* Source, TComplex* Dest, int32_t Count);

// ---- Internal routines, in the order ForwardFFT uses them -------------------

// The radix of each pass in Fact[1 .. FactorCount]; the largest prime factor first
// whenever Count has one above 5.
void Factorize(int32_t Count, int32_t& FactorCount, TIdx1FactorArray& Fact);

// Y[i] := X[c1*Remain[1] + c2*Remain[2] + ...] for the mixed-radix digits
// c1 (base Factors[1], least significant), c2, ... of i.
void ReorderSeries(int32_t Count, const TIdx1FactorArray& Factors, const TIdx0FactorArray& Remain,
                   const TComplex* X, TComplex* Y);

// One pass in place over Y: Remain groups of Radix sub-transforms of length Sofar
// each become transforms of length Sofar*Radix. (ForwardFFT runs the first pass,
// when its radix is a fixed one, together with the digit reversal instead.)
void SynthesizeFFT(int32_t Sofar, int32_t Radix, int32_t Remain, TComplex* Y);

// Trig[k] := e^(-2*pi*i*k/Radix) for k = 0 .. Radix-1, by the reference algorithm's recurrence
// (nested in SynthesizeFFT in the reference algorithm; Trig is that pass's array).
void InitializeTrigonomials(int32_t Radix, TComplex* Trig);

// The kernels: each transforms the first 2, 3, 4, 5, 8 or 10 elements of Z in place.
void FFT_2(TComplex* Z);
void FFT_3(TComplex* Z);
void FFT_4(TComplex* Z);
void FFT_5(TComplex* Z);
void FFT_8(TComplex* Z);
void FFT_10(TComplex* Z);
// The general kernel for an odd prime Radix (1 leaves Z unchanged), with Trig as
// made by InitializeTrigonomials(Radix).
void FFT_Prime(int32_t Radix, const TComplex* Trig, TComplex* Z);

}  // namespace spectrum
