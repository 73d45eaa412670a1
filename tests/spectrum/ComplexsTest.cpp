// the complex type and its six functions, on their edge cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "spectrum/Complexs.h"

using namespace spectrum;

namespace {

struct Expected {
    float Re;
    float Im;
};

// Exact comparison: every case below has an exactly representable answer.
void ExpectComplex(const TComplex& Actual, Expected E)
{
    EXPECT_EQ(Actual.Re, E.Re);
    EXPECT_EQ(Actual.Im, E.Im);
}

}  // namespace

TEST(Complexs, LayoutIsTwoFloatsReThenIm)
{
    const TComplex Array[2] = {Complex(1.0f, 2.0f), Complex(3.0f, 4.0f)};
    float Raw[4];
    static_assert(sizeof(Array) == sizeof(Raw));
    std::memcpy(Raw, Array, sizeof(Raw));
    EXPECT_EQ(Raw[0], 1.0f);
    EXPECT_EQ(Raw[1], 2.0f);
    EXPECT_EQ(Raw[2], 3.0f);
    EXPECT_EQ(Raw[3], 4.0f);
}

TEST(Complexs, ComplexBuildsFromParts)
{
    ExpectComplex(Complex(1.5f, -2.25f), {1.5f, -2.25f});
    ExpectComplex(Complex(FLT_MAX, -FLT_MIN), {FLT_MAX, -FLT_MIN});
}

struct BinaryCase {
    const char* Name;
    TComplex (*Function)(const TComplex&, const TComplex&);
    TComplex C1, C2;
    Expected Result;
};

// Test listings name the case, not the bytes of the struct.
void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.Name; }

class ComplexBinary : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(ComplexBinary, GivesTheExpectedResult)
{
    const BinaryCase& c = GetParam();
    ExpectComplex(c.Function(c.C1, c.C2), c.Result);
}

// 1 + 2^-12: its square is 1 + 2^-11 + 2^-24, which a float cannot hold; the
// component formed before one rounding keeps the 2^-24 after the 1 cancels.
constexpr float OnePlus = 1.0f + 0x1p-12f;

INSTANTIATE_TEST_SUITE_P(
    Complexs, ComplexBinary,
    ::testing::Values(
        BinaryCase{"AddParts", ComplexAdd, {1.0f, 2.0f}, {3.0f, -5.0f}, {4.0f, -3.0f}},
        BinaryCase{"AddOpposites", ComplexAdd, {1.5f, -2.5f}, {-1.5f, 2.5f}, {0.0f, 0.0f}},
        BinaryCase{"AddOverflowsToInfinity", ComplexAdd, {FLT_MAX, 0.0f}, {FLT_MAX, 0.0f}, {INFINITY, 0.0f}},
        BinaryCase{"SubNotSymmetric", ComplexSub, {1.0f, 1.0f}, {0.0f, 2.0f}, {1.0f, -1.0f}},
        BinaryCase{"SubSwapped", ComplexSub, {0.0f, 2.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}},
        BinaryCase{"MulISquared", ComplexMul, {0.0f, 1.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}},
        BinaryCase{"MulOneTwoThreeFour", ComplexMul, {1.0f, 2.0f}, {3.0f, 4.0f}, {-5.0f, 10.0f}},
        BinaryCase{"MulByOneIsExact", ComplexMul, {0.1f, -0.7f}, {1.0f, 0.0f}, {0.1f, -0.7f}},
        BinaryCase{"MulRoundsEachComponentOnce", ComplexMul, {OnePlus, 1.0f}, {OnePlus, 1.0f},
                   {0x1p-11f + 0x1p-24f, 2.0f + 0x1p-11f}},
        // (1e30 + 1e30i)^2: the products 1e60 are beyond the float range but not the
        // double's, so the real part cancels to 0 and only 2e60 overflows on rounding.
        BinaryCase{"MulProductsBeyondFloatRange", ComplexMul, {1e30f, 1e30f}, {1e30f, 1e30f}, {0.0f, INFINITY}}),
    [](const ::testing::TestParamInfo<BinaryCase>& info) { return std::string(info.param.Name); });

TEST(Complexs, ComplexSclTakesTheScaleFirst)
{
    ExpectComplex(ComplexScl(-1.5f, Complex(2.0f, -4.0f)), {-3.0f, 6.0f});
    ExpectComplex(ComplexScl(0.0f, Complex(2.0f, -4.0f)), {0.0f, -0.0f});
    ExpectComplex(ComplexScl(2.0f, Complex(FLT_MAX, 1.0f)), {INFINITY, 2.0f});
}

TEST(Complexs, ComplexMagOfTheEdgeCases)
{
    EXPECT_EQ(ComplexMag(Complex(3.0f, 4.0f)), 5.0f);
    EXPECT_EQ(ComplexMag(Complex(0.0f, 0.0f)), 0.0f);
    EXPECT_EQ(ComplexMag(Complex(-3.0f, -4.0f)), 5.0f);
    EXPECT_EQ(ComplexMag(Complex(0.0f, -2.5f)), 2.5f);
}

TEST(Complexs, ComplexMagSquaresDoNotOverflowOrUnderflow)
{
    // The squares are formed beyond 32-bit range: 3e30^2 = 9e60 overflows a float,
    // 3e-30^2 underflows it; neither does in the wider format.
    EXPECT_EQ(ComplexMag(Complex(3e30f, 4e30f)), 5e30f);
    EXPECT_EQ(ComplexMag(Complex(3e-30f, -4e-30f)), 5e-30f);
    EXPECT_EQ(ComplexMag(Complex(FLT_MAX, 0.0f)), FLT_MAX);
    EXPECT_EQ(ComplexMag(Complex(0.0f, -FLT_TRUE_MIN)), FLT_TRUE_MIN);
    // A root above the float range becomes infinity only when it is rounded.
    EXPECT_EQ(ComplexMag(Complex(FLT_MAX, FLT_MAX)), INFINITY);
}

TEST(Complexs, ResultMayBeStoredOverAnInput)
{
    TComplex C = Complex(1.0f, 2.0f);
    C = ComplexMul(C, C);  // (1 + 2i)^2 = -3 + 4i
    ExpectComplex(C, {-3.0f, 4.0f});
    C = ComplexAdd(C, C);
    ExpectComplex(C, {-6.0f, 8.0f});
    C = ComplexSub(C, C);
    ExpectComplex(C, {0.0f, 0.0f});
    C = Complex(1.0f, -1.0f);
    C = ComplexScl(C.Im, C);
    ExpectComplex(C, {-1.0f, 1.0f});
}
