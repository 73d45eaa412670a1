// Unit Complexs. The arithmetic functions are inline in the header;
// the magnitude, used once per displayed harmonic bin, lives here.
#include "spectrum/Complexs.h"

#include <cmath>

namespace spectrum {

float ComplexMag(const TComplex& C)
{
    const double Re = C.Re;
    const double Im = C.Im;
    return static_cast<float>(std::sqrt(Re * Re + Im * Im));
}

}  // namespace spectrum
