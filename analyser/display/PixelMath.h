#pragma once
// Arithmetic the views share: positions are worked out at extended precision,
// as fractions of the rectangle, then rounded (halves to even) or truncated
// to whole pixels; values are rounded once to 32-bit floats.
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace ovindra::pixel {

using Ext = long double;

// The whole part of x, held within int (NaN gives 0).
inline int ClampToInt(Ext x)
{
    if (std::isnan(x)) return 0;
    if (x <= static_cast<Ext>(INT_MIN)) return INT_MIN;
    if (x >= static_cast<Ext>(INT_MAX)) return INT_MAX;
    return static_cast<int>(x);
}

inline int RoundPx(Ext x) { return ClampToInt(std::nearbyint(x)); }
inline int TruncPx(Ext x) { return ClampToInt(std::trunc(x)); }

// An extended result rounded to a 32-bit float; beyond the float range the
// result is infinite, as the hardware gives it.
inline float ToSingle(Ext x)
{
    if (std::isfinite(x) && std::fabs(x) > static_cast<Ext>(FLT_MAX))
        return x > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

}  // namespace ovindra::pixel
