#pragma once
// The measurement page: the sampled waveform top left, the parameter table top
// right and the harmonic view along the bottom, each a paint box that only
// copies its off-screen canvas. The main window redraws the canvases from its
// one-shot timer Timer_UpdataDisplay (UpdateMeasurementPage), so that every
// request within 150 ms of the first leads to a single redraw.
#include <functional>
#include <string>

#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/Timer.h"

namespace ovindra {

// The off-screen canvases of the measurement views, each on a bitmap of the
// screen's width and half its height, and the rectangle every copy uses,
// (0, 0, screen width, screen height). Null until CreateMeasurementCanvases.
extern platform::TCanvas* Canvas_SamplingWave;
extern platform::TCanvas* Canvas_Harmonic;
extern platform::TCanvas* Canvas_I_Harmonic;
extern platform::TCanvas* Canvas_Parameter;
extern platform::TRect PicRect;

// Sets PicRect and creates the four canvases (once; later calls keep them).
// Part of the start-up initialisation.
void CreateMeasurementCanvases();

class TFrame_Test : public platform::TFrame {
public:
    explicit TFrame_Test(platform::TComponent* AOwner);

    platform::TPanel* sPanel1;      // sampled waveform
    platform::TPaintBox* PaintBox1;
    platform::TPanel* sPanel3;      // parameter table
    platform::TPaintBox* PaintBox4;
    platform::TPanel* sPanel2;      // harmonic view
    platform::TPaintBox* PaintBox2;

    // The paint events copy the canvases; they never draw.
    void PaintBox1Paint(platform::TObject* Sender);
    void PaintBox4Paint(platform::TObject* Sender);
    void PaintBox2Paint(platform::TObject* Sender);
    // A left click on the boxes above the harmonic view chooses its view;
    // any left click right of x = 55 asks for a redraw.
    void PaintBox2MouseDown(platform::TObject* Sender, platform::TMouseButton Button, platform::TShiftState Shift,
                            int X, int Y);

    // The main window's redraw timer, which a click switches on.
    void SetRedrawTimer(platform::TTimer* timer) { FRedrawTimer = timer; }

private:
    platform::TTimer* FRedrawTimer = nullptr;
};

// Places the three panels for the frame's current size: halves of the frame,
// or all three hidden in the simple display.
void ArrangeMeasurementPanels(TFrame_Test& Frame, bool SimpleDisplay);

// The main window's Timer_UpdataDisplayTimer: redraws the three views for the
// paint boxes' current sizes, copies them onto the paint boxes, shows
// "Test Time: " with the measurement's time through ShowTestTime (status bar
// panel 2), and switches the timer off, also when drawing fails.
void UpdateMeasurementPage(TFrame_Test& Frame, platform::TTimer& Timer_UpdataDisplay,
                           const std::function<void(const std::string&)>& ShowTestTime);

// The main window's sTabSheet2Show: asks for a redraw.
void MeasurementTabShown(platform::TTimer& Timer_UpdataDisplay);

// "Test Time: " and the time stamp as date and time text; a time stamp that is
// not a date of the years 1 to 9999 gives the caption alone.
std::string TestTimeText(double TestTime);

}  // namespace ovindra
