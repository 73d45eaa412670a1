// The main window's size: it keeps what its pages need.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "analyser/display/Record_Unit.h"
#include "analyser/display/Unit_Test.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/settings/Unit_Options.h"
#include "analyser/files/DataRecords.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/Forms.h"
#include "tests/analyser/OvindraFixture.h"
#include "tests/support/UserInput.h"

using namespace ovindra;
using namespace ovindratest;
using platform::TDrawCall;
using platform::TDrawOp;
using platform::TRect;
using testsupport::PumpUntil;

namespace {

// The text cells of the parameter table's values that overlap a caption's.
std::vector<std::string> ValuesOverCaptions()
{
    platform::TBitmap scratch(10, 10);
    platform::TCanvas& measure = scratch.Canvas();
    auto cell = [&](const TDrawCall& c) {
        measure.Font().SetName(c.Font.Name);
        measure.Font().SetHeight(c.Font.Height);
        measure.Font().SetStyle(c.Font.Style);
        return TRect(c.Points[0].X, c.Points[0].Y, c.Points[0].X + measure.TextWidth(c.Text),
                     c.Points[0].Y + measure.TextHeight(c.Text));
    };
    measure.Font().SetSize(DisplayControl.Font1);
    const int captionHeight = measure.Font().Height();
    measure.Font().SetSize(DisplayControl.Font6);
    const int valueHeight = measure.Font().Height();
    std::vector<TRect> captions, values;
    std::vector<std::string> valueTexts;
    for (const TDrawCall& c : Canvas_Parameter->DrawLog()) {
        if (c.Op != TDrawOp::TextOut || c.Font.Orientation != 0) continue;
        if (c.Font.Height == captionHeight && c.Font.Style.Empty()) captions.push_back(cell(c));
        if (c.Font.Height == valueHeight) {
            // The value's glyphs start below its font's internal leading.
            TRect r = cell(c);
            r.Top += r.Height() + valueHeight;
            values.push_back(r);
            valueTexts.push_back(c.Text);
        }
    }
    std::vector<std::string> overlaps;
    for (size_t v = 0; v < values.size(); ++v)
        for (const TRect& k : captions)
            if (values[v].Left < k.Right && k.Left < values[v].Right && values[v].Top < k.Bottom && k.Top < values[v].Bottom)
                overlaps.push_back(valueTexts[v] + " " + std::to_string(values[v].Left) + "," + std::to_string(values[v].Top) + "-" + std::to_string(values[v].Right) + "," + std::to_string(values[v].Bottom) + " vs " + std::to_string(k.Left) + "," + std::to_string(k.Top) + "-" + std::to_string(k.Right) + "," + std::to_string(k.Bottom));
    return overlaps;
}

}  // namespace

// Shrunk as far as the user can, the window keeps the size its pages need:
// every control of the settings pages stays inside, and the parameter
// table's values (at their widest) stay clear of their captions.
TEST_F(Ovindra, TheMainWindowKeepsTheSizeItsPagesNeed)
{
    StartProgram();
    testsupport::ShowForm(*form);
    float* results = &Sampling_Data.U_rms;  // the 19 floats up to WH
    for (int i = 0; i < 19; ++i) results[i] = -888.888f;
    Sampling_Data.dTime = 888888;
    Sampling_Data.Average_Power = -888.888f;
    Canvas_Parameter->SetLogging(true);
    auto redraw = [&] {
        Canvas_Parameter->ClearLog();
        form->Timer_UpdataDisplay->SetEnabled(true);
        ASSERT_TRUE(PumpUntil([&] { return !form->Timer_UpdataDisplay->Enabled(); }, 5000));
    };
    redraw();
    ASSERT_FALSE(Canvas_Parameter->DrawLog().empty());
    EXPECT_TRUE(ValuesOverCaptions().empty()) << ValuesOverCaptions()[0];

    const int width = form->ClientWidth();
    const int height = form->ClientHeight();
    form->UserResize(400, 300);
    EXPECT_EQ(form->ClientWidth(), width) << "the pages' columns take the whole width";
    EXPECT_LT(form->ClientHeight(), height) << "the window can still be made lower";
    EXPECT_GT(form->ClientHeight(), 300);
    redraw();
    EXPECT_TRUE(ValuesOverCaptions().empty()) << ValuesOverCaptions()[0];
    for (platform::TWinControl* page : {static_cast<platform::TWinControl*>(form->Frame_Options),
                                        static_cast<platform::TWinControl*>(form->Frame_Instrument_Options)}) {
        for (int i = 0; i < page->ControlCount(); ++i) {
            const platform::TControl* c = page->Controls(i);
            if (!c->Visible()) continue;
            EXPECT_LE(c->Left() + c->Width(), page->Width()) << c->Name();
            EXPECT_LE(c->Top() + c->Height(), page->Height()) << c->Name();
        }
    }

    // Code cannot make it smaller either, but the hidden simple display can.
    form->SetBounds(form->Left(), form->Top(), 300, 200);
    EXPECT_EQ(form->ClientWidth(), 1021);
    form->sCheckBox1->SetChecked(true);
    EXPECT_EQ(form->Width(), 500);
    EXPECT_EQ(form->Height(), 350);
}

// A page hidden while the window changes size is laid out for the new size
// when it is shown: the measurement panels take their halves of the page and
// the harmonic view is drawn across its whole box, x-axis included; the
// record view fills its page.
TEST_F(Ovindra, EveryPageIsLaidOutForTheWindowWhenItIsShown)
{
    StartProgram();
    testsupport::ShowForm(*form);
    Canvas_Harmonic->SetLogging(true);
    TFrame_Test& measure = *form->Frame_Test1;
    platform::TControl& recordView = *form->Frame_Record1->PaintBox1;
    auto bounds = [](const platform::TControl& c) {
        return std::vector<int>{c.Left(), c.Top(), c.Width(), c.Height()};
    };
    for (const auto& [width, height] : {std::pair{1400, 1000}, std::pair{1021, 677}, std::pair{1300, 900}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        testsupport::UserSelectTab(*form->sPageControl2, 0);  // help
        ASSERT_FALSE(measure.Visible());
        testsupport::UserResizeWindow(*form, width, height);
        ASSERT_EQ(form->ClientWidth(), width);
        ASSERT_EQ(form->ClientHeight(), height);
        Canvas_Harmonic->ClearLog();
        testsupport::UserSelectTab(*form->sPageControl2, 2);  // measure
        ASSERT_TRUE(measure.Visible());
        ASSERT_TRUE(PumpUntil([&] { return !form->Timer_UpdataDisplay->Enabled(); }, 5000));

        const int W = form->sPanel6->Width(), H = form->sPanel6->Height();
        ASSERT_EQ(measure.Width(), W);
        ASSERT_EQ(measure.Height(), H);
        EXPECT_EQ(bounds(*measure.sPanel1), (std::vector<int>{measure.sPanel1->Left(), 4, W / 2 - 8, H / 2 - 8}));
        EXPECT_EQ(bounds(*measure.sPanel3), (std::vector<int>{W / 2 + 2, 4, W / 2 - 8, H / 2 - 8}));
        EXPECT_EQ(bounds(*measure.sPanel2), (std::vector<int>{measure.sPanel2->Left(), H / 2 + 2, W - 10, H / 2 - 8}));
        // The spectrum as drawn: within its box, and across most of it.
        int right = 0, bottom = 0;
        for (const TDrawCall& c : Canvas_Harmonic->DrawLog())
            for (const platform::TPoint& p : c.Points) {
                right = std::max(right, p.X);
                bottom = std::max(bottom, p.Y);
            }
        const platform::TControl& box = *measure.PaintBox2;
        EXPECT_LE(bottom, box.Height());
        EXPECT_GT(bottom, box.Height() * 8 / 10);
        EXPECT_LE(right, box.Width());
        EXPECT_GT(right, box.Width() * 8 / 10);

        testsupport::UserSelectTab(*form->sPageControl2, 0);
        testsupport::UserResizeWindow(*form, width - 100, height - 50);
        testsupport::UserSelectTab(*form->sPageControl2, 3);  // record
        EXPECT_EQ(recordView.Width(), form->sPanel6->Width());
        EXPECT_EQ(recordView.Height(), form->sPanel6->Height() - form->Frame_Record1->sScrollBar1->Height());
    }
}

// Panel 4 speaks of the record page: an opened record's rate is not shown
// with the measurement page, and comes back with the record page.
TEST_F(Ovindra, TheRecordsRateIsShownWithTheRecordPageOnly)
{
    StartProgram();
    testsupport::ShowForm(*form);
    testsupport::UserSelectTab(*form->sPageControl2, 3);
    form->SetPanelText(4, "Sampling Rate: 3200SPS");  // as a record file's opening leaves it
    testsupport::UserSelectTab(*form->sPageControl2, 2);
    EXPECT_EQ(form->PanelText(4), "");
    testsupport::UserSelectTab(*form->sPageControl2, 0);
    testsupport::UserSelectTab(*form->sPageControl2, 3);
    EXPECT_EQ(form->PanelText(4), "Sampling Rate: 3200SPS");
    // What the record page said since is not replaced by the older text.
    testsupport::UserSelectTab(*form->sPageControl2, 2);
    form->SetPanelText(4, "Total Sample Packet: 2");
    testsupport::UserSelectTab(*form->sPageControl2, 3);
    EXPECT_EQ(form->PanelText(4), "Total Sample Packet: 2");
}
