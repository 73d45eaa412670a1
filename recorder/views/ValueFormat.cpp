#include "recorder/views/ValueFormat.h"

#include <cmath>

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

}  // namespace

std::string ValueText(float Value, const std::string& UnitStr, int32_t StrLength, float Multiplier,
                      float Divisor)
{
    float v = Value;
    std::string unit = UnitStr;
    if (v > 1000.0f && std::isfinite(v)) {
        v = v / 1000.0f;
        unit = " K" + UnitStr;
    }
    const Ext product = static_cast<Ext>(v) * static_cast<Ext>(Multiplier);
    const Ext whole = std::isfinite(product) ? std::nearbyint(product) : product;
    std::string text;
    if (std::isfinite(whole) && whole >= -kTwoPow63 && whole < kTwoPow63 && Divisor != 0 &&
        std::fabs(whole / static_cast<Ext>(Divisor)) < 1e15L) {
        const auto n = static_cast<int64_t>(whole);
        text = platform::FloatToStr(static_cast<double>(static_cast<Ext>(n) / static_cast<Ext>(Divisor)));
        const std::string& locale = platform::FormatSettings.DecimalSeparator;
        const std::string sep = locale.empty() ? std::string(".") : locale;
        if (text.find(sep) == std::string::npos) text += sep + "0";
    } else {
        // Not finite, or too large to round: the general form as it is.
        text = platform::FloatToStr(static_cast<double>(product / static_cast<Ext>(Divisor)));
    }
    if (StrLength <= 0)
        text.clear();
    else if (text.size() > static_cast<size_t>(StrLength))
        text.resize(static_cast<size_t>(StrLength));
    return text + unit;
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
    Canvas.TextOut(x, y, ValueText(Value, UnitStr, StrLength, Multiplier, Divisor));
}

}  // namespace rekvar
