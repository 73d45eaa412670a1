// The measurement page: its canvases, the redraw from the one-shot timer,
// the paint handlers and the clicks that choose the harmonic view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "analyser/display/Display.h"
#include "analyser/display/Unit_Test.h"
#include "DisplayFixture.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "platform/Timer.h"
#include "tests/support/TestSupport.h"

using namespace displaytest;
using ovindra::DisplayControl;
using ovindra::Sampling_Data;
using ovindra::TFrame_Test;

namespace {

// A window holding the page, with the main window's redraw timer (150 ms,
// off) bound as the main window binds it.
struct Page {
    // The frame and the timer below are constructed with this form as their owner, and the form is
    // released when the page goes out of scope.
    std::unique_ptr<platform::TForm> Form = std::make_unique<platform::TForm>(nullptr);
    TFrame_Test* Frame = nullptr;
    platform::TTimer* Timer = nullptr;
    // Counts calls to the status sink from Status(), which every redraw makes once, so it serves
    // as the number of redraws.
    int Redraws = 0;
    std::string StatusText;

    Page()
    {
        // The canvases are globals shared by all tests, and creating them again keeps the same
        // objects, so logging is switched off and the old log cleared to keep earlier tests' calls
        // out of this page's checks.
        ovindra::CreateMeasurementCanvases();
        for (platform::TCanvas* c : {ovindra::Canvas_SamplingWave, ovindra::Canvas_Harmonic,
                                     ovindra::Canvas_I_Harmonic, ovindra::Canvas_Parameter}) {
            c->SetLogging(false);
            c->ClearLog();
        }
        // The measurement is a global too; resetting it gives every page an all-zero measurement
        // until a test sets fields.
        Sampling_Data = ovindra::SamplingDataType{};
        Form->SetBounds(0, 0, 1040, 700);
        Frame = new TFrame_Test(Form.get());
        Frame->SetParent(Form.get());
        Timer = new platform::TTimer(Form.get());
        Timer->SetEnabled(false);
        Timer->SetInterval(150);
        // The timer handler and Redraw() pass the same status sink, so redraws from the timer and
        // direct redraws are counted alike.
        Timer->OnTimer = [this](platform::TObject*) { ovindra::UpdateMeasurementPage(*Frame, *Timer, Status()); };
        Frame->SetRedrawTimer(Timer);
        // The fixture's distinct colours let the checks tell background, scale and traces apart by
        // colour alone.
        DisplayControl = Settings();
        // Paint boxes of fixed sizes, whatever the panels' bevels take.
        SizePaintBoxes(500, 300, 1000, 300);
    }
    std::function<void(const std::string&)> Status()
    {
        // Each call counts one redraw and keeps the latest status text for
        // StatusShowsTheMeasurementsOwnTime.
        return [this](const std::string& text) {
            ++Redraws;
            StatusText = text;
        };
    }
    void SizePaintBoxes(int w1, int h1, int w2, int h2)
    {
        // With alignment off, the bounds set below stay as given instead of being taken from the
        // panels.
        for (platform::TPaintBox* box : {Frame->PaintBox1, Frame->PaintBox4, Frame->PaintBox2}) box->SetAlign(platform::alNone);
        Frame->PaintBox1->SetBounds(0, 0, w1, h1);
        Frame->PaintBox4->SetBounds(0, 0, w1, h1);
        Frame->PaintBox2->SetBounds(0, 0, w2, h2);
    }
    void Redraw() { ovindra::UpdateMeasurementPage(*Frame, *Timer, Status()); }
};

// Returns a copy, so clearing the canvas log later does not change what a test has already read.
std::vector<platform::TDrawCall> LogOf(platform::TCanvas* canvas) { return canvas->DrawLog(); }

TEST(MeasurementPage, CanvasesAreHalfTheScreenAndCopiesUseTheWholeScreen)
{
    ovindra::CreateMeasurementCanvases();
    for (platform::TCanvas* c : {ovindra::Canvas_SamplingWave, ovindra::Canvas_Harmonic, ovindra::Canvas_I_Harmonic,
                                 ovindra::Canvas_Parameter}) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->SurfaceWidth(), 1920);
        EXPECT_EQ(c->SurfaceHeight(), 540);
        EXPECT_EQ(c->Font().Name(), "Tahoma");
    }
    // The copy rectangle covers the whole 1920 x 1080 screen although each canvas is only 540
    // high.
    EXPECT_EQ(ovindra::PicRect, platform::TRect(0, 0, 1920, 1080));
    platform::TCanvas* first = ovindra::Canvas_SamplingWave;
    // A second creation must keep the existing canvas rather than replace it.
    ovindra::CreateMeasurementCanvases();
    EXPECT_EQ(ovindra::Canvas_SamplingWave, first);
}

TEST(MeasurementPage, ClicksAboveTheHarmonicViewChooseItsView)
{
    // PaintBox2 1000 x 300: a = 970, b = 24; zones from 0.53a = 514.1,
    // 0.65a = 630.5, 0.77a = 746.9 and 0.89a = 863.3.
    struct Case {
        platform::TMouseButton Button;
        int X, Y;
        int View;     // Display_THD_Index afterwards, starting from 4
        bool Redraw;  // the timer switched on
    };
    // Only left clicks act. A left click at X 55 does nothing, and from X 56 it always switches
    // the timer on. The view changes only when Y is below 24 and X is past 514, and any X beyond
    // the last zone start still picks view 3, even with a negative Y.
    const Case cases[] = {
        {platform::mbLeft, 55, 1, 4, false},   {platform::mbRight, 776, 1, 4, false},
        {platform::mbMiddle, 600, 1, 4, false}, {platform::mbLeft, 56, 1, 4, true},
        {platform::mbLeft, 600, 24, 4, true},  {platform::mbLeft, 514, 1, 4, true},
        {platform::mbLeft, 515, 23, 0, true},  {platform::mbLeft, 700, 1, 1, true},
        {platform::mbLeft, 776, 1, 2, true},   {platform::mbLeft, 921, 1, 3, true},
        {platform::mbLeft, 1500, -5, 3, true},
    };
    // One page serves every case; each case first sets the view back to 4 and switches the timer
    // off, so no case depends on the one before.
    Page page;
    for (const Case& c : cases) {
        SCOPED_TRACE("X " + std::to_string(c.X) + " Y " + std::to_string(c.Y));
        DisplayControl.Display_THD_Index = 4;
        page.Timer->SetEnabled(false);
        // Calls the handler directly; the check after the loop goes through the event bound on the
        // paint box instead.
        page.Frame->PaintBox2MouseDown(page.Frame->PaintBox2, c.Button, {}, c.X, c.Y);
        EXPECT_EQ(int{DisplayControl.Display_THD_Index}, c.View);
        EXPECT_EQ(page.Timer->Enabled(), c.Redraw);
    }
    // The frame binds the handler to the paint box.
    DisplayControl.Display_THD_Index = 4;
    page.Frame->PaintBox2->OnMouseDown(page.Frame->PaintBox2, platform::mbLeft, {}, 776, 1);
    EXPECT_EQ(int{DisplayControl.Display_THD_Index}, 2);
}

TEST(MeasurementPage, RequestsWithinTheIntervalGiveOneRedrawOfTheLatestMeasurement)
{
    Page page;
    // Only the parameter canvas logs, since that is where the voltage text is looked for.
    ovindra::Canvas_Parameter->SetLogging(true);
    // Three requests inside one 150 ms interval: enabling an already enabled timer does not queue
    // another firing, and the redraw reads the measurement only when it runs, so only 3.0 V should
    // appear.
    for (float volts : {1.0f, 2.0f, 3.0f}) {
        Sampling_Data.U_rms = volts;
        page.Timer->SetEnabled(true);
    }
    ASSERT_TRUE(testsupport::PumpUntil([&] { return page.Redraws > 0; }));
    // The redraw switches the one-shot timer off, so pumping a further 400 ms, more than two
    // intervals, must add no redraw.
    EXPECT_FALSE(page.Timer->Enabled());
    testsupport::PumpFor(400);
    EXPECT_EQ(page.Redraws, 1);

    bool latest = false, older = false;
    for (const platform::TDrawCall& c : LogOf(ovindra::Canvas_Parameter)) {
        latest |= c.Text == "3.0 V";
        older |= c.Text == "1.0 V" || c.Text == "2.0 V";
    }
    EXPECT_TRUE(latest);
    EXPECT_FALSE(older);

    // Showing the measure tab asks for the next redraw.
    ovindra::MeasurementTabShown(*page.Timer);
    EXPECT_TRUE(page.Timer->Enabled());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return page.Redraws == 2; }));
}

TEST(MeasurementPage, RedrawLaysTheViewsOutForThePaintBoxesAndCopiesThem)
{
    Page page;
    for (platform::TCanvas* c : {ovindra::Canvas_SamplingWave, ovindra::Canvas_Parameter, ovindra::Canvas_Harmonic})
        c->SetLogging(true);
    page.Frame->PaintBox1->Canvas().SetLogging(true);
    page.Frame->PaintBox2->Canvas().SetLogging(true);
    page.Frame->PaintBox4->Canvas().SetLogging(true);

    struct Size {
        int W1, H1, W2, H2;
        platform::TRect Wave;  // round(W1*0.01), round(H1*0.07), round(W1*0.99), round(H1*0.94)
        int HarmonicRight;     // round(W2*0.99)
    };
    // First row: W1 500 gives 5, 21, 495, 282 and W2 1000 gives 990. Second row: 600 x 400 gives
    // 6, 28, 594, 376 and round(1210 * 0.99) = round(1197.9) = 1198.
    const Size sizes[] = {
        {500, 300, 1000, 300, {5, 21, 495, 282}, 990},
        {600, 400, 1210, 400, {6, 28, 594, 376}, 1198},  // after the window grew
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.W1);
        for (platform::TCanvas* c : {ovindra::Canvas_SamplingWave, ovindra::Canvas_Parameter, ovindra::Canvas_Harmonic})
            c->ClearLog();
        page.SizePaintBoxes(s.W1, s.H1, s.W2, s.H2);
        // The timer is enabled before the direct redraw to show that the redraw itself switches it
        // off.
        page.Timer->SetEnabled(true);
        page.Redraw();
        EXPECT_FALSE(page.Timer->Enabled());

        // Background first, over the paint box's size (the parameter canvas
        // takes PaintBox1's).
        const auto wave = LogOf(ovindra::Canvas_SamplingWave);
        const auto table = LogOf(ovindra::Canvas_Parameter);
        const auto harmonic = LogOf(ovindra::Canvas_Harmonic);
        ASSERT_FALSE(wave.empty());
        ASSERT_FALSE(table.empty());
        ASSERT_FALSE(harmonic.empty());
        EXPECT_EQ(wave[0].Op, TDrawOp::FillRect);
        EXPECT_EQ(wave[0].Rect, platform::TRect(0, 0, s.W1, s.H1));
        EXPECT_EQ(wave[0].Brush.Color, kBackground);
        EXPECT_EQ(table[0].Rect, platform::TRect(0, 0, s.W1, s.H1));
        EXPECT_EQ(harmonic[0].Rect, platform::TRect(0, 0, s.W2, s.H2));

        // The waveform's top grid line and the table's top line span R.
        auto firstLine = [](const std::vector<platform::TDrawCall>& log) {
            for (const platform::TDrawCall& c : log)
                if (c.Op == TDrawOp::LineTo && c.Pen.Color == kScale) return c;
            return platform::TDrawCall();
        };
        EXPECT_EQ(firstLine(wave).Points.at(0), platform::TPoint(s.Wave.Left, s.Wave.Top));
        EXPECT_EQ(firstLine(wave).Points.at(1), platform::TPoint(s.Wave.Right, s.Wave.Top));
        EXPECT_EQ(firstLine(table).Points.at(1), platform::TPoint(s.Wave.Right, s.Wave.Top));
        // The harmonic view: same left and top, right from PaintBox2, bottom
        // its height; the chart's baseline ends at L + W' + round(W' * 0.01).
        const int width = s.HarmonicRight - s.Wave.Left;
        // For the first size: width 990 - 5 = 985, usable 985 - round(19.7) = 965, baseline y 21 +
        // 279 * 9 / 10 = 272 in integer arithmetic, end x 5 + 965 + round(9.65) = 980.
        const int usable = width - static_cast<int>(std::nearbyint(width * 0.02));
        const platform::TDrawCall base = firstLine(harmonic);
        EXPECT_EQ(base.Points.at(0), platform::TPoint(s.Wave.Left, s.Wave.Top + (s.H2 - s.Wave.Top) * 9 / 10));
        EXPECT_EQ(base.Points.at(1).X, s.Wave.Left + usable + static_cast<int>(std::nearbyint(usable * 0.01)));
    }

    // Each paint box got its canvas, whole-screen rectangle to itself.
    const std::pair<platform::TPaintBox*, platform::TCanvas*> copies[] = {
        {page.Frame->PaintBox1, ovindra::Canvas_SamplingWave},
        {page.Frame->PaintBox4, ovindra::Canvas_Parameter},
        {page.Frame->PaintBox2, ovindra::Canvas_Harmonic},
    };
    // Each copy must be the last call on its paint box and go from whole screen to whole screen; a
    // background pixel at (1, 1) shows that the copy carried the fill.
    for (const auto& [box, source] : copies) {
        const auto& log = box->Canvas().DrawLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().Op, TDrawOp::CopyRect);
        EXPECT_EQ(log.back().Source, source);
        EXPECT_EQ(log.back().Rect, ovindra::PicRect);
        EXPECT_EQ(log.back().SourceRect, ovindra::PicRect);
        EXPECT_EQ(box->Canvas().Pixel(1, 1), kBackground);
    }
}

TEST(MeasurementPage, PaintHandlersOnlyCopy)
{
    Page page;
    page.Redraw();
    const std::pair<platform::TPaintBox*, platform::TCanvas*> boxes[] = {
        {page.Frame->PaintBox1, ovindra::Canvas_SamplingWave},
        {page.Frame->PaintBox4, ovindra::Canvas_Parameter},
        {page.Frame->PaintBox2, ovindra::Canvas_Harmonic},
    };
    for (const auto& [box, source] : boxes) {
        source->SetLogging(true);
        box->Canvas().SetLogging(true);
        // The handler is called directly; one CopyRect in the box's log and an empty source log
        // mean painting draws nothing new.
        box->OnPaint(box);
        const auto& log = box->Canvas().DrawLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].Op, TDrawOp::CopyRect);
        EXPECT_EQ(log[0].Source, source);
        EXPECT_EQ(log[0].Rect, ovindra::PicRect);
        EXPECT_TRUE(source->DrawLog().empty());
    }
}

TEST(MeasurementPage, StatusShowsTheMeasurementsOwnTime)
{
    // The tests' formats: yyyy-MM-dd and HH:mm:ss.
    struct Case {
        double Time;
        const char* Text;
    };
    // A time with no time of day prints the date alone; NaN, infinity and times far out of range
    // leave only the prefix.
    const Case cases[] = {
        {platform::EncodeDateTime(2024, 3, 5, 14, 7, 9), "Test Time: 2024-03-05 14:07:09"},
        {platform::EncodeDateTime(2024, 3, 5), "Test Time: 2024-03-05"},
        {std::numeric_limits<double>::quiet_NaN(), "Test Time: "},
        {std::numeric_limits<double>::infinity(), "Test Time: "},
        {-1e12, "Test Time: "},
        {3e6, "Test Time: "},
    };
    Page page;
    for (const Case& c : cases) {
        // The time is read again on every redraw, so each case needs only a new value and a
        // redraw.
        Sampling_Data.TestTime = c.Time;
        page.Redraw();
        EXPECT_EQ(page.StatusText, c.Text);
    }
}

TEST(MeasurementPage, TimerIsSwitchedOffWhenTheRedrawFails)
{
    Page page;
    page.Timer->SetEnabled(true);
    // The status sink throws after the drawing; the exception must reach the caller while the
    // timer still ends up switched off.
    EXPECT_THROW(ovindra::UpdateMeasurementPage(*page.Frame, *page.Timer,
                                                [](const std::string&) { throw std::runtime_error("status bar"); }),
                 std::runtime_error);
    EXPECT_FALSE(page.Timer->Enabled());
}

TEST(MeasurementPage, PanelsTakeHalvesOfTheFrameOrHideInTheSimpleDisplay)
{
    Page page;
    // In a 1021 x 621 frame, sPanel1 and sPanel3 sit side by side at top 4, 502 x 302 each
    // (sPanel3 from x 512), and sPanel2 starts at 312 and spans 1011.
    page.Frame->SetBounds(0, 0, 1021, 621);
    ovindra::ArrangeMeasurementPanels(*page.Frame, false);
    EXPECT_EQ(page.Frame->sPanel1->Top(), 4);
    EXPECT_EQ(page.Frame->sPanel1->Width(), 502);
    EXPECT_EQ(page.Frame->sPanel1->Height(), 302);
    EXPECT_EQ(page.Frame->sPanel2->Top(), 312);
    EXPECT_EQ(page.Frame->sPanel2->Width(), 1011);
    EXPECT_EQ(page.Frame->sPanel2->Height(), 302);
    EXPECT_EQ(page.Frame->sPanel3->BoundsRect(), platform::Bounds(512, 4, 502, 302));
    // The simple display hides all three panels, and the normal layout shows them again.
    ovindra::ArrangeMeasurementPanels(*page.Frame, true);
    EXPECT_FALSE(page.Frame->sPanel1->Visible());
    EXPECT_FALSE(page.Frame->sPanel2->Visible());
    EXPECT_FALSE(page.Frame->sPanel3->Visible());
    ovindra::ArrangeMeasurementPanels(*page.Frame, false);
    EXPECT_TRUE(page.Frame->sPanel2->Visible());
}

}  // namespace
