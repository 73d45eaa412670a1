// Recording, the record file and the CSV export: the main window's handlers.
#include "recorder/Unit1.h"

namespace rekvar {

using namespace platform;

void TForm1::RecordFormCreate() {}
void TForm1::BindRecordEvents() {}
void TForm1::SeSkinSpeedButton1Click(TObject* Sender) {}
void TForm1::SeSkinSpeedButton2Click(TObject* Sender) {}
void TForm1::SeSkinSpeedButton8Click(TObject* Sender) {}
void TForm1::SeSkinSpeedButton9Click(TObject* Sender) {}
void TForm1::RecordTimerTimer(TObject* Sender) {}
void TForm1::TimerSaveTimer(TObject* Sender) {}
void TForm1::ExportExcel1Click(TObject* Sender) {}
bool TForm1::RecordingCloseQuery() { return true; }

}  // namespace rekvar
