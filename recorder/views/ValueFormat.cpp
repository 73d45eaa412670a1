#include "recorder/views/ValueFormat.h"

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

// A value in exponent form: the mantissa with as many digits as leave room
// for the exponent within StrLength characters (at least one digit), trailing
// zeros dropped, the exponent without leading zeros: 1e+27, -3.5e+20, 1.2e+6.
std::string ExponentText(Ext q, int32_t StrLength)
{
    std::string best;
    for (int digits = 14; digits >= 0; --digits) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*Le", digits, q);
        std::string text = buf;
        const size_t e = text.find('e');
        std::string mantissa = text.substr(0, e);
        if (mantissa.find('.') != std::string::npos) {
            mantissa.erase(mantissa.find_last_not_of('0') + 1);
            if (mantissa.back() == '.') mantissa.pop_back();
        }
        // "e", the sign, then the exponent's digits without leading zeros.
        std::string exponent = text.substr(e, 2);
        const size_t first = text.find_first_not_of('0', e + 2);
        exponent += first == std::string::npos ? std::string("0") : text.substr(first);
        text = mantissa + exponent;
        best = text;
        if (text.size() <= static_cast<size_t>(std::max(StrLength, 0))) break;
    }
    const size_t point = best.find('.');
    if (point != std::string::npos) best.replace(point, 1, DecimalSeparator());
    return best;
}

}  // namespace

std::string ValueText(float Value, const std::string& UnitStr, int32_t StrLength, float Multiplier,
                      float Divisor)
{
    if (std::isnan(Value)) return NoValueText;
    float v = Value;
    std::string unit = UnitStr;
    if (v > 1000.0f && std::isfinite(v)) {
        v = v / 1000.0f;
        unit = " K" + UnitStr;
    }
    const Ext product = static_cast<Ext>(v) * static_cast<Ext>(Multiplier);
    const Ext whole = std::isfinite(product) ? std::nearbyint(product) : product;
    if (StrLength <= 0) return unit;
    const Ext quotient = product / static_cast<Ext>(Divisor);
    if (std::isnan(quotient)) return NoValueText;
    if (!std::isfinite(quotient)) {
        // An infinity: INF or -INF.
        std::string text = platform::FloatToStr(static_cast<double>(quotient));
        if (text.size() > static_cast<size_t>(StrLength)) text.resize(static_cast<size_t>(StrLength));
        return text + unit;
    }
    if (whole >= -kTwoPow63 && whole < kTwoPow63 && std::fabs(whole / static_cast<Ext>(Divisor)) < 1e15L) {
        const auto n = static_cast<int64_t>(whole);
        std::string text =
            platform::FloatToStr(static_cast<double>(static_cast<Ext>(n) / static_cast<Ext>(Divisor)));
        const std::string sep = DecimalSeparator();
        size_t point = text.find(sep);
        if (point == std::string::npos) {
            point = text.size();
            text += sep + "0";
        }
        // The cut keeps every digit before the point, or the magnitude is lost.
        if (point <= static_cast<size_t>(StrLength)) {
            if (text.size() > static_cast<size_t>(StrLength)) text.resize(static_cast<size_t>(StrLength));
            return text + unit;
        }
    }
    // Too many digits before the point for the count, or too large to round:
    // the exponent keeps the magnitude and the mantissa gives up digits.
    return ExponentText(quotient, StrLength) + unit;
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
