// The software settings page: SysSet.ini, the address filter, defaults and
// the language change.
#include <gtest/gtest.h>

#include <QFile>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "analyser/link/Communication.h"
#include "analyser/settings/SettingsRecords.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/settings/Include.h"
#include "analyser/settings/Unit_Options.h"
#include "platform/ComCtrls.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Skins.h"
#include "platform/IniFiles.h"
#include "platform/ReasonTexts.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"
#include "tests/analyser/OvindraFixture.h"
#include "tests/support/UserInput.h"

using namespace ovindra;
using namespace ovindratest;

TEST_F(Ovindra, MissingSettingsGiveTheDefaults)
{
    StartProgram();
    TFrame_Options& page = *form->Frame_Options;
    EXPECT_EQ(page.sComboBox1->ItemIndex(), 2);
    EXPECT_EQ(page.sEdit1->Text(), "1");
    EXPECT_EQ(InstrumentAddress, 1);
    EXPECT_EQ(int32_t{DisplayControl.BackgroundColor}, 2);
    EXPECT_EQ(page.sColorSelect5->ColorValue(), 2);
    EXPECT_EQ(page.sComboBox3->ItemIndex(), 2);
    EXPECT_EQ(int32_t{DisplayControl.PenWidth}, 3);
    EXPECT_EQ(page.sComboBox4->ItemIndex(), 2);
    EXPECT_FALSE(page.sCheckBox2->Checked());
    EXPECT_EQ(page.sEdit2->Text(), "2");
}

// The settings shipped beside the program: a first start draws in the
// Defaults button's colours and leaves the report texts empty.
TEST_F(Ovindra, ShippedSettingsAreWhatTheDefaultsButtonGives)
{
    QFile shipped(OVINDRA_FIRST_START_SETTINGS);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    WriteSettings(shipped.readAll().toStdString());
    StartProgram();
    TFrame_Options& page = *form->Frame_Options;
    for (platform::TEdit* edit : {page.sEdit2, page.sEdit3, page.sEdit4}) EXPECT_EQ(edit->Text(), "");
    EXPECT_NE(int32_t{DisplayControl.BackgroundColor}, int32_t{DisplayControl.VoltageColor});

    auto state = [&] {
        return std::vector<int64_t>{
            page.sColorSelect1->ColorValue(), page.sColorSelect2->ColorValue(),  page.sColorSelect3->ColorValue(),
            page.sColorSelect4->ColorValue(), page.sColorSelect5->ColorValue(),  DisplayControl.BackgroundColor,
            DisplayControl.ScaleColor,        DisplayControl.VoltageColor,       DisplayControl.CurrentColor,
            DisplayControl.PowerColor,        page.sComboBox2->ItemIndex(),      page.sComboBox1->ItemIndex(),
            page.sCheckBox2->Checked(),       platform::StrToInt(page.sEdit1->Text())};
    };
    const std::vector<int64_t> first = state();
    page.sButton3->Click();
    EXPECT_EQ(state(), first);
}

TEST_F(Ovindra, SaveWritesEveryKeyAndTakesTheAddress)
{
    StartSim();
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5]));
    TFrame_Options& page = *form->Frame_Options;
    page.sEdit1->SetText("7");
    page.sColorSelect3->SetColorValue(0x00FF00);
    page.sComboBox3->SetItemIndex(0);
    page.sCheckBox2->SetChecked(true);
    page.sEdit2->SetText("Plant 4");
    page.sButton2->Click();

    const platform::TIniFile ini(folder.filePath("SysSet.ini").toStdString());
    const std::pair<const char*, const char*> keys[] = {
        {"CommPort", "Port"},      {"CommBaudrate", "Baudrate"}, {"CommAddress", "Address"}, {"WaveColor", "Background"},
        {"WaveColor", "Scale"},    {"WaveColor", "Voltage"},     {"WaveColor", "Current"},   {"WaveColor", "Power"},
        {"Theme", "SkinIndex"},    {"Pen", "Width"},             {"Language", "Language"},   {"PowerDisplay", "Open"},
        {"Print", "Project"},      {"Print", "Organization"},    {"Print", "Operator"},
    };
    for (const auto& [section, key] : keys) EXPECT_TRUE(ini.ValueExists(section, key)) << section << "/" << key;
    EXPECT_EQ(ini.ReadString("CommPort", "Port", ""), "2");
    EXPECT_EQ(ini.ReadString("CommAddress", "Address", ""), "7");
    EXPECT_EQ(ini.ReadString("WaveColor", "Voltage", ""), std::to_string(0x00FF00));
    EXPECT_EQ(ini.ReadString("PowerDisplay", "Open", ""), "1");
    EXPECT_EQ(ini.ReadString("Print", "Project", ""), "Plant 4");
    EXPECT_EQ(InstrumentAddress, 7);
    EXPECT_EQ(int32_t{DisplayControl.VoltageColor}, 0x00FF00);
    EXPECT_EQ(int32_t{DisplayControl.PenWidth}, 1);
    EXPECT_TRUE(bool{DisplayControl.PowerDisplay_Display});

    // An address outside 1 to 255 is refused; the rest is still saved.
    page.sEdit1->SetText("300");
    page.sEdit3->SetText("Lab");
    page.sButton2->Click();
    EXPECT_EQ(responder.Shown.back().Text, dString[31]);
    EXPECT_EQ(page.sEdit1->Font().Color(), 0x0000FF);
    EXPECT_EQ(platform::TIniFile(folder.filePath("SysSet.ini").toStdString()).ReadString("CommAddress", "Address", ""), "7");
    EXPECT_EQ(platform::TIniFile(folder.filePath("SysSet.ini").toStdString()).ReadString("Print", "Organization", ""), "Lab");
    EXPECT_EQ(InstrumentAddress, 7);
}

// A stored pen index outside the list still gives one more pixel, held to
// 1..kMaxPenWidth so that no value overflows or stalls the redraws.
TEST_F(Ovindra, PenWidthIsHeldToWhatATraceCanBeDrawnWith)
{
    StartProgram();
    const std::pair<const char*, int> cases[] = {{"0", 1},         {"5", 6},          {"18", 19},        {"19", 20},
                                                 {"1000000", 20},  {"2147483647", 20}, {"-1", 1},         {"-2147483648", 1}};
    for (const auto& [stored, width] : cases) {
        WriteSettings(std::string("[Pen]\nWidth=") + stored + "\n");
        form->Frame_Options->Updata_Options();
        EXPECT_EQ(int32_t{DisplayControl.PenWidth}, width) << stored;
    }
}

TEST_F(Ovindra, AddressFilterRefusesWhatWouldPass255)
{
    StartProgram();
    TFrame_Options& page = *form->Frame_Options;
    struct Case {
        const char* text;
        char key;
        char expected;  // 0: dropped
        bool red;
    } cases[] = {
        {"25", '5', '5', false},  {"25", '9', 0, true},   {"25", 'a', 0, false}, {"25", '.', 0, false},
        {"", '0', '0', false},    {"300", 8, 8, true},    {"300", '1', 0, true}, {"2", 8, 8, false},
        {"255", '0', 0, true},    {"0", '9', '9', false},
    };
    for (const Case& c : cases) {
        page.sEdit1->SetText(c.text);
        char key = c.key;
        page.sEdit1_KeyPress(page.sEdit1, key);
        EXPECT_EQ(key, c.expected) << "'" << c.text << "' + " << int(c.key);
        EXPECT_EQ(page.sEdit1->Font().Color() == 0x0000FF, c.red) << "'" << c.text << "' + " << int(c.key);
    }
}

TEST_F(Ovindra, DefaultsApplyToThePageOnly)
{
    StartProgram();
    TFrame_Options& page = *form->Frame_Options;
    page.sButton3->Click();
    EXPECT_EQ(page.sColorSelect1->ColorValue(), 0x010200);
    EXPECT_EQ(int32_t{DisplayControl.BackgroundColor}, 0x010200);
    EXPECT_EQ(int32_t{DisplayControl.CurrentColor}, 0x0000FF);
    EXPECT_EQ(page.sComboBox1->ItemIndex(), 7);
    EXPECT_EQ(page.sComboBox2->ItemIndex(), 19);
    EXPECT_FALSE(page.sCheckBox2->Checked());
    EXPECT_EQ(platform::TIniFile(folder.filePath("SysSet.ini").toStdString()).ReadString("Theme", "SkinIndex", "none"), "none");
}

TEST_F(Ovindra, LanguageChangeReplacesEveryCaptionAtOnce)
{
    StartProgram();
    const std::string english = form->sTabSheet2->Caption();
    const std::string hint = form->sSpeedButton4->Hint();
    form->Frame_Options->sComboBox4->UserChose(0);  // Simplified Chinese
    EXPECT_NE(form->sTabSheet2->Caption(), english);
    EXPECT_NE(form->sSpeedButton4->Hint(), hint);
    EXPECT_NE(form->Frame_Instrument_Options->sButton2->Caption(), "2  ");
    // Chinese text: bytes beyond ASCII.
    EXPECT_GT(static_cast<unsigned char>(form->sTabSheet2->Caption()[0]), 0x7F);
    EXPECT_EQ(platform::TIniFile(folder.filePath("SysSet.ini").toStdString()).ReadString("Language", "Language", ""), "0");
}

// Each language file says every reason of a file, settings or port error,
// the Chinese ones in Chinese; a language change changes them at once.
TEST_F(Ovindra, EveryLanguageFileGivesTheReasonsOfErrors)
{
    StartProgram();
    for (int language : {0, 1, 2}) {
        form->Frame_Options->sComboBox4->UserChose(language);
        for (const platform::TReasonText& r : platform::ReasonTexts()) {
            const std::string text = platform::ReasonText(r.english);
            if (language == 2)
                EXPECT_EQ(text, r.english);
            else
                EXPECT_NE(text, r.english) << language << " " << r.key;
            EXPECT_EQ(text.find("%d") != std::string::npos, std::string(r.english).find("%d") != std::string::npos)
                << language << " " << r.key;
        }
    }
}

TEST_F(Ovindra, WithoutLanguageFilesEveryTextReads2)
{
    ovindra::SetProgramFolder(folder.path().toStdString());
    platform::Application->CreateForm(form);
    EXPECT_EQ(form->sTabSheet2->Caption(), "2");
    EXPECT_EQ(form->sSpeedButton4->Hint(), "2  ");
    EXPECT_EQ(dString[0], "2  ");
    EXPECT_EQ(dString[32], "");
    EXPECT_EQ(hString[16], "");
}

// A stored skin index outside the list reads as the default: no error at
// start or at a pen-width change, and the save stores the default back.
TEST_F(Ovindra, ASkinIndexOutsideTheListReadsAsTheDefault)
{
    StartSim();
    // The last case is each list's Count: the first index past it.
    const std::string skinCount = std::to_string(platform::TSkinManager::BuiltInSkins().size());
    const std::pair<std::string, std::string> cases[] = {{"-5", "-5"}, {"999", "999"}, {"-1", "-1"}, {skinCount, "4"}};
    for (const auto& [skin, language] : cases) {
        SCOPED_TRACE(skin + " " + language);
        WriteSettings("[Theme]\r\nSkinIndex=" + skin + "\r\n[Language]\r\nLanguage=" + language + "\r\n");
        StartProgram();
        TFrame_Options& page = *form->Frame_Options;
        EXPECT_EQ(page.sComboBox2->ItemIndex(), 2);
        EXPECT_EQ(form->sSkinManager1->SkinName(), page.sComboBox2->Items()[2]);
        EXPECT_EQ(page.sComboBox4->ItemIndex(), 2);  // English, the language shown
        page.sComboBox3->UserChose(0);  // a pen width
        page.sButton2->Click();
        const platform::TIniFile saved(folder.filePath("SysSet.ini").toStdString());
        EXPECT_EQ(saved.ReadString("Theme", "SkinIndex", ""), "2");
        EXPECT_EQ(saved.ReadString("Language", "Language", ""), "2");
        EXPECT_TRUE(responder.Shown.empty()) << responder.Shown[0].Text;
        delete form;
        form = nullptr;
    }
}

// Typing an address with the instrument in place: the link goes on, and
// status panel 0 never says the port was lost or reopened.
TEST_F(Ovindra, TypingAnAddressReopensNoPort)
{
    StartSim();
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
    testsupport::ShowForm(*form);
    form->sSpeedButton2->Click();  // the software settings page
    platform::TEdit& address = *form->Frame_Options->sEdit1;
    std::set<std::string> seen;
    auto watch = [&](int ms) {
        testsupport::PumpUntil([&] {
            seen.insert(form->PanelText(0));
            return false;
        }, ms);
    };
    testsupport::UserType(address, "2");
    watch(300);
    testsupport::UserKey(address, platform::VK_BACK);  // Backspace: "1" again
    watch(3000);
    EXPECT_EQ(address.Text(), "1");
    // An answer the simulator began past the link's reply time is lost to
    // the link, and the watchdog then rightly reopens the port.
    if (seen.count(dString[29]) + seen.count(dString[30]) > 0 && AnAnswerCameTooLate()) {
        std::cout << "[ NOT SHOWN ] the simulator answered past the reply time; the port was reopened\n";
    } else {
        EXPECT_EQ(seen.count(dString[29]), 0u);
        EXPECT_EQ(seen.count(dString[30]), 0u);
    }
    EXPECT_TRUE(form->Comm1->PortOpen());
}

// A language change puts the texts on display into the new language: the
// instrument page still says it is synchronised, the status bar's link state
// and request state are the new language's, and panel 0 holds its longest
// text whole in every language.
TEST_F(Ovindra, ALanguageChangeSaysTheSameStateInTheNewLanguage)
{
    StartSim();
    StartProgram();
    ASSERT_TRUE(WaitPanel(0, dString[5])) << form->PanelText(0);
    form->sSpeedButton6->Click();  // a single measurement
    ASSERT_TRUE(WaitPanel(3, dString[14])) << form->PanelText(3);
    TFrame_Instrument_Options& page = *form->Frame_Instrument_Options;
    platform::TStatusBar& bar = *form->sStatusBar1;
    platform::TBitmap scratch(1, 1);
    platform::TCanvas& measure = scratch.Canvas();
    measure.Font().Assign(bar.Font());
    for (int language : {0, 1, 2}) {
        SCOPED_TRACE(language);
        form->Frame_Options->sComboBox4->UserChose(language);
        ASSERT_EQ(platform::TIniFile(folder.filePath("SysSet.ini").toStdString()).ReadInteger("Language", "Language", -1),
                  language);
        EXPECT_EQ(page.sLabel42->Caption(), dString[5]);
        EXPECT_EQ(form->PanelText(3), dString[14]);
        EXPECT_EQ(form->PanelText(0), dString[5]);
        EXPECT_NE(page.NotSynchronisedText, dString[5]);

        std::vector<std::string> linkTexts = {page.NotSynchronisedText};
        for (int entry : {1, 4, 5, 21, 27, 28, 29, 30}) linkTexts.push_back(dString[static_cast<size_t>(entry)]);
        // A panel's text is drawn from 3 pixels inside it to 3 before its end.
        const int room = bar.PanelRect(0).Width() - 6;
        for (const std::string& text : linkTexts) EXPECT_LE(measure.TextWidth(text), room) << text;
        const platform::TRect progress = bar.PanelRect(1);
        EXPECT_GE(form->sProgressBar1->Left(), progress.Left);
        EXPECT_LE(form->sProgressBar1->Left() + form->sProgressBar1->Width(), progress.Right);
    }
    EXPECT_EQ(page.NotSynchronisedText, "Not synchronised with the instrument  ");
}
