/*
 * Lets the user write the instrument's calibration registers from a small window of fields and
 * buttons. Each write handler converts its field to a 32-bit float or a 16-bit word and sends the
 * bytes with WriteInstrumentBlockByte to InstrumentAddress. The preset and phase helper buttons
 * only fill a field and then call the matching write handler, so every one of them ends in
 * Button1Click, Button2Click or Button3Click. The constructor publishes the window through the
 * global Form2 and through two callbacks that other code can use to show it and to put a phase
 * text into Edit3. The shortcut buttons forward to the main window and do nothing while Form1 is
 * null.
 */
#include "analyser/instrument/Calibrate.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "analyser/Main.h"
#include "analyser/files/DataRecords.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/Include.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/IniFiles.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "serial/TComm1.h"

namespace ovindra {

using namespace platform;

// Set by the constructor and cleared by the destructor, but only when it still points to the
// window being destroyed.
TForm2* Form2 = nullptr;

namespace {

const char* const kSyncFailed = "与仪器数据同步失败，仪器已经关闭或和电脑还没有正常连接。";

// May return null, so each caller checks the pointer before using it.
serial::TComm* Comm() { return CommunicationComm(); }

// The calibration writes open the port first when it is closed.
void OpenPort()
{
    serial::TComm* comm = Comm();
    // An already open port is left as it is. With no port at all nothing is opened, and the
    // following write is still attempted.
    if (comm && !comm->PortOpen()) comm->SetPortOpen(true);
}

// A field's number as the instrument's 32-bit float. A number beyond what a
// 32-bit float holds is refused like any other text that does not convert,
// so no infinity ever reaches the calibration registers.
float ToSingle(const std::string& text)
{
    const double value = StrToFloat(text);
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused as well; for example "1e39" exceeds FLT_MAX (about 3.4e38) and throws before any
    // write.
    if (!(std::fabs(value) <= FLT_MAX))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return static_cast<float>(value);
}

void WriteFloat(uint16_t Register, float value)
{
    uint8_t data[sizeof value];
    // Copies the float's memory image, which is the form the header's register comment says the
    // registers take.
    std::memcpy(data, &value, sizeof value);
    WriteInstrumentBlockByte(InstrumentAddress, Register, data, sizeof data);
}

void WriteWord(uint16_t Register, uint16_t value)
{
    // Low byte first, so 0x1234 goes out as {0x34, 0x12} and 1 goes out as {1, 0}.
    const uint8_t data[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    WriteInstrumentBlockByte(InstrumentAddress, Register, data, sizeof data);
}

}  // namespace

uint16_t CalibrationUnlockWord()
{
    const TIniFile ini(SettingsFileName());
    // Read again on every call, so an edited settings file counts from the next unlock click. A
    // missing key gives kDefaultCalibrationUnlockWord.
    const int word = ini.ReadInteger(kCalibrationSection, kCalibrationUnlockKey, kDefaultCalibrationUnlockWord);
    // ReadInteger returns an int, so a value such as 70000 or -1 is caught here instead of being
    // cut down by the cast. The message quotes the raw text from the file.
    if (word < 0 || word > 0xFFFF)
        throw EConvertError("'" + ini.ReadString(kCalibrationSection, kCalibrationUnlockKey, "") +
                            "' is not a valid calibration unlock word");
    return static_cast<uint16_t>(word);
}

TForm2::TForm2(TComponent* AOwner) : TForm(AOwner)
{
    Form2 = this;
    CreateControls();
    // These two callbacks let other code show this window and put a phase text into Edit3 without
    // knowing TForm2. The destructor resets both.
    ShowCalibrationWindow = [this] { Show(); };
    ShowPhaseReadBack = [this](const std::string& text) { Edit3->SetText(text); };
}

TForm2::~TForm2()
{
    // Only the current instance unhooks the globals, so destroying an older window does not cut
    // off a newer one.
    if (Form2 == this) {
        Form2 = nullptr;
        ShowCalibrationWindow = nullptr;
        ShowPhaseReadBack = nullptr;
    }
}

void TForm2::CreateControls()
{
    SetCaption("Form2");
    SetPosition(poScreenCenter);
    SetClientWidth(540);
    SetClientHeight(329);

    // Stores each button in Button by its number, so Button[n] and the ButtonN reference members
    // name the same control. Every button is 25 pixels high.
    auto button = [this](int number, TWinControl* parent, int left, int top, int width, const char* caption) {
        TButton* b = CreateControl<TButton>(this, parent, left, top, width, 25);
        b->SetName("Button" + std::to_string(number));
        b->SetCaption(caption);
        Button[static_cast<size_t>(number)] = b;
        return b;
    };
    auto edit = [this](TWinControl* parent, const char* text) {
        TEdit* e = CreateControl<TEdit>(this, parent, 16, 24, 121, 21);
        e->SetText(text);
        return e;
    };

    GroupBox1 = CreateControl<TGroupBox>(this, this, 8, 8, 258, 120);
    GroupBox1->SetCaption("电压校准");
    Edit1 = edit(GroupBox1, "220");
    button(1, GroupBox1, 160, 22, 80, "校准");
    const char* voltagePresets[] = {"500", "220", "110", "75", "35"};
    // Numbers 12 to 16 are the voltage presets. Their captions are short labels, while their
    // handlers write their own, more precise texts.
    for (int i = 0; i < 5; ++i) button(12 + i, GroupBox1, 16 + i * 46, 55, 42, voltagePresets[i]);
    button(31, GroupBox1, 16, 88, 110, "清除量程延迟");
    button(32, GroupBox1, 132, 88, 110, "校准量程延迟");

    GroupBox2 = CreateControl<TGroupBox>(this, this, 274, 8, 258, 120);
    GroupBox2->SetCaption("电流校准");
    Edit2 = edit(GroupBox2, "1");
    button(2, GroupBox2, 160, 22, 80, "校准");
    const std::pair<int, const char*> currentPresets[] = {{30, "0.0080005"}, {17, "0.040005"}, {18, "0.20005"}, {19, "1.0003"}};
    for (int i = 0; i < 4; ++i) button(currentPresets[i].first, GroupBox2, 16 + i * 58, 55, 56, currentPresets[i].second);
    const char* hiddenPresets[] = {"0.20", "0.5", "1", "2", "3", "5", "8"};
    // Buttons 20 to 26 are created and bound but hidden, so they cannot be clicked.
    for (int i = 0; i < 7; ++i) button(20 + i, GroupBox2, 16 + i * 33, 88, 31, hiddenPresets[i])->SetVisible(false);

    GroupBox3 = CreateControl<TGroupBox>(this, this, 8, 136, 524, 120);
    GroupBox3->SetCaption("角度校准");
    Edit3 = edit(GroupBox3, "0");
    button(3, GroupBox3, 160, 22, 80, "校准");
    button(11, GroupBox3, 248, 22, 80, "计算");
    button(10, GroupBox3, 336, 22, 80, "复零");
    button(9, GroupBox3, 424, 22, 80, "读设置");
    button(28, GroupBox3, 16, 55, 58, "-0.01");
    button(29, GroupBox3, 80, 55, 58, "+0.01");

    const std::pair<int, const char*> bottom[] = {{4, "开锁"},     {27, "上锁"},     {5, "恢复默认"},
                                                  {6, "单次测试"}, {7, "连续测试"}, {8, "停止"}};
    for (int i = 0; i < 6; ++i) button(bottom[i].first, this, 8 + i * 88, 280, 80, bottom[i].second);

    // Wraps a member handler so it can be stored in OnClick, passing the click's Sender on.
    auto bind = [this](int number, void (TForm2::*handler)(TObject*)) {
        Button[static_cast<size_t>(number)]->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
    };
    bind(1, &TForm2::Button1Click);
    bind(2, &TForm2::Button2Click);
    bind(3, &TForm2::Button3Click);
    bind(4, &TForm2::Button4Click);
    bind(5, &TForm2::Button5Click);
    bind(6, &TForm2::Button6Click);
    bind(7, &TForm2::Button7Click);
    bind(8, &TForm2::Button8Click);
    bind(9, &TForm2::Button9Click);
    bind(10, &TForm2::Button10Click);
    bind(11, &TForm2::Button11Click);
    bind(12, &TForm2::Button12Click);
    bind(13, &TForm2::Button13Click);
    bind(14, &TForm2::Button14Click);
    bind(15, &TForm2::Button15Click);
    bind(16, &TForm2::Button16Click);
    for (int n : {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 30}) {
        TButton* preset = Button[static_cast<size_t>(n)];
        // The button itself is passed as Sender, so CurrentPresetClick reads that button's
        // caption.
        preset->OnClick = [this, preset](TObject*) { CurrentPresetClick(preset); };
    }
    bind(27, &TForm2::Button27Click);
    bind(28, &TForm2::Button28Click);
    bind(29, &TForm2::Button29Click);
    bind(31, &TForm2::Button31Click);
    bind(32, &TForm2::Button32Click);
}

// ------------------------------------------------------------ calibration writes

void TForm2::Button1Click(TObject* Sender)
{
    OpenPort();
    // An empty field writes 1.0. A non-numeric or overflowing text throws from ToSingle before
    // anything is sent.
    const float value = Edit1->Text().empty() ? 1.0f : ToSingle(Edit1->Text());
    WriteFloat(kRegVoltageReference, value);
}

void TForm2::Button2Click(TObject* Sender)
{
    OpenPort();
    const float value = Edit2->Text().empty() ? 1.0f : ToSingle(Edit2->Text());
    WriteFloat(kRegCurrentReference, value);
}

void TForm2::Button3Click(TObject* Sender)
{
    OpenPort();
    // An empty field means 0 degrees. For example, 1.8 degrees becomes 1.8 / 360 * 0.02 = 0.0001
    // on the instrument.
    float value = Edit3->Text().empty() ? 0.0f : ToSingle(Edit3->Text());
    // Degrees to the instrument's scale, where a full turn is 0.02.
    value = static_cast<float>(value / 360.0 * 0.02);
    WriteFloat(kRegPhaseCorrection, value);
}

void TForm2::Button12Click(TObject* Sender)
{
    // The field gets the precise reference text and the voltage write then sends it. The button's
    // caption "500" is only its label.
    Edit1->SetText("500.05");
    Button1Click(Sender);
}

void TForm2::Button13Click(TObject* Sender)
{
    Edit1->SetText("220.05");
    Button1Click(Sender);
}

void TForm2::Button14Click(TObject* Sender)
{
    Edit1->SetText("110.03");
    Button1Click(Sender);
}

void TForm2::Button15Click(TObject* Sender)
{
    Edit1->SetText("75.005");
    Button1Click(Sender);
}

void TForm2::Button16Click(TObject* Sender)
{
    Edit1->SetText("35.005");
    Button1Click(Sender);
}

void TForm2::CurrentPresetClick(TObject* Sender)
{
    // The caption is the value written, so button 19 writes 1.0003. A Sender that is not a button
    // leaves Edit2 unchanged and writes its current text.
    if (auto* b = dynamic_cast<TButton*>(Sender)) Edit2->SetText(b->Caption());
    Button2Click(Sender);
}

// --------------------------------------------------------------------- phase

void TForm2::Button9Click(TObject* Sender)
{
    // Asks for 2 registers starting at kRegPhaseCorrection. The sync-failure message appears only
    // when this request reports failure.
    if (!ReadInstrumentCommand(InstrumentAddress, kRegPhaseCorrection, 2)) ShowMessage(kSyncFailed);
}

void TForm2::Button10Click(TObject* Sender)
{
    Edit3->SetText("0");
    Button3Click(Sender);
}

void TForm2::Button11Click(TObject* Sender)
{
    // Negating the last measured current phase writes a correction that cancels it. A measured
    // 0.35 puts "-0.35" in the field and sends -0.35 / 360 * 0.02.
    const float phase = Sampling_Data.I_Phase;
    Edit3->SetText(FloatToStr(0 - phase));
    Button3Click(Sender);
}

void TForm2::Button28Click(TObject* Sender)
{
    // Steps the field's current degrees by 0.01 and writes at once, so 0.5 becomes 0.49. A
    // non-numeric field lets the StrToFloat error through before any write.
    Edit3->SetText(FloatToStr(StrToFloat(Edit3->Text()) - 0.01));
    Button3Click(Sender);
}

void TForm2::Button29Click(TObject* Sender)
{
    Edit3->SetText(FloatToStr(StrToFloat(Edit3->Text()) + 0.01));
    Button3Click(Sender);
}

// ---------------------------------------------------------- lock, range delay

void TForm2::Button4Click(TObject* Sender) { WriteWord(kRegCalibrationLock, CalibrationUnlockWord()); }
// Writing 0 locks the calibration again. The unlock button sends the word from
// CalibrationUnlockWord, which throws on an invalid setting before anything is written.
void TForm2::Button27Click(TObject* Sender) { WriteWord(kRegCalibrationLock, 0); }
void TForm2::Button32Click(TObject* Sender) { WriteWord(kRegRangeDelay, 1); }
void TForm2::Button31Click(TObject* Sender) { WriteWord(kRegRangeDelay, 0); }

// ----------------------------------------------------------------- shortcuts

void TForm2::Button5Click(TObject* Sender)
{
    if (!Form1) return;
    // Order matters here: first the page's default field values are restored, then the save
    // validates them and sends the block to the instrument.
    Form1->Frame_Instrument_Options->sButton3->Click();
    Form1->Frame_Instrument_Options->sButton2->Click();
}

void TForm2::Button6Click(TObject* Sender)
{
    // Forwards to the main window's single-measurement button. Buttons 7 and 8 forward to the
    // continuous-measurement and stop buttons in the same way.
    if (Form1) Form1->sSpeedButton6Click(Sender);
}

void TForm2::Button7Click(TObject* Sender)
{
    if (Form1) Form1->sSpeedButton4Click(Sender);
}

void TForm2::Button8Click(TObject* Sender)
{
    if (Form1) Form1->sSpeedButton8Click(Sender);
}

}  // namespace ovindra
