// The record settings dialog: loading, naming, mode, "OK" and the push into
// the link's channel table and the main window.
#include "recorder/dialogs/RecSet.h"

#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "recorder/Language.h"
#include "recorder/Unit1.h"
#include "recorder/link/ModbusLink.h"

namespace rekvar {

using namespace platform;

// Set by the constructor and cleared by the destructor only while it still points at that form;
// AddressingMode reads RadioGroup1 through it and falls back to bus mode when it is null.
TRecSetForm* RecSetForm = nullptr;

// Milliseconds by ComboBox13 index, in the order of its items: index 0 " 0.25S" gives 250, and
// index 14 " 300 S" gives 300000.
const std::array<unsigned, 15> SampleStepTable = {250,  1000, 2000, 3000,  4000,  5000,  6000,  7000,
                                                  8000, 9000, 10000, 15000, 30000, 60000, 300000};
// Milliseconds by ComboBox14 index: index 2 " 60 S" gives 60000.
const std::array<unsigned, 5> SaveStepTable = {15000, 30000, 60000, 120000, 300000};

// A quantity's position here is its combobox index, and UpdataComData turns that index into the
// register address 2 * index. For example, "Frequency" at index 2 becomes register 4, and
// BlockValue reads live value 4 / 2 = 2.
const std::vector<std::string>& BuiltInQuantities()
{
    static const std::vector<std::string> names = {
        "True RMS Voltage", "Peak Voltage",   "Frequency",      "True RMS Current",     "Peak Current",
        "Current Phase",    "PF",             "Power",          "Apparent Power",       "Reactive Power",
        "Voltage THD",      "Current THD",    "Voltage Crest Factor", "Current Crest Factor"};
    return names;
}

// Units line up with the quantities by index, so ChannelChange gives index 2 ("Frequency") the
// unit "Hz".
const std::vector<std::string>& BuiltInUnits()
{
    static const std::vector<std::string> units = {"V", "V", "Hz", "A", "A", "'", "",  "W", "VA", "VAR",
                                                   "%", "%", " ",  " ", " ", " ", " ", " ", " ",  " "};
    return units;
}

namespace {

// The key of channel 0..11 in each section of the settings file, used alike for reading and
// writing.
const char* const ChannelKeys[12] = {"ChA", "ChB", "ChC", "ChD", "ChE", "ChF",
                                     "ChG", "ChH", "ChI", "ChJ", "ChK", "ChL"};
// The record page's place-name label of each channel on the main window.
constexpr int RowLabels[12] = {14, 17, 20, 23, 26, 29, 18, 32, 35, 38, 41, 44};

// A data file's lines, read beside the program and, only when it is not
// there, from the current folder; the built-in lines when neither exists.
std::vector<std::string> DataLines(const std::string& name, const std::vector<std::string>& builtIn)
{
    for (const std::string& path : {ProgramFolder() + name, name}) {
        if (!FileExists(path)) continue;
        try {
            TStringList lines;
            lines.LoadFromFile(path);
            std::vector<std::string> out;
            for (int i = 0; i < lines.Count(); ++i) out.push_back(lines[i]);
            return out;
        } catch (const Exception&) {
            // A file that exists but fails to load does not lead to the next path; the built-in
            // lines are used instead.
            break;
        }
    }
    return builtIn;
}

// A Modbus slave address: a whole number from 1 to 247.
bool IsSlaveAddress(const std::string& text)
{
    // StrToInt throws on text that is not a number, which counts as invalid. "0", "248" and "abc"
    // all give false.
    try {
        const int address = StrToInt(text);
        return address >= 1 && address <= 247;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

TRecSetForm::TRecSetForm(TComponent* AOwner) : TForm(AOwner)
{
    RecSetForm = this;
    CreateControls();
}

TRecSetForm::~TRecSetForm()
{
    // Another form may have replaced the global since; only this form's own registration is
    // cleared.
    if (RecSetForm == this) RecSetForm = nullptr;
}

void TRecSetForm::CreateControls()
{
    SetCaption("Record Setting");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    Font().SetName("Tahoma");
    Font().SetSize(8);
    SetWidth(674);
    SetHeight(447);
    // CreateControls fills in defaults first; FormCreate, run through this hook, then overwrites
    // them from the data files and the settings file.
    OnCreate = [this](TObject* s) { FormCreate(s); };

    GroupBox1 = CreateControl<TGroupBox>(this, this, 8, 4, 650, 330);
    GroupBox1->SetCaption(" Input Set ");
    struct Column {
        TLabel** label;
        const char* caption;
        int left;
    };
    // These lefts match the lefts of the per-channel controls created below, so each caption sits
    // above its column.
    const Column columns[] = {{&Label4, "ON/OFF", 12},     {&Label13, "Slave address", 112},
                              {&Label14, "Register address", 192}, {&Label2, "Place name", 392},
                              {&Label3, "Unit", 562}};
    for (const Column& col : columns) {
        *col.label = CreateControl<TLabel>(this, GroupBox1, col.left, 18, 120, 14);
        (*col.label)->SetCaption(col.caption);
    }
    const char* switches[12] = {"Channel A ", "Channel B ", "Channel C", "Channel D ", "Channel E ", "Channel F ",
                                "Channel G ", "Channel H", "Channel I ", "Channel J ", "Channel K ", "Channel L "};
    for (int c = 0; c < 12; ++c) {
        // Rows are 24 apart, so channel L (c = 11) sits at 302, inside the 330-high group box.
        const int top = 38 + c * 24;
        TCheckBox* check = CreateControl<TCheckBox>(this, GroupBox1, 12, top + 2, 90, 17);
        check->SetCaption(switches[c]);
        // The arrays are indexed from 1 so that CheckBox[n] is CheckBoxN; slot 0 stays null.
        CheckBox[static_cast<size_t>(c + 1)] = check;
        TEdit* slave = CreateControl<TEdit>(this, GroupBox1, 112, top, 70, 21);
        TComboBox* quantity = CreateControl<TComboBox>(this, GroupBox1, 192, top, 190, 21);
        TEdit* place = CreateControl<TEdit>(this, GroupBox1, 392, top, 160, 21);
        TEdit* unit = CreateControl<TEdit>(this, GroupBox1, 562, top, 76, 21);
        Edit[static_cast<size_t>(c + 1)] = slave;
        Edit[static_cast<size_t>(c + 13)] = place;
        Edit[static_cast<size_t>(c + 25)] = unit;
        ComboBox[static_cast<size_t>(c + 1)] = quantity;
        for (TEdit* e : {slave, place, unit}) e->SetText("1");
        quantity->Items().Assign(BuiltInQuantities());
        quantity->SetItemIndex(1);
        // Each handler captures its channel index. These handlers also fire when code sets the
        // text, which is why ChannelChange returns early while FLoading is set.
        slave->OnChange = [this, c](TObject*) { ChannelChange(c); };
        quantity->OnChange = [this, c](TObject*) { ChannelChange(c); };
    }
    // Channel A is always on and cannot be switched off; Button1Click and UpdataComData also treat
    // channel 0 as on whatever its box shows.
    CheckBox1->SetChecked(true);
    CheckBox1->SetEnabled(false);

    GroupBox2 = CreateControl<TGroupBox>(this, this, 8, 340, 150, 52);
    GroupBox2->SetCaption(" Sample step ");
    ComboBox13 = CreateControl<TComboBox>(this, GroupBox2, 12, 20, 124, 21);
    // There are 16 items against 15 table entries; choosing the trailing empty item leaves the
    // timers unchanged in SetTimerIntervals.
    ComboBox13->Items().Assign(std::vector<std::string>{" 0.25S", " 1 S", " 2 S", " 3 S", " 4 S", " 5 S", " 6 S",
                                                        " 7 S", " 8 S", " 9 S", " 10 S", " 15 S", " 30 S", " 60 S",
                                                        " 300 S", ""});
    ComboBox13->SetEditText(" 1 S");
    GroupBox3 = CreateControl<TGroupBox>(this, this, 166, 340, 150, 52);
    GroupBox3->SetCaption(" Save step ");
    ComboBox14 = CreateControl<TComboBox>(this, GroupBox3, 12, 20, 124, 21);
    ComboBox14->Items().Assign(std::vector<std::string>{" 15 S", " 30 S", " 60 S", " 120 S", " 300 S"});
    ComboBox14->SetItemIndex(2);
    RadioGroup1 = CreateControl<TRadioGroup>(this, this, 324, 336, 160, 60);
    RadioGroup1->SetCaption("Mode");
    RadioGroup1->Items().Assign(std::vector<std::string>{"Single Slave Mode", "Bus Mode"});
    RadioGroup1->OnClick = [this](TObject* s) { RadioGroup1Click(s); };
    Button1 = CreateControl<TButton>(this, this, 496, 352, 75, 28);
    Button1->SetCaption("OK");
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2 = CreateControl<TButton>(this, this, 580, 352, 75, 28);
    Button2->SetCaption("EXIT");
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
    // This hidden list only holds the unit of each quantity index, so data files can replace the
    // units.
    ListBox1 = CreateControl<TListBox>(this, this, 0, 0, 10, 10);
    ListBox1->SetVisible(false);
    ListBox1->Items().Assign(BuiltInUnits());
}

void TRecSetForm::FormCreate(TObject* Sender)
{
    // While set, ChannelChange does not rename channels and RadioGroup1Click does not restart the
    // link series.
    FLoading = true;
    const std::vector<std::string> names = DataLines("Parameter.txt", BuiltInQuantities());
    for (int c = 0; c < 12; ++c) QuantityBox(c)->Items().Assign(names);
    ListBox1->Items().Assign(DataLines("Unit.txt", BuiltInUnits()));

    const TIniFile ini(SettingsFileName());
    for (int c = 0; c < 12; ++c) {
        // A missing key or an address outside 1..247 both fall back to "2".
        const std::string address = ini.ReadString("SlaveAddress", ChannelKeys[c], "2");
        SlaveEdit(c)->SetText(IsSlaveAddress(address) ? address : "2");
    }
    for (int c = 0; c < 12; ++c) QuantityBox(c)->SetItemIndex(ini.ReadInteger("RegisterAddress", ChannelKeys[c], 2));
    for (int c = 0; c < 12; ++c) PlaceEdit(c)->SetText(ini.ReadString("PlaceName", ChannelKeys[c], "2"));
    for (int c = 0; c < 12; ++c) UnitEdit(c)->SetText(ini.ReadString("Unit", ChannelKeys[c], "2"));
    // The loop starts at channel B, because channel A's box stays checked.
    for (int c = 1; c < 12; ++c)
        CheckBox[static_cast<size_t>(c + 1)]->SetChecked(ini.ReadString("Switch", ChannelKeys[c], "2") == "1");
    ComboBox13->SetItemIndex(ini.ReadInteger("SampleStep", "Time", 2));
    ComboBox14->SetItemIndex(ini.ReadInteger("SaveStep", "Time", 2));
    SetTimerIntervals();
    // If setting the index fires RadioGroup1Click, that click still copies channel A's address in
    // single-slave mode, but FLoading keeps it from calling LinkSettingsChanged.
    RadioGroup1->SetItemIndex(ini.ReadInteger("Mode", "Mode", 2));
    FLoading = false;
    // Runs after FLoading is cleared and pushes the loaded settings into comData and the main
    // window.
    UpdataComData();
}

void TRecSetForm::SetTimerIntervals()
{
    TForm1& f = *Form1;
    const int sample = ComboBox13->ItemIndex();
    // An index of -1 (nothing chosen) or one past the table keeps the current interval.
    // RecordTimer and GridTimer always share the sample interval.
    if (sample >= 0 && sample < static_cast<int>(SampleStepTable.size())) {
        f.RecordTimer->SetInterval(SampleStepTable[static_cast<size_t>(sample)]);
        f.GridTimer->SetInterval(SampleStepTable[static_cast<size_t>(sample)]);
    }
    const int save = ComboBox14->ItemIndex();
    if (save >= 0 && save < static_cast<int>(SaveStepTable.size()))
        f.TimerSave->SetInterval(SaveStepTable[static_cast<size_t>(save)]);
}

void TRecSetForm::ChannelChange(int c)
{
    if (FLoading) return;
    TComboBox* quantity = QuantityBox(c);
    // Text typed in by hand leaves the index at -1; forcing 0 keeps the unit lookup and the name
    // in step.
    if (quantity->ItemIndex() < 0) quantity->SetItemIndex(0);
    // Slave "3" with quantity "Frequency" gives the place name "#3 Frequency".
    PlaceEdit(c)->SetText("#" + SlaveEdit(c)->Text() + " " + quantity->Text());
    const int index = quantity->ItemIndex();
    const TStrings& units = ListBox1->Items();
    UnitEdit(c)->SetText(index >= 0 && index < units.Count() ? units[index] : std::string());
    // In single-slave mode, an edit of channel A's address is copied to every other channel.
    if (c == 0 && RadioGroup1->ItemIndex() == 0)
        for (int k = 1; k < 12; ++k) SlaveEdit(k)->SetText(Edit1->Text());
}

void TRecSetForm::RadioGroup1Click(TObject* Sender)
{
    const bool single = RadioGroup1->ItemIndex() == 0;
    if (single)
        for (int k = 1; k < 12; ++k) SlaveEdit(k)->SetText(Edit1->Text());
    // Single-slave mode locks channels B..L to channel A's address; bus mode lets each channel
    // have its own.
    for (int k = 1; k < 12; ++k) SlaveEdit(k)->SetEnabled(!single);
    // A mode change starts a new request series and clears the live and row values.
    if (!FLoading) LinkSettingsChanged();
}

void TRecSetForm::Button1Click(TObject* Sender)
{
    for (int c = 0; c < 12; ++c) {
        // Every channel is checked, including those switched off. The first bad one stops the
        // save, so nothing is written.
        if (!IsSlaveAddress(SlaveEdit(c)->Text())) {
            std::string text = MessageText(Message::SlaveAddress);
            const size_t mark = text.find("%s");
            // The "%s" in the message becomes the channel letter; c = 2 gives "C".
            if (mark != std::string::npos) text.replace(mark, 2, std::string(1, static_cast<char>('A' + c)));
            MessageBox(this, text, Caption(), MB_OK | MB_ICONWARNING);
            return;
        }
    }
    TIniFile ini(SettingsFileName());
    for (int c = 0; c < 12; ++c) {
        ini.WriteString("SlaveAddress", ChannelKeys[c], SlaveEdit(c)->Text());
        ini.WriteString("RegisterAddress", ChannelKeys[c], IntToStr(QuantityBox(c)->ItemIndex()));
        ini.WriteString("PlaceName", ChannelKeys[c], PlaceEdit(c)->Text());
        ini.WriteString("Unit", ChannelKeys[c], UnitEdit(c)->Text());
        ini.WriteString("Switch", ChannelKeys[c], c == 0 || CheckBox[static_cast<size_t>(c + 1)]->Checked() ? "1" : "0");
    }
    ini.WriteString("SampleStep", "Time", IntToStr(ComboBox13->ItemIndex()));
    ini.WriteString("SaveStep", "Time", IntToStr(ComboBox14->ItemIndex()));
    ini.WriteString("Mode", "Mode", IntToStr(RadioGroup1->ItemIndex()));
    // ChannelTableChanged compares the slave, register and switch tables of the two copies to
    // decide whether to clear values and restart the series.
    const comDataType before = comData;
    UpdataComData();
    ChannelTableChanged(before);
    SetTimerIntervals();
    Hide();
}

// Hides without writing the settings file or comData; edits stay in the controls.
void TRecSetForm::Button2Click(TObject* Sender) { Hide(); }

void TRecSetForm::UpdataComData()
{
    TForm1& f = *Form1;
    int count = 0;
    for (int c = 0; c < 12; ++c) {
        const size_t i = static_cast<size_t>(c);
        // Text that is not a number becomes 2; only Button1Click checks the 1..247 range before
        // this runs.
        comData.SlaveAddress[i] = static_cast<uint8_t>(StrToIntDef(SlaveEdit(c)->Text(), 2));
        // Each quantity takes two registers (one 4-byte float). Index 3 gives register 6, and an
        // index of -1 is clamped to 0.
        comData.RegisterAddress[i] = static_cast<uint16_t>(2 * std::max(QuantityBox(c)->ItemIndex(), 0));
        comData.ChannelSwitch[i] = c == 0 || CheckBox[i + 1]->Checked();
        comData.ChannelUnit[i] = UnitEdit(c)->Text();
        const std::string place = PlaceEdit(c)->Text();
        f.Label[i + 1]->SetCaption(place);
        // A null label pointer in the main window's table is skipped.
        if (TLabel* row = f.Label[static_cast<size_t>(RowLabels[c])]) row->SetCaption(place);
        const bool on = comData.ChannelSwitch[i];
        f.Panel[i + 3]->SetVisible(on);
        f.Label[i + 1]->SetVisible(on);
        if (on) {
            ++count;
            // Ends as the highest-numbered channel that is on; it is at least 0, since channel A
            // is always on.
            comData.LastChannel = c;
        }
    }
    comData.ChannelCount = count;
    // The count is at least 1, so with 3 channels on, the bar runs from 0 to 2.
    f.ProgressBar1->SetMax(std::max(count - 1, 0));
}

}  // namespace rekvar
