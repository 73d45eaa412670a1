#pragma once
// Unit Complexs: the single-precision complex number of the
// spectrum analysis and six plain functions on it.
//
// Every result component is computed from the 32-bit inputs in double precision
// and rounded once to a 32-bit float when it is stored (the reference algorithm's extended
// precision, narrowed to double as the reference algorithm allows; the results differ at most in
// the last bit). The five arithmetic functions are defined here, inline, because
// the FFT's kernels are written in them and must stay in registers.
#include <cstddef>
#include <limits>
#include <type_traits>

namespace spectrum {

static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4,
              "TComplex holds two 32-bit IEEE-754 floats");

#pragma pack(push, 1)
// A packed record: Re, then Im; arrays of it are contiguous, Re before Im.
struct TComplex {
    float Re;
    float Im;
};
#pragma pack(pop)

static_assert(sizeof(TComplex) == 8, "TComplex is 8 bytes");
static_assert(offsetof(TComplex, Re) == 0 && offsetof(TComplex, Im) == 4, "Re before Im");
static_assert(std::is_standard_layout_v<TComplex> && std::is_trivially_copyable_v<TComplex>,
              "TComplex is a plain value");

// (Re, Im).
inline TComplex Complex(float Re, float Im)
{
    return TComplex{Re, Im};
}

// (C1.Re + C2.Re, C1.Im + C2.Im).
inline TComplex ComplexAdd(const TComplex& C1, const TComplex& C2)
{
    return TComplex{static_cast<float>(double{C1.Re} + double{C2.Re}),
                    static_cast<float>(double{C1.Im} + double{C2.Im})};
}

// (C1.Re - C2.Re, C1.Im - C2.Im).
inline TComplex ComplexSub(const TComplex& C1, const TComplex& C2)
{
    return TComplex{static_cast<float>(double{C1.Re} - double{C2.Re}),
                    static_cast<float>(double{C1.Im} - double{C2.Im})};
}

// (C1.Re*C2.Re - C1.Im*C2.Im, C1.Im*C2.Re + C1.Re*C2.Im): both products of a
// component (exact in double) and their difference or sum are formed before the
// single rounding to 32 bits.
inline TComplex ComplexMul(const TComplex& C1, const TComplex& C2)
{
    const double Re = double{C1.Re} * double{C2.Re} - double{C1.Im} * double{C2.Im};
    const double Im = double{C1.Im} * double{C2.Re} + double{C1.Re} * double{C2.Im};
    return TComplex{static_cast<float>(Re), static_cast<float>(Im)};
}

// (Scale*C.Re, Scale*C.Im): the scale factor comes first.
inline TComplex ComplexScl(float Scale, const TComplex& C)
{
    return TComplex{static_cast<float>(double{Scale} * double{C.Re}),
                    static_cast<float>(double{Scale} * double{C.Im})};
}

// sqrt(C.Re^2 + C.Im^2): squares, sum and root in double, rounded once. No
// rescaling: the square of any float is finite and nonzero-if-nonzero in double.
float ComplexMag(const TComplex& C);

}  // namespace spectrum
