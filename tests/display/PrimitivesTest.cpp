// PrintText and AngleTextOut: the number texts the views are built from.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "analyser/display/Display.h"
#include "DisplayFixture.h"
#include "platform/SysUtils.h"

using namespace displaytest;
using ovindra::PrintText;

namespace {

struct PrintCase {
    float Data;
    float aRate;
    float bRate;
    int StrLength;
    const char* Unit;
    const char* Expected;
};

constexpr float kInf = std::numeric_limits<float>::infinity();

const PrintCase kPrintCases[] = {
    // Cut to six characters after rounding to three decimals.
    {230.456f, 1000, 1000, 6, " V", "230.45 V"},
    // A whole number gets ".0".
    {230.0f, 1000, 1000, 6, " V", "230.0 V"},
    {0.0f, 1000, 1000, 6, " V", "0.0 V"},
    // The kilo step only above 1000.
    {1000.0f, 1000, 1000, 6, " V", "1000.0 V"},
    {1000.5f, 10000, 10000, 6, " V", "1.0005 K V"},
    // Rounding (of the float just beyond -1.2345) comes before the cut.
    {-1234.5f, 1000, 1000, 6, " W", "-1.235 K W"},
    {-1000.0f, 1000, 1000, 6, " W", "-1000. W"},
    // Halves go to the even neighbour.
    {2.5f, 1, 1, 6, "", "2.0"},
    {3.5f, 1, 1, 6, "", "4.0"},
    // Ten times a stored THD of 0.005, shown in percent.
    {0.05f, 1000, 100, 6, " %", "0.5 %"},
    // Nothing of the number at all.
    {230.456f, 1000, 1000, 0, " V", " V"},
    {230.456f, 1000, 1000, -3, " V", " V"},
    // Values the instrument should never send are written unrounded.
    {std::numeric_limits<float>::quiet_NaN(), 1000, 1000, 6, " V", "NAN V"},
    {kInf, 1000, 1000, 6, " V", "INF K V"},
    {-kInf, 1000, 1000, 6, " V", "-INF K V"},
    {1e33f, 1000, 1000, 6, " V", "1.0000 K V"},
    {FLT_MAX, 1000, 10, 5, "%", "3.402 K%"},
};

TEST(PrintText, DrawsTheRoundedCutNumberAndItsUnitWithTheCanvasState)
{
    for (const PrintCase& pc : kPrintCases) {
        SCOPED_TRACE(std::string("expected ") + pc.Expected);
        LoggingCanvas canvas;
        canvas.C.Font().SetColor(kVoltage);
        canvas.C.Font().SetSize(16);
        canvas.C.Brush().SetColor(kBackground);
        const platform::TFont fontBefore(canvas.C.Font());

        ASSERT_NO_THROW(PrintText(pc.Data, canvas.C, 17, 29, pc.Unit, pc.StrLength, pc.aRate, pc.bRate));

        const auto texts = canvas.Calls(TDrawOp::TextOut);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->Text, pc.Expected);
        EXPECT_EQ(texts[0]->Points.at(0), platform::TPoint(17, 29));
        EXPECT_EQ(texts[0]->Font.Color, kVoltage);
        EXPECT_EQ(texts[0]->Font.Height, -21);
        EXPECT_EQ(texts[0]->Brush.Color, kBackground);
        EXPECT_TRUE(texts[0]->Opaque);
        EXPECT_TRUE(canvas.C.Font() == fontBefore);
        EXPECT_EQ(canvas.C.Brush().Color(), kBackground);
    }
}

TEST(PrintText, LooksForTheLocalesSeparatorBeforeAppendingTheDecimal)
{
    const platform::TFormatSettings saved = platform::FormatSettings;
    platform::FormatSettings.DecimalSeparator = ",";
    LoggingCanvas canvas;
    PrintText(230.456f, canvas.C, 0, 0, " V", 6, 1000, 1000);
    PrintText(230.0f, canvas.C, 0, 20, " V", 6, 1000, 1000);
    platform::FormatSettings = saved;

    EXPECT_EQ(TextAtDescription(canvas, 0, 0), "\"230,45 V\"");
    // A whole number still gets ".0", as under every locale.
    EXPECT_EQ(TextAtDescription(canvas, 0, 20), "\"230.0 V\"");
}

TEST(AngleTextOut, DrawsTurnedTextAndLeavesTheFontAsItWas)
{
    LoggingCanvas canvas;
    platform::TFont& font = canvas.C.Font();
    font.SetName("Tahoma");
    font.SetSize(12);
    font.SetColor(kScale);
    font.SetStyle({platform::fsBold});
    const platform::TFont before(font);

    ovindra::AngleTextOut(canvas.C, "Voltage", 709, 29, 270);

    const auto texts = canvas.Calls(TDrawOp::TextOut);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->Text, "Voltage");
    EXPECT_EQ(texts[0]->Points.at(0), platform::TPoint(709, 29));
    EXPECT_EQ(texts[0]->Font.Orientation, 2700);
    EXPECT_EQ(texts[0]->Font.Height, -16);
    EXPECT_EQ(texts[0]->Font.Color, kScale);
    EXPECT_TRUE(texts[0]->Font.Style.Contains(platform::fsBold));
    EXPECT_TRUE(font == before);
    EXPECT_EQ(font.Orientation(), 0);

    // The turned text lies left of X and runs downwards from Y.
    bool inkLeft = false, inkRight = false;
    for (int y = 29; y < 120; ++y) {
        for (int x = 680; x < 709; ++x) inkLeft |= canvas.C.Pixel(x, y) != kBackground;
        for (int x = 710; x < 740; ++x) inkRight |= canvas.C.Pixel(x, y) != kBackground;
    }
    EXPECT_TRUE(inkLeft);
    EXPECT_FALSE(inkRight);
}

}  // namespace
