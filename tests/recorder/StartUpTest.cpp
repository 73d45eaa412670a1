// What the user meets when Rekvar starts: the three windows, the port search,
// the main window's layout, menus and languages, the record file named on the
// command line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/ExtCtrls.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/IniFiles.h"
#include "platform/ReasonTexts.h"
#include "platform/SerialDevice.h"
#include "platform/SysUtils.h"
#include "recorder/FormAdjustment.h"
#include "recorder/Language.h"
#include "recorder/dialogs/Communication.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"
#include "recorder/records/RecordFile.h"
#include "recorder/records/RecordSet.h"
#include "recorder/views/ValueFormat.h"
#include "tests/recorder/RekvarFixture.h"
#include "tests/support/PtyFixture.h"
#include "tests/support/UnopenablePort.h"

using namespace rekvar;
using namespace rekvartest;
using testsupport::PumpUntil;

// No settings are written, so the program falls back to COM2, the port StartSim uses by default.
TEST_F(Rekvar, StartsOnTheDefaultPortWithItsThreeWindows)
{
    StartSim();
    StartProgram();
    ASSERT_NE(CommForm, nullptr);
    ASSERT_NE(RecSetForm, nullptr);
    EXPECT_EQ(form->PanelText(0), "Port has been opened");
    EXPECT_TRUE(form->Comm1->PortOpen());
    EXPECT_TRUE(PortListReady);
    // The list's items are padded with blanks after the port name, so the expected text includes
    // them.
    EXPECT_EQ(CommForm->RadioGroup1->Items()[CommForm->RadioGroup1->ItemIndex()], "COM2    ");
    // Page index 2 is the page the program shows at start.
    EXPECT_EQ(form->SeSkinPageControl1->ActivePageIndex(), 2);
    // Nothing read yet: every live-value panel shows "no value", not a zero.
    for (int c = 0; c < 12; ++c) EXPECT_EQ(form->Panel[static_cast<size_t>(c + 3)]->Caption(), NoValueText) << c;
    // An empty responder log means the start showed no message box.
    EXPECT_TRUE(responder.Shown.empty());
}

TEST(MainWindowLayout, GridGeometry)
{
    // The expected columns step by w: 33, 33 + 334, 33 + 2 × 334. Caption tops step by 153 and
    // each value top sits 30 below its caption.
    const GridGeometry g = GridFor(1002, 614);
    EXPECT_EQ(g.w, 334);
    EXPECT_EQ(g.x0, 33);
    EXPECT_EQ((std::vector<int>{g.Left(0), g.Left(1), g.Left(2)}), (std::vector<int>{33, 367, 701}));
    EXPECT_EQ((std::vector<int>{g.CaptionTop(0), g.CaptionTop(1), g.CaptionTop(2), g.CaptionTop(3)}),
              (std::vector<int>{31, 184, 337, 490}));
    EXPECT_EQ((std::vector<int>{g.ValueTop(0), g.ValueTop(1), g.ValueTop(2), g.ValueTop(3)}),
              (std::vector<int>{61, 214, 367, 520}));
    // Halves go to the even neighbour.
    EXPECT_EQ(GridFor(75, 100).x0, 2);
    EXPECT_EQ(GridFor(105, 100).x0, 4);
}

TEST_F(Rekvar, TheGridFollowsTheWindowAndAMissingLegendLeavesOnlyItsImageEmpty)
{
    StartProgram();
    // No simulator runs, so the port search's box is cleared before the resize is checked.
    responder.Shown.clear();  // no port
    RemoveFile("PenData/red.dat");
    form->SetWidth(1200);
    form->SetHeight(800);
    // The resize handler is called by hand after setting the size.
    form->FormResize(form);
    EXPECT_TRUE(responder.Shown.empty());
    const GridGeometry g = GridFor(form->Panel2->Width(), form->Panel2->Height());
    for (int k = 0; k < 12; ++k) {
        // The twelve value panels fill the grid row by row: k % 3 is the column and k / 3 the row,
        // so panel 3 + 4 is at column 1, row 1.
        EXPECT_EQ(form->Panel[static_cast<size_t>(k + 3)]->Left(), g.Left(k % 3)) << k;
        EXPECT_EQ(form->Panel[static_cast<size_t>(k + 3)]->Top(), g.ValueTop(k / 3)) << k;
        EXPECT_EQ(form->Label[static_cast<size_t>(k + 1)]->Top(), g.CaptionTop(k / 3)) << k;
    }
    for (int i = 1; i <= 24; ++i)
        EXPECT_EQ(form->Image[static_cast<size_t>(i)]->Picture().Empty(), i == 2 || i == 14) << "Image" << i;
    EXPECT_EQ(form->Image[1]->Picture().Width(), 25);
    EXPECT_EQ(form->Panel22->Width(), form->GroupBox2->Width() - 10);
    EXPECT_EQ(form->Panel42->Height(), form->GroupBox2->Height() - 21);
    EXPECT_EQ(form->SeSkinButton19->Top(), form->Panel22->Height() - 36);
    EXPECT_EQ(form->SeSkinButton19->Left(), form->Pic5->Left() + 1);
    EXPECT_EQ(form->TrackBar1->Width(), form->Panel22->Width() - 81);
}

// The live value panels hold the longest texts the formats give with the
// longest unit, both signs: the fixed-point ones and the exponent form.
TEST_F(Rekvar, TheLongestValueTextsFitTheValuePanels)
{
    StartProgram();
    platform::TPanel* panel = form->Panel[3];
    platform::TBitmap measure(10, 10);
    // The off-screen bitmap measures with the panel's own font, so TextWidth gives the caption's
    // width on the panel.
    measure.Canvas().Font().Assign(panel->Font());
    for (const float value : {999999.0f, -99999.99f, -123456.0f, 99999992.0f, -99999992.0f, -1.2345678e20f,
                              1.2345678e20f, -1e30f}) {
        ShowValueOnPanel(panel, "VAR", 6, value);
        // A margin of 4 pixels is left inside the panel.
        EXPECT_LE(measure.Canvas().TextWidth(panel->Caption()), panel->Width() - 4) << panel->Caption();
    }
}

TEST_F(Rekvar, ToolBarsFollowThePages)
{
    StartProgram();
    EXPECT_FALSE(form->SeSkinToolBar2->Visible());
    EXPECT_FALSE(form->SeSkinToolBar5->Visible());
    const int left2 = form->SeSkinToolBar2->Left();
    const struct {
        int page;
        bool bar2, bar5;
    } steps[] = {{1, true, false}, {2, false, true}, {0, false, false}};
    for (const auto& s : steps) {
        form->SeSkinPageControl1->SetActivePageIndex(s.page);
        // The page control's click handler is called by hand after each change of index.
        form->SeSkinPageControl1Click(form->SeSkinPageControl1);
        EXPECT_EQ(form->SeSkinToolBar2->Visible(), s.bar2) << s.page;
        EXPECT_EQ(form->SeSkinToolBar5->Visible(), s.bar5) << s.page;
        if (s.bar5) {
            // Bar 5 takes bar 2's place on the tool bar row.
            EXPECT_EQ(form->SeSkinToolBar5->Left(), left2);
        }
    }
}

TEST_F(Rekvar, MenuCommandsClickOnlyEnabledButtonsAndAboutOpensTheHomePage)
{
    StartScriptedSlave();
    WriteSettings(SettingsFor(1, {{0, "1", 0}}));
    StartProgram();
    form->SeSkinSpeedButton5->SetEnabled(false);
    // While the matching speed button is disabled the menu command does nothing, so SamplingMode
    // stays 0.
    form->Singlesampling1->Click();
    EXPECT_EQ(SamplingMode, 0);
    form->SeSkinSpeedButton5->SetEnabled(true);
    form->Singlesampling1->Click();
    EXPECT_EQ(SamplingMode, 1);
    // N3 sets the mode back to 0 after single sampling set it to 1.
    form->N3->Click();
    EXPECT_EQ(SamplingMode, 0);

    // File: New, Open, a line, Export Excel, two lines, exit. Run: a line
    // before the recording commands.
    std::vector<std::string> file, run;
    // Menu lines are written as "-" and commands as "x", so the vectors compare the menu's shape
    // and not its captions.
    for (int i = 0; i < form->File1->Count(); ++i) file.push_back(form->File1->Items(i)->IsLine() ? "-" : "x");
    for (int i = 0; i < form->Run1->Count(); ++i) run.push_back(form->Run1->Items(i)->IsLine() ? "-" : "x");
    EXPECT_EQ(file, (std::vector<std::string>{"x", "x", "-", "x", "-", "-", "x"}));
    EXPECT_EQ(run, (std::vector<std::string>{"x", "x", "x", "-", "x", "x"}));

    std::vector<std::string> opened;
    // The opener records the address and reports failure, so About takes its failure path; it is
    // reset to nullptr right after the click.
    platform::SetDocumentOpener([&](const std::string& address) {
        opened.push_back(address);
        return false;
    });
    form->About1->Click();
    platform::SetDocumentOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    // A desktop that cannot open the address: a plain box says so.
    ASSERT_EQ(responder.Texts().size(), 1u);
    // The box shown for the failure quotes the address it could not open.
    EXPECT_NE(responder.Texts()[0].find(opened[0]), std::string::npos);

    form->CommPort1->Click();
    EXPECT_TRUE(CommForm->Visible());
    form->RecordSet1->Click();
    EXPECT_TRUE(RecSetForm->Visible());
}

// ------------------------------------------------------------ languages

TEST_F(Rekvar, LanguageChangeToChineseAndBack)
{
    // Without settings the program starts in English.
    StartProgram();
    EXPECT_EQ(form->File1->Caption(), "File");
    EXPECT_EQ(form->SeCustomTabSheet1->Caption(), "   Panel   ");
    EXPECT_EQ(RecSetForm->RadioGroup1->Items()[1], "Bus Mode");
    form->Chinese1->Click();
    // Each language command stores its index in SysSet.ini: Chinese 0, English 2, Auto 3.
    EXPECT_NE(SettingsText().find("Language=0"), std::string::npos);
    EXPECT_EQ(form->File1->Caption(), "文件");
    EXPECT_EQ(form->Singlesampling1->Caption(), "单次采样");
    EXPECT_EQ(CommForm->Button1->Caption(), "重新搜索");
    EXPECT_EQ(RecSetForm->RadioGroup1->Items()[1], "总线模式");
    // The empty settings leave the mode at bus, index 1, and relabelling the radio group keeps
    // that choice.
    EXPECT_EQ(RecSetForm->RadioGroup1->ItemIndex(), 1) << "the chosen mode stays chosen";
    form->ChineseTraditional1->Click();
    EXPECT_EQ(form->Run1->Caption(), "執行");
    form->English1->Click();
    EXPECT_NE(SettingsText().find("Language=2"), std::string::npos);
    EXPECT_EQ(form->File1->Caption(), "File");
    EXPECT_EQ(form->GroupBox2->Caption(), "   Record Wave   ");
    form->Auto1->Click();
    EXPECT_NE(SettingsText().find("Language=3"), std::string::npos);
    // Auto picks the system language, English in the test environment, so texts come back in
    // English.
    EXPECT_EQ(form->NEW1->Caption(), "New") << "the test's system language is English";
    EXPECT_EQ(dString[21], "Searching ports...  ");
}

// Every language file gives each text the program writes at run time, the
// reasons of file and port errors too; the Chinese ones in Chinese.
TEST_F(Rekvar, EveryLanguageFileGivesTheRunTimeTexts)
{
    StartProgram();
    const Message all[] = {Message::RowsNotSaved,      Message::CloseUnsaved,      Message::CloseUnsavedCaption,
                           Message::WrittenAnew,       Message::WrittenAnewSecondName, Message::InvalidRecordFile,
                           Message::SlaveAddress};
    std::vector<std::string> english;
    // English is chosen first so that the reference texts are collected before switching.
    form->English1->Click();
    for (Message m : all) english.push_back(MessageText(m));
    EXPECT_EQ(english[1], "Rows not saved will be lost. Close anyway?");
    // In English each reason text maps to itself.
    for (const platform::TReasonText& r : platform::ReasonTexts()) EXPECT_EQ(platform::ReasonText(r.english), r.english);
    for (platform::TMenuItem* chinese : {form->Chinese1, form->ChineseTraditional1}) {
        chinese->Click();
        for (size_t i = 0; i < std::size(all); ++i) {
            const std::string& text = MessageText(all[i]);
            EXPECT_FALSE(text.empty()) << i;
            // A Chinese text that equals the English one shows it was not translated.
            EXPECT_NE(text, english[i]) << chinese->Caption() << " " << i;
        }
        for (const platform::TReasonText& r : platform::ReasonTexts()) {
            const std::string text = platform::ReasonText(r.english);
            EXPECT_NE(text, r.english) << chinese->Caption() << " " << r.key;
            // A translated reason keeps a %d exactly when the English one has one, so the number
            // passed with it still has a place.
            EXPECT_EQ(text.find("%d") != std::string::npos, std::string(r.english).find("%d") != std::string::npos)
                << r.key;
        }
    }
    // The last language chosen is Traditional Chinese, whose slave address text still takes its %s
    // argument.
    EXPECT_NE(MessageText(Message::SlaveAddress).find("%s"), std::string::npos);
}

TEST_F(Rekvar, AutomaticLanguageFollowsTheSystem)
{
    const char* old = std::getenv("LC_ALL");
    // An unset LC_ALL is saved as an empty string.
    const std::string saved = old ? old : "";
    setenv("LC_ALL", "zh_HK.UTF-8", 1);
    WriteSettings("[Language]\r\nLanguage=3\r\n");
    StartProgram();
    // The language is chosen during StartProgram, so LC_ALL is restored before the caption is
    // checked.
    setenv("LC_ALL", saved.c_str(), 1);
    // zh_HK with Language=3 gives the Traditional Chinese caption.
    EXPECT_EQ(form->Options1->Caption(), "選項");
}

TEST_F(Rekvar, WithoutLanguageFileOrSettingsTheDefaultsShow)
{
    RemoveFile("Language/Language_EN.ini");
    StartProgram();
    // Without the English file every menu caption checked reads "File" and the other captions
    // checked read "2".
    for (auto* menu : {form->File1, form->Options1, form->Run1, form->About1}) EXPECT_EQ(menu->Caption(), "File");
    EXPECT_EQ(form->SeCustomTabSheet2->Caption(), "   2   ");
    EXPECT_EQ(form->exit1->Caption(), "2");
    // No simulator runs, so the port search may show one box and nothing else.
    EXPECT_TRUE(responder.Shown.size() <= 1u);  // only the port search's message
}

// Without SysSet.ini the start lays down the settings shipped with the program
// before anything reads them, so that it starts as a first start does.
TEST_F(Rekvar, AStartWithoutSettingsLaysDownTheShippedOnes)
{
    // The shipped file is read from the source folder because SetUp skipped it when staging.
    std::ifstream shipped(REKVAR_DATA_DIR "/SysSet.ini", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(text.empty());
    // Removes the empty SysSet.ini that SetUp wrote.
    RemoveFile("SysSet.ini");
    StartProgram();
    // The laid-down file matches the shipped one byte for byte.
    EXPECT_EQ(SettingsText(), text);
    EXPECT_EQ(RecSetForm->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(RecSetForm->SlaveEdit(0)->Text(), "1");
    EXPECT_EQ(RecSetForm->QuantityBox(1)->ItemIndex(), 3);
    EXPECT_EQ(RecSetForm->PlaceEdit(0)->Text(), "Voltage");
    EXPECT_EQ(RecSetForm->UnitEdit(2)->Text(), "Hz");

    form->Chinese1->Click();
    const platform::TIniFile ini(folder.filePath("SysSet.ini").toStdString());
    EXPECT_EQ(ini.ReadInteger("Language", "Language", -1), 0);
    // Writing the language key leaves the other keys, such as the unit of channel L, as shipped.
    EXPECT_EQ(ini.ReadString("Unit", "ChL", ""), "'") << "a later write keeps the rest";
}

// A pipe in the settings file's place is neither waited on nor replaced: the
// start reads the shipped settings as a first start does, and a settings write
// is refused.
TEST_F(Rekvar, ASettingsPipeIsNeitherWaitedOnNorReplaced)
{
    const std::string path = folder.filePath("SysSet.ini").toStdString();
    RemoveFile("SysSet.ini");
    // A FIFO takes the settings file's place. Opening a FIFO for reading blocks until a writer
    // opens it, so a start that waited on it would hang here.
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    StartProgram();
    EXPECT_EQ(RecSetForm->QuantityBox(1)->ItemIndex(), 3);
    EXPECT_EQ(RecSetForm->PlaceEdit(0)->Text(), "Voltage");
    responder.Shown.clear();
    // The click runs through platform::Dispatch, and the write failure shows up as an exception
    // box.
    platform::Dispatch([&] { form->Chinese1->Click(); });
    ASSERT_FALSE(responder.Shown.empty());
    EXPECT_EQ(responder.Shown.back().Text, platform::ExceptionBoxText("Unable to write to " + path));
    struct stat st {};
    // lstat checks the path itself: it is still a FIFO, not a regular file put in its place.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Every integer key read from SysSet.ini: a value that is no whole number
// counts as missing.
TEST_F(Rekvar, MalformedNumbersInTheSettingsTakeTheirDefaults)
{
    StartSim();
    // Every integer key is given text that is not a whole number: letters, nothing, or a fraction.
    WriteSettings(
        "[Language]\r\nLanguage=x\r\n[CommBaudrate]\r\nBaudrate=abc\r\n[CommPort]\r\nPort=\r\n"
        "[RegisterAddress]\r\nChB=q\r\n[SampleStep]\r\nTime=\r\n[SaveStep]\r\nTime=1.5\r\n[Mode]\r\nMode=bus\r\n");
    StartProgram();
    EXPECT_EQ(form->File1->Caption(), "File");
    // Baud rate index 2 stands for 14400, the rate checked next.
    EXPECT_EQ(CommForm->ComboBox1->ItemIndex(), 2);
    EXPECT_EQ(form->Comm1->BaudRate(), serial::br14400);
    // The missing port number falls back to COM2, where the simulator listens.
    EXPECT_TRUE(form->Comm1->PortOpen()) << "COM2";
    EXPECT_EQ(RecSetForm->QuantityBox(1)->ItemIndex(), 2);
    EXPECT_EQ(RecSetForm->ComboBox13->ItemIndex(), 2);
    // Both timer intervals come from their defaults, 2000 ms and 60000 ms.
    EXPECT_EQ(form->RecordTimer->Interval(), 2000u);
    EXPECT_EQ(form->TimerSave->Interval(), 60000u);
    // Mode=bus is not a number, so the mode takes its default, bus (index 1).
    EXPECT_EQ(RecSetForm->RadioGroup1->ItemIndex(), 1);
    EXPECT_TRUE(responder.Shown.empty());
}

// A record file named on the command line opens on the opened page at start,
// quoted by the system because of its blank. Other lines leave that record as
// it is: a short file is refused with its message, a missing file shows its
// file error and a folder is named as one, another ending opens nothing and
// says nothing.
TEST_F(Rekvar, CommandLineOpensTheRecordFileItNames)
{
    const std::string dir = folder.path().toStdString() + "/";
    auto block = std::make_unique<RecordBlockType>();
    for (int r = 0; r < kBlockRows; ++r) {
        // Time stamps are in days, so rows are one second (1 / 86400 day) apart; each sample is
        // channel + row.
        block->TimeStamps[r] = 46000.5 + r / 86400.0;
        for (int c = 0; c < kRecordChannels; ++c) block->Samples[c][r] = static_cast<float>(c + r);
    }
    for (int c = 0; c < kRecordChannels; ++c) StringToChars100("Tank " + std::to_string(c + 1), block->PlaceNames[c]);
    block->TotalCount = 700;
    // The file name has a blank, the case in which the system quotes the argument.
    CreateRecordFile(dir + "my record.qkr", *block);
    std::ofstream(dir + "short.qkr") << "short";
    std::filesystem::create_directory(dir + "folder.qkr");
    std::ofstream(dir + "other.qvr") << "not a record";

    StartSim();
    platform::SetProgramArguments({"Rekvar", dir + "my record.qkr"});
    StartProgram();
    EXPECT_TRUE(responder.Shown.empty());
    // The expected figures are FileValid -1, all 700 records counted, and channel 3's place name
    // on row 2.
    EXPECT_EQ(OpenRecord.FileValid, -1);
    EXPECT_EQ(OpenRecord.ShowCount, 700);
    EXPECT_EQ(form->OpenRow(2).PlaceName->Caption(), "Tank 3");
    EXPECT_EQ(form->PanelText(6), "Total records:700");
    EXPECT_EQ(form->SeSkinPageControl1->ActivePageIndex(), 2);

    const struct {
        std::string argument;
        std::string box;  // the box's text, "" for none
    } cases[] = {
        {dir + "short.qkr", "  Invalid record file!  "},
        {dir + "missing.qkr", platform::ExceptionBoxText("File not found: " + dir + "missing.qkr")},
        {dir + "folder.qkr", platform::ExceptionBoxText("Is a folder, not a file: " + dir + "folder.qkr")},
        {dir + "other.qvr", ""},
        {"\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        responder.Shown.clear();
        platform::SetProgramArguments({"Rekvar", c.argument});
        // Each argument is opened again by calling OpenCommandLineRecord through
        // platform::Dispatch.
        platform::Dispatch([this] { form->OpenCommandLineRecord(); });
        // A case with an empty box text expects no box at all.
        ASSERT_EQ(responder.Shown.size(), c.box.empty() ? 0u : 1u);
        if (!c.box.empty()) { EXPECT_EQ(responder.Shown[0].Text, c.box); }
        EXPECT_EQ(OpenRecord.ShowCount, 700);
        EXPECT_EQ(OpenRecord.PlaceNames[2], "Tank 3");
        // Channel 1, row 699 holds 1 + 699 = 700, the value the first file wrote, so the open
        // record is left as it was.
        EXPECT_EQ(OpenRecord.ChannelData[1][699], 700.0f);
    }
}

// The boxes the start itself shows speak the chosen language: the file named
// on the command line that is no record, and the reason why the saved port
// could not be had (held by another program, an I/O error, or no terminal at
// all), at start and after "Search again".
struct StartBoxCase {
    // The suffix gtest gives each instance of the suite.
    const char* name;
    // The Language key written before the start: 0 Simplified, 1 Traditional, 2 English.
    int language;
    const char* invalid;
    const char* inUse;
    const char* ioError;
    // A std::string, unlike the other texts, because it is built at run time with the ENOTTY
    // number.
    std::string notOpened;
};
// Makes gtest print a case by its name, not by its bytes.
void PrintTo(const StartBoxCase& c, std::ostream* os) { *os << c.name; }
class StartBoxes : public Rekvar, public ::testing::WithParamInterface<StartBoxCase> {
protected:
    // Whether the port search's box ends with the saved port's reason.
    static ::testing::AssertionResult EndsWithReason(const std::string& box, const std::string& reason)
    {
        // The saved port's reason ends the box, after two CRs and the port's name.
        const std::string line = "\r\rCOM2: " + reason;
        if (box.size() >= line.size() && box.compare(box.size() - line.size(), line.size(), line) == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the box: " << box;
    }
};

TEST_P(StartBoxes, SpeakTheChosenLanguage)
{
    const StartBoxCase& c = GetParam();
    const std::string garbage = folder.path().toStdString() + "/garbage.qkr";
    std::ofstream(garbage) << "no record at all";
    // The pty creates COM2, and holder opens it before the program does, so the program finds the
    // port taken.
    testsupport::PtyPort com2(ports.Path(), 2);
    platform::TSerialDevice holder;
    ASSERT_TRUE(holder.Open("COM2"));
    WriteSettings("[Language]\r\nLanguage=" + std::to_string(c.language) + "\r\n");
    platform::SetProgramArguments({"Rekvar", garbage});
    StartProgram();
    // Two boxes are expected, in order: the garbage record file first, then the port search's box.
    ASSERT_EQ(responder.Shown.size(), 2u);
    EXPECT_EQ(responder.Shown[0].Text, c.invalid);
    EXPECT_TRUE(EndsWithReason(responder.Shown[1].Text, c.inUse));
}

TEST_P(StartBoxes, APortThatFailsOtherwiseIsNamedWithItsReason)
{
    using testsupport::UnopenablePort;
    const StartBoxCase& c = GetParam();
    WriteSettings("[Language]\r\nLanguage=" + std::to_string(c.language) + "\r\n");
    {
        // This port exists only inside the block, so the start sees an I/O error.
        UnopenablePort com2(ports.Path(), 2, UnopenablePort::IoError);
        StartProgram();
        ASSERT_EQ(responder.Shown.size(), 1u);
        EXPECT_TRUE(EndsWithReason(responder.Shown[0].Text, c.ioError));
    }
    // The port is replaced by one that is no terminal, and "Search again" shows a second box with
    // its reason.
    UnopenablePort com2(ports.Path(), 2, UnopenablePort::NotATerminal);
    CommForm->Button1->Click();
    ASSERT_EQ(responder.Shown.size(), 2u);
    EXPECT_TRUE(EndsWithReason(responder.Shown[1].Text, c.notOpened));
}

// The system error number as a decimal, written into the expected "could not be opened" texts.
const std::string kNotTty = std::to_string(ENOTTY);

// One instance per language; the lambda names each instance after its case's name.
INSTANTIATE_TEST_SUITE_P(
    Languages, StartBoxes,
    ::testing::Values(StartBoxCase{"Simplified", 0, "  无效的记录文件！  ", "端口正被其他程序占用，或没有访问权限。",
                                   "输入/输出错误", "无法打开端口（系统错误 " + kNotTty + "）。"},
                      StartBoxCase{"Traditional", 1, "  無效的記錄檔！  ", "連接埠正被其他程式佔用，或沒有存取權限。",
                                   "輸入/輸出錯誤", "無法開啟連接埠（系統錯誤 " + kNotTty + "）。"},
                      StartBoxCase{"English", 2, "  Invalid record file!  ",
                                   "The port is in use by another program, or access to it is denied.", "I/O error",
                                   "The port could not be opened (system error " + kNotTty + ")."}),
    [](const ::testing::TestParamInfo<StartBoxCase>& info) { return std::string(info.param.name); });
