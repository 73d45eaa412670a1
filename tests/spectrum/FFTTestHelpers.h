#pragma once
// What the FFT tests share: reproducible inputs, FFTW's double-precision
// transform as the reference, and the error measure.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "spectrum/FFTs.h"

namespace ffttest {

using spectrum::TComplex;

// Count values with Re and Im uniform in [-1, 1), the same for the same seed on
// every platform (the mapping from the generator's bits is our own).
inline std::vector<TComplex> RandomSignal(int32_t Count, uint32_t Seed)
{
    std::mt19937 Generator(Seed);
    auto Next = [&] { return static_cast<float>(static_cast<double>(Generator()) / 2147483648.0 - 1.0); };
    std::vector<TComplex> Signal(static_cast<size_t>(Count));
    for (TComplex& c : Signal) {
        c.Re = Next();
        c.Im = Next();
    }
    return Signal;
}

// FFTW's forward transform in double precision of the same (float) input:
// unnormalised, e^(-2 pi i n k / N), as the reference algorithm's.
inline std::vector<std::complex<double>> ReferenceDFT(const std::vector<TComplex>& Input)
{
    const int N = static_cast<int>(Input.size());
    std::vector<std::complex<double>> In(Input.size()), Out(Input.size());
    for (size_t n = 0; n < Input.size(); ++n)
        In[n] = {Input[n].Re, Input[n].Im};
    fftw_plan Plan = fftw_plan_dft_1d(N, reinterpret_cast<fftw_complex*>(In.data()),
                                      reinterpret_cast<fftw_complex*>(Out.data()), FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);
    return Out;
}

// The largest |Actual[k] - Reference[k]| relative to the largest |Reference[k]|.
inline double RelativeError(const TComplex* Actual, const std::vector<std::complex<double>>& Reference)
{
    double WorstDifference = 0.0;
    double Largest = 0.0;
    for (size_t k = 0; k < Reference.size(); ++k) {
        const std::complex<double> a(Actual[k].Re, Actual[k].Im);
        WorstDifference = std::max(WorstDifference, std::abs(a - Reference[k]));
        Largest = std::max(Largest, std::abs(Reference[k]));
    }
    return Largest > 0.0 ? WorstDifference / Largest : WorstDifference;
}

// Whether every prime factor of Count is at most 1021.
inline bool Transformable(int32_t Count)
{
    int32_t Largest = 1;
    for (int32_t d = 2; d <= Count / d; ++d) {
        while (Count % d == 0) {
            Count /= d;
            Largest = d;
        }
    }
    return std::max(Largest, Count) <= spectrum::cMaxPrimeFactor;
}

}  // namespace ffttest
