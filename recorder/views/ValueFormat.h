#pragma once
// The one recipe by which every measured value is shown as text: the kilo
// prefix above 1000, rounding to a fixed number of decimals through a 64-bit
// integer (halves to even), ".0" for a whole number, a cut to a fixed number
// of characters, and the unit behind it.
//
// Numbers use the locale's decimal separator. "No value" (NaN) is shown as
// NoValueText, without a unit; an infinity as "INF" or "-INF". Where the digits
// before the point do not fit the character count, a negative value reads as
// its magnitude does, "-" in the place of its last digit (the kilo step
// included: "-123.4 K V");
// where they do not fit even so, or the scaled form does not fit 64 bits, the
// value keeps its magnitude in exponent form, as the general number form
// writes it and without the kilo prefix, with at least three significant
// digits and as many more as fit within seven characters ("1.5E8W",
// "-1.23E9 V", "1E30 V"). None of the routines raises.
#include <cstdint>
#include <string>

#include "platform/ExtCtrls.h"
#include "platform/Graphics.h"
#include "platform/StdCtrls.h"

namespace rekvar {

// What every value text shows for "no value".
inline constexpr const char* NoValueText = "----";

// The text of Value with its unit: round(Value x Multiplier) / Divisor (after
// the kilo step), cut to StrLength characters (never into the digits before
// the point), then UnitStr (with " K" before it when the kilo step was taken);
// the exponent form beyond that.
std::string ValueText(float Value, const std::string& UnitStr, int32_t StrLength, float Multiplier,
                      float Divisor);

// Three decimals from 10 up, four below (every negative value); a unit of
// exactly "%" shows the value x 100 with one or two decimals.
void ShowValueOnPanel(platform::TPanel* Panel, std::string UnitStr, int32_t StrLength, float Value);
// As ShowValueOnPanel; the percent test ignores blanks around the unit
// (callers pass " %"), and the unit is shown as given.
void ShowValueOnLabel(platform::TLabel* Label, std::string UnitStr, int32_t StrLength, float Value);
// ValueText drawn with its top-left corner at (x, y) in the canvas's current
// font and brush. A unit of "%" (blanks around it ignored) shows the value
// x 100 with the label routine's decimals in place of the given scale.
void DrawValueText(platform::TCanvas& Canvas, int32_t x, int32_t y, float Value, std::string UnitStr,
                   int32_t StrLength, float Multiplier, float Divisor);

}  // namespace rekvar
