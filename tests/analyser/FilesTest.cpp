// Saving and opening measurement and record files, the CSV exports and the
// pause of the instrument link around them, driven through the main window's
// buttons with scripted dialogs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "analyser/display/Record_Unit.h"
#include "analyser/display/Unit_Test.h"
#include "analyser/files/Csv.h"
#include "analyser/files/DataRecords.h"
#include "analyser/files/Files.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/SettingsRecords.h"
#include "analyser/settings/Unit_Options.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Printers.h"
#include "platform/SysUtils.h"
#include "tests/analyser/OvindraFixture.h"
#include "tests/platform/SpecialFiles.h"

using namespace ovindra;
using namespace ovindratest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

// The single-register reads of 30000 and 30001 that pause and resume the link. PauseFrames
// compares whole frames, so other reads of those registers are not counted.
const Bytes kPause = ReadFrame(1, 30000, 1);
const Bytes kResume = ReadFrame(1, 30001, 1);

std::string ReadAll(const std::string& path) { return testsupport::ReadFileBytes(path); }

// Binary and truncating, so planted files and hand-made images reach the disk exactly as given,
// with no line-ending translation.
void WriteAll(const std::string& name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The raw bytes of a record, padding included. Saved files and memory are compared with it byte
// for byte.
template <class T>
std::string Image(const T& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Splits on CR LF only, so a lone LF stays inside a line. A final piece without CR LF gets "<no CR
// LF>" appended, so a missing terminator shows in comparisons. For example, "a\r\nb" gives {"a",
// "b<no CR LF>"}, while "a\r\n" gives just {"a"}.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Some lines of a long text by their index, with how many lines it has, in
// one pass: a record export has a million lines, and keeping every one of
// them costs the test more than the export costs the program. A last line
// without CR LF reads as Lines() gives it.
constexpr size_t kLastLine = SIZE_MAX;
struct PickedLines {
    size_t count = 0;
    std::map<size_t, std::string> at;  // kLastLine for the last
};
// Numbers the lines as Lines() does but keeps only the wanted ones, plus the last line under
// kLastLine. Empty text gives a count of 0 and no kLastLine entry.
PickedLines PickLines(const std::string& text, std::initializer_list<size_t> wanted)
{
    PickedLines r;
    const std::set<size_t> want(wanted);
    std::string_view last;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        last = std::string_view(text).substr(at, stop - at);
        // A wanted line that is also the unterminated last one gets the marker here too, as
        // Lines() would give it.
        if (want.count(r.count)) r.at[r.count] = std::string(last) + (end == std::string::npos ? "<no CR LF>" : "");
        ++r.count;
        if (end == std::string::npos) {
            r.at[kLastLine] = std::string(last) + "<no CR LF>";
            return r;
        }
        at = end + 2;
    }
    // Reached only when the text ends in CR LF, so the last line is stored without a marker.
    if (r.count) r.at[kLastLine] = std::string(last);
    return r;
}

// A recording of n samples with recognisable values.
void FillRecord(uint32_t n)
{
    // Cleared first, so fields FillRecord does not set are zero in every image compared later.
    std::memset(&RecordData, 0, sizeof RecordData);
    RecordData.Total_Record_quantity = n;
    RecordData.Sampling_Rate = 1.0f / 3200;
    RecordData.U_RANGE = 2;
    RecordData.I_RANGE = 5;
    RecordData.U1Gene = 0.5f;
    RecordData.I1Gene = 0.25f;
    RecordData.RecordDateTime = 46000.5;
    // Both arrays are filled over their whole capacity whatever n is, so a clamped or oversized
    // count still reads known values. With the factors 0.5 and 0.25, sample 2 exports as voltage 1
    // and current -0.5.
    for (uint32_t k = 0; k < kRecordCapacity; ++k) {
        RecordData.U1_Sampling[k] = static_cast<int16_t>(k % 30000);
        RecordData.I1_Sampling[k] = static_cast<int16_t>(-static_cast<int>(k % 20000));
    }
    // Only a recording longer than 300 samples gets a start point, which the open tests then
    // expect back as the scroll position.
    RecordData.Point_Start = n > 300 ? 300 : 0;
    RecordData.Display_Number = 128;
}

// A record file holding RecordData, its reserved first field 0.
std::string RecordFileImage() { return std::string(8, '\0') + Image(RecordData); }

void FillMeasurement()
{
    auto* bytes = reinterpret_cast<uint8_t*>(&Sampling_Data);
    // Each byte i holds i × 7 + 3, modulo 256, so a lost or shifted byte changes the image. The
    // float fields hold arbitrary bit patterns.
    for (size_t i = 0; i < sizeof Sampling_Data; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
}

class Files : public Ovindra {
protected:
    // Waits for the first panel text and an idle link, then clears the log, so Frames() holds only
    // the frames a test itself causes.
    void SetUp() override
    {
        StartSim();
        StartProgram();
        ASSERT_TRUE(WaitPanel(0, dString[5]));
        ASSERT_TRUE(WaitLinkIdle());  // the start-up's replies are in
        analyser->ClearLog();
    }
    void TearDown() override
    {
        // Clears the program arguments that CommandLine sets, so they do not reach the next test's
        // start.
        platform::SetProgramArguments({});
        Ovindra::TearDown();
    }
    std::string Path(const std::string& name) const { return folder.filePath(QString::fromStdString(name)).toStdString(); }
    // The frames after the start-up that the link pause and resume send.
    std::vector<Bytes> PauseFrames() const
    {
        std::vector<Bytes> r;
        for (auto& f : Frames())
            if (f == kPause || f == kResume) r.push_back(f);
        return r;
    }
    // Clicks a button as the user does: an exception ends in the error box.
    void Press(platform::TSpeedButton* b)
    {
        // Runs the click as a dispatched event, so an exception from the handler ends in the error
        // box that the tests read from responder.Shown.
        platform::Dispatch([b] { b->Click(); });
    }
};

}  // namespace

// ".qvm" is appended unless the chosen name already ends in it, ignoring case; "other.txt" becomes
// "other.txt.qvm". The later dialogs start from the completed name of the save before.
TEST_F(Files, SaveNamesGetTheExtensionUnlessTheyEndInItInAnyCase)
{
    FillMeasurement();
    const struct {
        std::string chosen, written;
    } cases[] = {
        {"plain", "plain.qvm"},
        {"mixed.QvM", "mixed.QvM"},
        {"lower.qvm", "lower.qvm"},
        {"other.txt", "other.txt.qvm"},
    };
    for (const auto& c : cases) {
        responder.FileAnswers.push_back(Path(c.chosen));
        Press(form->sSpeedButton21);
        EXPECT_EQ(ReadAll(Path(c.written)), Image(Sampling_Data)) << c.chosen;
        EXPECT_EQ(form->SaveDialog1->FileName(), Path(c.written)) << "the dialog keeps the completed name";
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("other.txt"))));
    ASSERT_EQ(responder.FileDialogs.size(), 4u);
    EXPECT_TRUE(responder.FileDialogs[0].Save);
    EXPECT_EQ(responder.FileDialogs[0].FileName, "TestFile");
    EXPECT_EQ(responder.FileDialogs[0].Filter, "RDX5306 Test File(.qvm)|*.qvm");
    EXPECT_EQ(responder.FileDialogs[1].FileName, Path("plain.qvm"));
    EXPECT_TRUE(responder.Shown.empty());
    EXPECT_TRUE(PauseFrames().empty()) << "the measurement save does not pause the link";
}

TEST_F(Files, AnExistingFileIsOverwrittenOnlyAfterYes)
{
    const std::string name = Path("old.csv");
    WriteAll(name, "old");
    // With no samples, the measurement CSV is its 24 fixed lines: 22 parameter lines, "Sampling
    // points" and the column header.
    Sampling_Data = {};
    Sampling_Data.SamplingNumber = 0;

    // The first click gets No and leaves "old" in place. The second gets Yes, and the question is
    // asked again.
    responder.FileAnswers = {name, name};
    responder.Answers = {platform::IDNO, platform::IDYES};
    Press(form->sSpeedButton19);
    EXPECT_EQ(ReadAll(name), "old");
    ASSERT_EQ(responder.Shown.size(), 1u);
    EXPECT_EQ(responder.Shown[0].Text, dString[18]);
    EXPECT_EQ(responder.Shown[0].Caption, dString[19]);
    EXPECT_EQ(responder.Shown[0].Flags, platform::MB_YESNO | platform::MB_ICONQUESTION);
    EXPECT_EQ(responder.Shown[0].Owner, form);

    Press(form->sSpeedButton19);
    EXPECT_EQ(Lines(ReadAll(name)).size(), 24u);
    EXPECT_EQ(responder.Shown.size(), 2u);
}

// Export Excel to a name that is a symbolic link to a private file: the file
// the link names gets the export, stays private, and the link stays a link;
// also where the file system has no unnamed files (the new file then has a
// hidden name while it is written).
TEST_F(Files, AnExportThroughASymbolicLinkWritesThePrivateFileItNames)
{
    Sampling_Data = {};
    Sampling_Data.SamplingNumber = 0;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("store"))));
    const std::string link = Path("link.csv");
    const std::string mine = Path("store/mine.csv");
    // The relative target is resolved from the link's own folder, so it names store/mine.csv.
    ASSERT_EQ(::symlink("store/mine.csv", link.c_str()), 0);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "hidden name" : "unnamed");
        // In the named round, the new file has a hidden name while it is written. The setting is
        // reset right after the click, so a failing check cannot leave it on.
        platform::MakeNewFilesNamed(named);
        WriteAll(mine, "old");
        ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
        responder.FileAnswers = {link};
        responder.Answers = {platform::IDYES};
        Press(form->sSpeedButton19);
        platform::MakeNewFilesNamed(false);
        EXPECT_EQ(Lines(ReadAll(mine)).size(), 24u);
        struct stat st {};
        ASSERT_EQ(::lstat(mine.c_str(), &st), 0);
        // The export keeps the target file's own permission bits.
        EXPECT_EQ(platformtest::Octal(st.st_mode & 07777), "0600");
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        // No hidden or temporary entry is left beside the file in either round.
        EXPECT_EQ(QDir(QString::fromStdString(Path("store"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"mine.csv"});
    }
}

TEST_F(Files, MeasurementSavedAndOpenedComesBackByteForByte)
{
    FillMeasurement();
    const std::string saved = Image(Sampling_Data);
    responder.FileAnswers = {Path("m")};
    Press(form->sSpeedButton21);
    // 2564 bytes, the size of the record image compared below.
    ASSERT_EQ(ReadAll(Path("m.qvm")).size(), 2564u);

    std::memset(&Sampling_Data, 0, sizeof Sampling_Data);
    // Switched off before opening, so the check below shows that opening a measurement turns the
    // display timer back on.
    form->Timer_UpdataDisplay->SetEnabled(false);
    responder.FileAnswers = {Path("m.qvm")};
    Press(form->sSpeedButton22);
    EXPECT_EQ(Image(Sampling_Data), saved);
    EXPECT_TRUE(form->Timer_UpdataDisplay->Enabled());
    EXPECT_EQ(responder.FileDialogs.back().Filter, "RDX5306 Test File(.qvm)|*.qvm");
    EXPECT_FALSE(responder.FileDialogs.back().Save);
    EXPECT_TRUE(responder.Shown.empty());
}

TEST_F(Files, RecordSavedAndOpenedComesBackAndShowsItsWindow)
{
    FillRecord(3072);
    responder.FileAnswers = {Path("rec")};
    Press(form->sSpeedButton11);
    const std::string file = ReadAll(Path("rec.qvr"));
    // The file is an 8-byte reserved field followed by the record image: 8 + 9216056 = 9216064.
    ASSERT_EQ(file.size(), 9216064u);
    EXPECT_EQ(file.substr(8), Image(RecordData));
    EXPECT_EQ(responder.FileDialogs[0].FileName, "RecordFile");
    EXPECT_EQ(responder.FileDialogs[0].Filter, "TLM7402 Record File(.qvr)|*.qvr");

    // A reserved first field from elsewhere is kept on the next save.
    std::string edited = file;
    // Any 8 bytes would do here: the open must take the image after them and keep them for the
    // next save.
    const double reserved = 1.5;
    std::memcpy(edited.data(), &reserved, sizeof reserved);
    WriteAll(Path("rec.qvr"), edited);
    // Memory is cleared first, so every value checked after the open comes from the file.
    FillRecord(0);
    responder.FileAnswers = {Path("rec.qvr")};
    Press(form->sSpeedButton10);
    ASSERT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    EXPECT_EQ(Image(RecordData), edited.substr(8));
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, 300u);
    EXPECT_EQ(uint16_t{RecordData.Display_Number}, 128);
    // The scroll bar spans the 3072 samples, and its position is the stored start point 300.
    EXPECT_EQ(form->Frame_Record1->sScrollBar1->Max(), 3072);
    EXPECT_EQ(form->Frame_Record1->sScrollBar1->Position(), 300);
    EXPECT_EQ(form->PanelText(3), "Total Sampling Points: 3072");
    // The stored rate is 1/3200, and the panel shows it as 3200 samples per second.
    EXPECT_EQ(form->PanelText(4), "Sampling Rate: 3200SPS");
    EXPECT_EQ(form->sPageControl2->TabIndex(), 2) << "the tab stays";

    // Saved again, the opened file comes back byte for byte, reserved field included.
    responder.FileAnswers = {Path("again.qvr")};
    Press(form->sSpeedButton11);
    EXPECT_EQ(ReadAll(Path("again.qvr")), edited);
}

// The message-box hook records both timers while the overwrite question is open. Both are off
// then; afterwards the keep-alive runs again and the watchdog is as it was before.
TEST_F(Files, RecordSaveAndExportPauseTheLinkAroundTheDialogAndResumeAfterNoOrCancel)
{
    FillRecord(16);
    WriteAll(Path("taken.qvr"), "x");
    bool keepAliveDuring = true, watchdogDuring = true;
    responder.WhileOpen = [&](const platform::MessageBoxRequest&) {
        keepAliveDuring = form->Quirn_Connection_Timer1->Enabled();
        watchdogDuring = form->Frame_Options->Timer1->Enabled();
    };
    const bool watchdogBefore = form->Frame_Options->Timer1->Enabled();
    ASSERT_TRUE(form->Quirn_Connection_Timer1->Enabled());

    responder.FileAnswers = {Path("taken.qvr")};
    responder.Answers = {platform::IDNO};
    Press(form->sSpeedButton11);  // No to the overwrite question
    EXPECT_EQ(ReadAll(Path("taken.qvr")), "x");
    EXPECT_FALSE(keepAliveDuring);
    EXPECT_FALSE(watchdogDuring);
    EXPECT_TRUE(form->Quirn_Connection_Timer1->Enabled());
    EXPECT_EQ(form->Frame_Options->Timer1->Enabled(), watchdogBefore);

    Press(form->sSpeedButton18);  // the record CSV, cancelled
    // One pause and one resume for the refused save, then another pair for the cancelled CSV, in
    // that order.
    ASSERT_TRUE(PumpUntil([&] { return PauseFrames().size() >= 4; }));
    EXPECT_EQ(PauseFrames(), (std::vector<Bytes>{kPause, kResume, kPause, kResume}));
    EXPECT_EQ(responder.FileDialogs.back().FileName, "RecordFile");
    EXPECT_EQ(responder.FileDialogs.back().Filter, "CSV File(.csv)|*.csv");

}

TEST_F(Files, AFailedSaveExportOrPrintResumesTheLinkAllTheSame)
{
    FillRecord(16);
    const Bytes pauseResume[] = {kPause, kResume};
    // Switched on first, so the check at the end shows that a failed save restores it rather than
    // leaving it off.
    form->Frame_Options->Timer1->SetEnabled(true);
    const struct {
        const char* name;
        platform::TSpeedButton* button;
        const char* written;
    } cases[] = {
        {"record save", form->sSpeedButton11, "no such folder/rec.qvr"},
        {"record CSV", form->sSpeedButton18, "no such folder/rec.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        analyser->ClearLog();
        responder.Shown.clear();
        responder.FileAnswers = {Path("no such folder/rec")};
        Press(c.button);
        ASSERT_EQ(responder.Shown.size(), 1u);
        // The error names the completed file name with its extension, not the name typed in the
        // dialog.
        EXPECT_EQ(responder.Shown[0].Text, platform::ExceptionBoxText("Path not found: " + Path(c.written)));
        ASSERT_TRUE(PumpUntil([&] { return PauseFrames().size() >= 2; }));
        EXPECT_EQ(PauseFrames(), std::vector<Bytes>(std::begin(pauseResume), std::end(pauseResume)));
        EXPECT_TRUE(form->Quirn_Connection_Timer1->Enabled());
        EXPECT_TRUE(form->Frame_Options->Timer1->Enabled()) << "the next pause still finds the watchdog on";
    }
}

TEST_F(Files, CsvNumbersUseAPointWhateverTheLocale)
{
    // A comma locale for the whole test. The CSV keeps points, while the edit field below shows
    // "1,5".
    const testsupport::DecimalSeparatorGuard comma(",");
    Sampling_Data = {};
    Sampling_Data.U_rms = 230.1f;
    Sampling_Data.UGene = 0.5f;
    Sampling_Data.IGene = 0.25f;
    Sampling_Data.SamplingNumber = 1;
    Sampling_Data.u_Sampling[0] = 3;
    Sampling_Data.i_Sampling[0] = -1;
    WriteMeasurementCsv(Path("m.csv"));
    const auto lines = Lines(ReadAll(Path("m.csv")));
    ASSERT_EQ(lines.size(), 25u);
    // 230.1f widened to double and written with 15 significant digits.
    EXPECT_EQ(lines[1], ",TRMS,230.100006103516,V,");
    // Sample 0: 3 × 0.5 = 1.5 V and -1 × 0.25 = -0.25 A.
    EXPECT_EQ(lines[24], "0,1.5,,-0.25,,");

    FillRecord(2);
    WriteRecordCsv(Path("r.csv"));
    EXPECT_EQ(Lines(ReadAll(Path("r.csv"))).back(), "1,0.5,,-0.25,");

    // Texts on screen keep the locale's separator.
    Instrument_SetData.CT = 1.5f;
    form->Frame_Instrument_Options->Decode_Set_Data();
    EXPECT_EQ(form->Frame_Instrument_Options->sEdit9->Text(), "1,5");
}

TEST_F(Files, ShortFilesRaiseTheInputOutputErrorAndChangeNothing)
{
    FillMeasurement();
    FillRecord(2048);
    const std::string measurement = Image(Sampling_Data);
    const std::string record = Image(RecordData);
    const std::string panel3 = form->PanelText(3);
    // Each file is one byte shorter than a complete one: 2563 instead of 2564, and 9216063 instead
    // of 9216064.
    WriteAll(Path("short.qvm"), std::string(2563, 'a'));
    WriteAll(Path("short.qvr"), std::string(9216063, 'a'));

    form->Timer_UpdataDisplay->SetEnabled(false);
    // Three opens in turn: the short measurement, the short record and a record file that does not
    // exist.
    responder.FileAnswers = {Path("short.qvm"), Path("short.qvr"), Path("missing.qvr")};
    Press(form->sSpeedButton22);
    Press(form->sSpeedButton10);
    Press(form->sSpeedButton10);
    ASSERT_EQ(responder.Shown.size(), 3u);
    EXPECT_EQ(responder.Shown[0].Text, platform::ExceptionBoxText(platform::InOutErrorMessage(0, Path("short.qvm"))));
    EXPECT_EQ(responder.Shown[1].Text, platform::ExceptionBoxText(platform::InOutErrorMessage(0, Path("short.qvr"))));
    EXPECT_EQ(responder.Shown[0].Icon(), platform::MB_ICONSTOP);
    EXPECT_NE(responder.Shown[2].Text.find("missing.qvr"), std::string::npos);
    // A failed open leaves both records, the display timer and the panel text exactly as they
    // were.
    EXPECT_EQ(Image(Sampling_Data), measurement);
    EXPECT_EQ(Image(RecordData), record);
    EXPECT_FALSE(form->Timer_UpdataDisplay->Enabled());
    EXPECT_EQ(form->PanelText(3), panel3);
}

TEST_F(Files, RecordFileCountsBeyondTheArraysAreClampedToThem)
{
    FillRecord(0);
    // The counts are written to the file beyond anything the arrays hold; the open must clamp
    // them.
    RecordData.Total_Record_quantity = 0xFFFFFFFFu;
    RecordData.Point_Start = 0xFFFFFFF0u;
    RecordData.Display_Number = 9999;
    RecordData.Sampling_Rate = 0;
    WriteAll(Path("huge.qvr"), RecordFileImage());
    FillRecord(0);

    responder.FileAnswers = {Path("huge.qvr")};
    Press(form->sSpeedButton10);
    EXPECT_TRUE(responder.Shown.empty());
    const uint32_t total = RecordData.Total_Record_quantity;
    // The total is clamped to kRecordCapacity - 512, the start point to that total, and the
    // display count to 256. A rate of 0 is shown as 0, with no error.
    EXPECT_EQ(total, kRecordCapacity - 512);
    EXPECT_EQ(uint32_t{RecordData.Point_Start}, total);
    EXPECT_EQ(uint16_t{RecordData.Display_Number}, 256);
    EXPECT_EQ(form->PanelText(4), "Sampling Rate: 0SPS");

    // An export of the clamped recording reads inside the arrays.
    WriteRecordCsv(Path("huge.csv"));
    auto lines = PickLines(ReadAll(Path("huge.csv")), {0, 1});
    // Three blocks side by side. Row r holds samples r, r + kCsvRowsPerBlock and r + 2 ×
    // kCsvRowsPerBlock, so row 1 names the third block's first index.
    ASSERT_EQ(lines.count, kCsvRowsPerBlock + 1);
    EXPECT_EQ(lines.at[0], "N,CH1 Voltage(V),,CH1 Current(A),,N,CH1 Voltage(V),,CH1 Current(A),,N,CH1 Voltage(V),,CH1 Current(A)");
    const std::string& end = lines.at[kLastLine];
    EXPECT_EQ(end.substr(0, end.find(',')), std::to_string(kCsvRowsPerBlock - 1));
    EXPECT_NE(lines.at[1].find("," + std::to_string(2 * kCsvRowsPerBlock) + ","), std::string::npos) << lines.at[1];
}

TEST_F(Files, MeasurementCsvHasTheParameterLinesThenOneLinePerSample)
{
    Sampling_Data = {};
    Sampling_Data.U_rms = 230.1f;
    Sampling_Data.U_Frequency = 50;
    Sampling_Data.U_thdF = 0.0123f;
    Sampling_Data.I_Phase = -12.5f;
    // 1e-6 stored as a float and written in exponent form: 9.99999997475243E-7.
    Sampling_Data.Z = 0.000001f;
    Sampling_Data.WH = 1000000;
    Sampling_Data.dTime = 3600;
    Sampling_Data.UGene = 0.5f;
    // 0.1f is not exactly 0.1, so current sample 0 exports as 10 × 0.1f = 1.00000001490116.
    // Voltage sample 0 is 100 × 0.5 = 50.
    Sampling_Data.IGene = 0.1f;
    Sampling_Data.SamplingNumber = 2;
    Sampling_Data.u_Sampling[0] = 100;
    Sampling_Data.u_Sampling[1] = -3;
    Sampling_Data.i_Sampling[0] = 10;
    Sampling_Data.i_Sampling[1] = 0;

    responder.FileAnswers = {Path("m")};
    Press(form->sSpeedButton19);
    EXPECT_EQ(responder.FileDialogs[0].FileName, "TestFile");
    EXPECT_EQ(responder.FileDialogs[0].Filter, "CSV File(.csv)|*.csv");
    const std::vector<std::string> expected = {
        "Voltage",
        ",TRMS,230.100006103516,V,",
        ",Peak,0,V,",
        ",DC,0,V,",
        ",Frequency,50,HZ,",
        ",Crest Factor,0, ,",
        ",THD,0.0122999995946884, ,",
        "Current",
        ",TRMS,0,A,",
        ",Peak,0,A,",
        ",DC,0,A,",
        ",Phase,-12.5,deg,",
        ",Crest Factor,0, ,",
        ",THD,0, ,",
        "Power,0,W,",
        "ApparentPower,0,VA,",
        "ReactivePower,0,VAR,",
        "PF,0, ,",
        "Impedance,9.99999997475243E-7,\u03A9,",
        "AH,0,AH,",
        "WH,1000000,WH,",
        "Time,3600,S,",
        "Sampling points",
        "N,Voltage(V),,Current(A)",
        "0,50,,1.00000001490116,,",
        "1,-1.5,,0,,",
    };
    EXPECT_EQ(Lines(ReadAll(Path("m.csv"))), expected);
    EXPECT_TRUE(PauseFrames().empty()) << "the measurement export does not pause the link";

    // The arrays hold 512 samples, whatever the count says.
    Sampling_Data.SamplingNumber = 600;
    WriteMeasurementCsv(Path("long.csv"));
    const auto lines = Lines(ReadAll(Path("long.csv")));
    ASSERT_EQ(lines.size(), 24u + 512u);
    EXPECT_EQ(lines.back().substr(0, 4), "511,");
}

TEST_F(Files, RecordCsvWritesOneBlockBelowTheRowLimitAndTwoFromIt)
{
    FillRecord(3);
    responder.FileAnswers = {Path("r")};
    Press(form->sSpeedButton18);
    EXPECT_EQ(Lines(ReadAll(Path("r.csv"))),
              (std::vector<std::string>{"N,CH1 Voltage(V),,CH1 Current(A)", "0,0,,0,", "1,0.5,,-0.25,", "2,1,,-0.5,"}));

    RecordData.Total_Record_quantity = 0;
    WriteRecordCsv(Path("empty.csv"));
    // No samples: the header alone, still ended by CR LF.
    EXPECT_EQ(ReadAll(Path("empty.csv")), "N,CH1 Voltage(V),,CH1 Current(A)\r\n");

    // 1025 packets: the first 1026 rows carry a right block.
    RecordData.Total_Record_quantity = 1049600;
    WriteRecordCsv(Path("two.csv"));
    auto lines = PickLines(ReadAll(Path("two.csv")), {0, 1, 1026, 1027});
    ASSERT_EQ(lines.count, kCsvRowsPerBlock + 1);
    EXPECT_EQ(lines.at[0], "N,CH1 Voltage(V),,CH1 Current(A),,N,CH1 Voltage(V),,CH1 Current(A)");
    // Sample 1048574 holds 1048574 % 30000 = 28574 and -(1048574 % 20000) = -8574.
    EXPECT_EQ(lines.at[1], "0,0,,0,,1048574,14287,,-2143.5,");
    // Sample 1049599 holds 29599 × 0.5 = 14799.5 and -9599 × 0.25 = -2399.75.
    EXPECT_EQ(lines.at[1026], "1025,512.5,,-256.25,,1049599,14799.5,,-2399.75,");
    // From row 1026 on, the right block is a single space after the separators.
    EXPECT_EQ(lines.at[1027], "1026,513,,-256.5,, ");
    EXPECT_EQ(lines.at[kLastLine], "1048573,14286.5,,-2143.25,, ");

    // Exactly at the limit the layout is already two blocks, every right one blank.
    RecordData.Total_Record_quantity = kCsvRowsPerBlock;
    WriteRecordCsv(Path("limit.csv"));
    lines = PickLines(ReadAll(Path("limit.csv")), {0, 1});
    ASSERT_EQ(lines.count, kCsvRowsPerBlock + 1);
    EXPECT_EQ(lines.at[0], "N,CH1 Voltage(V),,CH1 Current(A),,N,CH1 Voltage(V),,CH1 Current(A)");
    EXPECT_EQ(lines.at[1], "0,0,,0,, ");
}

// Every save writes beside its file and replaces it only when complete: a
// disk that fills up during a save or an export is named ("Disk full:
// <file>"), the old file stays whole and nothing new is left; a pipe or a
// device under the name is refused in words without waiting, never opened
// and left as it was. The program runs on and nothing in memory is lost.
TEST_F(Files, AFailedSaveKeepsTheOldFileAndLeavesNothingNew)
{
    FillMeasurement();
    // 60000 samples make a record CSV of more than 1 MiB, so the 1 MiB room runs out in the middle
    // of the export.
    FillRecord(60000);  // its CSV is more than 1 MiB
    const std::string measurement = Image(Sampling_Data);
    const std::string record = Image(RecordData);
    auto entries = [this] { return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); };
    const struct {
        const char* name;
        platform::TSpeedButton* save;
        std::string ext;
        // Each room is smaller than the complete output: 1000 bytes against a 2564-byte
        // measurement, 100 bytes against the measurement CSV, and 1 MiB against the record file
        // and its export.
        size_t room;  // bytes written before the disk is full
    } saves[] = {
        {"measurement save", form->sSpeedButton21, ".qvm", 1000},
        {"record save", form->sSpeedButton11, ".qvr", 1 << 20},
        {"measurement CSV (the close's write)", form->sSpeedButton19, ".csv", 100},
        {"record CSV (a write mid-export)", form->sSpeedButton18, ".csv", 1 << 20},
    };
    for (const auto& save : saves) {
        std::vector<std::string> special{Path("pipe" + save.ext)};
        // Made only once per extension; the two CSV saves share the same pipe.
        if (!QFile::exists(QString::fromStdString(special[0]))) { ASSERT_EQ(::mkfifo(special[0].c_str(), 0644), 0); }
        special.push_back(Path("device" + save.ext));
        if (!QFile::exists(QString::fromStdString(special[1])) &&
            ::mknod(special[1].c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            special.pop_back();  // the machine lets no test make a device node

        const std::string file = Path(std::string("full ") + save.name + save.ext);
        WriteAll(file, "the old file");
        struct Target {
            std::string file, error;
            bool diskFull;
        };
        std::vector<Target> targets{{file, "Disk full: " + file, true}};
        for (const std::string& name : special) targets.push_back({name, "File access denied: " + name, false});
        for (const Target& target : targets) {
            SCOPED_TRACE(std::string(save.name) + " onto " + target.file);
            const QStringList before = entries();
            // The target's identity before the save; after it the target must be the same file,
            // not a replacement.
            const std::string identity = platformtest::Identity(target.file);
            platformtest::OpenWatch watch;
            ASSERT_TRUE(watch.Watch(target.file));
            responder.Shown.clear();
            responder.FileAnswers = {target.file};
            responder.Answers = {platform::IDYES};
            // Writes beyond the room fail as a full disk. Failing stops right after the click, so
            // the closing retry has room.
            if (target.diskFull) platform::FailWritesAfter(save.room, ENOSPC);
            Press(save.save);
            platform::StopFailingWrites();
            ASSERT_FALSE(responder.Shown.empty());
            EXPECT_EQ(responder.Shown.back().Text, platform::ExceptionBoxText(target.error));
            EXPECT_EQ(platformtest::Identity(target.file), identity);
            if (target.diskFull) {
                EXPECT_EQ(ReadAll(file), "the old file");
            } else {
                EXPECT_EQ(watch.Opens(), 0) << "opened";
            }
            // The folder lists the same entries as before, so no temporary or half-written file is
            // left.
            EXPECT_EQ(entries(), before) << "nothing new is left";
            EXPECT_EQ(Image(Sampling_Data), measurement);
            EXPECT_EQ(Image(RecordData), record);
        }

        // The program runs on: with room on the disk the same save works.
        responder.Shown.clear();
        responder.FileAnswers = {file};
        responder.Answers = {platform::IDYES};
        Press(save.save);
        ASSERT_EQ(responder.Shown.size(), 1u) << "only the overwrite question";
        // Proves the retry wrote more than the room the failing run had.
        EXPECT_GT(ReadAll(file).size(), save.room);
    }
}

// A record export of more than 1 MiB, read back row for row.
TEST_F(Files, ARecordCsvOfMoreThanOneMebibyteReadsBackRowForRow)
{
    const uint32_t n = 60000;
    FillRecord(n);
    RecordData.U1Gene = 0.1f;
    RecordData.I1Gene = 0.003f;
    responder.FileAnswers = {Path("big")};
    Press(form->sSpeedButton18);
    ASSERT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    const std::string text = ReadAll(Path("big.csv"));
    ASSERT_GT(text.size(), size_t{1} << 20);
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), n + 1);
    EXPECT_EQ(lines[0], "N,CH1 Voltage(V),,CH1 Current(A)");

    // Each row "<k>,<voltage>,,<current>,": the sample times its factor, to
    // the 15 digits the file keeps.
    auto close = [](double read, double want) { return std::fabs(read - want) <= 1e-13 * std::max(1.0, std::fabs(want)); };
    uint32_t bad = 0;
    std::string firstBad;
    for (uint32_t k = 0; k < n; ++k) {
        const std::string& line = lines[k + 1];
        const char* p = line.data();
        const char* end = p + line.size();
        uint32_t index = 0;
        double u = 0, i = 0;
        auto r = std::from_chars(p, end, index);
        // The row number must equal k and be followed by a comma with more text after it.
        bool ok = r.ec == std::errc() && index == k && end - r.ptr > 1 && *r.ptr == ',';
        if (ok) {
            r = std::from_chars(r.ptr + 1, end, u);
            // Exactly two commas separate the voltage from the current.
            ok = r.ec == std::errc() && end - r.ptr > 2 && r.ptr[0] == ',' && r.ptr[1] == ',';
        }
        if (ok) {
            r = std::from_chars(r.ptr + 2, end, i);
            // Nothing may follow the current but one comma.
            ok = r.ec == std::errc() && end - r.ptr == 1 && *r.ptr == ',';
        }
        ok = ok && close(u, RecordData.U1_Sampling[k] * static_cast<double>(RecordData.U1Gene)) &&
             close(i, RecordData.I1_Sampling[k] * static_cast<double>(RecordData.I1Gene));
        // Counts every wrong row but keeps only the first for the message, so the test does not
        // print 60000 failures.
        if (!ok && bad++ == 0) firstBad = line;
    }
    EXPECT_EQ(bad, 0u) << "first wrong row: " << firstBad;
}

class CommandLine : public Files {
protected:
    // Empty, so the program starts only in Start, after the arguments are set.
    void SetUp() override {}
    void Start(const std::string& argument)
    {
        platform::SetProgramArguments({"Ovindra", argument});
        StartSim();
        StartProgram();
    }
};

TEST_F(CommandLine, AQuotedRecordFileNameOpensTheRecordOnTheRecordTab)
{
    FillRecord(4096);
    // A name with a space and an upper-case ending, passed as one argument. The ending is matched
    // ignoring case.
    const std::string name = Path("my record.QVR");
    WriteAll(name, RecordFileImage());
    const std::string expected = Image(RecordData);
    FillRecord(0);

    Start(name);
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    EXPECT_EQ(Image(RecordData), expected);
    // Opening a record from the command line moves to tab 3 with the record frame shown, unlike an
    // open by button, where the tab stays.
    EXPECT_EQ(form->sPageControl2->TabIndex(), 3);
    EXPECT_EQ(uint16_t{DisplayControl.First_level_menu}, 3);
    EXPECT_TRUE(form->Frame_Record1->Visible());
    EXPECT_FALSE(form->Frame_Test1->Visible());
    EXPECT_EQ(form->PanelText(3), "Total Sampling Points: 4096");
    EXPECT_EQ(form->Frame_Record1->sScrollBar1->Position(), 300);
}

TEST_F(CommandLine, AMeasurementFileOpensOnTheMeasureTab)
{
    FillMeasurement();
    const std::string expected = Image(Sampling_Data);
    WriteAll(Path("m.Qvm"), expected);
    std::memset(&Sampling_Data, 0, sizeof Sampling_Data);

    Start(Path("m.Qvm"));
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    EXPECT_EQ(Image(Sampling_Data), expected);
    EXPECT_EQ(form->sPageControl2->TabIndex(), 2);
    EXPECT_TRUE(form->Timer_UpdataDisplay->Enabled());
}

TEST_F(CommandLine, AnotherEndingOpensNothingAndSaysNothing)
{
    FillMeasurement();
    const std::string image = Image(Sampling_Data);
    WriteAll(Path("m.txt"), image);
    std::memset(&Sampling_Data, 0, sizeof Sampling_Data);

    Start(Path("m.txt"));
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
    // Neither taken as a measurement nor opened as a record (the program
    // starts on the measure tab, so only the data tell the measurement).
    EXPECT_NE(std::memcmp(&Sampling_Data, image.data(), kSamplingRegisterBytes), 0);
    EXPECT_NE(form->sPageControl2->TabIndex(), 3) << "not on the record tab";
}

class PlainPort : public Files {
protected:
    // As in Files, but on a plain serial port 3, with the settings file naming that port and baud
    // setting.
    void SetUp() override
    {
        sim::SimOptions options;
        options.usbPort = false;
        StartSim(options, 3);
        WriteSettings("[CommPort]\r\nPort=3\r\n[CommBaudrate]\r\nBaudrate=7\r\n");
        StartProgram();
        ASSERT_TRUE(WaitPanel(0, dString[5]));
        ASSERT_TRUE(WaitLinkIdle());  // the start-up's replies are in
        analyser->ClearLog();
    }
};

TEST_F(PlainPort, SavingARecordSendsNothingAndLeavesTheTimersAlone)
{
    // The port in use is not of type 1. On it, saving a record sends no pause or resume and leaves
    // both timers running during the overwrite question.
    ASSERT_NE(CommPortType, 1);
    FillRecord(1024);
    form->Quirn_Connection_Timer1->SetEnabled(true);
    form->Frame_Options->Timer1->SetEnabled(true);
    bool keepAliveDuring = false;
    responder.WhileOpen = [&](const platform::MessageBoxRequest&) { keepAliveDuring = form->Quirn_Connection_Timer1->Enabled(); };
    WriteAll(Path("r.qvr"), "x");
    responder.FileAnswers = {Path("r.qvr")};
    responder.Answers = {platform::IDYES};
    Press(form->sSpeedButton11);
    EXPECT_EQ(ReadAll(Path("r.qvr")).size(), 9216064u);
    EXPECT_TRUE(keepAliveDuring);
    EXPECT_TRUE(form->Frame_Options->Timer1->Enabled());
    PumpFor(300);
    EXPECT_TRUE(PauseFrames().empty());
}
