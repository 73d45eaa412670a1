// The printed reports: one page into a PDF file chosen in the printer setup,
// the bands and rules on the page, the footer texts, the link paused around
// the printing, a cancelled setup and a printer that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "analyser/files/DataRecords.h"
#include "analyser/files/Reports.h"
#include "analyser/settings/SettingsRecords.h"
#include "analyser/settings/Unit_Options.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Printers.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "sim/Measurement.h"
#include "tests/support/DrawLog.h"
#include "tests/analyser/OvindraFixture.h"
#include "tests/platform/SpecialFiles.h"

using namespace ovindra;
using namespace ovindratest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
    return out;
}

int PageCount(const std::string& pdf)
{
    const std::string info = Output("pdfinfo '" + pdf + "'");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The text of a PDF file as pdftotext lays it out, with its page count (a
// form feed ends each page): one program run where pdfinfo and pdftotext
// would take two, which a row printing many reports feels on a busy machine.
std::pair<std::string, int> PdfTextAndPages(const std::string& pdf)
{
    const std::string text = Output("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    return {text, static_cast<int>(std::count(text.begin(), text.end(), '\f'))};
}

const Bytes kPause = ReadFrame(1, 30000, 1);
const Bytes kResume = ReadFrame(1, 30001, 1);

class Reports : public Ovindra {
protected:
    void SetUp() override
    {
        StartSim();  // the instrument's USB port, where the link pauses
        StartProgram();
        ASSERT_TRUE(WaitPanel(0, dString[5]));
        ASSERT_TRUE(WaitLinkIdle());  // the start-up's replies are in
        analyser->ClearLog();
    }
    void TearDown() override
    {
        platform::Printer()->SetOrientation(platform::poPortrait);
        platform::Printer()->Canvas().SetLogging(false);
        Ovindra::TearDown();
    }
    std::string Pdf(const std::string& name) const { return folder.filePath(QString::fromStdString(name)).toStdString(); }
    // The print button as the user clicks it: whatever it throws goes to the
    // error box.
    void Print(platform::TSpeedButton* button)
    {
        platform::Dispatch([button] { button->Click(); });
    }
    // Indexes of the pause and resume requests among the frames received.
    std::pair<int, int> PauseAndResume() const
    {
        const auto frames = Frames();
        int pause = -1, resume = -1;
        for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
            if (frames[static_cast<size_t>(i)] == kPause && pause < 0) pause = i;
            if (frames[static_cast<size_t>(i)] == kResume && resume < 0) resume = i;
        }
        return {pause, resume};
    }
};

// Horizontal lines drawn across the margins, by their y.
std::vector<int> Rules(const platform::TCanvas& c, const platform::TRect& m)
{
    std::vector<int> ys;
    for (const auto& call : c.DrawLog())
        if (call.Op == platform::TDrawOp::LineTo && call.Points.size() == 2 && call.Points[0].X == m.Left &&
            call.Points[1].X == m.Right && call.Points[0].Y == call.Points[1].Y)
            ys.push_back(call.Points[0].Y);
    return ys;
}

const platform::TDrawCall* FindText(const platform::TCanvas& c, const std::string& text)
{
    for (const auto& call : c.DrawLog())
        if (call.Op == platform::TDrawOp::TextOut && call.Text == text) return &call;
    return nullptr;
}

// The footer of the report on the printer's canvas, its first line at y1 and
// its second at y2, checked as a reader sees it: each text in its third of
// the page and above the bottom margin, whole or cut with an ellipsis, never
// below 6 points, one size for the texts of one line, the first line's ink
// above the second's. Gives the font height of each line.
std::pair<int, int> CheckFooter(platform::TPrinter& printer, const std::string (&footer)[5], int y1, int y2)
{
    const int PW = printer.PageWidth(), PH = printer.PageHeight();
    const platform::TRect m = ReportMargins(PW, PH);
    const int smallest = static_cast<int>(std::lround(6 * printer.Resolution() / 72.0));
    const int start[5] = {m.Left, PW / 3, m.Left, PW / 3, 2 * (PW / 3)};
    const int end[5] = {PW / 3, 2 * (PW / 3), PW / 3, 2 * (PW / 3), m.Right};
    std::set<int> heights[2];
    int firstInkBottom = 0, secondInkTop = PH;
    auto noBlanks = [](std::string t) {
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        return t;
    };
    const std::string ellipsis = "\xE2\x80\xA6";
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(footer[i]);
        const int line = i < 2 ? 0 : 1;
        const int top = line == 0 ? y1 : y2, bottom = line == 0 ? y2 : m.Bottom;
        std::string joined;
        bool cut = false;
        int pieces = 0;
        for (const auto& call : printer.Canvas().DrawLog()) {
            if (call.Op != platform::TDrawOp::TextOut || call.Points[0].X != start[i] || call.Points[0].Y < top ||
                call.Points[0].Y >= bottom)
                continue;
            ++pieces;
            EXPECT_FALSE(cut) << "a line after the ellipsis: " << call.ToString();
            std::string text = call.Text;
            if (text.size() >= ellipsis.size() && text.compare(text.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
                text.resize(text.size() - ellipsis.size());
                cut = true;
            }
            joined += text;
            EXPECT_GE(-call.Font.Height, smallest) << call.ToString();
            heights[line].insert(call.Font.Height);
            const testsupport::TextBox box = testsupport::TextBoxOf(call);
            EXPECT_GE(box.Ink.Left, start[i]) << call.ToString();
            EXPECT_LE(box.Ink.Right, end[i]) << call.ToString();
            EXPECT_LE(box.Cell.Bottom, m.Bottom) << call.ToString();
            if (line == 0) firstInkBottom = std::max(firstInkBottom, box.Ink.Bottom);
            else secondInkTop = std::min(secondInkTop, box.Ink.Top);
        }
        EXPECT_GE(pieces, 1);
        const std::string whole = noBlanks(footer[i]), shown = noBlanks(joined);
        if (cut) {
            EXPECT_LT(shown.size(), whole.size());
            EXPECT_GT(shown.size(), noBlanks(footer[i].substr(0, footer[i].find(':'))).size()) << "the label is cut";
            EXPECT_EQ(whole.compare(0, shown.size(), shown), 0) << joined;
        } else {
            EXPECT_EQ(shown, whole);
        }
    }
    EXPECT_EQ(heights[0].size(), 1u) << "one size for the texts of the first line";
    EXPECT_EQ(heights[1].size(), 1u) << "one size for the texts of the second line";
    EXPECT_LE(firstInkBottom, secondInkTop);
    return {heights[0].empty() ? 0 : *heights[0].begin(), heights[1].empty() ? 0 : *heights[1].begin()};
}

// The lines of each report's footer.
std::pair<int, int> FooterLines(bool analysis, int PH)
{
    return {static_cast<int>(platform::Round(PH * 0.92)), static_cast<int>(platform::Round(PH * (analysis ? 0.932 : 0.94)))};
}

}  // namespace

TEST_F(Reports, MeasurementReportOnOnePage)
{
    TFrame_Options& options = *form->Frame_Options;
    options.sEdit2->SetText("Plant 4");
    options.sEdit3->SetText("");  // empty fields still print their labels
    options.sEdit4->SetText("");
    options.sEdit5->SetText("2026-12-13");

    struct Case {
        platform::TPrinterOrientation orientation;
        int titlePoints;
    } cases[] = {{platform::poPortrait, 16}, {platform::poLandscape, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titlePoints);
        platform::TPrinter& printer = *platform::Printer();
        printer.SetOrientation(c.orientation);
        const std::string pdf = Pdf("analysis" + std::to_string(c.titlePoints) + ".pdf");
        responder.PrinterAnswers.push_back(pdf);
        printer.Canvas().SetLogging(true);
        printer.Canvas().ClearLog();
        analyser->ClearLog();
        Print(form->sSpeedButton20);
        ASSERT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;

        EXPECT_EQ(PageCount(pdf), 1);
        const std::string text = Output("pdftotext -layout '" + pdf + "' -");
        for (const char* expected : {"Power Analysis Report", "Project Name: Plant 4", "Test Organization:",
                                     "Operator:", "Test Date: 2026-12-13", "Measuring instruments: TLM7402"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

        const int PW = printer.PageWidth(), PH = printer.PageHeight();
        EXPECT_EQ(PH > PW, c.orientation == platform::poPortrait);
        const platform::TRect m = ReportMargins(PW, PH);
        const platform::TDrawCall* title = FindText(printer.Canvas(), "Power Analysis Report");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->Points[0], (platform::TPoint{m.Left, m.Top}));
        EXPECT_EQ(title->Font.Height, -static_cast<int>(std::lround(c.titlePoints * printer.Resolution() / 72.0)));
        EXPECT_EQ(title->Font.Name, "Verdana");

        // The grey header rule, then the rules between the bands.
        const std::vector<int> rules = Rules(printer.Canvas(), m);
        const int height = m.Bottom - m.Top;
        std::vector<int> expected = {m.Top + static_cast<int>(height * 0.027)};
        for (double y : {0.24, 0.41, 0.58, 0.75, 0.91}) expected.push_back(static_cast<int>(platform::Round(PH * y)));
        for (int y : expected) EXPECT_NE(std::find(rules.begin(), rules.end(), y), rules.end()) << y;
        const platform::TDrawCall* footer = FindText(printer.Canvas(), "Measuring instruments: TLM7402");
        ASSERT_NE(footer, nullptr);
        EXPECT_EQ(footer->Points[0],
                  (platform::TPoint{2 * (PW / 3), static_cast<int>(platform::Round(PH * (0.92 + 0.012)))}));

        // The link pauses before the printing and resumes after it.
        ASSERT_TRUE(PumpUntil([&] { return PauseAndResume().second >= 0; }, 3000));
        EXPECT_GE(PauseAndResume().first, 0);
        EXPECT_LT(PauseAndResume().first, PauseAndResume().second);
    }
}

TEST_F(Reports, CancelledSetupPrintsAndSendsNothing)
{
    platform::Printer()->Canvas().SetLogging(true);
    platform::Printer()->Canvas().ClearLog();
    Print(form->sSpeedButton20);  // no answer: cancelled
    EXPECT_EQ(responder.PrinterDialogs.size(), 1u);
    EXPECT_TRUE(platform::Printer()->Canvas().DrawLog().empty());
    PumpFor(300);
    EXPECT_EQ(PauseAndResume(), (std::pair<int, int>{-1, -1}));
    EXPECT_TRUE(responder.Shown.empty());
}

// A report whose file cannot be written shows the file's error as a failed
// save does, the link resumes, and the next report prints whole. A pipe or a
// device (of the test's own) is refused before anything is drawn, without
// waiting, and left as it was.
TEST_F(Reports, AFailedPrintIsShownAndTheNextReportPrints)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("a-folder"));
    ASSERT_EQ(::mkfifo(Pdf("a-pipe").c_str(), 0666), 0);
    const bool device = ::mknod(Pdf("a-device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // What a save into the file says.
    auto saveError = [](const std::string& file) {
        try {
            platform::TBinaryFile f(file, platform::TBinaryFile::Mode::Create);
        } catch (const platform::EInOutError& e) {
            return e.Message;
        }
        return std::string("no error");
    };
    struct Case {
        const char* what;
        std::string file;
        std::string message;
        bool diskFull = false;
    } cases[] = {
        {"missing folder", Pdf("missing/report.pdf"), saveError(Pdf("missing/report.pdf"))},
        {"a folder", Pdf("a-folder"), saveError(Pdf("a-folder"))},
        {"a pipe", Pdf("a-pipe"), saveError(Pdf("a-pipe"))},
        {"a device node", Pdf("a-device"), saveError(Pdf("a-device"))},
        {"full disk", Pdf("full.pdf"), "Disk full: " + Pdf("full.pdf"), true},
    };
    platform::TCanvas& canvas = platform::Printer()->Canvas();
    canvas.SetLogging(true);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file == Pdf("a-device") && !device) continue;  // the machine lets no test make one
        EXPECT_NE(c.message.find(c.file), std::string::npos) << c.message;
        const bool special = c.file == Pdf("a-pipe") || c.file == Pdf("a-device");
        const std::string identity = platformtest::Identity(c.file);
        responder.Shown.clear();
        analyser->ClearLog();
        canvas.ClearLog();
        responder.PrinterAnswers.push_back(c.file);
        if (c.diskFull) platform::FailWritesAfter(4096, ENOSPC);
        Print(n % 2 ? form->sSpeedButton16 : form->sSpeedButton20);
        platform::StopFailingWrites();
        ASSERT_EQ(responder.Shown.size(), 1u);
        EXPECT_EQ(responder.Shown[0].Text, platform::ExceptionBoxText(c.message));
        if (special) {
            EXPECT_TRUE(canvas.DrawLog().empty()) << "refused before anything is drawn";
            EXPECT_EQ(platformtest::Identity(c.file), identity);
        }
        EXPECT_EQ(responder.Shown[0].Icon(), platform::MB_ICONSTOP);
        EXPECT_FALSE(platform::Printer()->Printing());
        // The link is resumed after a printer error too.
        ASSERT_TRUE(PumpUntil([&] { return PauseAndResume().second >= 0; }, 3000));
        EXPECT_GT(PauseAndResume().second, PauseAndResume().first);
        EXPECT_GE(PauseAndResume().first, 0);
        EXPECT_TRUE(form->Quirn_Connection_Timer1->Enabled());

        const std::string pdf = Pdf("after" + std::to_string(++n) + ".pdf");
        responder.PrinterAnswers.push_back(pdf);
        Print(n % 2 ? form->sSpeedButton20 : form->sSpeedButton16);
        EXPECT_EQ(responder.Shown.size(), 1u) << responder.Shown.back().Text;
        const auto [text, pages] = PdfTextAndPages(pdf);
        EXPECT_EQ(pages, 1);
        for (const char* expected : {n % 2 ? "Power Analysis Report" : "Power Record Report", "Project Name:",
                                     "Measuring instruments: TLM7402"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

// The title's font is the report's own, whatever was printed before it: the
// same after the other report (which leaves a bold font on the canvas) as
// when printed first.
TEST_F(Reports, TheTitleLooksTheSameWhateverWasPrintedBefore)
{
    platform::TPrinter& printer = *platform::Printer();
    printer.Canvas().SetLogging(true);
    auto title = [&](platform::TSpeedButton* button, platform::TPrinterOrientation orientation, const char* text) {
        printer.SetOrientation(orientation);
        responder.PrinterAnswers.push_back(Pdf("title.pdf"));
        printer.Canvas().ClearLog();
        Print(button);
        EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
        const platform::TDrawCall* call = FindText(printer.Canvas(), text);
        return call ? call->Font : platform::TDrawFont{};
    };
    const platform::TDrawFont analysis = title(form->sSpeedButton20, platform::poPortrait, kAnalysisReportTitle);
    EXPECT_TRUE(analysis.Style.Empty());
    EXPECT_EQ(analysis.Name, "Verdana");
    const platform::TDrawFont record = title(form->sSpeedButton16, platform::poLandscape, kRecordReportTitle);
    EXPECT_TRUE(record.Style.Empty());
    EXPECT_EQ(record.Name, "Verdana");
    EXPECT_EQ(title(form->sSpeedButton20, platform::poPortrait, kAnalysisReportTitle), analysis);
    EXPECT_EQ(title(form->sSpeedButton16, platform::poLandscape, kRecordReportTitle), record);
}

TEST_F(Reports, RecordReportPrintsTheWindowTheViewShows)
{
    // A recording that is flat in its first half and a sine wave in its
    // second, the view at the second half, the screen's own colours: a dark
    // background and a green voltage trace.
    RecordData.Total_Record_quantity = 2048;
    RecordData.Sampling_Rate = 1.0f / 3200;
    RecordData.U1Gene = 0.01f;
    RecordData.I1Gene = 0.001f;
    for (int i = 0; i < 2048; ++i) {
        if (i < 1024) {
            RecordData.U1_Sampling[i] = RecordData.I1_Sampling[i] = 0;
            continue;
        }
        RecordData.U1_Sampling[i] = static_cast<int16_t>(20000 * std::sin(i * 2 * M_PI / 64));
        RecordData.I1_Sampling[i] = static_cast<int16_t>(10000 * std::sin(i * 2 * M_PI / 64 - 0.5));
    }
    RecordData.Point_Start = 1024;
    RecordData.Display_Number = 1024;
    const int32_t background = 0x402000, voltage = 0x00FF00;
    DisplayControl.BackgroundColor = background;
    DisplayControl.VoltageColor = voltage;
    form->Frame_Options->sEdit2->SetText("Line 2");

    platform::TPrinter& printer = *platform::Printer();
    const std::string pdf = Pdf("record.pdf");
    responder.PrinterAnswers.push_back(pdf);
    printer.Canvas().SetLogging(true);
    printer.Canvas().ClearLog();
    Print(form->sSpeedButton16);
    ASSERT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    EXPECT_EQ(responder.PrinterDialogs.size(), 1u);

    EXPECT_EQ(PageCount(pdf), 1);
    const std::string text = Output("pdftotext -layout '" + pdf + "' -");
    for (const char* expected : {"Power Record Report", "(Record)", "Page 1/1", "Project Name: Line 2",
                                 "Measuring instruments: TLM7402"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    const int PW = printer.PageWidth(), PH = printer.PageHeight();
    const platform::TRect m = ReportMargins(PW, PH);
    const platform::TDrawCall* mark = FindText(printer.Canvas(), "(Record)       Page 1/1");
    ASSERT_NE(mark, nullptr);
    const int h = -static_cast<int>(std::lround(8 * printer.Resolution() / 72.0));  // portrait
    EXPECT_EQ(mark->Font.Height, h);
    EXPECT_EQ(mark->Points[0], (platform::TPoint{m.Right + 14 * h, static_cast<int>((m.Bottom - m.Top) * 0.04)}));
    const std::vector<int> rules = Rules(printer.Canvas(), m);
    EXPECT_NE(std::find(rules.begin(), rules.end(), static_cast<int>(platform::Round(PH * 0.91))), rules.end());

    // The record band: the voltage trace in the screen's colour, inside the
    // band; the screen's background does not reach the page.
    const platform::TRect band = platform::Rect(m.Left, static_cast<int>(platform::Round(PH * 0.08)) + m.Top, m.Right,
                                      static_cast<int>(platform::Round(PH * 0.86)));
    int traceLines = 0, top = band.Bottom, bottom = band.Top;
    for (const auto& call : printer.Canvas().DrawLog()) {
        if ((call.Op == platform::TDrawOp::FillRect || call.Op == platform::TDrawOp::Rectangle) &&
            call.Brush.Color == background)
            ADD_FAILURE() << call.ToString();
        if (call.Op == platform::TDrawOp::LineTo && call.Pen.Color == voltage) {
            ++traceLines;
            for (const auto& p : call.Points) {
                EXPECT_GE(p.X, band.Left);
                EXPECT_LE(p.X, band.Right);
                EXPECT_GE(p.Y, band.Top);
                EXPECT_LE(p.Y, band.Bottom);
                top = std::min(top, p.Y);
                bottom = std::max(bottom, p.Y);
            }
        }
    }
    EXPECT_GT(traceLines, 100);
    EXPECT_GT(bottom - top, band.Height() / 4) << "the printed window is the sine wave, not the flat start";
    ASSERT_TRUE(PumpUntil([&] { return PauseAndResume().second >= 0; }, 3000));
    EXPECT_LT(PauseAndResume().first, PauseAndResume().second);
}

// Every text of both reports, in both orientations, with footer texts as long
// as real ones, can be read whole on white paper:
// - a text on its own cell differs from the cell's colour, and a white text
//   drawn without a cell lies whole on a filled area of another colour (the
//   parameter table's turned captions inside their bars);
// - nothing drawn after a text covers its ink (a value's cell over its
//   caption, a footer line's cells over the descenders of the line above);
// - each footer text is whole, in its third of the page, and the first footer
//   line's cells end above the second line.
TEST_F(Reports, EveryPrintedTextIsReadableWholeAndInItsCell)
{
    const sim::SamplingRegisters block = sim::Measure(sim::Waveform{}, sim::FactorySettings(), {});
    static_assert(sizeof(block) == kSamplingRegisterBytes);
    std::memcpy(&Sampling_Data, &block, kSamplingRegisterBytes);
    RecordData.Total_Record_quantity = 2048;
    RecordData.Sampling_Rate = 1.0f / 3200;
    for (int i = 0; i < 2048; ++i) RecordData.U1_Sampling[i] = static_cast<int16_t>(20000 * std::sin(i * 2 * M_PI / 64));
    RecordData.Point_Start = 0;
    RecordData.Display_Number = 1024;
    DisplayControl.PowerDisplay_Display = true;
    TFrame_Options& options = *form->Frame_Options;
    options.sEdit2->SetText("Commissioning of the south substation feeder 12 (phase L2), harmonic survey");
    options.sEdit3->SetText(
        "Quality Assurance Laboratory of the Northern Regional Grid Company, Department of Power Quality");
    options.sEdit4->SetText("Dr. Maximiliane Featherstonehaugh-Vandermeulen, senior measurement engineer");
    options.sEdit5->SetText("Wednesday, 13 December 2026, from the morning shift until late afternoon");
    const std::string footer[5] = {"Project Name: " + options.sEdit2->Text(), "Test Organization: " + options.sEdit3->Text(),
                                   "Operator: " + options.sEdit4->Text(), "Test Date: " + options.sEdit5->Text(),
                                   "Measuring instruments: TLM7402"};

    platform::TPrinter& printer = *platform::Printer();
    for (auto orientation : {platform::poPortrait, platform::poLandscape})
        for (platform::TSpeedButton* button : {form->sSpeedButton20, form->sSpeedButton16}) {
            SCOPED_TRACE(std::string(button == form->sSpeedButton20 ? "analysis" : "record") +
                         (orientation == platform::poPortrait ? ", portrait" : ", landscape"));
            printer.SetOrientation(orientation);
            const std::string pdf = Pdf("readable.pdf");
            responder.PrinterAnswers.push_back(pdf);
            printer.Canvas().SetLogging(true);
            printer.Canvas().ClearLog();
            Print(button);
            ASSERT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
            const int PW = printer.PageWidth(), PH = printer.PageHeight();
            const platform::TRect m = ReportMargins(PW, PH);

            for (const std::string& covered : testsupport::CoveredTexts(printer.Canvas())) ADD_FAILURE() << covered;
            const auto& log = printer.Canvas().DrawLog();
            int texts = 0;
            for (size_t k = 0; k < log.size(); ++k) {
                const platform::TDrawCall& t = log[k];
                if (t.Op != platform::TDrawOp::TextOut || t.Text.find_first_not_of(' ') == std::string::npos) continue;
                ++texts;
                // Nothing is written into the page's side margins (the record
                // view's first time label once was).
                EXPECT_GE(testsupport::TextBoxOf(t).Ink.Left, m.Left) << t.ToString();
                EXPECT_LE(testsupport::TextBoxOf(t).Ink.Right, m.Right) << t.ToString();
                if (t.Opaque) {
                    EXPECT_NE(t.Font.Color, t.Brush.Color) << t.ToString();
                    continue;
                }
                if (t.Font.Color != platform::clWhite) continue;
                const platform::TRect ink = testsupport::TextBoxOf(t).Ink;
                bool onFill = false;
                for (size_t j = 0; j < k && !onFill; ++j) {
                    const platform::TDrawCall& f = log[j];
                    onFill = f.Op == platform::TDrawOp::FillRect && f.Brush.Color != t.Font.Color &&
                             f.Rect.Left <= ink.Left && f.Rect.Right >= ink.Right && f.Rect.Top <= ink.Top &&
                             f.Rect.Bottom >= ink.Bottom;
                }
                EXPECT_TRUE(onFill) << "white text not on its area: " << t.ToString();
            }
            EXPECT_GT(texts, 20);

            // The footer, texts of 83 to 114 characters.
            const auto [y1, y2] = FooterLines(button == form->sSpeedButton20, PH);
            CheckFooter(printer, footer, y1, y2);
            const std::string text = Output("pdftotext -layout '" + pdf + "' -");
            for (const char* part : {"Project Name: Commissioning", "Operator: Dr.", "Measuring instruments: TLM7402"})
                EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        }
}

// A footer text too long for its third at the smallest size goes on below
// while there is room and is then cut with an ellipsis after the last whole
// character that fits; a long first line leaves the second line its size.
TEST_F(Reports, AFooterTextTooLongForItsThirdIsCutAndLeavesTheOtherLineAlone)
{
    TFrame_Options& options = *form->Frame_Options;
    options.sEdit2->SetText("Line 2");
    options.sEdit3->SetText("");
    options.sEdit4->SetText("Ann");
    options.sEdit5->SetText("2026-12-13");
    std::string project;
    for (int i = 0; i < 400; ++i) project += "\xE6\xBC\xA2W";  // "漢W"
    platform::TPrinter& printer = *platform::Printer();
    printer.Canvas().SetLogging(true);
    for (platform::TSpeedButton* button : {form->sSpeedButton20, form->sSpeedButton16}) {
        SCOPED_TRACE(button == form->sSpeedButton20 ? "analysis" : "record");
        auto print = [&] {
            const std::string footer[5] = {"Project Name: " + options.sEdit2->Text(),
                                           "Test Organization: " + options.sEdit3->Text(),
                                           "Operator: " + options.sEdit4->Text(), "Test Date: " + options.sEdit5->Text(),
                                           "Measuring instruments: TLM7402"};
            printer.Canvas().ClearLog();
            responder.PrinterAnswers.push_back(Pdf("long.pdf"));
            Print(button);
            EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
            const auto [y1, y2] = FooterLines(button == form->sSpeedButton20, printer.PageHeight());
            return CheckFooter(printer, footer, y1, y2);
        };
        options.sEdit2->SetText("Line 2");
        const auto [shortFirst, shortSecond] = print();
        options.sEdit2->SetText(project);
        const auto [longFirst, longSecond] = print();
        EXPECT_GT(longFirst, shortFirst) << "the long line is smaller";
        EXPECT_EQ(longSecond, shortSecond) << "the other line keeps its size";

        // The cut: whole characters before the ellipsis.
        std::string last;
        for (const auto& call : printer.Canvas().DrawLog())
            if (call.Op == platform::TDrawOp::TextOut && call.Points[0].X == ReportMargins(printer.PageWidth(), printer.PageHeight()).Left &&
                call.Text.find("\xE2\x80\xA6") != std::string::npos)
                last = call.Text;
        ASSERT_GT(last.size(), 3u);
        const std::string before = last.substr(0, last.size() - 3);
        EXPECT_TRUE(before.back() == 'W' || before.substr(before.size() - 3) == "\xE6\xBC\xA2") << "cut inside a character";
    }
}
