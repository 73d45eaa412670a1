#include "recorder/views/ValueFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/SysUtils.h"

namespace rekvar {

namespace {

using Ext = long double;

constexpr Ext kTwoPow63 = 9223372036854775808.0L;

// Multiplier and divisor of the panel and label routines.
void ChooseScale(float value, bool percent, float& multiplier, float& divisor)
{
    if (value >= 10.0f) {
        multiplier = 1000;
        divisor = 1000;
    } else {
        multiplier = 10000;
        divisor = 10000;
    }
    if (percent) divisor /= 100;
}

std::string DecimalSeparator()
{
    const std::string& locale = platform::FormatSettings.DecimalSeparator;
    return locale.empty() ? std::string(".") : locale;
}

// The exponent form keeps at least three significant digits (fewer only where
// the value has no more) and takes as many more as keep the number within
// this many characters or the count, when that is larger: with the longest
// unit, "VAR", the text stays as short as the longest fixed-point ones.
constexpr int32_t kExponentWidth = 7;
constexpr int kLeastExponentDecimals = 2;

// A value in exponent form, written as the general number form writes one:
// the mantissa rounded to as many digits as leave room for the exponent
// within width characters (at least three), trailing zeros dropped, "E", a
// minus sign for a negative exponent and no leading zeros: 1E27, -3.5E20,
// 1.23E9.
std::string ExponentText(Ext q, int32_t width)
{
    std::string best;
    for (int digits = 14; digits >= kLeastExponentDecimals; --digits) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*Le", digits, q);
        std::string text = buf;
        const size_t e = text.find('e');
        std::string mantissa = text.substr(0, e);
        if (mantissa.find('.') != std::string::npos) {
            mantissa.erase(mantissa.find_last_not_of('0') + 1);
            if (mantissa.back() == '.') mantissa.pop_back();
        }
        // "E", "-" for a negative exponent, then its digits without leading zeros.
        std::string exponent = text[e + 1] == '-' ? "E-" : "E";
        const size_t first = text.find_first_not_of('0', e + 2);
        exponent += first == std::string::npos ? std::string("0") : text.substr(first);
        text = mantissa + exponent;
        best = text;
        if (text.size() <= static_cast<size_t>(width)) break;
    }
    const size_t point = best.find('.');
    if (point != std::string::npos) best.replace(point, 1, DecimalSeparator());
    return best;
}

// The fixed-point text: the kilo step above 1000, round(value x Multiplier) /
// Divisor, ".0" for a whole number, cut to StrLength characters, then the
// unit. False when the digits before the point do not fit the count (the cut
// would lose the magnitude) or the value cannot be rounded through 64 bits.
bool FixedText(float Value, const std::string& UnitStr, int32_t StrLength, float Multiplier, float Divisor,
               std::string& out)
{
    float v = Value;
    std::string unit = UnitStr;
    if (v > 1000.0f) {
        v = v / 1000.0f;
        unit = " K" + UnitStr;
    }
    const Ext product = static_cast<Ext>(v) * static_cast<Ext>(Multiplier);
    if (!std::isfinite(product)) return false;
    const Ext whole = std::nearbyint(product);
    if (!(whole >= -kTwoPow63 && whole < kTwoPow63 && std::fabs(whole / static_cast<Ext>(Divisor)) < 1e15L))
        return false;
    const auto n = static_cast<int64_t>(whole);
    std::string text = platform::FloatToStr(static_cast<double>(static_cast<Ext>(n) / static_cast<Ext>(Divisor)));
    const std::string sep = DecimalSeparator();
    size_t point = text.find(sep);
    if (point == std::string::npos) {
        point = text.size();
        text += sep + "0";
    }
    if (point > static_cast<size_t>(StrLength)) return false;
    if (text.size() > static_cast<size_t>(StrLength)) text.resize(static_cast<size_t>(StrLength));
    out = text + unit;
    return true;
}

}  // namespace

std::string ValueText(float Value, const std::string& UnitStr, int32_t StrLength, float Multiplier,
                      float Divisor)
{
    if (std::isnan(Value)) return NoValueText;
    if (StrLength <= 0) return Value > 1000.0f && std::isfinite(Value) ? " K" + UnitStr : UnitStr;
    const Ext quotient = static_cast<Ext>(Value) * static_cast<Ext>(Multiplier) / static_cast<Ext>(Divisor);
    if (std::isnan(quotient)) return NoValueText;
    if (!std::isfinite(quotient)) {
        // An infinity: INF or -INF.
        std::string text = platform::FloatToStr(static_cast<double>(quotient));
        if (text.size() > static_cast<size_t>(StrLength)) text.resize(static_cast<size_t>(StrLength));
        return text + UnitStr;
    }
    std::string text;
    if (FixedText(Value, UnitStr, StrLength, Multiplier, Divisor, text)) return text;
    // A negative value too large for the count reads as its magnitude does,
    // the sign taking the place of its last digit: -123456 V as "-123.4 K V"
    // beside 123456 V as "123.45 K V".
    if (Value < 0 && FixedText(-Value, UnitStr, StrLength - 1, Multiplier, Divisor, text)) return "-" + text;
    // Too many digits before the point even after the kilo step, or too large
    // to round: the exponent keeps the magnitude, in place of the kilo prefix.
    return ExponentText(quotient, std::max(StrLength, kExponentWidth)) + UnitStr;
}

void ShowValueOnPanel(platform::TPanel* Panel, std::string UnitStr, int32_t StrLength, float Value)
{
    if (!Panel) return;
    float m = 0, d = 0;
    ChooseScale(Value, UnitStr == "%", m, d);
    Panel->SetCaption(ValueText(Value, UnitStr, StrLength, m, d));
}

void ShowValueOnLabel(platform::TLabel* Label, std::string UnitStr, int32_t StrLength, float Value)
{
    if (!Label) return;
    float m = 0, d = 0;
    ChooseScale(Value, platform::Trim(UnitStr) == "%", m, d);
    Label->SetCaption(ValueText(Value, UnitStr, StrLength, m, d));
}

void DrawValueText(platform::TCanvas& Canvas, int32_t x, int32_t y, float Value, std::string UnitStr,
                   int32_t StrLength, float Multiplier, float Divisor)
{
    // A percent quantity reads times 100, as on its panel and read-out.
    if (platform::Trim(UnitStr) == "%") ChooseScale(Value, true, Multiplier, Divisor);
    Canvas.TextOut(x, y, ValueText(Value, UnitStr, StrLength, Multiplier, Divisor));
}

}  // namespace rekvar
