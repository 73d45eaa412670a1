#include "analyser/display/Record_Unit.h"

#include "analyser/Main.h"
#include "analyser/display/Unit_Test.h"
#include "analyser/files/DataRecords.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/Forms.h"

namespace ovindra {

using namespace platform;

TBitmap* Canvas_RecordWave = nullptr;

void CreateRecordCanvas()
{
    if (!Canvas_RecordWave) Canvas_RecordWave = new TBitmap(Screen->Width(), Screen->Height());
}

TFrame_Record::TFrame_Record(TComponent* AOwner) : TFrame(AOwner)
{
    sScrollBar1 = new TScrollBar(Owner());
    sScrollBar1->SetParent(this);
    sScrollBar1->SetAlign(alBottom);
    sScrollBar1->SetHeight(18);
    sScrollBar1->SetPageSize(0);
    sScrollBar1->OnChange = [this](TObject* s) { sScrollBar1Change(s); };
    PaintBox1 = new TPaintBox(Owner());
    PaintBox1->SetParent(this);
    PaintBox1->SetAlign(alClient);
    PaintBox1->OnPaint = [this](TObject* s) { PaintBox1Paint(s); };

    Timer_Updata_Record_Display = new TTimer(Owner());
    Timer_Updata_Record_Display->SetEnabled(false);
    Timer_Updata_Record_Display->SetInterval(10);
    Timer_Updata_Record_Display->OnTimer = [this](TObject* s) { Timer_Updata_Record_DisplayTimer(s); };
    Timer1 = new TTimer(Owner());
    Timer1->SetEnabled(false);
    Timer1->SetInterval(50);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
}

void TFrame_Record::PaintBox1Paint(TObject* Sender)
{
    if (Canvas_RecordWave) PaintBox1->Canvas().CopyRect(PicRect, Canvas_RecordWave->Canvas(), PicRect);
}

void TFrame_Record::sScrollBar1Change(TObject* Sender)
{
    RecordData.Point_Start = static_cast<uint32_t>(sScrollBar1->Position());
    Timer1->SetEnabled(true);
}

void TFrame_Record::Timer1Timer(TObject* Sender)
{
    Timer1->SetEnabled(false);
    Timer_Updata_Record_Display->SetEnabled(true);
}

void TFrame_Record::Timer_Updata_Record_DisplayTimer(TObject* Sender)
{
    Timer_Updata_Record_Display->SetEnabled(false);
    if (!Canvas_RecordWave) return;
    TCanvas& c = Canvas_RecordWave->Canvas();
    c.Brush().SetColor(DisplayControl.BackgroundColor);
    c.FillRect(Rect(0, 0, PaintBox1->Width(), PaintBox1->Height()));
    PaintBox1->Canvas().CopyRect(PicRect, c, PicRect);
}

}  // namespace ovindra
