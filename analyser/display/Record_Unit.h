#pragma once
// The record page: the view of the recorded waveforms with its scroll bar and
// its redraw timers, and the off-screen canvas it draws into.
//
// The view shows RecordData.Display_Number samples from RecordData.Point_Start
// (DisplayRecordWave, RecordDisplay.h). Dragging the plot with the left button
// or moving the scroll bar shifts the window, the toggles above the plot
// switch the traces, and while the mouse is over the plot a cursor line
// follows it. Every change only asks for a redraw: Timer_Updata_Record_Display
// (10 ms, one shot) redraws Canvas_RecordWave and copies it onto the paint
// box; drag and scroll moves pass through Timer1 (50 ms) first. The paint
// event only copies.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Controls.h"
#include "platform/Timer.h"

namespace ovindra {

class TFrame_Record : public platform::TFrame {
public:
    explicit TFrame_Record(platform::TComponent* AOwner);

    platform::TPaintBox* PaintBox1 = nullptr;
    platform::TScrollBar* sScrollBar1 = nullptr;
    platform::TTimer* Timer_Updata_Record_Display = nullptr;  // 10 ms one-shot redraw
    platform::TTimer* Timer1 = nullptr;                       // 50 ms scroll debounce
    // Hidden rate lists: for the instrument's USB port, for other ports.
    platform::TMemo* Memo1 = nullptr;
    platform::TMemo* Memo2 = nullptr;

    // Left button: a click on the toggles above the plot (right of 8/12 of
    // 0.97 of the width, above 0.04 of the height) switches a trace; any left
    // click right of x = 55 asks for a redraw; a press below the band starts
    // a drag.
    void PaintBox1MouseDown(platform::TObject* Sender, platform::TMouseButton Button, platform::TShiftState Shift,
                            int X, int Y);
    // While dragging, moves the window one sample per pixel against the mouse;
    // always moves the cursor and asks for a redraw.
    void PaintBox1MouseMove(platform::TObject* Sender, platform::TShiftState Shift, int X, int Y);
    // Any release ends a drag; a release below the band also puts the cursor
    // position back to 0.
    void PaintBox1MouseUp(platform::TObject* Sender, platform::TMouseButton Button, platform::TShiftState Shift, int X,
                          int Y);
    // The cursor is shown while the mouse is over the paint box.
    void PaintBox1MouseEnter(platform::TObject* Sender);
    void PaintBox1MouseLeave(platform::TObject* Sender);
    void PaintBox1Paint(platform::TObject* Sender);
    void sScrollBar1Change(platform::TObject* Sender);
    void Timer1Timer(platform::TObject* Sender);
    // Fills the canvas, draws the view for the paint box's size with the
    // program's DisplayControl, shows "Record Time: " with the recording's
    // time in status-bar panel 2 (when the main window exists), copies the
    // canvas onto the paint box and switches itself off, also when drawing
    // fails.
    void Timer_Updata_Record_DisplayTimer(platform::TObject* Sender);

    // Asks for a redraw (switches Timer_Updata_Record_Display on).
    void RequestRedraw();
};

// The record view's off-screen picture, of the screen's size.
extern platform::TBitmap* Canvas_RecordWave;
void CreateRecordCanvas();

// Unit globals of the record view, for the whole run.
extern uint8_t mouse_down_flag;  // 1 while a drag is in progress
extern int32_t mouse_shift;      // last mouse x over the plot: drag origin and cursor
extern uint8_t DisplayPoint;     // 1 while the mouse is inside the paint box

// "Record Time: " and the time stamp as date and time text; a time stamp that
// is not a date of the years 1 to 9999 gives the caption alone.
std::string RecordTimeText(double RecordDateTime);

}  // namespace ovindra
