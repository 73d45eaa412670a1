// The port dialog's search and changes, and the record settings dialog:
// loading, naming, mode, "OK", "EXIT" and the push into the link's table.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFont>
#include <QMenuBar>
#include <QTextLayout>
#include <cmath>

#include "platform/IniFiles.h"
#include "platform/SerialDevice.h"
#include "recorder/Language.h"
#include "recorder/dialogs/Communication.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"
#include "tests/recorder/RekvarFixture.h"
#include "tests/support/UserInput.h"

using namespace rekvar;
using namespace rekvartest;
using testsupport::PtyPort;

namespace {
// Collects the port dialog's radio items in their listed order, as their shown text, so a test can
// compare the whole list with one vector.
std::vector<std::string> PortItems()
{
    std::vector<std::string> items;
    for (int i = 0; i < CommForm->RadioGroup1->Items().Count(); ++i) items.push_back(CommForm->RadioGroup1->Items()[i]);
    return items;
}
// Opens the settings file afresh on each call, so it reads what was actually written to disk and
// not a cached copy; "(none)" marks a key that is absent, which tells it apart from one stored as
// empty.
std::string Stored(const std::string& section, const std::string& key)
{
    return platform::TIniFile(SettingsFileName()).ReadString(section, key, "(none)");
}
}  // namespace

// ------------------------------------------------------------ port dialog

TEST_F(Rekvar, PortSearchMarksTheInstrumentsUsbPortsAndOpensTheSavedOne)
{
    // COM1 carries no instrument id, so it is listed unmarked.
    PtyPort com1(ports.Path(), 1);
    // COM7 carries the instrument's USB id, so it is the port marked as the instrument's.
    PtyPort com7(ports.Path(), 7, "USB\\VID_0483&PID_5737\\0001");
    // An instrument id with a name whose "COM...)" holds no number is listed
    // unmarked, and the search goes on.
    PtyPort com9(ports.Path(), 9, "USB\\VID_0483&PID_5737\\0002");
    {
        // The inner block closes the file, so the name line is on disk before the program searches
        // the ports.
        QFile pnp(QString::fromStdString(ports.Path() + "/COM9.pnp"));
        ASSERT_TRUE(pnp.open(QIODevice::WriteOnly));
        pnp.write("USB\\VID_0483&PID_5737\\0002\nUSB COMposite) Device\n");
    }
    WriteSettings("[CommPort]\r\nPort=263\r\n");  // 263 keeps its low 8 bits: COM7
    StartProgram();
    // An unmarked item is the port name followed by four spaces; the marked one carries the USB
    // text instead.
    EXPECT_EQ(PortItems(), (std::vector<std::string>{"COM1    ", "COM7         USB Port !", "COM9    "}));
    // Item 1 is COM7, the saved port, so the search selects it.
    EXPECT_EQ(CommForm->RadioGroup1->ItemIndex(), 1);
    EXPECT_TRUE(form->Comm1->PortOpen());
    EXPECT_EQ(form->Comm1->CommPort(), serial::pnCOM7);
    // The port is opened with DTR switched off.
    EXPECT_FALSE(form->Comm1->DTREnabled());
    EXPECT_EQ(form->PanelText(0), "Port has been opened");
    EXPECT_TRUE(PortListReady);
    // Finding the saved port shows no message box.
    EXPECT_TRUE(responder.Shown.empty());
}

TEST_F(Rekvar, ASavedPortThatIsMissingShowsTheMessageAndAPickedPortOpensAndIsSaved)
{
    PtyPort com3(ports.Path(), 3);
    PtyPort com12(ports.Path(), 12);
    // 256 keeps 0 in its low 8 bits, which names no listed port, so the saved port counts as
    // missing.
    WriteSettings("[CommPort]\r\nPort=256\r\n");
    StartProgram();
    // The missing port is reported once, while the program starts.
    ASSERT_EQ(responder.Shown.size(), 1u);
    EXPECT_EQ(responder.Shown[0].Text,
              "       The default communication port not found! Please check: \r\r               Instrument power "
              "is turned on. \r               Lines of communication connecting apparatus. \r               "
              "Replace the USB port, reset the communication settings!       ");
    EXPECT_EQ(form->PanelText(0), "Connection Failed");
    EXPECT_FALSE(form->Comm1->PortOpen());

    // Item 1 is COM12, the second of the two ports; one pick both stores its number and opens it.
    CommForm->RadioGroup1->UserChose(1);
    EXPECT_EQ(Stored("CommPort", "Port"), "12");
    EXPECT_TRUE(form->Comm1->PortOpen());
    EXPECT_EQ(form->Comm1->CommPort(), serial::pnCOM12);

    // "Search again" closes the port, lists again and reopens the saved port.
    CommForm->Button1->Click();
    // The search finds the just-saved COM12 again at index 1 and opens it without a second
    // message.
    EXPECT_EQ(CommForm->RadioGroup1->ItemIndex(), 1);
    EXPECT_TRUE(form->Comm1->PortOpen());
    EXPECT_EQ(responder.Shown.size(), 1u);
}

// Another program holds the saved port: the message names the port and says
// why it could not be had, also after "Search again"; the port stays free for
// the other program.
TEST_F(Rekvar, ASavedPortHeldByAnotherProgramIsNamedWithTheReason)
{
    PtyPort com2(ports.Path(), 2);
    // Opening COM2 here first keeps the program from having it.
    platform::TSerialDevice holder;
    ASSERT_TRUE(holder.Open("COM2"));
    StartProgram();
    // "Search again" makes a second attempt, so a second message is expected.
    CommForm->Button1->Click();
    ASSERT_EQ(responder.Shown.size(), 2u);
    const std::string reason = "\r\rCOM2: The port is in use by another program, or access to it is denied.";
    for (const auto& shown : responder.Shown) {
        // rfind at position 0 tests that the text starts with the usual message.
        EXPECT_EQ(shown.Text.rfind("       The default communication port not found! Please check: \r\r", 0), 0u);
        ASSERT_GE(shown.Text.size(), reason.size());
        // The reason comes last in the text, after the usual message.
        EXPECT_EQ(shown.Text.substr(shown.Text.size() - reason.size()), reason);
    }
    EXPECT_EQ(form->PanelText(0), "Connection Failed");
    EXPECT_FALSE(form->Comm1->PortOpen());
}

TEST_F(Rekvar, BaudRateChanges)
{
    // Item 2 of the rate box is the default rate, 14400.
    StartProgram();  // no port: the port stays closed
    EXPECT_EQ(CommForm->ComboBox1->ItemIndex(), 2);
    EXPECT_EQ(form->Comm1->BaudRate(), serial::br14400);
    // The item index, not the rate, is stored, and the rate is set on the closed port without
    // opening it.
    CommForm->ComboBox1->UserChose(6);
    EXPECT_EQ(Stored("CommBaudrate", "Baudrate"), "6");
    EXPECT_EQ(form->Comm1->BaudRate(), serial::br76800);
    EXPECT_FALSE(form->Comm1->PortOpen());

    // The form is shown so that the typed keys reach the combo box.
    testsupport::ShowForm(*CommForm);
    // Typed text: index -1 is saved and the rate stays; the next search
    // selects no rate and keeps it too.
    testsupport::UserTypeInto(*CommForm->ComboBox1, "300");
    EXPECT_EQ(Stored("CommBaudrate", "Baudrate"), "-1");
    EXPECT_EQ(form->Comm1->BaudRate(), serial::br76800);
    CommForm->Button1->Click();
    // The stored -1 selects no item on the next search.
    EXPECT_EQ(CommForm->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(form->Comm1->BaudRate(), serial::br76800);
}

TEST_F(Rekvar, ABaudRateChangeReopensAnOpenPort)
{
    // The simulator gives the program a port it can open.
    StartSim();
    StartProgram();
    ASSERT_TRUE(form->Comm1->PortOpen());
    // Item 7 is 115200; the port is reopened at that rate rather than left closed.
    CommForm->ComboBox1->UserChose(7);
    EXPECT_TRUE(form->Comm1->PortOpen());
    EXPECT_EQ(form->Comm1->BaudRate(), serial::br115200);
}

// ------------------------------------------------------------ settings dialog

TEST_F(Rekvar, WithoutSettingsFileTheRecordSettingsTakeTheirDefaults)
{
    StartProgram();
    // Twelve channels, A to L, each with its own row in the dialog.
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(RecSetForm->QuantityBox(c)->ItemIndex(), 2) << c;
        EXPECT_EQ(RecSetForm->SlaveEdit(c)->Text(), "2") << c;
        EXPECT_EQ(RecSetForm->PlaceEdit(c)->Text(), "2") << c;
        // Channel c's panel is Panel[c + 3]; only channel A's shows, as it is the only channel on.
        EXPECT_EQ(form->Panel[static_cast<size_t>(c + 3)]->Visible(), c == 0) << c;
    }
    EXPECT_EQ(RecSetForm->RadioGroup1->ItemIndex(), 1);
    EXPECT_EQ(form->RecordTimer->Interval(), 2000u);
    EXPECT_EQ(form->GridTimer->Interval(), 2000u);
    EXPECT_EQ(form->TimerSave->Interval(), 60000u);
    // One channel on, and it is channel A, the first.
    EXPECT_EQ(comData.ChannelCount, 1);
    EXPECT_EQ(comData.LastChannel, 0);
    EXPECT_EQ(comData.SlaveAddress[0], 2);
    EXPECT_EQ(comData.RegisterAddress[0], 4);
    EXPECT_TRUE(RecSetForm->CheckBox1->Checked());
    EXPECT_FALSE(RecSetForm->CheckBox1->Enabled());
    // Label1 shows channel A's place name.
    EXPECT_EQ(form->Label1->Caption(), "2");
}

TEST_F(Rekvar, LoadingKeepsStoredNamesAndReadsSwitchesExactly)
{
    WriteSettings(
        "[Switch]\r\nChA=0\r\nChB=yes\r\nChC=11\r\nChE=1\r\nChL=1\r\n[PlaceName]\r\nChA=Boiler\r\n[Unit]\r\nChA=degC\r\n"
        "[SlaveAddress]\r\nChA=300\r\nChB=abc\r\nChC=0\r\nChD=-1\r\nChF=999\r\nChG=247\r\nChH=1\r\n"
        "[RegisterAddress]\r\nChA=7\r\n");
    StartProgram();
    EXPECT_EQ(RecSetForm->PlaceEdit(0)->Text(), "Boiler");
    EXPECT_EQ(RecSetForm->UnitEdit(0)->Text(), "degC");
    EXPECT_EQ(comData.ChannelUnit[0], "degC");
    EXPECT_EQ(form->Label1->Caption(), "Boiler");
    // A stored slave address that is no Modbus slave (1 to 247) reads as the default.
    const std::vector<std::string> addresses = {"2", "2", "2", "2", "2", "2", "247", "1"};
    for (size_t c = 0; c < addresses.size(); ++c) {
        EXPECT_EQ(RecSetForm->SlaveEdit(static_cast<int>(c))->Text(), addresses[c]) << c;
        EXPECT_EQ(comData.SlaveAddress[c], std::stoi(addresses[c])) << c;
    }
    // The stored 7 reaches the link's table as 14.
    EXPECT_EQ(comData.RegisterAddress[0], 14);
    std::vector<bool> on;
    for (int c = 0; c < 12; ++c) on.push_back(comData.ChannelSwitch[static_cast<size_t>(c)]);
    // Channel A is on despite ChA=0, since its box is fixed on; "yes" and "11" read as off, and
    // only B's neighbours E and L, stored as "1", are on.
    EXPECT_EQ(on, (std::vector<bool>{true, false, false, false, true, false, false, false, false, false, false, true}));
    // Three channels on: A, E and L, the last being L, index 11.
    EXPECT_EQ(comData.ChannelCount, 3);
    EXPECT_EQ(comData.LastChannel, 11);
    // The progress bar's maximum is one less than the channel count.
    EXPECT_EQ(form->ProgressBar1->Max(), 2);
    // Panel[4] is channel B's, which is off; Panel[14] is channel L's, which is on.
    EXPECT_FALSE(form->Panel[4]->Visible());
    EXPECT_FALSE(form->Label[2]->Visible());
    EXPECT_TRUE(form->Panel[14]->Visible());
}

TEST_F(Rekvar, OkWritesEverySettingAndPushesIt)
{
    WriteSettings("[Switch]\r\nChA=0\r\n[SlaveAddress]\r\nChA=1\r\nChB=1\r\nChE=1\r\nChL=1\r\n");
    StartProgram();
    RecSetForm->Show();
    // CheckBox[c + 1] is channel c's box, so B, E and L are switched on.
    for (int c : {1, 4, 11}) RecSetForm->CheckBox[static_cast<size_t>(c + 1)]->UserToggled(true);
    RecSetForm->ComboBox14->UserChose(3);
    // Item 15 is still stored as "15", while the record timer keeps its 2000 ms.
    RecSetForm->ComboBox13->UserChose(15);  // the empty item: the sample step stays
    RecSetForm->Button1->Click();
    EXPECT_FALSE(RecSetForm->Visible());
    EXPECT_EQ(Stored("Switch", "ChA"), "1");
    EXPECT_EQ(Stored("Switch", "ChE"), "1");
    EXPECT_EQ(Stored("Switch", "ChC"), "0");
    EXPECT_EQ(Stored("SaveStep", "Time"), "3");
    EXPECT_EQ(Stored("SampleStep", "Time"), "15");
    EXPECT_EQ(Stored("Mode", "Mode"), "1");
    EXPECT_EQ(form->TimerSave->Interval(), 120000u);
    EXPECT_EQ(form->RecordTimer->Interval(), 2000u);
    // A, B, E and L are on, so the count is 4 and the bar's maximum is 3.
    EXPECT_EQ(comData.ChannelCount, 4);
    EXPECT_EQ(comData.LastChannel, 11);
    EXPECT_EQ(form->ProgressBar1->Max(), 3);
    // The switched-off channels C, D and F to K have their panels hidden.
    for (int c : {2, 3, 5, 6, 7, 8, 9, 10}) EXPECT_FALSE(form->Panel[static_cast<size_t>(c + 3)]->Visible()) << c;
}

TEST_F(Rekvar, OkRefusesASlaveAddressThatIsNoValidSlave)
{
    StartProgram();
    const std::string before = SettingsText();
    // Each text is refused: not a number, below 1, above 247, a fraction and empty.
    for (const char* typed : {"x", "0", "248", "1.5", ""}) {
        RecSetForm->Show();
        RecSetForm->SlaveEdit(4)->SetText(typed);
        responder.Shown.clear();
        RecSetForm->Button1->Click();
        ASSERT_EQ(responder.Shown.size(), 1u) << typed;
        // Channel E is index 4, the edit changed here, and the message names it.
        EXPECT_NE(responder.Shown[0].Text.find("Channel E"), std::string::npos) << typed;
        EXPECT_TRUE(RecSetForm->Visible()) << typed;
        // A refused OK writes nothing and leaves the link's table as it was.
        EXPECT_EQ(SettingsText(), before) << typed;
        EXPECT_EQ(comData.SlaveAddress[4], 2) << typed;
    }
    // 247, the highest slave address, is accepted and pushed into the table.
    RecSetForm->SlaveEdit(4)->SetText("247");
    RecSetForm->Button1->Click();
    EXPECT_EQ(comData.SlaveAddress[4], 247);
}

TEST_F(Rekvar, NamingFollowsAddressAndQuantity)
{
    WriteSettings("[Mode]\r\nMode=0\r\n[RegisterAddress]\r\nChC=7\r\n");
    StartProgram();
    // In mode 0 the channels' own slave edits are disabled.
    EXPECT_FALSE(RecSetForm->SlaveEdit(2)->Enabled());
    testsupport::ShowForm(*RecSetForm);
    RecSetForm->Edit1->SetText("5");
    // The number typed into Edit1 is copied into channel C's slave edit.
    EXPECT_EQ(RecSetForm->SlaveEdit(2)->Text(), "5");
    // A place name is "#" plus the slave address plus the quantity's name; register 7, stored for
    // channel C, gives Power and unit W.
    EXPECT_EQ(RecSetForm->PlaceEdit(2)->Text(), "#5 Power");
    EXPECT_EQ(RecSetForm->UnitEdit(2)->Text(), "W");
    EXPECT_EQ(RecSetForm->PlaceEdit(0)->Text(), "#5 Frequency");

    // Text typed into a quantity box selects the first quantity.
    testsupport::UserTypeInto(*RecSetForm->QuantityBox(2), "Pressure");
    // Text not in the list selects item 0, and the name and unit follow that first quantity.
    EXPECT_EQ(RecSetForm->QuantityBox(2)->ItemIndex(), 0);
    EXPECT_EQ(RecSetForm->PlaceEdit(2)->Text(), "#5 True RMS Voltage");
    EXPECT_EQ(RecSetForm->UnitEdit(2)->Text(), "V");
}

TEST_F(Rekvar, ExitKeepsTheEditsThatOthersReadButSavesNothing)
{
    StartProgram();
    const std::string before = SettingsText();
    RecSetForm->Show();
    RecSetForm->RadioGroup1->UserChose(0);
    RecSetForm->Button2->Click();
    EXPECT_FALSE(RecSetForm->Visible());
    // The mode chosen before EXIT is already in effect for the rest of the program, though not
    // stored.
    EXPECT_EQ(AddressingMode(), 0);
    EXPECT_EQ(SettingsText(), before);
}

// Without "Parameter.txt" and "Unit.txt" the built-in lists serve, the stored
// settings are read all the same, and "OK" writes them back unchanged.
TEST_F(Rekvar, MissingDataFilesKeepTheBuiltInListsAndTheStoredSettings)
{
    RemoveFile("Parameter.txt");
    RemoveFile("Unit.txt");
    WriteSettings(SettingsFor(0, {{0, "9", 3}, {5, "9", 10}}, "[SampleStep]\r\nTime=0\r\n"));
    StartProgram();
    // The built-in list of 14 quantities fills the box.
    EXPECT_EQ(RecSetForm->QuantityBox(5)->Items().Count(), 14);
    EXPECT_EQ(RecSetForm->QuantityBox(5)->Text(), "Voltage THD");
    // A stored sample step of 0 gives a 250 ms record interval.
    EXPECT_EQ(form->RecordTimer->Interval(), 250u);
    EXPECT_EQ(comData.SlaveAddress[5], 9);
    EXPECT_TRUE(comData.ChannelSwitch[5]);
    EXPECT_EQ(RecSetForm->RadioGroup1->ItemIndex(), 0);
    // OK writes the stored values back unchanged.
    RecSetForm->Button1->Click();
    EXPECT_EQ(Stored("RegisterAddress", "ChF"), "10");
    EXPECT_EQ(Stored("SlaveAddress", "ChL"), "9");
    EXPECT_EQ(Stored("SampleStep", "Time"), "0");
    EXPECT_EQ(Stored("Mode", "Mode"), "0");
}

TEST_F(Rekvar, TheShippedDataFilesHoldTheBuiltInLists)
{
    StartProgram();
    const platform::TStrings& names = RecSetForm->QuantityBox(0)->Items();
    ASSERT_EQ(names.Count(), 14);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(names[i], BuiltInQuantities()[static_cast<size_t>(i)]);
    const platform::TStrings& units = RecSetForm->ListBox1->Items();
    // The units list may hold more than twelve entries; only the first twelve must match.
    ASSERT_GE(units.Count(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(units[i], BuiltInUnits()[static_cast<size_t>(i)]) << i;
}


// ------------------------------------------------------------ languages

TEST_F(Rekvar, ChineseColumnHeadersAndMenusFitTheirTexts)
{
    StartProgram();
    // Measures the height Qt needs for the caption on one line in the label's own font: ascent
    // plus descent, rounded.
    auto lineHeight = [](platform::TLabel* l) {
        QFont font(QString::fromStdString(l->Font().Name()));
        font.setPointSize(l->Font().Size());
        QTextLayout layout(QString::fromStdString(l->Caption()), font);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        return static_cast<int>(std::lround(line.ascent() + line.descent()));
    };
    platform::TLabel* headers[] = {RecSetForm->Label4, RecSetForm->Label13, RecSetForm->Label14, RecSetForm->Label2,
                                   RecSetForm->Label3};
    // The English height is kept for comparison after the language switches.
    const int englishHeight = RecSetForm->Label13->Height();
    form->Chinese1->Click();
    ASSERT_EQ(RecSetForm->Label13->Caption(), "从机地址");
    for (platform::TLabel* l : headers) {
        EXPECT_GE(l->Height(), lineHeight(l)) << l->Caption();
        // Nothing else of the dialog's column moves onto the header.
        EXPECT_LE(l->Top() + l->Height(), RecSetForm->Edit[1]->Top()) << l->Caption();
    }
    // The Chinese headers need taller labels than the English ones.
    EXPECT_GT(RecSetForm->Label13->Height(), englishHeight);

    // The menu bar lays the new captions out at once: no entry behind the
    // overflow button.
    QMenuBar* bar = nullptr;
    // The menu bar is found among the objects that the File menu's action is attached to.
    for (QObject* o : static_cast<QAction*>(form->File1->NativeAction())->associatedObjects())
        if (auto* b = qobject_cast<QMenuBar*>(o)) bar = b;
    ASSERT_NE(bar, nullptr);
    for (platform::TMenuItem* m : {form->File1, form->Options1, form->Run1, form->About1}) {
        // An entry pushed behind the overflow button gets an empty geometry, or one outside the
        // bar.
        const QRect r = bar->actionGeometry(static_cast<QAction*>(m->NativeAction()));
        EXPECT_FALSE(r.isEmpty()) << m->Caption();
        EXPECT_TRUE(bar->rect().contains(r)) << m->Caption();
    }
    form->English1->Click();
    // Switching back to English restores the header's height.
    EXPECT_EQ(RecSetForm->Label13->Height(), englishHeight);
}
