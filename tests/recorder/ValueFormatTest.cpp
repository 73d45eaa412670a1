// The recorder's value texts: the worked examples of the formatting rule for
// the label, panel and canvas routines, the decimal separator of the locale,
// values whose digits do not fit the width, "no value", and values that are
// not finite or too large to round.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/Controls.h"
#include "platform/ExtCtrls.h"
#include "platform/Graphics.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "recorder/views/ValueFormat.h"
#include "tests/support/DrawLog.h"

using namespace rekvar;

namespace {

enum class Routine { Label, Panel };

struct Case {
    Routine routine;
    float value;
    const char* unit;
    int count;
    const char* text;
};

class ValueFormat : public ::testing::Test {
protected:
    std::unique_ptr<platform::TForm> form = std::make_unique<platform::TForm>(nullptr);
    platform::TLabel* label = new platform::TLabel(form.get());
    platform::TPanel* panel = new platform::TPanel(form.get());

    std::string Show(const Case& c)
    {
        if (c.routine == Routine::Label) {
            ShowValueOnLabel(label, c.unit, c.count, c.value);
            return label->Caption();
        }
        ShowValueOnPanel(panel, c.unit, c.count, c.value);
        return panel->Caption();
    }

    void Check(const Case* cases, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            const Case& c = cases[i];
            EXPECT_EQ(Show(c), c.text) << "value " << c.value << " unit '" << c.unit << "' count " << c.count;
        }
    }
};

constexpr Routine L = Routine::Label;
constexpr Routine P = Routine::Panel;

TEST_F(ValueFormat, WorkedExamplesAndEdges)
{
    const float aboveThousand = std::nextafter(1000.0f, 2000.0f);
    const Case cases[] = {
        {L, 12.3456f, " V", 6, "12.346 V"},
        {L, 3.14159f, " V", 6, "3.1416 V"},
        {L, 123.4567f, " V", 6, "123.45 V"},  // cut, not rounded
        {L, 9.99996f, " V", 6, "10.0 V"},     // four decimals chosen, rounding reaches 10
        {L, 10.0f, " V", 6, "10.0 V"},
        {L, 9.9999f, " V", 6, "9.9999 V"},
        {L, 12.0625f, " V", 6, "12.062 V"},  // halves to even
        {L, 12.1875f, " V", 6, "12.188 V"},
        {L, 1000.0f, " V", 6, "1000.0 V"},
        {L, 1000.0f, " V", 5, "1000. V"},
        {L, aboveThousand, " V", 6, "1.0 K V"},
        {L, 1000.4f, " V", 6, "1.0 K V"},
        {L, 1234.5f, " V", 6, "1.235 K V"},
        {L, 999999.0f, " V", 6, "999.99 K V"},
        {L, 12345678.0f, " V", 6, "12345. K V"},  // trailing point left by the cut
        {L, -0.5f, " V", 6, "-0.5 V"},
        {L, -2000.0f, " V", 6, "-2000. V"},  // negative: four decimals, never the prefix
        {L, -123456.0f, " V", 6, "-123.4 K V"},  // too long beside the sign: read as 123456 is
        {L, 0.00004f, " V", 6, "0.0 V"},
        {L, -0.00004f, " V", 6, "0.0 V"},
        {L, 0.5f, " %", 6, "50.0 %"},
        {L, 12.5f, " %", 6, "1250.0 %"},
        {L, 1.5f, " V", 0, " V"},  // nothing of the number is left
        {P, 0.123456f, "%", 6, "12.35%"},
        {P, 12.5f, "%", 6, "1250.0%"},
        {P, 0.5f, " %", 6, "0.5 %"},  // the panel wants exactly "%"
        {P, 230.1f, "V", 6, "230.1V"},
    };
    Check(cases, std::size(cases));
}

TEST_F(ValueFormat, NotFiniteAndTooLargeNeverRaise)
{
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {L, std::numeric_limits<float>::quiet_NaN(), " V", 6, "----"},  // no value: the mark, no unit
        {L, inf, " V", 6, "INF V"},
        {L, -inf, " V", 6, "-INF V"},
        {P, std::numeric_limits<float>::quiet_NaN(), "A", 6, "----"},
        // Too large to round (1e30 / 1000 x 1000 does not fit 64 bits; 4e18 /
        // 1000 x 1000 fits but has 16 digits before the point): the exponent
        // as the general number form writes it, in place of the kilo prefix,
        // the mantissa rounded to what fits seven characters (or the count,
        // when larger), at least three digits.
        {L, 1e30f, " V", 6, "1E30 V"},
        {P, 1e30f, "V", 6, "1E30V"},
        {P, -1e30f, "Hz", 6, "-1E30Hz"},
        {P, -3e20f, "'", 6, "-3E20'"},
        {P, -2.5e20f, "A", 8, "-2.5E20A"},
        {L, -1e30f, " V", 8, "-1E30 V"},
        {L, 4e18f, " V", 30, "3.999999937227E18 V"},  // 3999999937226997760
        {P, 1.2345678e20f, "W", 6, "1.23E20W"},
        {P, -1.2345678e20f, "W", 6, "-1.23E20W"},
        {P, -1e30f, "V", 3, "-1E30V"},  // beyond the count
    };
    Check(cases, std::size(cases));
}

TEST_F(ValueFormat, DigitsBeforeThePointThatDoNotFitTakeTheExponent)
{
    // Width 6 holds six digits before the point (after the kilo step) or a
    // sign and five. A negative value with more reads as its magnitude does,
    // the sign in the place of its last digit; beyond that the exponent
    // keeps the magnitude, with at least three significant digits, alike for
    // both signs.
    const float belowBillion = std::nextafter(1e9f, 0.0f);  // 999999936
    const Case cases[] = {
        {L, 1e8f, " V", 6, "100000 K V"},
        {L, belowBillion, " V", 6, "999999 K V"},
        {L, 1e9f, " V", 6, "1E9 V"},
        {P, 1e9f, "W", 6, "1E9W"},
        {P, 1.5e9f, "W", 6, "1.5E9W"},
        {P, 1.23456e9f, "W", 6, "1.235E9W"},
        {P, -1.23456e9f, "W", 6, "-1.23E9W"},
        {P, 5e17f, "VA", 6, "5E17VA"},
        {L, -99999.99f, " V", 6, "-99999 V"},
        {L, -100000.0f, " V", 6, "-100.0 K V"},
        {P, -150000.0f, "V", 6, "-150.0 KV"},
        {P, 123456.0f, "VAR", 6, "123.45 KVAR"},
        {P, -123456.0f, "VAR", 6, "-123.4 KVAR"},
        {P, -99999992.0f, "W", 6, "-99999 KW"},
        {P, -1e8f, "W", 6, "-1E8W"},
        {P, -1.5e8f, "W", 6, "-1.5E8W"},
        {P, -1e9f, "W", 6, "-1E9W"},
    };
    Check(cases, std::size(cases));
}

TEST_F(ValueFormat, LocaleSeparatorUsedAndTested)
{
    platform::FormatSettings.DecimalSeparator = ",";
    const Case cases[] = {
        {L, 12.3456f, " V", 6, "12,346 V"},
        {L, 50.0f, " V", 6, "50,0 V"},  // ".0" follows the separator too
        {L, 1234.5f, " V", 6, "1,235 K V"},
        {P, 0.123456f, "%", 6, "12,35%"},
        {P, -2.5e20f, "A", 8, "-2,5E20A"},
    };
    Check(cases, std::size(cases));
    platform::FormatSettings = platform::TFormatSettings{};
}

TEST(DrawValueText, DrawsAtThePointWithTheGivenScale)
{
    platform::TBitmap b(200, 100);
    b.Canvas().SetLogging(true);
    DrawValueText(b.Canvas(), 7, 9, 12.3456f, " V", 5, 1000, 1000);
    DrawValueText(b.Canvas(), 0, 20, 0.25f, "A", 5, 1000, 1000);
    DrawValueText(b.Canvas(), 0, 30, 2500.0f, "W", 5, 1000, 1000);
    const auto calls = testsupport::CallsOf(b.Canvas(), platform::TDrawOp::TextOut);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Text, "12.34 V");
    EXPECT_EQ(calls[0].Points.at(0).X, 7);
    EXPECT_EQ(calls[0].Points.at(0).Y, 9);
    EXPECT_EQ(calls[1].Text, "0.25A");
    EXPECT_EQ(calls[2].Text, "2.5 KW");
}

TEST(DrawValueText, PercentExponentsAndNoValueReadAsOnThePanel)
{
    // The statistics' scale (1000, 1000) gives way to the percent rule: the
    // fraction times 100, two decimals below 10 and one from 10 up.
    struct Case {
        float value;
        const char* unit;
        const char* text;
    };
    const Case cases[] = {
        {0.0225f, "%", "2.25%"},      // a THD of 2.25 %, as its panel shows it
        {0.0225f, " % ", "2.25 % "},  // blanks around the unit count as percent
        {12.5f, "%", "1250.%"},       // one decimal from 10 up, then the cut
        {-0.5f, "%", "-50.0%"},
        {1e30f, "V", "1E30V"},
        {-1e30f, "Hz", "-1E30Hz"},   // longer than the count rather than without exponent
        // Width 5: five digits before the point (after the kilo step), or a
        // sign and four; beyond that as on the panels.
        {std::nextafter(1e8f, 0.0f), "W", "99999 KW"},
        {1e8f, "W", "1E8W"},
        {1.5e8f, "W", "1.5E8W"},
        {-1.5e8f, "W", "-1.5E8W"},
        {1e9f, "W", "1E9W"},
        {5e17f, "VA", "5E17VA"},
        {-9999.99f, "V", "-9999V"},
        {-10000.0f, "V", "-10.0 KV"},
        {-123456.0f, "V", "-123. KV"},
        {-1e9f, "W", "-1E9W"},
        {std::numeric_limits<float>::quiet_NaN(), "V", "----"},
    };
    platform::TBitmap b(200, 100);
    b.Canvas().SetLogging(true);
    for (const Case& c : cases) {
        b.Canvas().ClearLog();
        DrawValueText(b.Canvas(), 0, 0, c.value, c.unit, 5, 1000, 1000);
        const auto calls = testsupport::CallsOf(b.Canvas(), platform::TDrawOp::TextOut);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Text, c.text) << c.value << " '" << c.unit << "'";
    }

    // The panel shows the same percent figure with its own count.
    platform::TForm form(nullptr);
    auto* panel = new platform::TPanel(&form);
    ShowValueOnPanel(panel, "%", 5, 0.0225f);
    EXPECT_EQ(panel->Caption(), "2.25%");
}

}  // namespace
