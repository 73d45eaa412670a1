#include "analyser/files/Reports.h"

#include <algorithm>
#include <string>
#include <vector>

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

// The smallest footer size that can still be read on paper, in points.
constexpr int kSmallestFooterPoints = 6;
const std::string kEllipsis = "\xE2\x80\xA6";  // "…"

// One footer text: where it starts, where its column ends.
struct FooterText {
    int x;
    int right;
    std::string text;
};

// The length in bytes of the longest start of text, whole characters only,
// that fits in room.
size_t FittingStart(TCanvas& c, const std::string& text, int room)
{
    std::vector<size_t> ends;
    for (size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    size_t fits = 0, tooLong = ends.size() + 1;
    while (tooLong - fits > 1) {
        const size_t mid = (fits + tooLong) / 2;
        (c.TextWidth(text.substr(0, ends[mid - 1])) <= room ? fits : tooLong) = mid;
    }
    return fits == 0 ? 0 : ends[fits - 1];
}

// The size in points for one footer line: the canvas's size at most, the
// largest at which every text of the line fits its column, and never below
// the smallest readable size. The canvas's font is left as it was.
int FooterLineSize(TCanvas& c, const std::vector<FooterText>& line)
{
    const int height = c.Font().Height();
    int size = std::max(c.Font().Size(), kSmallestFooterPoints);
    c.Font().SetSize(size);
    auto fits = [&] {
        for (const FooterText& t : line)
            if (c.TextWidth(t.text) > t.right - t.x) return false;
        return true;
    };
    while (size > kSmallestFooterPoints && !fits()) c.Font().SetSize(--size);
    c.Font().SetHeight(height);
    return size;
}

// Draws a footer text at y in the given size inside its column: on further
// lines, broken at blanks, while they end above bottom, and cut with an
// ellipsis where even those are too few. The canvas's font is left as it
// was.
void FittedText(TCanvas& c, const FooterText& t, int size, int y, int bottom)
{
    const int height = c.Font().Height();
    c.Font().SetSize(size);
    const int room = t.right - t.x;
    const int lineHeight = c.TextHeight("Hg");
    const int lines = std::max(1, (bottom - y) / std::max(1, lineHeight));
    std::string rest = t.text;
    for (int line = 0; line < lines && !rest.empty(); ++line) {
        std::string shown;
        if (c.TextWidth(rest) <= room) {
            shown.swap(rest);
        } else if (line + 1 == lines) {
            shown = rest.substr(0, FittingStart(c, rest, room - c.TextWidth(kEllipsis))) + kEllipsis;
            rest.clear();
        } else {
            // At the last blank that fits, else after the last character
            // that fits, and at least after the first character.
            size_t cut = FittingStart(c, rest, room);
            const size_t blank = rest.rfind(' ', cut);
            if (blank != std::string::npos && blank > 0) cut = blank;
            if (cut == 0)
                for (cut = 1; cut < rest.size() && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80;) ++cut;
            shown = rest.substr(0, cut);
            const size_t next = rest.find_first_not_of(' ', cut);
            rest.erase(0, next == std::string::npos ? rest.size() : next);
        }
        c.TextOut(t.x, y + line * lineHeight, shown);
    }
    c.Font().SetHeight(height);
}

// Project and organisation on the first line, operator, date and instrument
// on the second, each text in its third of the page. The lines' font is made
// small enough that the first line's cell stops short of the second, each
// line smaller still where one of its texts would not fit its third, but
// never below the smallest readable size: a text still too long goes on
// below while there is room, and is cut with an ellipsis where there is not.
void Footer(TCanvas& c, const TFrame_Options& options, int PageWidth, const TRect& margins, int y1, int y2)
{
    c.Font().SetColor(kBlack);
    c.SetBackgroundMode(bkTransparent);
    const int lineRoom = std::min(y2 - y1, margins.Bottom - y2);
    while (c.TextHeight("Hg") > lineRoom && c.Font().Size() > kSmallestFooterPoints)
        c.Font().SetSize(c.Font().Size() - 1);
    const int column2 = PageWidth / 3;
    const int column3 = 2 * (PageWidth / 3);
    const int gap = PageWidth / 85;
    const std::vector<FooterText> first = {
        {margins.Left, column2 - gap, "Project Name: " + options.sEdit2->Text()},
        {column2, column3 - gap, "Test Organization: " + options.sEdit3->Text()}};
    const std::vector<FooterText> second = {{margins.Left, column2 - gap, "Operator: " + options.sEdit4->Text()},
                                            {column2, column3 - gap, "Test Date: " + options.sEdit5->Text()},
                                            {column3, margins.Right, "Measuring instruments: TLM7402"}};
    const int size1 = FooterLineSize(c, first);
    for (const FooterText& t : first) FittedText(c, t, size1, y1, y2);
    const int size2 = FooterLineSize(c, second);
    for (const FooterText& t : second) FittedText(c, t, size2, y2, margins.Bottom);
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
