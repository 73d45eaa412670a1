#include "analyser/settings/Unit_Options.h"

#include <algorithm>

#include "analyser/Main.h"
#include "analyser/files/DataRecords.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/Include.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SerialDevice.h"
#include "platform/Skins.h"
#include "platform/SysUtils.h"

namespace ovindra {

using namespace platform;

namespace {

constexpr TColor kRed = 0x0000FF;

// The COM number in characters 4 to 6 of a port list item.
uint8_t ItemPortNumber(const std::string& item) { return static_cast<uint8_t>(StrToInt(Trim(Copy(item, 4, 3)))); }

// Watchdog ticks since it reopened the port, until the instrument answers
// again; -1 when no reopen waits for an answer.
int TicksSinceReopen = -1;

// Closes the port, takes the chosen one and opens it; the measurement buttons
// come back.
void UsePort(const std::string& item)
{
    TForm1& f = *Form1;
    f.Comm1->SetPortOpen(false);
    // A reply still on its way (the pause request's, sent just before) went
    // with the port, and the silence before the port was opened again says
    // nothing of the port: as after a port search, the watchdog counts anew,
    // and the keep-alive goes out without waiting for the lost reply. Else
    // every edit of the address field (which reopens the port) would look
    // like a lost port.
    ReplyTaken();
    UsbResetcount = 0;
    SetCommPort(ItemPortNumber(item));
    CommPortType = item.find("USB") != std::string::npos ? 1 : 0;
    if (!f.Comm1->PortOpen()) f.Comm1->SetPortOpen(true);
    f.sSpeedButton4->SetEnabled(true);
    f.sSpeedButton6->SetEnabled(true);
}

}  // namespace

TFrame_Options::TFrame_Options(TComponent* AOwner) : TFrame(AOwner)
{
    auto label = [this](int left, int top, int width, const std::string& caption = {}) {
        TLabel* l = CreateControl<TLabel>(Owner(), this, left, top, width, 16);
        l->SetCaption(caption);
        return l;
    };
    auto edit = [this](int left, int top, int width) { return CreateControl<TEdit>(Owner(), this, left, top, width, 21); };
    auto list = [this](int left, int top, int width, std::vector<std::string> items) {
        TComboBox* c = CreateControl<TComboBox>(Owner(), this, left, top, width, 22);
        c->SetStyle(csDropDownList);
        c->Items().Assign(items);
        return c;
    };
    auto divider = [this](int left) {
        TPanel* p = CreateControl<TPanel>(Owner(), this, left, 10, 2, 560);
        p->SetBevelOuter(bvLowered);
    };

    // Communication column.
    sLabel2 = label(20, 12, 300);
    sLabel3 = label(20, 44, 90);
    sComboBox1 = list(120, 40, 150, {"4.8Kbps", "9.6Kbps", "14.4Kbps", "19.2Kbps", "38.4Kbps", "57,6Kbps", "76.8Kbps",
                                     "115.2Kbps"});
    sLabel1 = label(20, 76, 90);
    sEdit1 = edit(120, 72, 150);
    sEdit1->SetText("1");
    sLabel8 = label(20, 108, 90);
    sRadioGroup1 = CreateControl<TRadioGroup>(Owner(), this, 20, 128, 290, 380);
    sButton1 = CreateControl<TButton>(Owner(), this, 20, 520, 290, 28);
    divider(330);

    // Display column.
    sLabel5 = label(350, 12, 300);
    sLabel6 = label(350, 44, 300);
    TColorSelect** selects[] = {&sColorSelect3, &sColorSelect4, &sColorSelect5, &sColorSelect1, &sColorSelect2};
    for (int i = 0; i < 5; ++i) *selects[i] = CreateControl<TColorSelect>(Owner(), this, 360, 68 + i * 30, 280, 24);
    sLabel10 = label(350, 228, 140);
    sComboBox3 = list(500, 224, 140, {"1 Pix", "2 Pix", "3 Pix"});
    sLabel7 = label(350, 260, 140);
    sComboBox2 = list(500, 256, 140, {});
    sLabel9 = label(350, 292, 140);
    sCheckBox2 = CreateControl<TCheckBox>(Owner(), this, 500, 290, 140, 20);
    sLabel4 = label(350, 324, 140, "Language:  ");
    sComboBox4 = list(500, 320, 140, {"Simplified Chinese", "Traditional Chinese", "English", "Auto"});
    divider(665);

    // Print column.
    sLabel11 = label(685, 12, 300);
    sLabel12 = label(685, 44, 300);
    sEdit2 = edit(685, 64, 310);
    sLabel13 = label(685, 96, 300);
    sEdit3 = edit(685, 116, 310);
    sLabel14 = label(685, 148, 300);
    sEdit4 = edit(685, 168, 310);
    sLabel15 = label(685, 200, 300);
    sEdit5 = edit(685, 220, 310);
    sButton3 = CreateControl<TButton>(Owner(), this, 685, 520, 150, 28);
    sButton2 = CreateControl<TButton>(Owner(), this, 845, 520, 150, 28);

    Timer1 = new TTimer(Owner());
    Timer1->SetInterval(100);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

    sComboBox1->OnClick = [this](TObject* s) { sComboBox1Click(s); };
    sRadioGroup1->OnClick = [this](TObject* s) { sComboBox1Click(s); };
    sEdit1->OnChange = [this](TObject* s) { sComboBox1Click(s); };
    sEdit1->OnKeyPress = [this](TObject* s, char& k) { sEdit1_KeyPress(s, k); };
    sButton1->OnClick = [this](TObject* s) { sButton1Click(s); };
    sComboBox3->OnChange = [this](TObject* s) { sComboBox2Change(s); };
    sComboBox2->OnChange = [this](TObject* s) { sComboBox2Change(s); };
    sComboBox4->OnChange = [this](TObject* s) { sComboBox4Change(s); };
    sButton3->OnClick = [this](TObject* s) { sButton3Click(s); };
    sButton2->OnClick = [this](TObject* s) { sButton2Click(s); };
}

void TFrame_Options::sEdit1_KeyPress(TObject* Sender, char& Key)
{
    // A digit counts where it goes: in place of the selection, or at the
    // caret.
    const bool digit = Key >= '0' && Key <= '9';
    const std::string text = digit ? sEdit1->TextReplacingSelection(std::string(1, Key)) : sEdit1->Text();
    const int64_t candidate = text.empty() ? 0 : StrToInt(text);
    if (candidate >= 256) {
        sEdit1->Font().SetColor(kRed);
        if (Key != 8) Key = 0;
    } else {
        sEdit1->Font().SetColor(clWindowText);
    }
    if (Key != 8 && !(Key >= '0' && Key <= '9')) Key = 0;
}

void TFrame_Options::sButton2Click(TObject* Sender)
{
    TIniFile ini(SettingsFileName());
    if (CommOpenEN == 1 && sRadioGroup1->ItemIndex() >= 0) {
        const std::string item = sRadioGroup1->Items()[sRadioGroup1->ItemIndex()];
        ini.WriteString("CommPort", "Port", IntToStr(ItemPortNumber(item)));
        UsePort(item);
    }
    ini.WriteString("CommBaudrate", "Baudrate", IntToStr(sComboBox1->ItemIndex()));

    const std::string text = sEdit1->Text();
    const int address = text.empty() ? 0 : StrToInt(text);
    if (address >= 1 && address <= 255) {
        ini.WriteString("CommAddress", "Address", IntToStr(address));
        sEdit1->Font().SetColor(clWindowText);
        InstrumentAddress = static_cast<uint8_t>(address);
    } else {
        sEdit1->Font().SetColor(kRed);
        ShowMessage(dString[31]);
    }

    ini.WriteString("WaveColor", "Background", IntToStr(sColorSelect1->ColorValue()));
    ini.WriteString("WaveColor", "Scale", IntToStr(sColorSelect2->ColorValue()));
    ini.WriteString("WaveColor", "Voltage", IntToStr(sColorSelect3->ColorValue()));
    ini.WriteString("WaveColor", "Current", IntToStr(sColorSelect4->ColorValue()));
    ini.WriteString("WaveColor", "Power", IntToStr(sColorSelect5->ColorValue()));
    ini.WriteString("Theme", "SkinIndex", IntToStr(sComboBox2->ItemIndex()));
    ini.WriteString("Pen", "Width", IntToStr(sComboBox3->ItemIndex()));
    ini.WriteString("Language", "Language", IntToStr(sComboBox4->ItemIndex()));
    ini.WriteString("PowerDisplay", "Open", sCheckBox2->Checked() ? "1" : "0");
    ini.WriteString("Print", "Project", sEdit2->Text());
    ini.WriteString("Print", "Organization", sEdit3->Text());
    ini.WriteString("Print", "Operator", sEdit4->Text());
    Updata_Options();
}

void TFrame_Options::sComboBox1Click(TObject* Sender)
{
    TIniFile ini(SettingsFileName());
    ReadInstrumentCommand(InstrumentAddress, 30000, 1);
    if (CommOpenEN == 1 && sRadioGroup1->ItemIndex() >= 0) {
        const std::string item = sRadioGroup1->Items()[sRadioGroup1->ItemIndex()];
        ini.WriteString("CommPort", "Port", IntToStr(ItemPortNumber(item)));
        // Only a whole number from 1 to 255 is kept as the address, so that a
        // half-typed field never stops the next start.
        const std::string text = Trim(sEdit1->Text());
        const int address = StrToIntDef(text, 0);
        if (address >= 1 && address <= 255 && IntToStr(address) == text)
            ini.WriteString("CommAddress", "Address", text);
        UsePort(item);
    }
    ini.WriteString("CommBaudrate", "Baudrate", IntToStr(sComboBox1->ItemIndex()));
}

void TFrame_Options::sButton3Click(TObject* Sender)
{
    const TColor colors[] = {0x010200, 0xC0C0C0, 0x008000, 0x0000FF, 0x808000};
    TColorSelect* selects[] = {sColorSelect1, sColorSelect2, sColorSelect3, sColorSelect4, sColorSelect5};
    for (int i = 0; i < 5; ++i) selects[i]->SetColorValue(colors[i]);
    DisplayControl.BackgroundColor = colors[0];
    DisplayControl.ScaleColor = colors[1];
    DisplayControl.VoltageColor = colors[2];
    DisplayControl.CurrentColor = colors[3];
    DisplayControl.PowerColor = colors[4];
    sComboBox2->SetItemIndex(19);
    Form1->sSkinManager1->SetSkinName(sComboBox2->Items()[sComboBox2->ItemIndex()]);
    sCheckBox2->SetChecked(false);
    sComboBox1->SetItemIndex(7);
    sEdit1->SetText("1");
}

void TFrame_Options::sComboBox2Change(TObject* Sender)
{
    if (sComboBox2->ItemIndex() < 0) return;  // no skin chosen: the skin stays
    Form1->sSkinManager1->SetSkinName(sComboBox2->Items()[sComboBox2->ItemIndex()]);
}

void TFrame_Options::sComboBox4Change(TObject* Sender)
{
    sButton2->Click();
    LoadLanguage();
}

void TFrame_Options::sButton1Click(TObject* Sender) { Search_Communication_Port(); }

void TFrame_Options::Updata_Options()
{
    {
        const TIniFile ini(SettingsFileName());
        // A stored value that is not a whole number reads as the default.
        auto read = [&](const char* section, const char* key) { return ini.ReadInteger(section, key, 2); };
        const char* keys[] = {"Background", "Scale", "Voltage", "Current", "Power"};
        TColorSelect* selects[] = {sColorSelect1, sColorSelect2, sColorSelect3, sColorSelect4, sColorSelect5};
        int32_t* colors[] = {&DisplayControl.BackgroundColor, &DisplayControl.ScaleColor, &DisplayControl.VoltageColor,
                             &DisplayControl.CurrentColor, &DisplayControl.PowerColor};
        for (int i = 0; i < 5; ++i) {
            const int value = read("WaveColor", keys[i]);
            selects[i]->SetColorValue(value);
            *colors[i] = value;
        }
        // An index outside its list reads as the default, as a value that is
        // no number does, so no list is left without a choice (which Save
        // would store as -1 and bring back at every start).
        auto readIndex = [&](TComboBox* list, const char* section, const char* key) {
            const int index = read(section, key);
            list->SetItemIndex(index >= 0 && index < list->Items().Count() ? index : 2);
            return list->ItemIndex();
        };
        readIndex(sComboBox2, "Theme", "SkinIndex");
        const int pen = read("Pen", "Width");
        sComboBox3->SetItemIndex(pen);
        // A stored index far outside the list would overflow or stall every
        // redraw: the width is held to what a trace can sensibly be drawn with.
        DisplayControl.PenWidth = static_cast<int32_t>(std::clamp<int64_t>(int64_t{pen} + 1, 1, kMaxPenWidth));
        readIndex(sComboBox4, "Language", "Language");
        const bool power = read("PowerDisplay", "Open") == 1;
        sCheckBox2->SetChecked(power);
        DisplayControl.PowerDisplay_Display = power;
        sEdit2->SetText(ini.ReadString("Print", "Project", "2"));
        sEdit3->SetText(ini.ReadString("Print", "Organization", "2"));
        sEdit4->SetText(ini.ReadString("Print", "Operator", "2"));
        sEdit5->SetText(DateToStr(Date()));
    }
    Form1->Timer_UpdataDisplay->SetEnabled(true);
}

void TFrame_Options::Timer1Timer(TObject* Sender)
{
    // While the link itself holds its requests back (for a given-up
    // recording's rest), the silence is not the instrument's.
    if (!LinkHeld()) {
        ++UsbConnCounter;
        ++UsbResetcount;
    }
    EndStalledRecording();
    if (CommPortType != 1) return;
    TForm1& f = *Form1;
    // "Port reopened" gives way to "Port opened" once the instrument answers
    // again: a reply clears UsbResetcount, which otherwise counts the ticks
    // since the reopen.
    if (TicksSinceReopen >= 0 && ++TicksSinceReopen > UsbResetcount) {
        TicksSinceReopen = -1;
        if (f.PanelText(0) == dString[30]) f.SetPanelText(0, dString[28]);
    }
    // The counters run from the last byte received (the link's look clears
    // them when bytes have come). While a reply is on its way, paused or late
    // within its allowances, the link is not silent: the watchdog neither
    // sends nor reopens the port over it, and acts at its first tick after
    // the reply is in or given up; input waiting to be taken is never thrown
    // away with the port. The keep-alive also waits while the scheduler is
    // due to send (so that a silent link still gets its measurement read
    // repeated).
    bool replyOnItsWay = LinkBusy();
    if (UsbConnCounter > 5 && !replyOnItsWay && !f.Continuous_Read_Timer->Enabled()) {
        UsbConnCounter = 0;
        ReadInstrumentCommand(InstrumentAddress, 30001, 2);
        replyOnItsWay = LinkBusy();
    }
    if (UsbResetcount > 7 && !replyOnItsWay && f.Comm1->DataCount() == 0) {
        UsbResetcount = 0;
        f.Comm1->SetPortOpen(false);
        ReplyTaken();  // whatever was on its way went with the port
        // The port the component will reopen is the one probed.
        const int port = static_cast<int>(f.Comm1->CommPort()) + 1;
        bool opened = ProbeSerialPort("\\\\.\\COM" + std::to_string(port));
        if (opened) {
            try {
                f.Comm1->SetPortOpen(true);
            } catch (const Exception&) {
                opened = false;
            }
        }
        TicksSinceReopen = opened ? 0 : -1;
        if (opened) {
            f.SetPanelText(0, dString[30]);
            UsbConnCounter = 0;
            ReadInstrumentCommand(InstrumentAddress, 30001, 2);
        } else {
            f.SetPanelText(0, dString[29]);
        }
        // A recording does not survive its port: it ends with what came in.
        if (Record_RUN == 1) RecordingFailed();
    }
}

}  // namespace ovindra
