/*
 * Builds the instrument options page and moves the instrument's settings block between its fields
 * and Instrument_SetData. Reading sends a request for the 13 settings registers starting at 2000,
 * then repeats it on a 2-second timer or after a broken reply, up to kSettingsReads sends.
 * Decode_Set_Data fills the fields from the record and ends the repeats. Saving runs Get_Set_Data
 * to check and convert the fields into the record, then writes its memory image. Typing is
 * filtered in two steps: each field's key-down handler sets the shared InputType, InputMin and
 * InputMax, and KeyPress then judges the key against those values.
 */
#include "analyser/instrument/Unit_Instrument_Options.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "analyser/Main.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "serial/TComm1.h"

namespace ovindra {

using namespace platform;

// Shared limits of the key filter, rewritten by each field's key-down handler so that KeyPress
// uses those of the field being typed in. InputType 0 allows both separator and minus, 1 the
// separator only, 2 the minus only, and any other value digits only.
int32_t InputType = 0;
double InputMax = 0;
double InputMin = 0;

namespace {

constexpr TColor kOutOfLimits = 0x0000FF;  // red

// Registers of the settings block and of the bus link.
constexpr uint16_t kRegSettings = 2000;
// Reads of the settings block ask for this many registers starting at kRegSettings.
constexpr uint16_t kSettingsRegisters = 13;
constexpr uint16_t kRegLink = 8000;
constexpr uint16_t kRegResponseSpeed = 8002;
// Address 0 reaches every instrument on the bus. The scan and the address write use it, which is
// why the page asks for a single instrument on the bus.
constexpr uint8_t kBroadcast = 0;

using RangeTexts = std::array<const char*, 7>;

// Picks the current-range labels by model: 5, 10, 20 and 40 give ampere labels for that full
// scale, and any other model gets the steps 1 to 7. Each list has seven entries, replacing the six
// the page starts with.
const RangeTexts& CurrentRangeTexts(uint8_t Model)
{
    static const RangeTexts k5 = {"5 mA", "15 mA", "50 mA", "0.15 A", "0.5 A", "1.5 A", "5.0 A"};
    static const RangeTexts k10 = {"10 mA", "30 mA", "0.1 A", "0.3 A", "1.0 A", "3.0 A", "10.0 A"};
    static const RangeTexts k20 = {"20 mA", "60 mA", "0.2 A", "0.6 A", "2.0 A", "6.0 A", "20.0 A"};
    static const RangeTexts k40 = {"40 mA", "120 mA", "0.4 A", "1.2 A", "4.0 A", "12.0 A", "40.0 A"};
    static const RangeTexts kSteps = {"1 Min", "2", "3", "4", "5", "6", "7 Max"};
    switch (Model) {
    case 5: return k5;
    case 10: return k10;
    case 20: return k20;
    case 40: return k40;
    default: return kSteps;
    }
}

serial::TComm* Comm() { return CommunicationComm(); }

bool PortIsOpen()
{
    serial::TComm* comm = Comm();
    return comm && comm->PortOpen();
}

void SetBaud(serial::TBaudRate rate)
{
    if (serial::TComm* comm = Comm()) comm->SetBaudRate(rate);
}

void ShowPanel0(const std::string& text)
{
    if (Form1) Form1->SetPanelText(0, text);
}

// A request that cannot go out because no port is open says so on the status
// bar instead of claiming it was sent.
bool RequestPossible()
{
    if (PortIsOpen()) return true;
    ShowPanel0(dString[27]);
    return false;
}

// A number rounded to single precision, as the fields are compared and stored:
// values that round beyond the largest single become infinite.
float AsSingle(double v)
{
    // Half a step above the largest single: from here on rounding overflows.
    constexpr double kOverflow = 0x1.fffffep127 + 0x1p103;
    // Half an ulp above FLT_MAX (the ulp there is 2^104) is where round-to-nearest gives infinity.
    // Values between FLT_MAX and that point clamp to FLT_MAX, as rounding would. The explicit
    // checks are needed because converting an out-of-range double to float is undefined in C++.
    // For example, 3.5e38 becomes +infinity, while 3.4028235e38 stays FLT_MAX.
    if (v >= kOverflow) return HUGE_VALF;
    if (v <= -kOverflow) return -HUGE_VALF;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal separator the fields accept: the locale's when it is one
// character, else ".".
char DecimalSeparatorKey()
{
    const std::string& sep = FormatSettings.DecimalSeparator;
    // A separator of several characters cannot be typed as one key, so '.' is accepted instead.
    return sep.size() == 1 ? sep[0] : '.';
}

}  // namespace

// ---------------------------------------------------------------------------

TFrame_Instrument_Options::TFrame_Instrument_Options(TComponent* AOwner) : TFrame(AOwner)
{
    SetName("Frame_Instrument_Options");
    // The four groups sit in columns 255 pixels apart, each followed by a vertical divider.
    SetBounds(0, 0, 1021, 621);

    auto label = [this](const char* name, int left, int top, const std::string& caption) {
        TLabel* l = CreateControl<TLabel>(this, this, left, top, 200, 16);
        l->SetName(name);
        l->SetCaption(caption);
        return l;
    };
    auto heading = [&](const char* name, int left, const std::string& caption) {
        TLabel* l = label(name, left, 16, caption);
        l->Font().SetStyle({fsBold});
        return l;
    };
    auto edit = [this](const char* name, int left, int top, const std::string& text) {
        TEdit* e = CreateControl<TEdit>(this, this, left, top, 150, 22);
        e->SetName(name);
        e->SetText(text);
        return e;
    };
    auto list = [this](const char* name, int left, int top, std::initializer_list<std::string> items, int index) {
        TComboBox* c = CreateControl<TComboBox>(this, this, left, top, 180, 22);
        c->SetName(name);
        c->SetStyle(csDropDownList);
        c->Items().Assign(std::vector<std::string>(items));
        c->SetItemIndex(index);
        return c;
    };
    auto divider = [this](const char* name, int left) {
        TPanel* p = CreateControl<TPanel>(this, this, left, 10, 2, 470);
        p->SetName(name);
        p->SetCaption("");
        p->SetBevelOuter(bvLowered);
        return p;
    };
    auto button = [this](const char* name, int left, int top, int width, const std::string& caption) {
        TButton* b = CreateControl<TButton>(this, this, left, top, width, 30);
        b->SetName(name);
        b->SetCaption(caption);
        return b;
    };

    // External transformers.
    const int c1 = 16;
    sLabel2 = heading("sLabel2", c1, "External transformers");
    sLabel25 = label("sLabel25", c1, 52, "CT phase shift:");
    sEdit8 = edit("sEdit8", c1, 70, "0");
    sLabel8 = label("sLabel8", c1, 107, "Reference frequency:");
    sEdit5 = edit("sEdit5", c1, 125, "50");
    sLabel26 = label("sLabel26", c1, 162, "CT ratio:");
    sEdit9 = edit("sEdit9", c1, 180, "1");
    sLabel30 = label("sLabel30", c1, 217, "PT ratio:");
    sEdit11 = edit("sEdit11", c1, 235, "1");
    sPanel1 = divider("sPanel1", 255);

    // Sampling.
    const int c2 = 271;
    sLabel6 = heading("sLabel6", c2, "Sampling");
    sLabel22 = label("sLabel22", c2, 52, "Trigger:");
    sComboBox11 = list("sComboBox11", c2, 70,
                       {"DC", "Voltage 0.5 - 500Hz", "Voltage 40 - 500Hz", "Current 0.5 - 500Hz", "Current 40 - 500Hz"},
                       2);
    sLabel5 = label("sLabel5", c2, 107, "Crossover filter time:");
    sEdit2 = edit("sEdit2", c2, 125, "1");
    sLabel17 = label("sLabel17", c2 + 156, 128, "uS ");
    sLabel20 = label("sLabel20", c2, 162, "Range mode:");
    sComboBox10 = list("sComboBox10", c2, 180, {"Auto", "Manual"}, 0);
    sLabel21 = label("sLabel21", c2, 217, "Voltage range:");
    sComboBox3 = list("sComboBox3", c2, 235, {"12.5 V", "25 V", "50 V", "100 V", "300 V", "600 V"}, 3);
    sLabel23 = label("sLabel23", c2, 272, "Current range:");
    // Six placeholder entries that Decode_Set_Data replaces with the model's seven labels.
    sComboBox5 = list("sComboBox5", c2, 290, {"0     (Min)", "1", "2", "3", "4", "5   (Max)"}, 3);
    sPanel2 = divider("sPanel2", 510);

    // Calculation.
    const int c3 = 526;
    sLabel10 = heading("sLabel10", c3, "Calculation");
    sLabel7 = label("sLabel7", c3, 52, "THD method:");
    sComboBox1 = list("sComboBox1", c3, 70, {"THD-F", "THD-R"}, 0);
    sLabel9 = label("sLabel9", c3, 107, "Smoothing:");
    std::vector<std::string> smoothing;
    for (int i = 1; i <= 40; ++i) smoothing.push_back(std::to_string(i));
    sComboBox2 = list("sComboBox2", c3, 125, {}, -1);
    sComboBox2->Items().Assign(smoothing);
    // The entries run from 1 to 40, so index 9 selects 10. The defaults button restores the same
    // index.
    sComboBox2->SetItemIndex(9);
    sLabel4 = label("sLabel4", c3, 162, "Integration stop time:");
    sEdit1 = edit("sEdit1", c3, 180, "1");
    sLabel15 = label("sLabel15", c3 + 156, 183, "S ");
    sLabel16 = label("sLabel16", c3, 210, "0 = integrate continuously");
    sPanel3 = divider("sPanel3", 765);

    // Instrument communication.
    const int c4 = 781;
    sLabel11 = heading("sLabel11", c4, "Instrument communication");
    sLabel14 = label("sLabel14", c4, 52, "Baud rate:");
    sComboBox4 = list("sComboBox4", c4, 70, {"19.2 Kbps", "115.2 Kbps"}, 1);
    sLabel12 = label("sLabel12", c4, 107, "Slave address:");
    sEdit10 = edit("sEdit10", c4, 125, "1");
    sLabel13 = label("sLabel13", c4, 157, "Only one instrument may be on the bus for this.");
    sLabel13->SetAutoSize(false);
    sLabel13->SetWordWrap(true);
    sLabel13->SetBounds(c4, 157, 225, 34);
    sButton9 = button("sButton9", c4, 197, 105, "Write");
    sButton10 = button("sButton10", c4 + 115, 197, 105, "Scan");
    sLabel1 = label("sLabel1", c4, 240, "Baud rate: not scanned");
    sLabel3 = label("sLabel3", c4, 262, "Address: not scanned");
    sLabel18 = label("sLabel18", c4, 300, "Response speed:");
    sComboBox6 = list("sComboBox6", c4, 318, {"0.5S", "0.25S", "0.125S"}, 0);
    sButton4 = button("sButton4", c4, 348, 105, "Save");
    sButton5 = button("sButton5", c4 + 115, 348, 105, "Read");
    // The response-speed controls start hidden, although their buttons still get handlers below.
    for (TControl* c : std::initializer_list<TControl*>{sLabel18, sComboBox6, sButton4, sButton5}) c->SetVisible(false);

    // Status and the page's buttons.
    sLabel42 = label("sLabel42", c1, 500, "Not synchronised with the instrument");
    sButton3 = button("sButton3", c1, 530, 150, "Defaults");
    sButton1 = button("sButton1", c1 + 165, 530, 150, "Read from instrument");
    sButton2 = button("sButton2", c1 + 330, 530, 150, "Save to instrument");

    // In Auto range mode the instrument chooses the ranges itself.
    ShowRangeControls(false);

    Timer1 = new TTimer(this);
    Timer1->SetEnabled(false);
    // Timer1 (250 ms) delays the 115200-baud scan and Timer2 (200 ms) the 115200-baud address
    // write. Each handler disables its own timer, so both fire only once per start.
    Timer1->SetInterval(250);
    Timer2 = new TTimer(this);
    Timer2->SetEnabled(false);
    Timer2->SetInterval(200);
    SettingsReadTimer = new TTimer(this);
    SettingsReadTimer->SetEnabled(false);
    // Two seconds without a settings reply counts as a lost read.
    SettingsReadTimer->SetInterval(2000);
    SettingsReadTimer->OnTimer = [this](TObject*) {
        // A reply still on its way, or in and not yet taken, answers the read
        // first: a broken one asks again itself, so a repeat now would make
        // it cost two.
        if (LinkBusy() || (Comm() && Comm()->DataCount() > 0)) return;
        RepeatOrGiveUpSettingsRead();
    };

    // Events of the page's own; the main window binds sButton1, sButton2,
    // sButton3, sButton10, Timer1 and Timer2.
    auto keyDown = [this](void (TFrame_Instrument_Options::*handler)(TObject*, uint16_t&, TShiftState)) {
        return [this, handler](TObject* Sender, uint16_t& Key, TShiftState Shift) { (this->*handler)(Sender, Key, Shift); };
    };
    sEdit10->OnKeyDown = keyDown(&TFrame_Instrument_Options::sEdit10KeyDown);
    sEdit9->OnKeyDown = keyDown(&TFrame_Instrument_Options::sEdit9KeyDown);
    sEdit11->OnKeyDown = keyDown(&TFrame_Instrument_Options::sEdit11KeyDown);
    sEdit8->OnKeyDown = keyDown(&TFrame_Instrument_Options::sEdit8KeyDown);
    // The frequency field shares the CT phase shift limits of -30 to 30.
    sEdit5->OnKeyDown = keyDown(&TFrame_Instrument_Options::sEdit8KeyDown);
    sEdit2->OnKeyDown = keyDown(&TFrame_Instrument_Options::sEdit2KeyDown);
    sEdit1->OnKeyDown = keyDown(&TFrame_Instrument_Options::sEdit1KeyDown);
    // All seven numeric fields share the one KeyPress filter, which relies on a key-down handler
    // having set the limits first.
    for (TEdit* e : {sEdit5, sEdit8, sEdit9, sEdit11, sEdit2, sEdit1, sEdit10})
        e->OnKeyPress = [this](TObject* Sender, char& Key) { KeyPress(Sender, Key); };
    sComboBox10->OnChange = [this](TObject* Sender) { sComboBox10Change(Sender); };
    sButton9->OnClick = [this](TObject* Sender) { sButton9Click(Sender); };
    sButton4->OnClick = [this](TObject* Sender) { sButton4Click(Sender); };
    sButton5->OnClick = [this](TObject* Sender) { sButton5Click(Sender); };
}

// ---------------------------------------------------------------------------
// Key filter

void TFrame_Instrument_Options::sEdit10KeyDown(TObject*, uint16_t&, TShiftState)
{
    // Slave address: digits only, from 1 to 255.
    InputType = 3;
    InputMin = 1;
    InputMax = 255;
}

void TFrame_Instrument_Options::sEdit9KeyDown(TObject*, uint16_t&, TShiftState)
{
    InputType = 0;
    InputMin = -100000;
    InputMax = 100000;
}

void TFrame_Instrument_Options::sEdit11KeyDown(TObject*, uint16_t&, TShiftState)
{
    InputType = 0;
    InputMin = -100000;
    InputMax = 100000;
}

void TFrame_Instrument_Options::sEdit8KeyDown(TObject*, uint16_t&, TShiftState)
{
    InputType = 0;
    InputMin = -30;
    InputMax = 30;
}

void TFrame_Instrument_Options::sEdit2KeyDown(TObject*, uint16_t&, TShiftState)
{
    InputType = 3;
    // Crossover filter time: digits only, from 0 to 500.
    InputMin = 0;
    InputMax = 500;
}

void TFrame_Instrument_Options::sEdit1KeyDown(TObject*, uint16_t&, TShiftState)
{
    InputType = 3;
    InputMin = 0;
    // Integration stop time: digits only, from 0 up to 100000000.
    InputMax = 100000000;
}

void TFrame_Instrument_Options::KeyPress(TObject* Sender, char& Key)
{
    auto* field = dynamic_cast<TEdit*>(Sender);
    if (!field) return;
    const std::string text = field->Text();
    const bool digit = IsDigit(Key);

    // The value the field would hold, a typed digit taken where it goes (in
    // place of the selection, or at the caret); after nothing or a lone minus
    // the digit alone. A text that is no number keeps every key out but
    // Backspace.
    const std::string rest = digit ? field->TextReplacingSelection("") : text;
    double candidate = 0;
    bool converts = true;
    if (rest.empty() || rest == "-") {
        // An empty field or a lone minus has no value yet, so a digit stands alone: typing 7 into
        // "-" gives a candidate of 7, not -7.
        candidate = digit ? Key - '0' : 0;
    } else {
        try {
            // For example, the address field "25" with the caret at the end and the key '6' tries
            // "256", which is above 255, so the field turns red and the key is dropped. A
            // non-digit key is judged by the present text instead.
            candidate = StrToFloat(digit ? field->TextReplacingSelection(std::string(1, Key)) : text);
        } catch (const EConvertError&) {
            converts = false;
        }
    }
    // Rounded to single precision the way the value would be stored, so the limits are compared
    // against what the record would hold.
    candidate = AsSingle(candidate);
    if (!converts || candidate > InputMax || candidate < InputMin) {
        field->Font().SetColor(kOutOfLimits);
        // In a red field the only key let through is Backspace, and only when the text does not
        // convert. A text within the limits goes back to the normal colour.
        if (converts || Key != '\b') {
            Key = 0;
            return;
        }
    } else {
        field->Font().SetColor(clWindowText);
    }

    const char separator = DecimalSeparatorKey();
    const std::string trimmed = Trim(text);
    const bool hasSeparator = trimmed.find(separator) != std::string::npos;
    const bool hasMinus = trimmed.find('-') != std::string::npos;
    bool accepted = Key == '\b' || digit;
    switch (InputType) {
    // The separator and the minus are each accepted only if the trimmed text does not already hold
    // one. Digits and Backspace pass for every input type.
    case 0: accepted = accepted || (Key == separator && !hasSeparator) || (Key == '-' && !hasMinus); break;
    case 1: accepted = accepted || (Key == separator && !hasSeparator); break;
    case 2: accepted = accepted || (Key == '-' && !hasMinus); break;
    default: break;
    }
    if (!accepted) Key = 0;
}

// ---------------------------------------------------------------------------
// Settings block

void TFrame_Instrument_Options::ShowRangeControls(bool Show)
{
    // Manual range mode (index 1) shows the voltage and current range lists, and Auto hides them.
    for (TControl* c : std::initializer_list<TControl*>{sLabel21, sLabel23, sComboBox3, sComboBox5}) c->SetVisible(Show);
}

void TFrame_Instrument_Options::Decode_Set_Data()
{
    const Instrument_SetDataType& d = Instrument_SetData;
    // Takes every value from Instrument_SetData as it stands, and uses the combo indexes as the
    // record's bytes without checking them.
    sEdit8->SetText(FloatToStr(d.External_CT_Delay));
    sEdit9->SetText(FloatToStr(d.CT));
    sEdit11->SetText(FloatToStr(d.PT));
    sComboBox1->SetItemIndex(d.ThdArithmetic);
    sComboBox2->SetItemIndex(d.FT);
    sComboBox11->SetItemIndex(d.Trigger);
    sComboBox10->SetItemIndex(d.LockRangeSwitch);
    sComboBox3->SetItemIndex(d.LockRangeVolBand);
    sComboBox5->SetItemIndex(d.LockRangeAmpBand);
    sEdit1->SetText(IntToStr(d.StopTime));
    sEdit2->SetText(IntToStr(d.Crossover_Filter));

    // The current-range list is refilled for d.Model, and both range indexes are set again
    // afterwards so they refer to the current items.
    const RangeTexts& ranges = CurrentRangeTexts(d.Model);
    sComboBox5->Items().Assign(std::vector<std::string>(ranges.begin(), ranges.end()));
    sComboBox5->SetItemIndex(d.LockRangeAmpBand);
    sComboBox3->SetItemIndex(d.LockRangeVolBand);

    // The record tab's range lists: the recording request sends their indexes.
    if (Form1) {
        // The record tab gets the same current labels and both indexes. Either list may be
        // missing, so each one is checked.
        if (Form1->sComboBox4) {
            Form1->sComboBox4->Items().Assign(sComboBox5->Items());
            Form1->sComboBox4->SetItemIndex(d.LockRangeAmpBand);
        }
        if (Form1->sComboBox3) Form1->sComboBox3->SetItemIndex(d.LockRangeVolBand);
    }

    ShowRangeControls(sComboBox10->ItemIndex() != 0);
    sLabel42->SetCaption(dString[5]);
    ShowPanel0(dString[5]);
    // A decoded block ends any pending settings read and stops its repeat timer.
    CancelSettingsRead();
}

bool TFrame_Instrument_Options::Get_Set_Data()
{
    const std::string ctDelay = Trim(sEdit8->Text());
    const std::string ct = Trim(sEdit9->Text());
    const std::string pt = Trim(sEdit11->Text());
    const std::string crossover = Trim(sEdit2->Text());
    const std::string stopTime = Trim(sEdit1->Text());

    bool ok = true;
    auto fail = [&ok](int entry) {
        ShowMessage(dString[static_cast<size_t>(entry)]);
        ok = false;
    };
    // Each empty or zero field shows its own message before the return, so one click can bring up
    // several messages. For CT and PT only the exact text "0" counts as zero.
    if (ctDelay.empty()) fail(6);
    if (ct.empty() || ct == "0") fail(7);
    if (pt == "0" || pt.empty()) fail(8);
    if (crossover.empty()) fail(9);
    if (stopTime.empty()) fail(10);
    if (!ok) return false;

    // Everything is converted before anything is stored, so a text that is no
    // number leaves the record as it was.
    auto index8 = [](const TComboBox* c) { return static_cast<uint8_t>(c->ItemIndex()); };
    Instrument_SetDataType d = Instrument_SetData;
    d.External_CT_Delay = AsSingle(StrToFloat(ctDelay));
    d.CT = AsSingle(StrToFloat(ct));
    d.PT = AsSingle(StrToFloat(pt));
    d.Trigger = index8(sComboBox11);
    d.Crossover_Filter = static_cast<uint16_t>(StrToInt(crossover));
    d.LockRangeSwitch = index8(sComboBox10);
    d.LockRangeVolBand = index8(sComboBox3);
    d.LockRangeAmpBand = index8(sComboBox5);
    d.ThdArithmetic = index8(sComboBox1);
    d.FT = index8(sComboBox2);
    d.StopTime = static_cast<uint32_t>(StrToInt(stopTime));
    // Only this assignment changes the shared record.
    Instrument_SetData = d;
    return true;
}

// ---------------------------------------------------------------------------
// Buttons

void TFrame_Instrument_Options::sButton1Click(TObject*)
{
    if (!RequestPossible()) return;
    ReadSettings();
}

// ---------------------------------------------------------------------------
// The settings read, repeated as a lost measurement read is.

void TFrame_Instrument_Options::ReadSettings()
{
    // A fresh read starts its count at zero, so the first send makes SettingsReads 1.
    SettingsReads = 0;
    SettingsRepeatDue = false;
    SendSettingsRead();
}

void TFrame_Instrument_Options::SendSettingsRead()
{
    ++SettingsReads;
    ReadInstrumentCommand(InstrumentAddress, kRegSettings, kSettingsRegisters);
    ShowPanel0(dString[1]);
    // Disabling and then enabling restarts the period, so each send gets the full two seconds
    // before it counts as lost.
    SettingsReadTimer->SetEnabled(false);  // a full period for each read
    SettingsReadTimer->SetEnabled(true);
}

void TFrame_Instrument_Options::CancelSettingsRead()
{
    SettingsReads = 0;
    SettingsRepeatDue = false;
    SettingsReadTimer->SetEnabled(false);
}

void TFrame_Instrument_Options::SettingsReplyBroken()
{
    // A broken reply only marks a repeat while a read is outstanding. RepeatBrokenSettingsRead
    // acts on that mark later.
    if (SettingsReads > 0) SettingsRepeatDue = true;
}

bool TFrame_Instrument_Options::RepeatBrokenSettingsRead()
{
    // Returns true only when it took a pending repeat, and leaves the flag cleared.
    if (!SettingsRepeatDue || SettingsReads == 0) return false;
    SettingsRepeatDue = false;
    RepeatOrGiveUpSettingsRead();
    return true;
}

void TFrame_Instrument_Options::RepeatOrGiveUpSettingsRead()
{
    if (SettingsReads == 0) return;
    // Sends again until SettingsReads reaches kSettingsReads. After that it gives up, resets the
    // count and shows NotSynchronisedText.
    if (SettingsReads < kSettingsReads) {
        SendSettingsRead();
        return;
    }
    CancelSettingsRead();
    sLabel42->SetCaption(NotSynchronisedText);
    // A closed port keeps its own word on the status bar.
    if (PortIsOpen()) ShowPanel0(NotSynchronisedText);
}

void TFrame_Instrument_Options::sButton2Click(TObject*)
{
    // Checking comes first and stores the fields into Instrument_SetData, even when the port then
    // turns out to be closed.
    if (!Get_Set_Data()) return;
    if (!RequestPossible()) return;
    sLabel42->SetCaption(dString[3]);
    ShowPanel0(dString[4]);
    // The record's memory image, kInstrumentSettingsBytes long, goes out unchanged from register
    // 2000, so the struct's layout is exactly what the instrument receives.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&Instrument_SetData);
    WriteInstrumentBlockByte(InstrumentAddress, kRegSettings, std::span<const uint8_t>(bytes, kInstrumentSettingsBytes),
                             static_cast<uint16_t>(kInstrumentSettingsBytes));
}

void TFrame_Instrument_Options::sButton3Click(TObject*)
{
    // Only the page's fields are reset here. Nothing reaches the instrument until the save button
    // runs.
    sEdit8->SetText("0");
    sEdit9->SetText("1");
    sEdit11->SetText("1");
    sComboBox1->SetItemIndex(0);
    sComboBox2->SetItemIndex(9);
    sComboBox11->SetItemIndex(2);
    sComboBox10->SetItemIndex(0);
    sComboBox3->SetItemIndex(3);
    sComboBox5->SetItemIndex(3);
    sEdit1->SetText("0");
    sEdit2->SetText("0");
    sLabel42->SetCaption(dString[0]);
    ShowRangeControls(false);
}

void TFrame_Instrument_Options::sComboBox10Change(TObject*) { ShowRangeControls(sComboBox10->ItemIndex() != 0); }

// ---------------------------------------------------------------------------
// Address and baud rate: discovery and change, first at 19200 baud and, unless
// the instrument answered, again at 115200 baud.

void TFrame_Instrument_Options::sButton10Click(TObject*)
{
    // The scan always starts at 19200 baud. Timer1 repeats it at 115200 baud 250 ms later, even
    // when the first request could not be sent.
    SetBaud(serial::br19200);
    if (RequestPossible()) {
        ReadInstrumentCommand(kBroadcast, kRegLink, 1);
        sLabel1->SetCaption(dString[2]);
        sLabel3->SetCaption("");
    }
    Timer1->SetEnabled(true);
}

void TFrame_Instrument_Options::Timer1Timer(TObject*)
{
    Timer1->SetEnabled(false);
    SetBaud(serial::br115200);
    if (RequestPossible()) ReadInstrumentCommand(kBroadcast, kRegLink, 1);
}

bool TFrame_Instrument_Options::WriteNewAddress(bool At115200)
{
    // Text that is not a whole number from 1 to 255 becomes 0 or falls outside that range. In that
    // case nothing is sent and the caller starts no second attempt.
    const int address = StrToIntDef(Trim(sEdit10->Text()), 0);
    if (address < 1 || address > 255) return false;
    const int flag = sComboBox4->ItemIndex();
    SetBaud(At115200 ? serial::br115200 : serial::br19200);
    if (RequestPossible()) {
        // Two bytes: the new address and the baud flag, which is the list index where 0 means 19.2
        // Kbps and 1 means 115.2 Kbps. For example, address 7 at 115.2 Kbps sends {7, 1}.
        const std::array<uint8_t, 2> data = {static_cast<uint8_t>(address), static_cast<uint8_t>(flag)};
        WriteInstrumentBlockByte(kBroadcast, kRegLink, data, 2);
    }
    // A short pause before switching. The port then moves to the baud rate just written, so later
    // traffic matches the instrument's new setting.
    Sleep(8);
    SetBaud(flag == 0 ? serial::br19200 : serial::br115200);
    return true;
}

void TFrame_Instrument_Options::sButton9Click(TObject*)
{
    // The first write goes out at 19200 baud, and Timer2 repeats it at 115200 baud 200 ms later,
    // so an instrument at either rate gets the write.
    if (WriteNewAddress(false)) Timer2->SetEnabled(true);
}

void TFrame_Instrument_Options::Timer2Timer(TObject*)
{
    Timer2->SetEnabled(false);
    WriteNewAddress(true);
}

// ---------------------------------------------------------------------------
// Response speed (hidden controls)

void TFrame_Instrument_Options::sButton4Click(TObject*)
{
    if (!RequestPossible()) return;
    const auto speed = static_cast<uint16_t>(sComboBox6->ItemIndex());
    // The list index, 0 to 2, sent as a 16-bit value with the low byte first.
    const std::array<uint8_t, 2> data = {static_cast<uint8_t>(speed & 0xFF), static_cast<uint8_t>(speed >> 8)};
    WriteInstrumentBlockByte(InstrumentAddress, kRegResponseSpeed, data, 2);
}

void TFrame_Instrument_Options::sButton5Click(TObject*)
{
    if (!RequestPossible()) return;
    // Reads the single response-speed register.
    ReadInstrumentCommand(InstrumentAddress, kRegResponseSpeed, 1);
}

}  // namespace ovindra
