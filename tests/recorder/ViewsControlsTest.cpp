// The controls around both record views, on the real main window: range
// button, channel rows (on-off, zoom, hover), display step and scroll
// buttons, scroll bar, drag, cursor read-out, scale strip, grid timer, and
// the redraw's status texts and legend images.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/Snapshot.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/records/RecordSet.h"
#include "recorder/views/RecordWave.h"
#include "recorder/views/ValueFormat.h"
#include "tests/recorder/RekvarFixture.h"
#include "tests/support/DrawLog.h"
#include "tests/support/UserInput.h"

using namespace rekvar;
using platform::TDrawOp;
using platform::TPoint;
using testsupport::CallsOf;
using testsupport::PumpUntil;

namespace {

constexpr double kDay = 46000.0;

class Views : public rekvartest::Rekvar {
protected:
    void SetUp() override
    {
        Rekvar::SetUp();
        StartProgram();
        responder.Shown.clear();
    }

    // n rows in the live (or opened) set: channel c's row i holds c + i / 10.
    void Fill(bool opened, int n)
    {
        RecordControlType& set = opened ? OpenRecord : LiveRecord;
        set.FileValid = -1;
        set.Count = opened ? 0 : n;
        set.ShowCount = n;
        for (int c = 0; c < ViewChannelCount; ++c) {
            for (int i = 0; i < std::min(n, 5000); ++i) set.ChannelData[c][static_cast<size_t>(i)] = c + i / 10.0f;
            set.Units[c] = "A";
        }
        for (int i = 0; i < std::min(n, 5000); ++i) set.TimeStamps[static_cast<size_t>(i)] = kDay + i / 86400.0;
    }
    RecordViewState& State(bool opened) { return opened ? OpenViewState : LiveViewState; }
    int BoxWidth(bool opened) { return (opened ? form->OpenPaintBox : form->RecPaintBox)->Width(); }
    platform::TSpeedButton* Button(int n) { return form->SeSkinSpeedButton[static_cast<size_t>(n)]; }
    void Click(int n) { Button(n)->Click(); }
    // The speed buttons of each view: step up, step down, newer, older.
    int StepUpButton(bool opened) { return opened ? 16 : 4; }
    int StepDownButton(bool opened) { return opened ? 15 : 12; }
    int NewerButton(bool opened) { return opened ? 13 : 10; }
    int OlderButton(bool opened) { return opened ? 14 : 11; }
    platform::TScrollBar* Bar(bool opened) { return opened ? form->SeSkinScrollBar2 : form->SeSkinScrollBar1; }
    void MoveOver(bool opened, int x)
    {
        if (opened)
            form->OpenPaintBoxMouseMove(nullptr, {}, x, 10);
        else
            form->RecPaintBoxMouseMove(nullptr, {}, x, 10);
    }
};

TEST_F(Views, RowsAndLabelsExistUnderTheirNames)
{
    for (int c = 0; c < ViewChannelCount; ++c) {
        for (bool opened : {false, true}) {
            const TForm1::ViewChannelRow r = opened ? form->OpenRow(c) : form->RecRow(c);
            ASSERT_TRUE(r.Panel && r.Caption && r.PlaceName && r.Value && r.ZoomUp && r.ZoomDown && r.OnOff);
            EXPECT_FALSE(r.ZoomUp->Visible());
            EXPECT_EQ(r.Panel->Width(), 216);
            EXPECT_EQ(r.ZoomDown->Left(), 148);
            EXPECT_EQ(r.Value->Left(), 156);
            EXPECT_GT(r.Caption->Width(), 0);  // fixed labels keep their size with any text
        }
    }
    // Names that other parts of the window write.
    EXPECT_EQ(form->RecRow(6).PlaceName, form->Label[18]);
    EXPECT_EQ(form->RecRow(0).OnOff, form->SeSkinButton[1]);
    EXPECT_EQ(form->OpenRow(0).ZoomUp, form->SeSkinButton[40]);
    EXPECT_EQ(form->OpenRow(11).PlaceName, form->Label[83]);
    EXPECT_EQ(form->RecRow(9).Panel->Left(), 781);
    EXPECT_EQ(form->RecRow(5).Panel->Top(), 86);
    EXPECT_EQ(form->RecRow(4).Caption->Color(), ChannelTraceColor[4]);
    for (int k = 85; k <= 88; ++k) EXPECT_NE(form->Label[static_cast<size_t>(k)], nullptr);
}

TEST_F(Views, RangeButtonCyclesTheModesAndTheirTexts)
{
    // Both range buttons carry a picture, so they show without the mouse over
    // them; the hint stays.
    for (platform::TSpeedButton* range : {form->SeSkinButton19, form->SeSkinButton74}) {
        ASSERT_NE(range->Images(), nullptr);
        ASSERT_GE(range->ImageIndex(), 0);
        platform::TBitmap glyph(1, 1);
        range->Images()->GetBitmap(range->ImageIndex(), glyph);
        int dark = 0;
        for (int y = 0; y < glyph.Height(); ++y)
            for (int x = 0; x < glyph.Width(); ++x) dark += glyph.Canvas().Pixel(x, y) == 0x404040;
        EXPECT_GT(dark, 20);
        EXPECT_EQ(range->Hint(), "单击选择数据显示范围");
    }

    for (bool opened : {false, true}) {
        Fill(opened, 100);
        const std::vector<std::pair<int, std::string>> steps = {
            {1, "Range:Positive and negative"}, {2, "Range:Negative"}, {0, "Range:Positive"}, {1, "Range:Positive and negative"}};
        for (const auto& [mode, text] : steps) {
            (opened ? form->SeSkinButton74 : form->SeSkinButton19)->Click();
            EXPECT_EQ(State(opened).RangeMode, mode);
            EXPECT_EQ(form->PanelText(6), text);
        }
    }
}

TEST_F(Views, ZoomLimitsAndChannelSwitch)
{
    for (bool opened : {false, true}) {
        const TForm1::ViewChannelRow r = opened ? form->OpenRow(3) : form->RecRow(3);
        RecordViewState& s = State(opened);
        for (int k = 0; k < 14; ++k) r.ZoomUp->Click();
        EXPECT_EQ(s.ZoomIndex[3], 16);
        EXPECT_FLOAT_EQ(s.ZoomFactor[3], 10000);
        EXPECT_FALSE(r.ZoomUp->Enabled());
        EXPECT_TRUE(r.ZoomDown->Enabled());

        // Off: labels and zoom buttons disabled, legend hidden; the value
        // label follows only in the opened view.
        r.OnOff->Click();
        EXPECT_FALSE(s.ShowChannel[3]);
        EXPECT_FALSE(r.Caption->Enabled());
        EXPECT_FALSE(r.PlaceName->Enabled());
        EXPECT_FALSE(r.ZoomDown->Enabled());
        EXPECT_EQ(r.Value->Enabled(), !opened);
        EXPECT_FALSE(form->Image[static_cast<size_t>(opened ? 16 : 4)]->Visible());
        // On again at index 16: only zoom down comes back.
        r.OnOff->Click();
        EXPECT_TRUE(s.ShowChannel[3]);
        EXPECT_FALSE(r.ZoomUp->Enabled());
        EXPECT_TRUE(r.ZoomDown->Enabled());
        EXPECT_TRUE(r.Value->Enabled());
        EXPECT_TRUE(form->Image[static_cast<size_t>(opened ? 16 : 4)]->Visible());

        for (int k = 0; k < 16; ++k) r.ZoomDown->Click();
        EXPECT_EQ(s.ZoomIndex[3], 0);
        EXPECT_FLOAT_EQ(s.ZoomFactor[3], 0.05f);
        EXPECT_FALSE(r.ZoomDown->Enabled());
        EXPECT_TRUE(r.ZoomUp->Enabled());
    }
}

TEST_F(Views, RowButtonsAppearOnHover)
{
    form->ChannelPanelMouseMove(false, 2);
    form->ChannelPanelMouseMove(false, 5);
    EXPECT_TRUE(form->RecRow(2).OnOff->Visible());
    EXPECT_TRUE(form->RecRow(5).ZoomUp->Visible());
    EXPECT_FALSE(form->OpenRow(2).OnOff->Visible());
    form->GroupBox1MouseMove(nullptr, {}, 1, 1);
    for (int c = 0; c < ViewChannelCount; ++c) EXPECT_FALSE(form->RecRow(c).ZoomDown->Visible());
}

TEST_F(Views, DisplayStepGrowsWhileTheRecordIsLongerThanTheView)
{
    for (bool opened : {false, true}) {
        const int W = BoxWidth(opened);
        ASSERT_GT(W, 100);
        const int n = 2 * W;
        Fill(opened, n);
        form->RecordTimer->SetInterval(500);
        // n div step against Round(0.95 W): 1 -> 2 -> 3, then refused.
        for (int expected : {2, 3, 3}) {
            Click(StepUpButton(opened));
            EXPECT_EQ(State(opened).DisplayStep, expected);
        }
        EXPECT_FALSE(Button(StepUpButton(opened))->Enabled());
        EXPECT_TRUE(Button(StepDownButton(opened))->Enabled());
        if (!opened) {
            EXPECT_EQ(form->GridTimer->Interval(), 1500u);
        }
        for (int expected : {2, 1, 1}) {
            Click(StepDownButton(opened));
            EXPECT_EQ(State(opened).DisplayStep, expected);
        }
        EXPECT_FALSE(Button(StepDownButton(opened))->Enabled());
        EXPECT_TRUE(Button(StepUpButton(opened))->Enabled());
    }
    // An empty record refuses the first step up.
    Fill(false, 0);
    Click(4);
    EXPECT_FALSE(Button(4)->Enabled());
}

TEST_F(Views, ScrollButtonsStepBack300AndForward500)
{
    struct Case {
        bool opened;
        int n, from, button;  // button: +1 older, -1 newer
        int to;
        bool stillEnabled;
    };
    const Case cases[] = {
        {false, 1500, 400, +1, 900, true},   {false, 1500, 900, +1, 900, false},  // 1400 is not below 600
        {true, 1500, 900, +1, 1400, true},   {true, 1500, 1400, +1, 1400, false},
        {false, 1500, 100, -1, 0, true},     {false, 1500, 0, -1, 0, false},
        {true, 1500, 700, -1, 400, true},
    };
    for (const Case& k : cases) {
        Fill(k.opened, k.n);
        State(k.opened).ScrollPos = k.from;
        const int pressed = k.button > 0 ? OlderButton(k.opened) : NewerButton(k.opened);
        const int other = k.button > 0 ? NewerButton(k.opened) : OlderButton(k.opened);
        Button(pressed)->SetEnabled(true);
        Button(other)->SetEnabled(false);
        Click(pressed);
        EXPECT_EQ(State(k.opened).ScrollPos, k.to) << k.opened << " from " << k.from;
        EXPECT_EQ(Button(pressed)->Enabled(), k.stillEnabled) << k.opened << " from " << k.from;
        EXPECT_TRUE(Button(other)->Enabled());
        EXPECT_EQ(Bar(k.opened)->Position(), static_cast<int>(platform::Round(k.to * 450.0 / k.n)));
    }
}

TEST_F(Views, ScrollBarMovesTheViewOnlyWhereAWindowFits)
{
    for (bool opened : {false, true}) {
        platform::TTimer* timer = opened ? form->openScrollBar1ChangeTimer : form->ScrollBar1ChangeTimer;
        const int W = BoxWidth(opened);
        // Up to 450 rows the bar does nothing.
        Fill(opened, 450);
        timer->SetEnabled(false);
        Bar(opened)->SetPosition(100);
        EXPECT_EQ(State(opened).ScrollPos, 0);
        EXPECT_FALSE(timer->Enabled());

        const int n = 45000;
        Fill(opened, n);
        Bar(opened)->SetPosition(225);
        EXPECT_EQ(State(opened).ScrollPos, 22500);
        EXPECT_TRUE(timer->Enabled());
        timer->SetEnabled(false);
        // At the oldest end less than 95 % of the width is left: refused.
        ASSERT_LT(W, 2000);
        Bar(opened)->SetPosition(450);
        EXPECT_EQ(State(opened).ScrollPos, 22500);
        EXPECT_FALSE(timer->Enabled());
        // The timer redraws once and switches itself off.
        Bar(opened)->SetPosition(300);
        ASSERT_TRUE(PumpUntil([&] { return !timer->Enabled(); }));
        EXPECT_EQ(form->PanelText(6), "Total records:45000");
    }
}

TEST_F(Views, DragMovesTheOpenedViewOneSamplePerPixel)
{
    Fill(true, 5000);
    OpenScrollPos = 1000;
    OpenDisplayStep = 4;
    form->OpenPaintBoxMouseDown(nullptr, platform::mbRight, {}, 600, 50);
    struct Step {
        int x, pos;
    };
    // 1050: left by 50; -200 and 0 refused (positions above 0 only); 4499
    // accepted, 4500 (n - 500) refused.
    for (const Step s : {Step{550, 1050}, Step{1800, 1050}, Step{1600, 1050}, Step{1599, 1}, Step{-2899, 4499},
                         Step{-2900, 4499}}) {
        form->OpenPaintBoxMouseMove(nullptr, {}, s.x, 50);
        EXPECT_EQ(OpenScrollPos, s.pos) << s.x;
        EXPECT_EQ(form->SeSkinScrollBar2->Position(), static_cast<int>(platform::Round(s.pos * 450.0 / 5000)));
    }
    // The bar's own change handler leaves a drag alone.
    EXPECT_EQ(OpenScrollPos, 4499);
    form->OpenPaintBoxMouseUp(nullptr, platform::mbRight, {}, 0, 0);
    form->OpenPaintBoxMouseMove(nullptr, {}, 10, 50);
    EXPECT_EQ(OpenScrollPos, 4499);
}

TEST_F(Views, ReadOutShowsTheSampleUnderTheCursor)
{
    RecSetForm->UnitEdit(0)->SetText("V");
    struct Case {
        bool opened;
        int n, scroll, step, x;
        int row;  // -1: nothing read
    };
    const Case cases[] = {
        {false, 1500, 0, 1, 0, 1499},   {false, 1500, 100, 3, 10, 1369}, {true, 1500, 0, 2, 5, 1489},
        {false, 1500, 0, 1, 1499, -1},  // sample 0 is never read out
        {false, 1500, 0, 1, 1498, 1},   {true, 1500, 0, 1, -1, -1},       // beyond the newest sample
        {false, 900000, 0, 1, -500, -1}, {false, 1500, 0, 1, 3000, -1},
    };
    for (const Case& k : cases) {
        Fill(k.opened, k.n);
        State(k.opened).ScrollPos = k.scroll;
        State(k.opened).DisplayStep = k.step;
        platform::TLabel* date = form->Label[k.opened ? 87 : 85];
        platform::TLabel* value = (k.opened ? form->OpenRow(0) : form->RecRow(0)).Value;
        date->SetCaption("-");
        value->SetCaption("-");
        MoveOver(k.opened, k.x);
        if (k.row < 0) {
            EXPECT_EQ(date->Caption(), "-") << k.x;
            EXPECT_EQ(value->Caption(), "-") << k.x;
            continue;
        }
        const double t = kDay + k.row / 86400.0;
        EXPECT_EQ(date->Caption(), "Date: " + platform::DateToStr(t) + (k.opened ? "      " : "  "));
        EXPECT_EQ(form->Label[k.opened ? 88 : 86]->Caption(), "Time: " + platform::TimeToStr(t) + "  ");
        platform::TLabel expected(nullptr);
        ShowValueOnLabel(&expected, k.opened ? " A" : " V", 6, k.row / 10.0f);
        EXPECT_EQ(value->Caption(), expected.Caption()) << k.row;
    }
    // The cursor line stays in the trace picture until the next redraw.
    RecWavePic.Canvas->SetLogging(true);
    MoveOver(false, 42);
    const auto lines = CallsOf(*RecWavePic.Canvas, TDrawOp::LineTo);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().Points, (std::vector<TPoint>{TPoint(42, 0), TPoint(42, form->RecPaintBox->Height())}));
    EXPECT_EQ(lines.back().Pen.Style, platform::psDot);
    EXPECT_EQ(lines.back().Pen.Color, 0xA4A0A0);

    // Without a record file nothing is read.
    LiveRecord.FileValid = 0;
    form->Label85->SetCaption("-");
    MoveOver(false, 0);
    EXPECT_EQ(form->Label85->Caption(), "-");
}

// A read-out shows its whole text inside its channel panel: at its place
// while the text fits there, further left (the place name giving way) when it
// is longer, as the kilo prefix and the longest units make it.
TEST_F(Views, ReadOutsShowTheirWholeTextInsideThePanel)
{
    const std::pair<float, const char*> values[] = {
        {12.5f, "V"}, {1234.5f, "VAR"}, {-123456.0f, "VAR"}, {-1.2345678e20f, "VAR"}, {2.5e8f, "W"},
    };
    platform::TBitmap measure(10, 10);
    for (bool opened : {false, true}) {
        Fill(opened, 100);
        const TForm1::ViewChannelRow r = opened ? form->OpenRow(0) : form->RecRow(0);
        for (const auto& [value, unit] : values) {
            for (int i = 0; i < 100; ++i) (opened ? OpenRecord : LiveRecord).ChannelData[0][size_t(i)] = value;
            if (opened)
                OpenRecord.Units[0] = unit;
            else
                RecSetForm->UnitEdit(0)->SetText(unit);
            MoveOver(opened, 10);
            platform::TLabel expected(nullptr);
            ShowValueOnLabel(&expected, std::string(" ") + unit, 6, value);
            ASSERT_EQ(r.Value->Caption(), expected.Caption());
            measure.Canvas().Font().Assign(r.Value->Font());
            const int width = measure.Canvas().TextWidth(r.Value->Caption());
            SCOPED_TRACE(r.Value->Caption());
            EXPECT_GE(r.Value->Width(), width);
            EXPECT_LE(r.Value->Left() + r.Value->Width(), r.Panel->Width() - 2);
            EXPECT_LE(r.PlaceName->Left() + r.PlaceName->Width(), r.Value->Left());
            if (width <= 58) {
                EXPECT_EQ(r.Value->Left(), 156);
            }
        }
    }
}

// The opened view's date keeps the blanks after it, and channel A's caption
// still shows beside it: its pixels are the caption's colour, not the date's
// background.
TEST_F(Views, TheDateReadOutLeavesTheFirstCaptionVisible)
{
    Fill(true, 100);
    testsupport::ShowForm(*form);
    form->SeSkinPageControl1->SetActivePageIndex(2);
    MoveOver(true, 10);
    const std::string date = form->Label87->Caption();
    ASSERT_EQ(date.substr(date.size() - 6), "      ");
    const TForm1::ViewChannelRow r = form->OpenRow(0);
    platform::TBitmap shot;
    platform::Snapshot(*form->GroupBox3, shot);
    // The caption label's left column, inside the channel panel, down its middle.
    const int x = r.Panel->Left() + r.Caption->Left() + 1;
    const int y = r.Panel->Top() + r.Caption->Top() + r.Caption->Height() / 2;
    ASSERT_LT(form->Label87->Left(), x);
    EXPECT_EQ(shot.Canvas().Pixel(x, y), ChannelTraceColor[0]);
}

TEST_F(Views, ScaleStripWidensAndNarrows)
{
    // Live view: two 25 ms timer steps each way.
    form->RecPaintBoxClick(nullptr);
    EXPECT_TRUE(form->Pic5_Zoom_In_Timer->Enabled());
    ASSERT_TRUE(PumpUntil([&] { return !form->Pic5_Zoom_In_Timer->Enabled(); }, 3000));
    EXPECT_EQ(form->Pic5->Width(), 350);
    EXPECT_EQ(form->SeSkinButton19->Left(), form->Pic5->Left() + 1);
    form->RecPaintBoxClick(nullptr);
    EXPECT_TRUE(form->Pic5_Zoom_out_Timer->Enabled());
    EXPECT_FALSE(form->Pic5_Zoom_In_Timer->Enabled());
    ASSERT_TRUE(PumpUntil([&] { return !form->Pic5_Zoom_out_Timer->Enabled(); }, 3000));
    EXPECT_EQ(form->Pic5->Width(), 50);

    // Opened view: at once.
    form->PaintBox2->Click();
    EXPECT_EQ(form->PaintBox2->Width(), 350);
    EXPECT_EQ(form->SeSkinButton74->Left(), form->PaintBox2->Left() + 1);
    form->OpenPaintBox->Click();
    EXPECT_EQ(form->PaintBox2->Width(), 50);
}

TEST_F(Views, StatisticsAreWholeInTheWidenedStripAtTheDefaultWindowSize)
{
    // The longest statistics the shipped units give, each channel's rows
    // alike so that AVG, Max and Min read the same.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, const char*> longest[ViewChannelCount] = {
        {99999992.0f, "VAR"},  // 99999 KVAR
        {1e30f, "VAR"},        // 1E30VAR
        {-1e30f, "VAR"},       // -1E30VAR
        {-9999.99f, "VAR"},    // -9999VAR
        {-1.2345678e20f, "VAR"},  // -1.23E20VAR
        {-123456.0f, "VAR"},   // -123. KVAR
        {-inf, "VAR"},         // -INFVAR
        {nan, "VAR"},          // ----
        {99.99f, "%"},         // 9999.%
        {-0.5f, "%"},          // -50.0%
        {888.888f, "Hz"},      // 888.8Hz
        {-8888.8f, "W"},       // -8888W
    };
    Fill(true, 100);
    for (int c = 0; c < ViewChannelCount; ++c) {
        for (int i = 0; i < 100; ++i) OpenRecord.ChannelData[c][size_t(i)] = longest[c].first;
        OpenRecord.Units[c] = longest[c].second;
    }
    testsupport::ShowForm(*form);
    form->SeSkinPageControl1->SetActivePageIndex(2);
    ASSERT_EQ(form->Width(), 1024);
    ASSERT_EQ(form->Height(), 768);
    OpenScalePic.Canvas->SetLogging(true);
    form->PaintBox2->Click();  // widened at once, and drawn
    const int PW = form->PaintBox2->Width();
    const auto texts = CallsOf(*OpenScalePic.Canvas, TDrawOp::TextOut);
    ASSERT_GT(texts.size(), 48u);
    for (const platform::TDrawCall& t : texts) EXPECT_LE(testsupport::TextBoxOf(t).Ink.Right, PW) << t.Text;
    const std::vector<std::string> covered = testsupport::CoveredTexts(*OpenScalePic.Canvas);
    EXPECT_TRUE(covered.empty()) << covered.front();
}

TEST_F(Views, ADragEndingInTheOpenedViewRedrawsItForItsNewWidth)
{
    // The release inside the view is a click: the strip changes its width,
    // and the traces are drawn again for the width they have now (no band of
    // the old picture's background where the strip was).
    Fill(true, 5000);
    OpenScrollPos = 1000;
    testsupport::ShowForm(*form);
    form->SeSkinPageControl1->SetActivePageIndex(2);
    OpenWavePic.Canvas->SetLogging(true);
    for (int wide : {350, 50}) {
        OpenWavePic.Canvas->ClearLog();
        testsupport::UserPress(*form->OpenPaintBox, 300, 50);
        testsupport::UserMove(*form->OpenPaintBox, 280, 50, true);
        testsupport::UserRelease(*form->OpenPaintBox, 280, 50);
        ASSERT_TRUE(PumpUntil([&] { return form->PaintBox2->Width() == wide; }, 2000)) << wide;
        EXPECT_FALSE(form->OpenDragging);
        const auto lines = CallsOf(*OpenWavePic.Canvas, TDrawOp::LineTo);
        ASSERT_FALSE(lines.empty());
        // The last redraw's first grid line spans the box as it is now.
        const auto fills = CallsOf(*OpenWavePic.Canvas, TDrawOp::FillRect);
        ASSERT_FALSE(fills.empty());
        bool spansBox = false;
        for (const auto& l : lines)
            spansBox |= l.Points[0] == TPoint(0, 16) && l.Points[1] == TPoint(form->OpenPaintBox->Width(), 16);
        EXPECT_TRUE(spansBox) << wide;
    }
}

TEST_F(Views, AClickOnTheTabShownAtStartBringsUpItsToolBar)
{
    // The window opens on the Open Record page with neither view tool bar.
    testsupport::ShowForm(*form);
    ASSERT_EQ(form->SeSkinPageControl1->ActivePageIndex(), 2);
    EXPECT_FALSE(form->SeSkinToolBar5->Visible());
    testsupport::UserSelectTab(*form->SeSkinPageControl1, 2);
    EXPECT_TRUE(form->SeSkinToolBar5->Visible());
    EXPECT_FALSE(form->SeSkinToolBar2->Visible());
    EXPECT_EQ(form->SeSkinToolBar5->Left(), form->SeSkinToolBar2->Left());
    testsupport::UserSelectTab(*form->SeSkinPageControl1, 1);
    EXPECT_TRUE(form->SeSkinToolBar2->Visible());
    EXPECT_FALSE(form->SeSkinToolBar5->Visible());
}

TEST_F(Views, TheEmptyViewOnThePageBehindIsDrawnWhenItsPageComesToTheFront)
{
    // The window opens on the Open Record page; the live view behind it,
    // without samples, shows its grid and scale once its page is in front.
    testsupport::ShowForm(*form);
    platform::TCanvas& traces = form->RecPaintBox->Canvas();
    platform::TCanvas& strip = form->Pic5->Canvas();
    ASSERT_TRUE(PumpUntil([&] { return form->PaintBox2->Canvas().Pixel(30, 3) == platform::clWhite; }));
    testsupport::UserSelectTab(*form->SeSkinPageControl1, 1);
    // Above the grid the traces' background; in the strip its white and the
    // scale's axis at x 13.
    EXPECT_TRUE(PumpUntil([&] {
        return traces.Pixel(3, 3) == WaveBackColor && strip.Pixel(30, 3) == platform::clWhite &&
               strip.Pixel(13, 100) == platform::clBlack;
    }));
}

TEST_F(Views, GridPhaseRunsToNineteenAndWraps)
{
    for (int k = 1; k <= 19; ++k) {
        form->GridTimerTimer(nullptr);
        EXPECT_EQ(RecGridPhase, k);
    }
    form->GridTimerTimer(nullptr);
    EXPECT_EQ(RecGridPhase, 0);
}

TEST_F(Views, RedrawWritesTheStatusAndMovesTheLegends)
{
    Fill(false, 2);
    for (float& z : RecZoomFactor) z = 1;
    DrawRecordWave();
    EXPECT_EQ(form->PanelText(2), "Dispaly Step:1");
    EXPECT_EQ(form->PanelText(3), "Dispaly Length:1");
    EXPECT_EQ(form->PanelText(6), "Total records:2");
    // Channel A's newest value 0.1 lies on the 0 % line: row H - 16.
    EXPECT_EQ(form->Image[1]->Top(), form->RecPaintBox->Height() - 16 - 7);

    Fill(true, 3);
    DrawOpenRecordWave();
    EXPECT_EQ(form->PanelText(2), "Display Step:1");
    EXPECT_EQ(form->PanelText(6), "Total records:3");
    // The paint handler only copies the picture.
    form->OpenPaintBox->Canvas().SetLogging(true);
    form->OpenPaintBoxPaint(nullptr);
    const auto copies = CallsOf(form->OpenPaintBox->Canvas(), TDrawOp::CopyRect);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].Source, OpenWavePic.Canvas);
}

}  // namespace


// A slave answering NaN, then 1e30, for channel B during a recording: every
// row is recorded and redrawn without an error box, and B's up-triangle shows.
class ViewsRecording : public rekvartest::Rekvar {};

TEST_F(ViewsRecording, BadSlaveValuesDrawWithoutAnErrorBox)
{
    StartSim();
    slaves->SetFrozen(true);
    WriteSettings(rekvartest::SettingsFor(1, {{0, "1", 0}, {1, "2", 0}}, "[SampleStep]\r\nTime=0\r\n"));
    StartProgram();
    slaves->SetValue(2, 0, std::numeric_limits<float>::quiet_NaN());
    responder.FileAnswers.push_back(folder.filePath("bad.qkr").toStdString());
    form->SeSkinSpeedButton1->Click();
    ASSERT_EQ(LiveRecord.FileValid, -1);
    for (float& z : RecZoomFactor) z = 1;
    RecWavePic.Canvas->SetLogging(true);
    form->SeSkinSpeedButton8->Click();
    ASSERT_TRUE(PumpUntil([] { return LiveRecord.Count >= 3; }, 15000));
    EXPECT_TRUE(std::isnan(LiveRecord.ChannelData[1][2]));
    EXPECT_FALSE(RecOffTop[1] || RecOffBottom[1]);

    // The recording start set the hidden track bar to 150, its maximum.
    EXPECT_EQ(form->TrackBar1->Position(), 150);
    EXPECT_EQ(form->TrackBar1->Max(), 150);

    slaves->SetValue(2, 0, 1e30f);
    // The new value reaches a row once the slave's next reply is in; that
    // row's redraw raises the mark.
    ASSERT_TRUE(PumpUntil(
        [] { return LiveRecord.ChannelData[1][static_cast<size_t>(LiveRecord.Count - 1)] == 1e30f; }, 15000));
    form->SeSkinSpeedButton9->Click();
    EXPECT_TRUE(RecOffTop[1]);
    const int W = form->RecPaintBox->Width();
    bool upTriangle = false;
    for (const auto& p : CallsOf(*RecWavePic.Canvas, TDrawOp::Polygon))
        upTriangle |= p.Brush.Color == ChannelTraceColor[1] && p.Points[0] == TPoint(W - 132, 5);
    EXPECT_TRUE(upTriangle);
    EXPECT_TRUE(responder.Shown.empty()) << responder.Texts().front();
}
