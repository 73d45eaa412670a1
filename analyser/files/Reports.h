#pragma once
// The printed reports: the measurement report of the measure tab and the
// record report of the record tab, each one page drawn by the screen's own
// view routines into bands of the printer page, with white background, black
// scale and small fonts. The main window's print buttons run them
// (TForm1::sSpeedButton20Click and TForm1::sSpeedButton16Click, defined with
// them).
#include "platform/Graphics.h"

namespace ovindra {

inline constexpr const char* kAnalysisReportTitle = "Power Analysis Report";
inline constexpr const char* kRecordReportTitle = "Power Record Report";

// The page's margin rectangle: an eighteenth of the width at the sides, a
// twenty-sixth of the height at top and bottom.
platform::TRect ReportMargins(int PageWidth, int PageHeight);

}  // namespace ovindra
