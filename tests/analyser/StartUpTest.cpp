// What the user sees when Ovindra starts: the port search, the first requests
// and the instrument's settings on the instrument page.
#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <functional>
#include <iomanip>
#include <sys/stat.h>

#include "analyser/Unit_About.h"
#include "analyser/display/Record_Unit.h"
#include "analyser/display/Unit_Test.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/SettingsRecords.h"
#include "analyser/settings/Unit_Options.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "platform/SerialDevice.h"
#include "platform/Skins.h"
#include "tests/analyser/OvindraFixture.h"
#include "tests/support/PtyFixture.h"

using namespace ovindra;
using namespace ovindratest;
using testsupport::PumpUntil;

TEST_F(Ovindra, StartsOnTheInstrumentsUsbPortAndReadsItsSettings)
{
    StartSim();  // the instrument's USB port on COM2, the port a new install uses
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);

    const auto& ports = form->Frame_Options->sRadioGroup1;
    ASSERT_EQ(ports->Items().Count(), 1);
    EXPECT_EQ(ports->Items()[0], "COM2" + std::string(9, ' ') + dString[22]);
    EXPECT_NE(dString[22].find("USB"), std::string::npos);
    EXPECT_EQ(ports->ItemIndex(), 0);
    EXPECT_EQ(CommPortType, 1);

    // The keep-alive read, then the settings read.
    const auto log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].bytes, ReadFrame(1, 30001, 2));
    EXPECT_EQ(log[1].bytes, ReadFrame(1, 2000, 13));

    // The settings block of a 10 A model is shown on the instrument page.
    const auto& ranges = form->Frame_Instrument_Options->sComboBox5->Items();
    EXPECT_EQ(ranges.Lines(), (std::vector<std::string>{"10 mA", "30 mA", "0.1 A", "0.3 A", "1.0 A", "3.0 A", "10.0 A"}));
    EXPECT_EQ(form->sComboBox4->Items().Lines(), ranges.Lines()) << "the record tab's current ranges follow the model";

    EXPECT_EQ(form->sComboBox1->Items().Lines(), (std::vector<std::string>{"800SPS", "1600SPS", "3200SPS"}));
    EXPECT_EQ(form->sComboBox1->ItemIndex(), 2);
    for (auto* b : {form->sSpeedButton4, form->sSpeedButton6, form->sSpeedButton24, form->sSpeedButton25})
        EXPECT_TRUE(b->Enabled()) << b->Name();
    EXPECT_TRUE(form->Comm1->PortOpen());
    EXPECT_TRUE(form->Comm1->DTREnabled());
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
}

// On the instrument's USB port the settings read goes only once the
// keep-alive's answer has come whole, and no sooner than 50 ms after it, as
// seen on the instrument's side of the line: a request's time there is never
// before the program wrote it, and an answer's end never after the
// instrument wrote it, however late either thread runs. An answer that has
// not begun within the link's reply time is given up as lost; when the
// simulator's thread ran so late that its answer may have come after that,
// the run cannot show the rule and says so.
TEST_F(Ovindra, TheSettingsReadFollowsTheKeepAliveByItsPauseAndItsAnswer)
{
    using namespace std::chrono_literals;
    using Ms = std::chrono::duration<double, std::milli>;
    const struct {
        const char* name;
        std::chrono::milliseconds answerAfter;  // the keep-alive's answer begins this late
    } cases[] = {
        {"answered at once", 0ms},
        {"answered 300 ms late", 300ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartSim();
        if (c.answerAfter > 0ms) {
            sim::Fault late;
            late.kind = sim::FaultKind::Delay;
            late.reg = 30001;
            late.pause = c.answerAfter;
            analyser->InjectFault(late);
        }
        StartProgram();
        EXPECT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
        const auto log = Log();
        const auto sent = analyser->Sent();
        ASSERT_GE(log.size(), 2u);
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(log[0].bytes, ReadFrame(1, 30001, 2));
        EXPECT_EQ(log[1].bytes, ReadFrame(1, 2000, 13));
        const auto& answer = sent[0];
        ASSERT_EQ(answer.bytes.size(), 9u);
        EXPECT_GE(answer.begun - log[0].at, c.answerAfter);
        // The keep-alive was written after log[0].writtenAfter, so the link
        // waited for its answer at least until then and the reply time.
        if (answer.begunBy >= log[0].writtenAfter + kReplyTime) {
            std::cout << std::fixed << std::setprecision(1) << "[ NOT SHOWN ] " << c.name
                      << ": the simulator's answer began " << Ms(answer.begunBy - log[0].writtenAfter).count()
                      << " ms after the line was last seen without the keep-alive\n";
        } else {
            EXPECT_GE(log[1].at - answer.ended, 50ms)
                << std::fixed << std::setprecision(1) << "the settings read " << Ms(log[1].at - log[0].at).count()
                << " ms after the keep-alive, " << Ms(log[1].at - answer.ended).count()
                << " ms after its answer had gone out whole";
        }
        EXPECT_EQ(analyser->RequestsOverReplies(), 0u);
        EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
        TearDown();  // the program and the simulator start afresh
    }
}

TEST_F(Ovindra, OnAPlainPortSendsNoKeepAliveAndOffersTwoRates)
{
    sim::SimOptions options;
    options.usbPort = false;
    StartSim(options, 3);
    WriteSettings("[CommPort]\r\nPort=3\r\n[CommBaudrate]\r\nBaudrate=7\r\n");
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
    EXPECT_EQ(form->Frame_Options->sRadioGroup1->Items()[0], "COM3    ");
    EXPECT_EQ(CommPortType, 2);
    EXPECT_EQ(Count(ReadFrame(1, 30001, 2)), 0);
    EXPECT_EQ(Frames().front(), ReadFrame(1, 2000, 13));
    EXPECT_EQ(form->sComboBox1->Items().Lines(), (std::vector<std::string>{"800SPS", "1600SPS"}));
    EXPECT_EQ(form->sComboBox1->ItemIndex(), 0);
    EXPECT_EQ(form->Comm1->BaudRate(), serial::br115200);
}

TEST_F(Ovindra, WithoutAPortSaysSoAndKeepsMeasuringOff)
{
    StartProgram();
    ASSERT_EQ(responder.Shown.size(), 1u);
    const std::string expected = std::string(7, ' ') + dString[23] + "\r\r" + std::string(15, ' ') + dString[24] + "\r" +
                                 std::string(15, ' ') + dString[25] + "\r" + std::string(15, ' ') + dString[26] +
                                 std::string(7, ' ');
    EXPECT_EQ(responder.Shown[0].Text, expected);
    EXPECT_EQ(responder.Shown[0].Icon(), 0u);
    EXPECT_FALSE(form->sSpeedButton4->Enabled());
    EXPECT_FALSE(form->sSpeedButton6->Enabled());
    EXPECT_EQ(form->PanelText(0), dString[27]);
    EXPECT_FALSE(form->Comm1->PortOpen());
    EXPECT_EQ(CommOpenEN, 1);
}

// A second program on the saved port: the message says why the port could
// not be had, in the system's words.
TEST_F(Ovindra, SavedPortHeldByAnotherProgramIsNamedWithTheReason)
{
    StartSim();
    platform::TSerialDevice holder;
    ASSERT_TRUE(holder.Open("COM2"));
    StartProgram();
    ASSERT_EQ(responder.Shown.size(), 1u);
    const std::string& text = responder.Shown[0].Text;
    EXPECT_EQ(text.rfind(std::string(7, ' ') + dString[23], 0), 0u) << text;
    const std::string reason = "\r\rCOM2: The port is in use by another program, or access to it is denied.";
    ASSERT_GE(text.size(), reason.size());
    EXPECT_EQ(text.substr(text.size() - reason.size()), reason);
    EXPECT_FALSE(form->Comm1->PortOpen());
}

// The reasons the start's boxes give speak the chosen language: why the saved
// port could not be had, and why the file named on the command line could not
// be read.
struct StartBoxCase {
    const char* name;
    int language;
    const char* inUse;
    const char* readBeyondEnd;
};
void PrintTo(const StartBoxCase& c, std::ostream* os) { *os << c.name; }
class StartBoxes : public Ovindra, public ::testing::WithParamInterface<StartBoxCase> {
protected:
    void TearDown() override
    {
        platform::SetProgramArguments({});
        Ovindra::TearDown();
    }
};

TEST_P(StartBoxes, GiveTheirReasonsInTheChosenLanguage)
{
    const StartBoxCase& c = GetParam();
    const std::string shortFile = folder.filePath("short.qvm").toStdString();
    QFile f(QString::fromStdString(shortFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    testsupport::PtyPort com2(ports.Path(), 2);
    platform::TSerialDevice holder;
    ASSERT_TRUE(holder.Open("COM2"));
    WriteSettings("[Language]\r\nLanguage=" + std::to_string(c.language) + "\r\n");
    platform::SetProgramArguments({"Ovindra", shortFile});
    StartProgram();
    ASSERT_EQ(responder.Shown.size(), 2u);
    const std::string& port = responder.Shown[0].Text;
    const std::string reason = std::string("\r\rCOM2: ") + c.inUse;
    ASSERT_GE(port.size(), reason.size()) << port;
    EXPECT_EQ(port.substr(port.size() - reason.size()), reason);
    EXPECT_EQ(responder.Shown[1].Text, c.readBeyondEnd + (": " + shortFile + "."));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, StartBoxes,
    ::testing::Values(StartBoxCase{"Simplified", 0, "端口正被其他程序占用，或没有访问权限。", "读取超出文件末尾"},
                      StartBoxCase{"Traditional", 1, "連接埠正被其他程式佔用，或沒有存取權限。", "讀取超出檔案結尾"},
                      StartBoxCase{"English", 2, "The port is in use by another program, or access to it is denied.",
                                   "Read beyond end of file"}),
    [](const ::testing::TestParamInfo<StartBoxCase>& info) { return std::string(info.param.name); });

TEST_F(Ovindra, AStoredIntegerThatIsNoWholeNumberReadsAsItsDefault)
{
    StartSim();
    const struct {
        const char* key;
        const char* settings;
        std::function<bool()> isDefault;
    } cases[] = {
        {"baud rate", "[CommBaudrate]\r\nBaudrate=abc\r\n",
         [&] { return form->Frame_Options->sComboBox1->ItemIndex() == 2 && form->Comm1->BaudRate() == serial::br14400; }},
        {"address", "[CommAddress]\r\nAddress=\r\n",
         [&] { return InstrumentAddress == 1 && form->Frame_Options->sEdit1->Text() == "1"; }},
        {"scale colour", "[WaveColor]\r\nScale=red\r\n",
         [&] { return DisplayControl.ScaleColor == 2 && form->Frame_Options->sColorSelect2->ColorValue() == 2; }},
        {"language", "[Language]\r\nLanguage=x\r\n",
         [&] { return form->Frame_Options->sComboBox4->ItemIndex() == 2 && form->sTabSheet2->Caption() == "Measure"; }},
        {"port", "[CommPort]\r\nPort=1e3\r\n", [&] { return CommPortNumber == 2 && form->Comm1->PortOpen(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        WriteSettings(c.settings);
        StartProgram();
        EXPECT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
        EXPECT_TRUE(c.isDefault());
        EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
        delete form;
        form = nullptr;
        responder.Shown.clear();
    }
}

TEST_F(Ovindra, PageSwitchingFollowsTheTabsAndTheirButtons)
{
    StartProgram();
    EXPECT_TRUE(form->Frame_Test1->Visible());
    struct Step {
        std::function<void()> act;
        platform::TFrame* shown;
    } steps[] = {
        {[&] { form->sPageControl2->UserSelect(1); }, form->Frame_Instrument_Options},
        {[&] { form->sSpeedButton2->Click(); }, form->Frame_Options},
        {[&] { form->sPageControl2->UserSelect(0); }, form->Frame_About1},
        {[&] { form->sPageControl2->UserSelect(1); }, form->Frame_Options},
        {[&] { form->sPageControl2->UserSelect(3); }, form->Frame_Record1},
        {[&] { form->sPageControl2->UserSelect(2); }, form->Frame_Test1},
    };
    platform::TFrame* frames[] = {form->Frame_Test1, form->Frame_About1, form->Frame_Options,
                                  form->Frame_Instrument_Options, form->Frame_Record1};
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act();
        for (platform::TFrame* f : frames) EXPECT_EQ(f->Visible(), f == steps[i].shown) << "step " << i;
    }
}

// Without SysSet.ini (deleted by a user, a new folder) the start lays down the
// settings shipped with the program before it reads them: the same colours,
// skin and empty report texts as a first start, kept by every later save.
TEST_F(Ovindra, AStartWithoutSettingsLaysDownTheShippedOnes)
{
    QFile shipped(OVINDRA_FIRST_START_SETTINGS);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const std::string text = shipped.readAll().toStdString();
    ASSERT_TRUE(QFile::remove(folder.filePath("SysSet.ini")));
    StartSim();
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
    EXPECT_EQ(SettingsText(), text);

    TFrame_Options& page = *form->Frame_Options;
    EXPECT_EQ(int32_t{DisplayControl.BackgroundColor}, 0x010200);
    EXPECT_EQ(int32_t{DisplayControl.VoltageColor}, 0x008000);
    EXPECT_EQ(page.sComboBox2->ItemIndex(), 19);
    EXPECT_EQ(page.sComboBox1->ItemIndex(), 7);
    EXPECT_EQ(page.sEdit2->Text(), "");

    page.sButton2->Click();
    const platform::TIniFile ini(folder.filePath("SysSet.ini").toStdString());
    EXPECT_EQ(ini.ReadInteger("WaveColor", "Background", 0), 0x010200);
    EXPECT_EQ(ini.ReadInteger("Theme", "SkinIndex", 0), 19);
    EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
}

// A pipe in the settings file's place: the start neither waits on it nor
// replaces it, and reads the shipped settings as a first start does. The
// start's own write of the port is refused once with the settings file's
// error, the window is still set up whole, a later save is refused too, and
// the pipe stays.
TEST_F(Ovindra, ASettingsPipeIsNeitherWaitedOnNorReplaced)
{
    const std::string path = folder.filePath("SysSet.ini").toStdString();
    ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    sim::SimOptions options;
    options.usbPort = false;  // no watchdog that would open the port later
    StartSim(options);
    StartProgram();
    const std::string refused = platform::ExceptionBoxText("Unable to write to " + path);
    ASSERT_EQ(responder.Shown.size(), 1u);
    EXPECT_EQ(responder.Shown[0].Text, refused);
    EXPECT_TRUE(form->Comm1->PortOpen()) << "the port search went on";
    EXPECT_TRUE(form->sSpeedButton6->Enabled());
    TFrame_Options& page = *form->Frame_Options;
    EXPECT_EQ(int32_t{DisplayControl.BackgroundColor}, 0x010200);
    EXPECT_EQ(int32_t{DisplayControl.VoltageColor}, 0x008000);
    EXPECT_EQ(page.sComboBox2->ItemIndex(), 19);
    EXPECT_EQ(form->sSkinManager1->SkinName(), page.sComboBox2->Items()[19]);
    EXPECT_EQ(page.sEdit2->Text(), "");
    platform::Dispatch([&] { page.sButton2->Click(); });
    ASSERT_EQ(responder.Shown.size(), 2u);
    EXPECT_EQ(responder.Shown[1].Text, refused);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
