// Recording end to end against the simulated slaves: a recording read back
// row for row and exported, the final saves (stop, close, the row limit, a
// vanished port), the new-file command's cancel, No and failure, a disk that
// fills during a recording and at its end, a file moved away, the start
// without a file, bad slave values, and a record file named on the command
// line.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "platform/ComCtrls.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"
#include "recorder/records/RecordFile.h"
#include "recorder/records/RecordSet.h"
#include "tests/platform/SpecialFiles.h"
#include "tests/recorder/RekvarFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UserInput.h"

using namespace rekvar;
using namespace rekvartest;
using testsupport::PumpUntil;

namespace {

std::string ReadAll(const std::string& path) { return testsupport::ReadFileBytes(path); }

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Writes fail with a full disk after `bytes` more bytes, for its lifetime.
struct DiskFullAfter {
    explicit DiskFullAfter(size_t bytes) { platform::FailWritesAfter(bytes, ENOSPC); }
    ~DiskFullAfter() { platform::StopFailingWrites(); }
};

int32_t LastTotal(const std::string& bytes)
{
    int32_t total = -1;
    if (bytes.size() >= size_t(kRecordBlockSize)) std::memcpy(&total, bytes.data() + bytes.size() - 4, 4);
    return total;
}

class RekvarRecording : public Rekvar {
protected:
    // Bus mode, channels A (slave 1, RMS voltage) and B (slave 2, peak
    // voltage); sample step 1 s, save step 60 s.
    void Start(int sampleStep = 1)
    {
        StartSim();
        WriteSettings(SettingsFor(1, {{0, "1", 0}, {1, "2", 1}},
                                  "[SampleStep]\r\nTime=" + std::to_string(sampleStep) + "\r\n[SaveStep]\r\nTime=2\r\n"));
        StartProgram();
    }
    std::string Path(const std::string& name) const { return folder.filePath(QString::fromStdString(name)).toStdString(); }

    // The new-file command answered with a name (or "" for cancel).
    void NewFile(const std::string& answer)
    {
        responder.FileAnswers.push_back(answer);
        platform::Dispatch([this] { form->SeSkinSpeedButton1->Click(); });
    }
    void StartRecording() { platform::Dispatch([this] { form->SeSkinSpeedButton8->Click(); }); }
    void StopRecording() { platform::Dispatch([this] { form->SeSkinSpeedButton9->Click(); }); }
    // A new file, then a recording whose rows come every 40 ms (the save
    // step stays 60 s).
    void RecordInto(const std::string& name)
    {
        NewFile(Path(name));
        StartRecording();
        form->RecordTimer->SetInterval(40);
    }
    bool WaitRows(int32_t n, int ms = 15000)
    {
        return PumpUntil([n] { return LiveRecord.Count >= n; }, ms);
    }
};

TEST_F(RekvarRecording, ARecordingIsSavedAtTheStopReadBackRowForRowAndExported)
{
    Start();
    RecSetForm->PlaceEdit(0)->SetText("Boiler, \"top\"");
    RecSetForm->UnitEdit(1)->SetText("V");
    NewFile(Path("run"));
    ASSERT_EQ(responder.FileDialogs.size(), 1u);
    EXPECT_EQ(responder.FileDialogs[0].Title, "New Record");
    EXPECT_EQ(responder.FileDialogs[0].FileName, "RecordFile.qkr");
    const std::string file = Path("run.qkr");
    EXPECT_EQ(LiveRecord.FileName, file);
    EXPECT_EQ(LiveRecord.FileValid, -1);
    EXPECT_EQ(LiveRecord.PlaceNames[0], "Boiler, \"top\"");
    EXPECT_TRUE(form->SeSkinSpeedButton8->Enabled());
    EXPECT_EQ(form->SeSkinPageControl1->TabIndex(), 1);
    EXPECT_TRUE(form->SeSkinToolBar2->Visible());
    EXPECT_EQ(ReadAll(file).size(), size_t(kRecordBlockSize));

    StartRecording();
    EXPECT_TRUE(form->RecordTimer->Enabled());
    EXPECT_TRUE(form->TimerSave->Enabled());
    EXPECT_TRUE(form->GridTimer->Enabled());
    for (int n : {5, 6, 7, 8}) EXPECT_FALSE(form->SeSkinSpeedButton[size_t(n)]->Enabled()) << n;
    EXPECT_TRUE(form->SeSkinSpeedButton9->Enabled());
    form->RecordTimer->SetInterval(40);  // rows faster than the sample step; the save step stays 60 s
    ASSERT_TRUE(WaitRows(12));
    StopRecording();
    const int32_t rows = LiveRecord.Count;
    EXPECT_FALSE(form->RecordTimer->Enabled());
    EXPECT_FALSE(form->TimerSave->Enabled());
    EXPECT_FALSE(form->SeSkinSpeedButton9->Enabled());
    EXPECT_FALSE(form->SeSkinSpeedButton8->Enabled());
    EXPECT_EQ(SamplingMode, 0);
    EXPECT_TRUE(responder.Shown.empty());
    // Bus-mode rows hold what the link read.
    EXPECT_NE(LiveRecord.ChannelData[0][size_t(rows - 1)], 0.0f);
    EXPECT_TRUE(std::isnan(LiveRecord.ChannelData[5][size_t(rows - 1)]));  // channel F never read: no value
    EXPECT_EQ(LastTotal(ReadAll(file)), rows);

    responder.FileAnswers.push_back(file);
    platform::Dispatch([this] { form->SeSkinSpeedButton2->Click(); });
    EXPECT_EQ(OpenRecord.FileValid, -1);
    ASSERT_EQ(OpenRecord.ShowCount, rows);
    for (int i = 0; i < rows; ++i) {
        for (int c = 0; c < kRecordChannels; ++c)
            ASSERT_EQ(std::bit_cast<uint32_t>(OpenRecord.ChannelData[size_t(c)][size_t(i)]),
                      std::bit_cast<uint32_t>(LiveRecord.ChannelData[size_t(c)][size_t(i)]));  // no value too
        ASSERT_EQ(OpenRecord.TimeStamps[size_t(i)], LiveRecord.TimeStamps[size_t(i)]);
    }
    EXPECT_EQ(OpenRecord.PlaceNames[0], "Boiler, \"top\"");
    ASSERT_NE(form->OpenRow(0).PlaceName, nullptr);
    EXPECT_EQ(form->OpenRow(0).PlaceName->Caption(), "Boiler, \"top\"");
    EXPECT_EQ(OpenRecord.Units[1], "V");
    EXPECT_EQ(form->PanelText(2), "Display Step:1");  // the opened view's redraw has the status bar
    EXPECT_EQ(form->SeSkinPageControl1->TabIndex(), 2);
    EXPECT_FALSE(form->SeSkinToolBar2->Visible());
    EXPECT_TRUE(form->SeSkinToolBar5->Visible());

    // On the opened page the opened recording is exported, every row.
    responder.FileAnswers.push_back(Path("out"));
    platform::Dispatch([this] { form->ExportExcel1->Click(); });
    EXPECT_EQ(responder.Texts().back(), "   Export completed.   ");
    const std::vector<std::string> lines = Lines(ReadAll(Path("out.csv")));
    ASSERT_EQ(lines.size(), size_t(rows) + 1);
    EXPECT_EQ(lines[0].rfind("Index,Time,\"CH1:Boiler, \"\"top\"\"\",CH2:2,", 0), 0u) << lines[0];  // a missing key reads "2"
    for (int i = 1; i <= rows; ++i) {
        EXPECT_EQ(std::count(lines[size_t(i)].begin(), lines[size_t(i)].end(), ','), 14) << lines[size_t(i)];
        EXPECT_EQ(lines[size_t(i)].rfind(std::to_string(i - 1) + ",", 0), 0u);
    }
    // A second export to the same name: No writes nothing and shows nothing.
    const size_t shown = responder.Shown.size();
    responder.FileAnswers.push_back(Path("out.CSV"));
    responder.Answers.push_back(platform::IDNO);
    WriteAll(Path("out.CSV"), "keep");
    platform::Dispatch([this] { form->ExportExcel1->Click(); });
    ASSERT_EQ(responder.Shown.size(), shown + 1);
    EXPECT_EQ(responder.Shown.back().Text, "  File already exists, overwrite?  ");
    EXPECT_EQ(responder.Shown.back().Owner, nullptr);
    EXPECT_EQ(ReadAll(Path("out.CSV")), "keep");
}

TEST_F(RekvarRecording, ClosingTheWindowSavesTheRowsOrAsksWithNoAsTheDefault)
{
    Start();
    RecordInto("close.qkr");
    ASSERT_TRUE(WaitRows(6));
    bool canClose = false;
    form->FormCloseQuery(form, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(LastTotal(ReadAll(Path("close.qkr"))), LiveRecord.Count);
    EXPECT_TRUE(responder.Shown.empty());

    // A close whose save is the first to fail: one box names the failure and
    // asks, with No as its default; No keeps the window.
    ASSERT_TRUE(WaitRows(LiveRecord.Count + 1));
    {
        DiskFullAfter disk(0);
        responder.Answers.push_back(platform::IDNO);
        platform::Dispatch([&] { form->FormCloseQuery(form, canClose); });
    }
    EXPECT_FALSE(canClose);
    ASSERT_EQ(responder.Shown.size(), 1u);
    EXPECT_EQ(responder.Shown[0].Text,
              "Disk full: " + Path("close.qkr") + ".\r\r  Rows not saved will be lost. Close anyway?  ");
    EXPECT_EQ(responder.Shown[0].DefaultButton(), 1u);
}

// The texts the saves, the record reader and the settings dialog write come
// in the chosen language, as every other text does.
TEST_F(RekvarRecording, SaveBoxesStatusAndRefusalsSpeakTheChosenLanguage)
{
    Start();
    platform::Dispatch([this] { form->Chinese1->Click(); });
    RecordInto("cn.qkr");
    ASSERT_TRUE(WaitRows(3));
    bool canClose = true;
    {
        DiskFullAfter disk(0);
        responder.Answers.push_back(platform::IDNO);
        platform::Dispatch([&] { form->FormCloseQuery(form, canClose); });
        EXPECT_FALSE(canClose);
        EXPECT_EQ(form->PanelText(1).rfind("未保存的行数： ", 0), 0u) << form->PanelText(1);
    }
    ASSERT_EQ(responder.Shown.size(), 1u);
    EXPECT_EQ(responder.Shown[0].Text, "磁盘已满: " + Path("cn.qkr") + ".\r\r  未保存的数据将会丢失。仍要关闭吗？  ");
    EXPECT_EQ(responder.Shown[0].Caption, "数据未保存");
    StopRecording();

    platform::Dispatch([this] { form->ChineseTraditional1->Click(); });
    WriteAll(Path("short.qkr"), "short");
    responder.Shown.clear();
    platform::Dispatch([this] { form->ReadRecordFile(Path("short.qkr")); });
    RecSetForm->SlaveEdit(1)->SetText("0");
    platform::Dispatch([] { RecSetForm->Button1->Click(); });
    ASSERT_EQ(responder.Shown.size(), 2u);
    EXPECT_EQ(responder.Shown[0].Text, "  無效的記錄檔！  ");
    EXPECT_EQ(responder.Shown[1].Text, "通道 B：從機位址必須是 1 到 247 之間的整數。");
    EXPECT_EQ(responder.Shown[1].Caption, RecSetForm->Caption());
}

TEST_F(RekvarRecording, NewFileCancelledOrRefusedChangesNoRecordData)
{
    Start();
    NewFile(Path("first.qkr"));
    const std::string first = Path("first.qkr");
    for (int i = 0; i < 2500; ++i) LiveRecord.ChannelData[0][size_t(i)] = float(i);
    LiveRecord.Count = LiveRecord.ShowCount = 2500;
    for (int k : {1000, 2000, 2500}) {
        LiveRecord.Count = k;
        form->TimerSaveTimer(form->TimerSave);
    }
    form->TimerSave->SetEnabled(true);  // left on, as after sampling stopped under a recording
    const std::string before = ReadAll(first);
    ASSERT_EQ(before.size(), size_t(3 * kRecordBlockSize));
    WriteAll(Path("other.qkr"), "other");
    form->SeSkinPageControl1->SetActivePageIndex(0);

    RecSetForm->PlaceEdit(0)->SetText("new name");
    NewFile("");  // cancel
    EXPECT_EQ(form->SeSkinPageControl1->TabIndex(), 1);  // the page is shown all the same
    responder.Answers.push_back(platform::IDNO);
    NewFile(Path("other"));
    EXPECT_EQ(responder.Shown.back().Text, "  File already exists, overwrite?  ");
    EXPECT_EQ(responder.Shown.back().Caption, "File exists");
    EXPECT_EQ(responder.Shown.back().Owner, static_cast<const platform::TComponent*>(form));
    EXPECT_EQ(ReadAll(Path("other.qkr")), "other");
    EXPECT_EQ(LiveRecord.Count, 2500);
    EXPECT_EQ(LiveRecord.FileName, first);
    form->TimerSaveTimer(form->TimerSave);
    EXPECT_EQ(ReadAll(first), before);
}

TEST_F(RekvarRecording, ANewFileDuringARecordingTakesTheRowsFromThereOn)
{
    Start();
    RecordInto("a.qkr");
    ASSERT_TRUE(WaitRows(5));
    // Rows go on while the dialog is open.
    responder.WhileOpen = [](const platform::MessageBoxRequest&) {
        const int32_t n = LiveRecord.Count;
        PumpUntil([n] { return LiveRecord.Count >= n + 2; }, 5000);
    };
    WriteAll(Path("b.qkr"), "old");
    responder.Answers.push_back(platform::IDYES);
    NewFile(Path("b.qkr"));
    const int32_t rowsOfA = LastTotal(ReadAll(Path("a.qkr")));
    EXPECT_GE(rowsOfA, 7);
    EXPECT_EQ(LiveRecord.FileName, Path("b.qkr"));
    EXPECT_LT(LiveRecord.Count, 2);  // from row 0 in the new file
    EXPECT_TRUE(form->RecordTimer->Enabled());
    EXPECT_FALSE(form->SeSkinSpeedButton8->Enabled());  // never while recording
    ASSERT_TRUE(WaitRows(3));
    StopRecording();
    EXPECT_EQ(LastTotal(ReadAll(Path("b.qkr"))), LiveRecord.Count);
    EXPECT_EQ(LastTotal(ReadAll(Path("a.qkr"))), rowsOfA);
}

TEST_F(RekvarRecording, ANewFileThatCannotBeWrittenChangesNothing)
{
    Start();
    NewFile(Path("a.qkr"));
    ASSERT_TRUE(form->SeSkinSpeedButton8->Enabled());
    // The file is created, then block 0 meets a full disk.
    const std::string full = Path("full.qkr");
    {
        DiskFullAfter disk(1000);
        NewFile(full);
    }
    ASSERT_EQ(responder.Texts(), std::vector<std::string>{"Disk full: " + full + "."});
    EXPECT_FALSE(platform::FileExists(full));  // nothing of it is left
    EXPECT_EQ(LiveRecord.FileValid, -1);
    EXPECT_EQ(LiveRecord.FileName, Path("a.qkr"));
    EXPECT_TRUE(form->SeSkinSpeedButton8->Enabled());
    // Links that every save refuses to follow: in a circle, and another
    // user's link in a sticky folder that everyone may write (it could aim
    // the record at any file of the user's). Refused as every save refuses
    // them; the link and the file it names stay as they were.
    const std::string circle = Path("circle.qkr");
    ASSERT_EQ(::symlink("circle.qkr", circle.c_str()), 0);
    std::vector<std::string> refused{circle};
    const std::string mine = Path("mine.qkr");
    WriteAll(mine, "mine");
    if (::geteuid() == 0) {
        const std::string shared = Path("shared");
        ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        const std::string planted = shared + "/planted.qkr";
        ASSERT_EQ(::symlink(mine.c_str(), planted.c_str()), 0);
        ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
        refused.push_back(planted);
    }
    for (const std::string& link : refused) {
        SCOPED_TRACE(link);
        const std::string before = platformtest::Identity(link);
        responder.Shown.clear();
        // The overwrite question comes where the name leads to a file.
        std::vector<std::string> boxes;
        if (platform::FileExists(link)) {
            boxes.push_back("  File already exists, overwrite?  ");
            responder.Answers.push_back(platform::IDYES);
        }
        boxes.push_back(platform::ExceptionBoxText("File access denied: " + link));
        NewFile(link);
        EXPECT_EQ(responder.Texts(), boxes);
        EXPECT_EQ(platformtest::Identity(link), before);
        EXPECT_TRUE(ReadAll(mine) == "mine") << "the file the link names was written";
        EXPECT_EQ(LiveRecord.FileName, Path("a.qkr"));
    }
    // The recording goes into the file it had.
    StartRecording();
    ASSERT_TRUE(WaitRows(2));
    StopRecording();
    EXPECT_EQ(LastTotal(ReadAll(Path("a.qkr"))), LiveRecord.Count);
}

// A disk that fills during a recording: the save's error box once, the rows
// kept and counted in the status bar, the file as it was; once a save
// succeeds the count goes and the next failure is said again; the stop's
// save that fails shows its box and the recording ends all the same.
TEST_F(RekvarRecording, ADiskFullDuringARecordingIsSaidOnceAndTheRowsWaitInMemory)
{
    Start();
    RecordInto("d.qkr");
    const std::string file = Path("d.qkr");
    const std::string box = "Disk full: " + file + ".";
    ASSERT_TRUE(WaitRows(3));
    platform::Dispatch([this] { form->TimerSaveTimer(form->TimerSave); });
    const std::string before = ReadAll(file);
    const int32_t saved = LastTotal(before);
    ASSERT_GE(saved, 3);
    form->TimerSave->SetInterval(30);  // save ticks between the rows from now on
    // Ticks and rows go on while a box is open.
    responder.WhileOpen = [this](const platform::MessageBoxRequest&) {
        const int32_t n = LiveRecord.Count;
        if (form->RecordTimer->Enabled()) PumpUntil([n] { return LiveRecord.Count >= n + 5; }, 5000);
    };
    {
        DiskFullAfter disk(0);
        ASSERT_TRUE(PumpUntil([this] { return !responder.Shown.empty(); }, 5000));
        const int32_t n = LiveRecord.Count;
        ASSERT_TRUE(WaitRows(n + 10));  // many failing save ticks
        EXPECT_EQ(responder.Texts(), std::vector<std::string>{box});
        EXPECT_FALSE(form->ProgressBar1->Visible());
        EXPECT_EQ(form->PanelText(1).rfind("Rows not saved: ", 0), 0u) << form->PanelText(1);
        EXPECT_EQ(ReadAll(file), before);
    }
    // A save that succeeds.
    ASSERT_TRUE(PumpUntil([this] { return form->PanelText(1).empty(); }, 5000));
    EXPECT_TRUE(form->ProgressBar1->Visible());
    EXPECT_GT(LastTotal(ReadAll(file)), saved);
    {
        DiskFullAfter disk(0);
        ASSERT_TRUE(PumpUntil([this] { return responder.Shown.size() == 2; }, 5000));
        const int32_t inFile = LastTotal(ReadAll(file));
        StopRecording();
        EXPECT_EQ(responder.Texts(), (std::vector<std::string>{box, box, box}));
        EXPECT_FALSE(form->RecordTimer->Enabled());
        EXPECT_FALSE(form->TimerSave->Enabled());
        EXPECT_FALSE(form->SeSkinSpeedButton9->Enabled());
        EXPECT_EQ(SamplingMode, 0);
        EXPECT_EQ(LastTotal(ReadAll(file)), inFile);
        EXPECT_EQ(form->PanelText(1), "Rows not saved: " + std::to_string(LiveRecord.Count - inFile));
        // Closing would lose them: the user is asked in one box (the failure
        // was said), No is its default, and No keeps the window.
        for (const int answer : {platform::IDNO, platform::IDYES}) {
            responder.Answers.push_back(answer);
            const size_t shown = responder.Shown.size();
            bool canClose = answer == platform::IDNO;
            platform::Dispatch([&] { form->FormCloseQuery(form, canClose); });
            EXPECT_EQ(canClose, answer == platform::IDYES);
            ASSERT_EQ(responder.Shown.size(), shown + 1);
            EXPECT_EQ(responder.Shown.back().Text, "  Rows not saved will be lost. Close anyway?  ");
            EXPECT_EQ(responder.Shown.back().Buttons(), unsigned(platform::MB_YESNO));
            EXPECT_EQ(responder.Shown.back().DefaultButton(), 1u);  // No
        }
        EXPECT_EQ(LastTotal(ReadAll(file)), inFile);
        responder.Shown.clear();
    }
    // Nothing recorded was lost: with room again, every row reaches the file.
    platform::Dispatch([this] { form->TimerSaveTimer(form->TimerSave); });
    EXPECT_TRUE(responder.Shown.empty());
    responder.FileAnswers.push_back(file);
    platform::Dispatch([this] { form->SeSkinSpeedButton2->Click(); });
    ASSERT_EQ(OpenRecord.ShowCount, LiveRecord.Count);
    for (int i = 0; i < LiveRecord.Count; ++i) {
        ASSERT_EQ(OpenRecord.TimeStamps[size_t(i)], LiveRecord.TimeStamps[size_t(i)]) << i;
        for (int c = 0; c < kRecordChannels; ++c)
            ASSERT_EQ(std::bit_cast<uint32_t>(OpenRecord.ChannelData[size_t(c)][size_t(i)]),
                      std::bit_cast<uint32_t>(LiveRecord.ChannelData[size_t(c)][size_t(i)]))
                << i;  // no value too
    }
}

// The link gives up on silent slaves while the save fails: one box for the
// save, however long it stays open, then the link's own, and the recording
// has ended with its rows in memory.
TEST_F(RekvarRecording, AGiveUpWhoseSaveFailsShowsOneBox)
{
    Start();
    RecordInto("g.qkr");
    ASSERT_TRUE(WaitRows(3));
    const std::string file = Path("g.qkr");
    // The save's box stays open for longer than the repeats' second.
    responder.WhileOpen = [](const platform::MessageBoxRequest& r) {
        if (r.Text.rfind("Disk full", 0) == 0) testsupport::PumpFor(3000);
    };
    DiskFullAfter disk(0);
    slaves->Vanish();
    ASSERT_TRUE(PumpUntil([this] { return responder.Shown.size() >= 2; }, 20000));
    testsupport::PumpFor(1500);  // nothing more comes
    EXPECT_EQ(responder.Texts(),
              (std::vector<std::string>{"Disk full: " + file + ".", "  Communication failure, recording stop!   "}));
    EXPECT_FALSE(form->RecordTimer->Enabled());
    EXPECT_FALSE(form->TimerSave->Enabled());
    EXPECT_EQ(SamplingMode, 0);
    EXPECT_GT(LiveRecord.Count, LastTotal(ReadAll(file)));
}

// A record file moved away during a recording: the next save writes the
// whole recording anew under its name and says so once.
TEST_F(RekvarRecording, AMovedRecordFileIsWrittenAnewAndSaidOnce)
{
    Start();
    RecordInto("m.qkr");
    const std::string file = Path("m.qkr");
    ASSERT_TRUE(WaitRows(3));
    platform::Dispatch([this] { form->TimerSaveTimer(form->TimerSave); });
    const std::string before = ReadAll(file);
    ASSERT_EQ(::rename(file.c_str(), Path("moved.qkr").c_str()), 0);
    ASSERT_TRUE(WaitRows(LiveRecord.Count + 2));
    platform::Dispatch([this] { form->TimerSaveTimer(form->TimerSave); });
    platform::Dispatch([this] { form->TimerSaveTimer(form->TimerSave); });
    EXPECT_EQ(responder.Texts(),
              std::vector<std::string>{
                  "The record file was moved, deleted or replaced; the whole recording was written anew: " + file});
    StopRecording();
    EXPECT_EQ(responder.Shown.size(), 1u);
    EXPECT_EQ(LastTotal(ReadAll(file)), LiveRecord.Count);
    EXPECT_EQ(ReadAll(Path("moved.qkr")), before);
}

// Links planted at the record's name during a recording, as anyone who may
// write to its folder could: a symbolic link to another file, then a hard
// link to another record file; then a second name given to the record file
// itself. The next save replaces the link with the whole recording in a
// regular file of its own and says what happened; the file the link led to
// (the second name) keeps what it had.
TEST_F(RekvarRecording, ALinkPlantedAtTheRecordsNameIsReplacedNeverWrittenThrough)
{
    Start();
    RecordInto("rec.qkr");
    const std::string file = Path("rec.qkr");
    const std::string victim = Path("victim.txt");
    const std::string other = Path("other.qkr");
    WriteAll(victim, "VICTIM");
    const std::string otherBytes(size_t(kRecordBlockSize), 'o');
    WriteAll(other, otherBytes);
    int32_t saved = -1;
    auto save = [&] {
        ASSERT_TRUE(WaitRows(LiveRecord.Count + 2));
        platform::Dispatch([&] {
            form->TimerSaveTimer(form->TimerSave);
            saved = LiveRecord.Count;
        });
    };
    const std::string anew = "The record file was moved, deleted or replaced; the whole recording was written anew: " + file;
    const std::string second =
        "The record file was given a second name; the whole recording was written anew into a file of its own: " + file;
    const struct {
        const char* what;
        std::string target, bytes;  // bytes "": what the record file held
        int (*plant)(const char* target, const char* name);
        bool replaces;  // the record file's name is taken from it first
        const std::string& box;
    } cases[] = {
        {"symbolic link", victim, "VICTIM", [](const char*, const char* name) { return ::symlink("victim.txt", name); },
         true, anew},
        {"hard link", other, otherBytes, [](const char* target, const char* name) { return ::link(target, name); }, true,
         anew},
        {"second name", Path("second.qkr"), "",
         [](const char* target, const char* name) { return ::link(name, target); }, false, second},
    };
    std::vector<std::string> boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        save();
        ASSERT_EQ(responder.Texts(), boxes) << "an ordinary save";
        const std::string bytes = c.bytes.empty() ? ReadAll(file) : c.bytes;
        if (c.replaces) { ASSERT_EQ(::unlink(file.c_str()), 0); }
        ASSERT_EQ(c.plant(c.target.c_str(), file.c_str()), 0);
        save();
        boxes.push_back(c.box);
        EXPECT_EQ(responder.Texts(), boxes);
        EXPECT_EQ(ReadAll(c.target), bytes) << "the other file is untouched";
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u) << "a file of its own";
        EXPECT_EQ(LastTotal(ReadAll(file)), saved);
    }
    save();
    StopRecording();
    EXPECT_EQ(responder.Texts(), boxes);
    EXPECT_EQ(LastTotal(ReadAll(file)), LiveRecord.Count);
    EXPECT_EQ(ReadAll(victim), "VICTIM");
    EXPECT_EQ(ReadAll(other), otherBytes);
}

// A new record file named through a symbolic link records into the file the
// link names: the saves go on there without a word, and the link stays.
TEST_F(RekvarRecording, ARecordNamedThroughASymbolicLinkGoesIntoTheFileItNames)
{
    Start();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("store"))));
    const std::string link = Path("link.qkr");
    ASSERT_EQ(::symlink("store/rec.qkr", link.c_str()), 0);
    RecordInto("link.qkr");
    ASSERT_TRUE(WaitRows(3));
    platform::Dispatch([this] { form->TimerSaveTimer(form->TimerSave); });
    ASSERT_TRUE(WaitRows(LiveRecord.Count + 2));
    StopRecording();
    EXPECT_EQ(responder.Texts(), std::vector<std::string>{});
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    EXPECT_EQ(LastTotal(ReadAll(Path("store/rec.qkr"))), LiveRecord.Count);
}

TEST_F(RekvarRecording, StartWithoutAFileThenTheFirstRow)
{
    Start();
    StartRecording();
    ASSERT_EQ(responder.Texts(), std::vector<std::string>{"    New record file please!   "});
    EXPECT_EQ(SamplingMode, 2);  // the sampling goes on
    EXPECT_FALSE(form->RecordTimer->Enabled());

    NewFile(Path("one.qkr"));
    responder.FileAnswers.push_back(Path("empty.csv"));
    platform::Dispatch([this] { form->ExportExcel1->Click(); });
    EXPECT_EQ(Lines(ReadAll(Path("empty.csv"))).size(), 1u);  // the header alone

    StartRecording();
    ASSERT_TRUE(WaitRows(1, 5000));
    StopRecording();
    // A busy machine may run a late row tick before the stop: every row
    // made is in the file and the export, from the first on.
    const int rows = LiveRecord.Count;
    EXPECT_GE(rows, 1);
    EXPECT_EQ(LastTotal(ReadAll(Path("one.qkr"))), rows);
    form->SeSkinPageControl1->SetActivePageIndex(0);  // the Panel page exports the live recording
    responder.FileAnswers.push_back(Path("one.csv"));
    platform::Dispatch([this] { form->ExportExcel1->Click(); });
    EXPECT_EQ(Lines(ReadAll(Path("one.csv"))).size(), static_cast<size_t>(rows) + 1);
}

TEST_F(RekvarRecording, NotANumberAndHugeSlaveValuesAreRecorded)
{
    Start();
    slaves->SetValue(1, 0, std::numeric_limits<float>::quiet_NaN());
    slaves->SetValue(2, 1, 1e30f);
    RecordInto("odd.qkr");
    ASSERT_TRUE(PumpUntil([] { return LiveRecord.Count >= 3 && std::isnan(LiveRecord.ChannelData[0][size_t(LiveRecord.Count - 1)]); }, 15000));
    ASSERT_TRUE(PumpUntil([] { return LiveRecord.ChannelData[1][size_t(LiveRecord.Count - 1)] == 1e30f; }, 15000));
    StopRecording();
    EXPECT_TRUE(responder.Shown.empty()) << responder.Texts().front();
}

TEST_F(RekvarRecording, AVanishedPortEndsTheRecordingAndTheFileHoldsEveryRow)
{
    Start();
    RecordInto("gone.qkr");
    ASSERT_TRUE(WaitRows(5));
    slaves->Vanish();
    ASSERT_TRUE(PumpUntil([this] { return !responder.Shown.empty(); }, 15000));
    EXPECT_EQ(responder.Shown[0].Text, "  Communication failure, recording stop!   ");
    EXPECT_FALSE(form->RecordTimer->Enabled());
    EXPECT_FALSE(form->TimerSave->Enabled());
    EXPECT_EQ(SamplingMode, 0);
    EXPECT_EQ(LastTotal(ReadAll(Path("gone.qkr"))), LiveRecord.Count);
}

TEST_F(RekvarRecording, StoppedSamplingEndsTheRecordingAtTheNextRow)
{
    Start();
    RecordInto("s.qkr");
    ASSERT_TRUE(WaitRows(2));
    SamplingMode = 0;
    ASSERT_TRUE(PumpUntil([this] { return !responder.Shown.empty(); }, 5000));
    EXPECT_EQ(responder.Shown[0].Text, "   You have to stop the continuous sampling, record stop!   ");
    EXPECT_FALSE(form->RecordTimer->Enabled());
    EXPECT_FALSE(form->SeSkinSpeedButton9->Enabled());
    EXPECT_FALSE(form->SeSkinSpeedButton8->Enabled());
    EXPECT_TRUE(form->TimerSave->Enabled());
    EXPECT_EQ(LastTotal(ReadAll(Path("s.qkr"))), LiveRecord.Count);
}

TEST_F(RekvarRecording, TheRowLimitEndsTheRecordingWithEveryRowInTheFile)
{
    Start();
    NewFile(Path("full.qkr"));
    // The rows before the last ten are put in directly: recording them would
    // take days.
    LiveRecord.Count = LiveRecord.ShowCount = MaxRecordSamples - 10;
    StartRecording();
    form->RecordTimer->SetInterval(20);
    ASSERT_TRUE(PumpUntil([this] { return !form->RecordTimer->Enabled(); }, 20000));
    ASSERT_TRUE(PumpUntil([this] { return !responder.Shown.empty(); }, 2000));
    EXPECT_EQ(responder.Texts(),
              std::vector<std::string>{"    Data recorded over the maximum limit, create a new file and start again.    "});
    EXPECT_EQ(LiveRecord.Count, MaxRecordSamples);
    EXPECT_EQ(LiveRecord.ShowCount, MaxRecordSamples);
    EXPECT_FALSE(form->TimerSave->Enabled());
    EXPECT_FALSE(form->SeSkinSpeedButton8->Enabled());
    EXPECT_FALSE(form->SeSkinSpeedButton9->Enabled());
    EXPECT_NE(LiveRecord.TimeStamps[size_t(MaxRecordSamples - 1)], 0.0);
    const std::string bytes = ReadAll(Path("full.qkr"));
    EXPECT_EQ(bytes.size(), size_t(kMaxRecordBlocks) * kRecordBlockSize);
    EXPECT_EQ(LastTotal(bytes), MaxRecordSamples);
    double lastStamp = 0;
    std::memcpy(&lastStamp, bytes.data() + bytes.size() - kRecordBlockSize + 48000 + 999 * 8, 8);
    EXPECT_EQ(lastStamp, LiveRecord.TimeStamps[size_t(MaxRecordSamples - 1)]);
}

TEST_F(RekvarRecording, AnOpenedFileShowsAndExportsEveryRecordedRow)
{
    Start();
    // A file of 3 blocks whose last TotalCount is 2500, saved as a recording saves.
    NewFile(Path("f.qkr"));
    for (int i = 0; i < 2500; ++i) {
        LiveRecord.ChannelData[0][size_t(i)] = float(i);
        LiveRecord.TimeStamps[size_t(i)] = platform::EncodeDateTime(2026, 1, 2) + i / 86400.0;
    }
    for (int k : {1000, 2000, 2500}) {
        LiveRecord.Count = LiveRecord.ShowCount = k;
        SaveLiveRecord();
    }
    responder.FileAnswers.push_back(Path("f.qkr"));
    platform::Dispatch([this] { form->SeSkinSpeedButton2->Click(); });
    EXPECT_EQ(OpenRecord.ShowCount, 2500);
    EXPECT_EQ(form->PanelText(6), "Total records:2500");
    responder.FileAnswers.push_back(Path("f.csv"));
    platform::Dispatch([this] { form->ExportExcel1->Click(); });
    const std::vector<std::string> lines = Lines(ReadAll(Path("f.csv")));
    ASSERT_EQ(lines.size(), 2501u);
    EXPECT_EQ(lines.back().rfind("2499," + platform::DateTimeToStr(LiveRecord.TimeStamps[2499]) + ",2499,", 0), 0u)
        << lines.back();
}

// One rule for every time text: a stamp is written to the second it lies in
// (never rounded up to the next), in the CSV as in the status bar, which
// names the oldest drawn row (row 1: row 0 is never drawn).
TEST_F(RekvarRecording, TheCsvAndTheStatusBarWriteAStampAlike)
{
    Start();
    auto block = std::make_unique<RecordBlockType>();
    const double first = platform::EncodeDateTime(2026, 12, 14, 9, 37, 8, 962);
    for (int r = 0; r < 4; ++r) block->TimeStamps[r] = first + r / 86400.0;
    block->TotalCount = 4;
    CreateRecordFile(Path("t.qkr"), *block);
    platform::Dispatch([&] { form->ReadRecordFile(Path("t.qkr")); });
    responder.FileAnswers.push_back(Path("t.csv"));
    platform::Dispatch([this] { form->ExportExcel1->Click(); });
    const std::vector<std::string> lines = Lines(ReadAll(Path("t.csv")));
    ASSERT_GE(lines.size(), 3u);
    const std::string row0 = lines[1].substr(2, lines[1].find(',', 2) - 2);
    const std::string row1 = lines[2].substr(2, lines[2].find(',', 2) - 2);
    EXPECT_NE(row0.find("9:37:08"), std::string::npos) << row0;
    EXPECT_NE(row1.find("9:37:09"), std::string::npos) << row1;
    EXPECT_EQ(form->PanelText(4), "Start:" + row1);
}

// The export is a whole-file save: a full disk keeps the old file whole and
// leaves nothing new; a pipe or a device (of the test's own) under the name
// is refused in words without waiting, never opened and left as it was.
// "Export completed." is said only after a complete export.
TEST_F(RekvarRecording, AFailedExportKeepsTheOldFileAndLeavesNothingNew)
{
    Start();
    NewFile(Path("rows.qkr"));
    for (int i = 0; i < 2500; ++i) {
        LiveRecord.ChannelData[0][size_t(i)] = float(i);
        LiveRecord.TimeStamps[size_t(i)] = platform::EncodeDateTime(2026, 1, 2) + i / 86400.0;
    }
    LiveRecord.Count = LiveRecord.ShowCount = 2500;
    const std::string old = Path("old.csv");
    WriteAll(old, "the old file");
    const std::string pipe = Path("pipe.csv"), device = Path("device.csv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const bool deviceMade = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    auto entries = [this] { return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); };
    const struct {
        std::string file, error;
        bool diskFull;
    } cases[] = {
        {old, "Disk full: " + old, true},
        {pipe, "File access denied: " + pipe, false},
        {device, "File access denied: " + device, false},
    };
    for (const auto& c : cases) {
        if (c.file == device && !deviceMade) continue;  // the machine lets no test make one
        SCOPED_TRACE(c.file);
        const QStringList before = entries();
        const std::string identity = platformtest::Identity(c.file);
        platformtest::OpenWatch watch;
        ASSERT_TRUE(watch.Watch(c.file));
        responder.Shown.clear();
        responder.FileAnswers.push_back(c.file);
        responder.Answers.push_back(platform::IDYES);
        if (c.diskFull) platform::FailWritesAfter(1000, ENOSPC);
        platform::Dispatch([this] { form->ExportExcel1->Click(); });
        platform::StopFailingWrites();
        EXPECT_EQ(responder.Texts(),
                  (std::vector<std::string>{"  File already exists, overwrite?  ", platform::ExceptionBoxText(c.error)}));
        EXPECT_EQ(platformtest::Identity(c.file), identity);
        if (c.diskFull)
            EXPECT_EQ(ReadAll(old), "the old file");
        else
            EXPECT_EQ(watch.Opens(), 0) << "opened";
        EXPECT_EQ(entries(), before) << "nothing new is left";
    }

    // With room on the disk the export replaces the old file.
    responder.FileAnswers.push_back(old);
    responder.Answers.push_back(platform::IDYES);
    platform::Dispatch([this] { form->ExportExcel1->Click(); });
    EXPECT_EQ(responder.Texts().back(), "   Export completed.   ");
    EXPECT_EQ(Lines(ReadAll(old)).size(), 2501u);
}

TEST_F(RekvarRecording, ARecordFileNamedOnTheCommandLineOpensAtStart)
{
    // A file written beforehand, in a folder with blanks and Chinese characters.
    QDir(folder.path()).mkpath(QString::fromUtf8("a b \xE6\x95\xB0\xE6\x8D\xAE"));
    const std::string name = Path("a b \xE6\x95\xB0\xE6\x8D\xAE/x.QKR");
    RecordBlockType block{};
    block.TotalCount = 0;  // created, never saved: nothing to draw
    block.TimeStamps[0] = platform::EncodeDateTime(2026, 12, 31, 12, 0, 0);
    CreateRecordFile(name, block);
    struct Case {
        std::vector<std::string> args;
        bool opened;
    } cases[] = {
        {{"Rekvar", name}, true},
        {{"Rekvar", Path("x.txt")}, false},
    };
    for (const Case& c : cases) {
        platform::SetProgramArguments(c.args);
        StartSim();
        StartProgram();
        EXPECT_EQ(OpenRecord.FileValid, c.opened ? -1 : 0) << c.args[1];
        EXPECT_EQ(form->SeSkinToolBar5->Visible(), c.opened);
        EXPECT_TRUE(responder.Shown.empty());
        if (c.opened) {
            EXPECT_EQ(OpenRecord.ShowCount, 0);
            EXPECT_EQ(form->PanelText(2), "Start: " + platform::DateTimeToStr(block.TimeStamps[0]));
            EXPECT_EQ(form->PanelText(3), "End: 0");  // no row
        }
        TearDown();
        SetUp();
    }
    platform::SetProgramArguments({});
}

}  // namespace
