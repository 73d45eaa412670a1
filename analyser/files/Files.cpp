#include "analyser/files/Files.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "analyser/Main.h"
#include "analyser/display/Record_Unit.h"
#include "analyser/files/DataRecords.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/Include.h"
#include "analyser/settings/SettingsRecords.h"
#include "analyser/settings/Unit_Options.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Printers.h"
#include "platform/SysUtils.h"

namespace ovindra {

using namespace platform;

namespace {

// The watchdog's state when the link was paused.
bool gWatchdogWasOn = false;

// The longest window the record view shows; a recording is never longer than
// the arrays less one window, so that every window it can show lies inside.
constexpr uint32_t kLongestWindow = 512;
constexpr uint32_t kLongestRecording = kRecordCapacity - kLongestWindow;

// Raises the "Read beyond end of file" error for a file shorter than count.
void RequireLength(TBinaryFile& file, size_t count)
{
    if (file.Size() < static_cast<int64_t>(count)) throw EInOutError(InOutErrorMessage(0, file.FileName()));
}

// Counts of a record read from a file, made safe for every reader of the
// arrays: the view reads up to Display_Number samples from Point_Start, and
// Point_Start may go up to Total_Record_quantity.
void ClampRecordWindow(RecordDataType& r)
{
    if (r.Total_Record_quantity > kLongestRecording) r.Total_Record_quantity = kLongestRecording;
    const uint16_t n = r.Display_Number;
    if (n != 64 && n != 128 && n != 256 && n != 512) r.Display_Number = 256;
    if (r.Point_Start > r.Total_Record_quantity) r.Point_Start = r.Total_Record_quantity;
}

// Writes a file of one record whole: beside the old file, which it replaces
// only when complete, so a failed save keeps the old file and leaves nothing.
void SaveWholeFile(const std::string& name, const void* record, size_t size)
{
    if (const int err = ReplaceFile(name, std::string_view(static_cast<const char*>(record), size)))
        throw EInOutError(InOutErrorMessage(err, name));
}

std::string RateText(float period)
{
    const double rate = 1.0 / static_cast<double>(period);
    if (!std::isfinite(rate) || std::fabs(rate) >= 1e15) return "0";
    return IntToStr(Round(rate));
}

// Shows RecordData (just replaced by a file): view, scroll bar and status bar.
void ShowOpenedRecord()
{
    TForm1& f = *Form1;
    f.Frame_Record1->Timer_Updata_Record_Display->SetEnabled(true);
    const uint32_t start = RecordData.Point_Start;
    TScrollBar* bar = f.Frame_Record1->sScrollBar1;
    bar->SetMax(static_cast<int>(RecordData.Total_Record_quantity));
    bar->SetPosition(static_cast<int>(start));
    // The bar's change handler may have followed a clamped position on the
    // way; the file's window stands.
    RecordData.Point_Start = start;
    f.SetPanelText(3, "Total Sampling Points: " + std::to_string(RecordData.Total_Record_quantity));
    f.SetPanelText(4, "Sampling Rate: " + RateText(RecordData.Sampling_Rate) + "SPS");
}

}  // namespace

bool ChooseSaveName(TSaveDialog& dialog, const std::string& ext, std::string& fileName)
{
    if (!dialog.Execute()) return false;
    std::string name = dialog.FileName();
    if (!EndsWithNoCase(name, ext)) {
        name += ext;
        dialog.SetFileName(name);
    }
    if (FileExists(name) &&
        MessageBox(Form1, dString[18], dString[19], MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    fileName = name;
    return true;
}

void PauseLink()
{
    if (CommPortType != 1) return;
    TForm1& f = *Form1;
    f.Quirn_Connection_Timer1->SetEnabled(false);
    gWatchdogWasOn = f.Frame_Options->Timer1->Enabled();
    f.Frame_Options->Timer1->SetEnabled(false);
    ReadInstrumentCommand(InstrumentAddress, 30000, 1);
}

void ResumeLink()
{
    if (CommPortType != 1) return;
    TForm1& f = *Form1;
    f.Quirn_Connection_Timer1->SetEnabled(true);
    f.Frame_Options->Timer1->SetEnabled(gWatchdogWasOn);
    ReadInstrumentCommand(InstrumentAddress, 30001, 1);
}

void OpenMeasurementFile(const std::string& fileName)
{
    // Read whole before anything changes: a short file leaves the shown
    // measurement as it was.
    SamplingDataType read;
    {
        TBinaryFile file(fileName, TBinaryFile::Mode::Read);
        file.Read(&read, sizeof read);
        file.Close();
    }
    std::memcpy(&Sampling_Data, &read, sizeof read);
    Form1->Timer_UpdataDisplay->SetEnabled(true);
}

void OpenRecordFile(const std::string& fileName)
{
    {
        TBinaryFile file(fileName, TBinaryFile::Mode::Read);
        RequireLength(file, sizeof RecordDataTemp);
        file.Read(&RecordDataTemp, sizeof RecordDataTemp);
        file.Close();
    }
    ClampRecordWindow(RecordDataTemp.RecordData);
    std::memcpy(&RecordData, &RecordDataTemp.RecordData, sizeof RecordData);
    ShowOpenedRecord();
}

void OpenCommandLineFile()
{
    // The text behind the quoted program path and one blank.
    const std::string line = GetCommandLine();
    const int pathLength = static_cast<int>(ParamStr(0).size());
    std::string text = Trim(Copy(line, pathLength + 4, static_cast<int>(line.size()) - pathLength - 2));
    if (!text.empty() && text.front() == '"') text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();

    TForm1& f = *Form1;
    if (EndsWithNoCase(text, ".qvm")) {
        OpenMeasurementFile(ParamStr(1));
    } else if (EndsWithNoCase(text, ".qvr")) {
        OpenRecordFile(ParamStr(1));
        f.sPageControl2->SetActivePage(f.sTabSheet3);
        DisplayControl.First_level_menu = static_cast<uint16_t>(f.sPageControl2->TabIndex());
        Feed(DisplayControl);
    }
}

void SetUpFileDialogs(TForm1& form)
{
    form.SaveDialog1->SetFileName("TestFile");
    form.SaveDialog1->SetFilter("RDX5306 Test File(.qvm)|*.qvm");
    form.OpenDialog1->SetFilter("RDX5306 Test File(.qvm)|*.qvm");
    form.SaveDialog3->SetFileName("RecordFile");
    form.SaveDialog3->SetFilter("TLM7402 Record File(.qvr)|*.qvr");
    form.OpenDialog2->SetFilter("TLM7402 Record File(.qvr)|*.qvr");
    form.SaveDialog2->SetFileName("TestFile");
    form.SaveDialog2->SetFilter("CSV File(.csv)|*.csv");
    form.SaveDialog4->SetFileName("RecordFile");
    form.SaveDialog4->SetFilter("CSV File(.csv)|*.csv");
}

void TForm1::sSpeedButton21Click(TObject* Sender)
{
    std::string name;
    if (!ChooseSaveName(*SaveDialog1, ".qvm", name)) return;
    SaveWholeFile(name, &Sampling_Data, sizeof Sampling_Data);
}

void TForm1::sSpeedButton22Click(TObject* Sender)
{
    if (!OpenDialog1->Execute()) return;
    OpenMeasurementFile(OpenDialog1->FileName());
}

void TForm1::sSpeedButton11Click(TObject* Sender)
{
    const LinkPause pause;
    std::memcpy(&RecordDataTemp.RecordData, &RecordData, sizeof RecordData);
    std::string name;
    if (!ChooseSaveName(*SaveDialog3, ".qvr", name)) return;
    SaveWholeFile(name, &RecordDataTemp, sizeof RecordDataTemp);
}

void TForm1::sSpeedButton10Click(TObject* Sender)
{
    if (!OpenDialog2->Execute()) return;
    OpenRecordFile(OpenDialog2->FileName());
}

}  // namespace ovindra
