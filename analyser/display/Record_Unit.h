#pragma once
// The record page: the view of the recorded waveforms with its scroll bar and
// its redraw timers, and the off-screen canvas it draws into.
#include <memory>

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

    void PaintBox1Paint(platform::TObject* Sender);
    void sScrollBar1Change(platform::TObject* Sender);
    void Timer1Timer(platform::TObject* Sender);
    void Timer_Updata_Record_DisplayTimer(platform::TObject* Sender);
};

// The record view's off-screen picture, of the screen's size.
extern platform::TBitmap* Canvas_RecordWave;
void CreateRecordCanvas();

}  // namespace ovindra
