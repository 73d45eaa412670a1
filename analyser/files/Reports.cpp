#include "analyser/files/Reports.h"

#include <string>

#include "analyser/Main.h"
#include "analyser/display/Display.h"
#include "analyser/display/RecordDisplay.h"
#include "analyser/files/DataRecords.h"
#include "analyser/files/Files.h"
#include "analyser/settings/SettingsRecords.h"
#include "analyser/settings/Unit_Options.h"
#include "platform/Printers.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"

namespace ovindra {

using namespace platform;

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlack = 0x000000;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kGrey = 0x808080;
constexpr TColor kTeal = 0x808000;

int At(int PageHeight, double fraction) { return static_cast<int>(Round(PageHeight * fraction)); }

void SetFonts(DisplayControlType& D, int f1, int f2, int f3, int f4, int f5, int f6)
{
    D.Font1 = f1;
    D.Font2 = f2;
    D.Font3 = f3;
    D.Font4 = f4;
    D.Font5 = f5;
    D.Font6 = f6;
}

void Rule(TCanvas& c, const TRect& margins, int y)
{
    c.MoveTo(margins.Left, y);
    c.LineTo(margins.Right, y);
}

// The document's opening shared by both reports: margins, job title, the
// canvas's pen and title font.
TRect BeginReport(TPrinter& printer, const char* title)
{
    const TRect margins = ReportMargins(printer.PageWidth(), printer.PageHeight());
    printer.SetTitle(title);
    printer.BeginDoc();
    TCanvas& c = printer.Canvas();
    c.Pen().SetWidth(1);
    c.Font().SetColor(kBlack);
    c.Font().SetSize(printer.PageHeight() > printer.PageWidth() ? 16 : 12);
    c.Font().SetName("Verdana");
    return margins;
}

// The grey rule under the title.
void HeaderRule(TCanvas& c, const TRect& margins)
{
    const int height = margins.Bottom - margins.Top;
    c.Pen().SetColor(kGrey);
    c.Pen().SetWidth(static_cast<int>(Trunc(height * 0.001)));
    Rule(c, margins, margins.Top + static_cast<int>(Trunc(height * 0.027)));
}

// Project and organisation on the first line, operator, date and instrument
// on the second.
void Footer(TCanvas& c, const TFrame_Options& options, int PageWidth, const TRect& margins, int y1, int y2)
{
    c.Font().SetColor(kBlack);
    c.TextOut(margins.Left, y1, "Project Name: " + options.sEdit2->Text());
    c.TextOut(PageWidth / 3, y1, "Test Organization: " + options.sEdit3->Text());
    c.TextOut(margins.Left, y2, "Operator: " + options.sEdit4->Text());
    c.TextOut(PageWidth / 3, y2, "Test Date: " + options.sEdit5->Text());
    c.TextOut(2 * (PageWidth / 3), y2, "Measuring instruments: TLM7402");
}

// Ends the document. A printer failure on the way drops the job, so that the
// printer is free for the next report, and goes on to the error box.
template <class Draw>
void PrintReport(TPrinter& printer, const char* title, Draw draw)
{
    const TRect margins = BeginReport(printer, title);
    try {
        draw(printer.Canvas(), printer.PageWidth(), printer.PageHeight(), margins);
        printer.EndDoc();
    } catch (...) {
        if (printer.Printing()) printer.Abort();
        throw;
    }
}

void DrawAnalysisReport(TCanvas& c, const TFrame_Options& options, int PW, int PH, const TRect& rect)
{
    c.TextOut(rect.Left, rect.Top, kAnalysisReportTitle);
    HeaderRule(c, rect);

    DisplayControlType PrintControl = DisplayControl;
    SetFonts(PrintControl, 6, 8, 9, 10, 12, 14);
    PrintControl.BackgroundColor = kWhite;
    PrintControl.ScaleColor = kBlack;
    PrintControl.CurrentColor = kRed;
    PrintControl.PowerColor = kTeal;
    const SamplingDataType& data = Sampling_Data;

    // Waveform on the left, parameters on the right.
    TRect rect2 = Rect(rect.Left, At(PH, 0.05) + rect.Top, (PW / 2) - (PW / 85), At(PH, 0.22));
    DisplaySamplingWave(c, rect2, PrintControl, data);

    auto smallFonts = [&PrintControl](int f2, int f3) {
        SetFonts(PrintControl, 6, f2, f3, 9, 10, 8);
        PrintControl.BackgroundColor = kWhite;
        PrintControl.CurrentColor = kRed;
    };
    smallFonts(7, 8);
    rect2 = Rect((PW / 2) + (PW / 85), At(PH, 0.05) + rect.Top, rect.Right, At(PH, 0.22));
    DisplayParameters(c, rect2, PrintControl, data);

    smallFonts(7, 8);
    c.Pen().SetStyle(psSolid);
    double Y = 0.24;
    Rule(c, rect, At(PH, Y));

    // Voltage chart, voltage table, current chart, current table.
    for (int k = 0; k < 4; ++k) {
        if (k == 0 || k == 2) smallFonts(7, 8);
        else smallFonts(6, 7);
        rect2 = Rect(rect.Left, At(PH, Y + 0.02), rect.Right, At(PH, Y + 0.16));
        PrintControl.Display_THD_Index = k;
        DisplayHarmonicWave(c, rect2, PrintControl, data, 0);
        c.Pen().SetColor(PrintControl.ScaleColor);
        c.Pen().SetStyle(psSolid);
        Y += k == 3 ? 0.16 : 0.17;
        Rule(c, rect, At(PH, Y));
    }

    Y += 0.01;
    const int y1 = At(PH, Y);
    Y += 0.012;
    Footer(c, options, PW, rect, y1, At(PH, Y));
}

void DrawRecordReport(TCanvas& c, const TFrame_Options& options, int PW, int PH, const TRect& rect)
{
    DisplayControlType PrintControl = DisplayControl;
    PrintControl.BackgroundColor = kWhite;
    PrintControl.ScaleColor = kBlack;
    c.Brush().SetColor(kWhite);
    c.TextOut(rect.Left, rect.Top, kRecordReportTitle);

    // The page mark, fourteen character heights left of the right margin.
    c.Font().SetSize(PH > PW ? 8 : 12);
    c.Font().SetName("Verdana");
    const int h = c.Font().Height();
    c.TextOut(rect.Right + 14 * h, static_cast<int>(Trunc((rect.Bottom - rect.Top) * 0.04)), "(Record)       Page 1/1");

    HeaderRule(c, rect);
    c.Pen().SetColor(PrintControl.ScaleColor);
    c.Pen().SetStyle(psSolid);
    Rule(c, rect, At(PH, 0.91));
    Footer(c, options, PW, rect, At(PH, 0.92), At(PH, 0.94));

    SetFonts(PrintControl, 6, 7, 8, 9, 10, 8);
    PrintControl.BackgroundColor = kWhite;
    const TRect rect2 = Rect(rect.Left, At(PH, 0.08) + rect.Top, rect.Right, At(PH, 0.86));
    DisplayRecordWave(c, rect2, PrintControl, 0, 0, 0);
}

}  // namespace

TRect ReportMargins(int PageWidth, int PageHeight)
{
    return Rect(PageWidth / 18, PageHeight / 26, PageWidth - (PageWidth / 18), PageHeight - (PageHeight / 26));
}

void TForm1::sSpeedButton20Click(TObject* Sender)
{
    if (!PrinterSetupDialog1->Execute()) return;
    const LinkPause pause;
    PrintReport(*Printer(), kAnalysisReportTitle, [this](TCanvas& c, int PW, int PH, const TRect& margins) {
        DrawAnalysisReport(c, *Frame_Options, PW, PH, margins);
    });
}

void TForm1::sSpeedButton16Click(TObject* Sender)
{
    if (!PrinterSetupDialog2->Execute()) return;
    const LinkPause pause;
    PrintReport(*Printer(), kRecordReportTitle, [this](TCanvas& c, int PW, int PH, const TRect& margins) {
        DrawRecordReport(c, *Frame_Options, PW, PH, margins);
    });
}

}  // namespace ovindra
