#pragma once
// The analyser's drawing routines: the parameter table, the sampled waveform
// and the harmonic view of one measurement, and the two helpers they share.
//
// Every view draws into the rectangle it is given and places everything as a
// fraction of that rectangle (or as an offset of the current font's height,
// which is negative for a size in points), so the same routine draws the
// screen views into the off-screen canvases and the pages of the printed
// reports. The views neither clear the background nor clip: the caller fills
// the canvas first, and titles, tags and footers stand outside the rectangle.
//
// Values from the instrument or from a file are not trusted: a value that is
// not finite or too large to round is written unrounded, sample counts are
// limited to the 512-sample arrays, and nothing raises for a bad value.
#include <cstdint>
#include <string>

#include "analyser/files/DataRecords.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"

namespace ovindra {

// The range texts of the parameter table's footer: the item lists of the
// instrument settings page's voltage range box (sComboBox3) and current range
// box (sComboBox5). The main window points these at the page's lists when it
// creates the page; without a list, or for an index outside it, the footer
// draws an empty range text.
extern const platform::TStrings* VoltageRangeItems;
extern const platform::TStrings* CurrentRangeItems;

// A measured value with its unit, top-left at (x, y), in the canvas's current
// font and brush. Above 1000 in magnitude the value is divided by 1000 and
// " K" goes before the unit; the number shown is round(value * aRate) / bRate
// (halves to even) in the general form, ".0" is appended to a number without a
// decimal separator, and the number text is cut to StrLength characters
// before the unit is appended. A value that is not finite, or whose product
// does not fit 64 bits, is written unrounded instead ("NAN", "INF", ...).
void PrintText(float Data, platform::TCanvas& Target, int32_t x, int32_t y, const std::string& UnitStr,
               int32_t StrLength, float aRate, float bRate);
// The text PrintText writes for these arguments.
std::string PrintedText(float Data, const std::string& UnitStr, int32_t StrLength, float aRate, float bRate);

// Text with its reference point at (X, Y), turned counter-clockwise by Angle
// degrees; the canvas's font is left exactly as it was.
void AngleTextOut(platform::TCanvas& Canvas, const std::string& Text, int32_t X, int32_t Y, int32_t Angle);

// The table of the 21 measured parameters in three coloured groups, the
// " Measure " title and the footer with the ranges and the status.
void DisplayParameters(platform::TCanvas& CanvasPIC, const platform::TRect& myRect, DisplayControlType D_Control,
                       const SamplingDataType& Data);

// The sampled voltage and current (and, when switched on, their product) over
// an 8 x 10 grid, with the " Quirn " title, the legend and the footer.
void DisplaySamplingWave(platform::TCanvas& CanvasPIC, const platform::TRect& myRect, DisplayControlType D_Control,
                         const SamplingDataType& Data);

// Harmonic analysis of one measurement: entry 0 the DC value, entry k >= 1
// the RMS value of harmonic k (volts in U_Z_Data, amperes in I_Z_Data); the
// entries 0 to 127 are filled, the rest are 0.
constexpr int kHarmonicEntries = 257;
struct HarmonicValues {
    float U_Z_Data[kHarmonicEntries];
    float I_Z_Data[kHarmonicEntries];
};
// The N-sample transform of one period (N below 128 is taken as 128, above
// 512 as 512), no window.
void AnalyseHarmonics(const SamplingDataType& Data, HarmonicValues& Result);

// Analyses the measurement and draws the view D_Control.Display_THD_Index
// chooses: 0 voltage bar chart, 1 voltage table, 2 current bar chart,
// 3 current table; any other value draws only the four selection boxes.
// DisplayType is not used (the view comes from D_Control).
void DisplayHarmonicWave(platform::TCanvas& CanvasPIC, const platform::TRect& myRect, DisplayControlType D_Control,
                         const SamplingDataType& Data, uint8_t DisplayType);

}  // namespace ovindra
