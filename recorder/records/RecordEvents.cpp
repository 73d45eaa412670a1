// Recording, the record file and the CSV export: the main window's handlers.
//
// Every way a recording ends (the stop command, the row limit, sampling that
// stopped, the link giving up) and closing the window with a live file save
// the rows once more, so the file holds every recorded row. A new record file
// replaces LiveRecord's file only once the new file exists with its first
// block written; until then the recording goes on into the previous file.
//
// A save that fails keeps the rows in memory and says so once: the periodic
// save shows its error box again only after a save succeeded in between, the
// save that ends a recording always (unless a save's box is open already),
// and no save runs while a save's box is open. Until a save succeeds, status
// panel 1 (in place of the progress bar) counts the rows waiting to be saved.
#include <exception>
#include <functional>
#include <memory>

#include "platform/ComCtrls.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/Printers.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "recorder/Language.h"
#include "recorder/Unit1.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"
#include "recorder/records/RecordCsv.h"
#include "recorder/records/RecordFile.h"
#include "recorder/records/RecordSet.h"
#include "recorder/views/RecordWave.h"

namespace rekvar {

using namespace platform;

namespace {

const char* const kOverwriteText = "  File already exists, overwrite?  ";
const char* const kOverwriteCaption = "File exists";

// Runs the save dialog; appends ext unless the name ends in it (any letter
// case) and asks before an existing file is overwritten (owner: the window the
// question belongs to, or none). False on cancel or No.
bool ChooseSaveName(TSaveDialog& dialog, const std::string& ext, const TComponent* owner, std::string& fileName)
{
    if (!dialog.Execute()) return false;
    std::string name = dialog.FileName();
    if (!EndsWithNoCase(name, ext)) {
        name += ext;
        dialog.SetFileName(name);
    }
    if (FileExists(name) && MessageBox(owner, kOverwriteText, kOverwriteCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    fileName = name;
    return true;
}

// The state of LiveRecord's saves.
bool SaveFailing = false;   // the last save failed
bool SaveBoxOpen = false;   // a save's box is open
int32_t SavedRows = 0;      // LiveRecord's Count at the last save that succeeded

// A save's box; saves wait while it is open.
void ShowSaveBox(const std::function<void()>& show)
{
    SaveBoxOpen = true;
    show();
    SaveBoxOpen = false;
}

// Status panel 1: the rows waiting to be saved while the saves fail,
// otherwise the progress bar.
void ShowRowsWaiting(TForm1& f)
{
    f.ProgressBar1->SetVisible(!SaveFailing);
    f.SetPanelText(1, SaveFailing ? MessageText(Message::RowsNotSaved) + " " + IntToStr(LiveRecord.Count - SavedRows)
                                  : std::string());
}

// Saves LiveRecord's rows into its file. endsRecording: the save that ends a
// recording (it waits for the disk and says its failure whenever no save's
// box is open); otherwise the periodic save (the disk is waited for behind
// it, and a failure is said once). With newFailure given, no box is shown:
// the failure's text is left there when no failed save said it before. False
// when the save failed.
bool SaveRows(TForm1& f, bool endsRecording, std::string* newFailure = nullptr)
{
    SaveOutcome outcome = SaveOutcome::Saved;
    try {
        outcome = SaveLiveRecord(endsRecording);
    } catch (const Exception& e) {
        const bool said = SaveFailing;
        const bool say = !SaveBoxOpen && (endsRecording || !SaveFailing);
        SaveFailing = true;
        ShowRowsWaiting(f);
        if (newFailure) {
            if (!said) *newFailure = ExceptionBoxText(e.what());
        } else if (say) {
            ShowSaveBox([&e] { Application->HandleException(e); });
        }
        return false;
    }
    const bool wasFailing = SaveFailing;
    SaveFailing = false;
    SavedRows = LiveRecord.Count;
    if (wasFailing) ShowRowsWaiting(f);
    if ((outcome == SaveOutcome::WrittenAnew || outcome == SaveOutcome::SecondName) && !SaveBoxOpen) {
        const Message why = outcome == SaveOutcome::SecondName ? Message::WrittenAnewSecondName : Message::WrittenAnew;
        ShowSaveBox([why] { ShowMessage(MessageText(why) + " " + LiveRecord.FileName); });
    }
    return true;
}

// The text before the padding blanks of a name field.
std::string FieldText(const char (&field)[kNameFieldSize])
{
    std::string text = CharsToString(field, kNameFieldSize);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The record page with the live view's tool bar.
void ShowRecordPage(TForm1& f)
{
    f.SeSkinPageControl1->SetActivePageIndex(1);
    f.SeSkinToolBar2->Show();
    f.SeSkinToolBar5->Hide();
}

// The opened view redrawn and its page shown with its tool bar in the place
// of the live view's.
void ShowOpenRecordPage(TForm1& f)
{
    DrawOpenRecordWave();
    f.SeSkinPageControl1->SetActivePageIndex(2);
    f.SeSkinToolBar2->Hide();
    f.SeSkinToolBar5->SetLeft(f.SeSkinToolBar2->Left());
    f.SeSkinToolBar5->Show();
}

// The argument of the command line: the raw line after the quoted executable
// path and its blank, trimmed, without surrounding quotes.
std::string CommandLineArgument()
{
    const std::string line = GetCommandLine();
    const size_t skip = ParamStr(0).size() + 3;
    std::string arg = Trim(line.size() > skip ? line.substr(skip) : std::string());
    if (!arg.empty() && arg.front() == '"') arg = arg.size() >= 2 ? arg.substr(1, arg.size() - 2) : std::string();
    return arg;
}

}  // namespace

void TForm1::BindRecordEvents()
{
    RecordTimer->OnTimer = [this](TObject* s) { RecordTimerTimer(s); };
    TimerSave->OnTimer = [this](TObject* s) { TimerSaveTimer(s); };
    SeSkinSpeedButton1->OnClick = [this](TObject* s) { SeSkinSpeedButton1Click(s); };
    SeSkinSpeedButton2->OnClick = [this](TObject* s) { SeSkinSpeedButton2Click(s); };
    SeSkinSpeedButton8->OnClick = [this](TObject* s) { SeSkinSpeedButton8Click(s); };
    SeSkinSpeedButton9->OnClick = [this](TObject* s) { SeSkinSpeedButton9Click(s); };
    ExportExcel1->OnClick = [this](TObject* s) { ExportExcel1Click(s); };
    SaveDialog1->SetFileName("RecordFile.qkr");
    SaveDialog1->SetFilter("Quirn Record File(.qkr)|*.qkr");
    OpenDialog1->SetFilter("Quirn Record File(.qkr)|*.qkr");
    SaveDialog2->SetFileName("Record");
    SaveDialog2->SetFilter("CSV File(*.csv)|*.csv|\u6240\u6709\u6587\u4EF6(*.*)|*.*");
}

void TForm1::RecordFormCreate()
{
    InitRecordBuffers();
    OpenCommandLineRecord();
}

void TForm1::OpenCommandLineRecord()
{
    if (ParamCount() < 1) return;
    const std::string name = CommandLineArgument();
    if (IsRecordFileName(name)) ReadRecordFile(name);
}

// ---------------------------------------------------------------- recording

void TForm1::SeSkinSpeedButton8Click(TObject* Sender)
{
    SeSkinSpeedButton6Click(SeSkinSpeedButton6);
    if (SamplingMode != 2) {
        ShowMessage("   To start the record must be in continuous sampling mode, records are not start!  ");
        return;
    }
    if (LiveRecord.FileValid == 0) {
        ShowMessage("    New record file please!   ");
        return;
    }
    // The rows take no value read before the start.
    ForgetRowValues();
    RecordTimer->SetEnabled(true);
    GridTimer->SetEnabled(true);
    TimerSave->SetEnabled(true);
    for (int n : {5, 6, 7, 8}) SeSkinSpeedButton[static_cast<size_t>(n)]->SetEnabled(false);
    SeSkinSpeedButton9->SetEnabled(true);
    RecDisplayStep = 1;
    RecScrollPos = 0;
    SeSkinScrollBar1->SetPosition(0);
    TrackBar1->SetPosition(150);
}

void TForm1::SeSkinSpeedButton9Click(TObject* Sender)
{
    // The recording has ended before the save, whose box may open: no timer
    // of the recording runs underneath it.
    RecordTimer->SetEnabled(false);
    TimerSave->SetEnabled(false);
    GridTimer->SetEnabled(false);
    SeSkinSpeedButton7->SetEnabled(true);
    SeSkinSpeedButton7Click(SeSkinSpeedButton7);
    SeSkinSpeedButton9->SetEnabled(false);
    SaveRows(*this, true);
}

void TForm1::RecordTimerTimer(TObject* Sender)
{
    if (SamplingMode != 2) {
        RecordTimer->SetEnabled(false);
        SeSkinSpeedButton9->SetEnabled(false);
        SaveRows(*this, true);
        ShowMessage("   You have to stop the continuous sampling, record stop!   ");
    } else {
        RecordLiveRow(Now());
        if (SaveFailing) ShowRowsWaiting(*this);
        if (LiveRecord.Count > MaxRecordSamples - 1) {
            RecordTimer->SetEnabled(false);
            TimerSave->SetEnabled(false);
            SeSkinSpeedButton8->SetEnabled(false);
            SeSkinSpeedButton9->SetEnabled(false);
            SaveRows(*this, true);
            ShowMessage("    Data recorded over the maximum limit, create a new file and start again.    ");
        }
    }
    DrawRecordWave();
}

bool TForm1::RecordingCloseQuery()
{
    std::string failure;
    if (SaveRows(*this, true, &failure)) return true;
    // The rows the save could not write are only in memory: closing would
    // lose them, so the user decides, in one box that names a failure not
    // said before; Enter keeps the rows.
    const std::string question = "  " + MessageText(Message::CloseUnsaved) + "  ";
    const std::string text = failure.empty() ? question : failure + "\r\r" + question;
    return MessageBox(this, text, MessageText(Message::CloseUnsavedCaption), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
           IDYES;
}

// ---------------------------------------------------------------- record file

void TForm1::SeSkinSpeedButton1Click(TObject* Sender)
{
    // The rows so far go to the previous file before anything else.
    if (RecordTimer->Enabled()) SaveRows(*this, true);
    auto block = std::make_unique<RecordBlockType>();
    for (int c = 0; c < kRecordChannels; ++c) {
        StringToChars100(RecSetForm ? RecSetForm->PlaceEdit(c)->Text() : std::string(), block->PlaceNames[c]);
        StringToChars100(RecSetForm ? RecSetForm->UnitEdit(c)->Text() : std::string(), block->Units[c]);
    }
    const int step = RecSetForm ? RecSetForm->ComboBox13->ItemIndex() : -1;
    block->SampleStepIndex = static_cast<uint8_t>(step & 0xFF);
    SaveDialog1->SetTitle("New Record");
    std::string name;
    if (ChooseSaveName(*SaveDialog1, ".qkr", this, name)) {
        // Rows recorded while the dialog was open belong to the previous file.
        if (RecordTimer->Enabled()) SaveRows(*this, true);
        const std::string file = CreateLiveRecordFile(name, *block);
        SaveBlock = *block;
        LiveRecord.Count = 0;
        LiveRecord.ShowCount = 0;
        SaveFailing = false;
        SavedRows = 0;
        ShowRowsWaiting(*this);
        for (int c = 0; c < kRecordChannels; ++c) LiveRecord.PlaceNames[c] = FieldText(SaveBlock.PlaceNames[c]);
        LiveRecord.FileValid = -1;
        LiveRecord.FileName = file;
        if (!RecordTimer->Enabled()) SeSkinSpeedButton8->SetEnabled(true);
    }
    ShowRecordPage(*this);
}

void TForm1::TimerSaveTimer(TObject* Sender)
{
    if (!SaveBoxOpen) SaveRows(*this, false);
}

void TForm1::SeSkinSpeedButton2Click(TObject* Sender)
{
    if (OpenDialog1->Execute())
        ReadRecordFile(OpenDialog1->FileName());
    else
        ShowOpenRecordPage(*this);
}

void TForm1::ReadRecordFile(const std::string& FileName)
{
    if (!LoadRecordFile(FileName, OpenRecord)) {
        ShowMessage("  " + MessageText(Message::InvalidRecordFile) + "  ");
        return;
    }
    for (int c = 0; c < kRecordChannels; ++c)
        if (TLabel* name = OpenRow(c).PlaceName) name->SetCaption(OpenRecord.PlaceNames[c]);
    const int32_t n = OpenRecord.ShowCount;
    const double first = OpenRecord.TimeStamps[0];
    SetPanelText(2, RecordYearShown(first) ? "Start: " + RecordTimeText(first) : std::string("Start: 0"));
    const double last = n > 0 ? OpenRecord.TimeStamps[static_cast<size_t>(n - 1)] : 0.0;
    SetPanelText(3, n > 0 && RecordYearShown(last) ? "End: " + RecordTimeText(last) : std::string("End: 0"));
    ShowOpenRecordPage(*this);
}

// ---------------------------------------------------------------- CSV

void TForm1::ExportExcel1Click(TObject* Sender)
{
    const RecordControlType& set = SeSkinPageControl1->TabIndex() >= 2 ? OpenRecord : LiveRecord;
    const int32_t rows = set.ShowCount;
    std::string name;
    if (!ChooseSaveName(*SaveDialog2, ".csv", nullptr, name)) return;
    WriteRecordCsv(name, set, rows);
    ShowMessage("   Export completed.   ");
}

}  // namespace rekvar
