// The serial port dialog and its port search.
#include "recorder/dialogs/Communication.h"

#include <exception>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "platform/SerialDevice.h"
#include "platform/SerialPorts.h"
#include "platform/SysUtils.h"
#include "recorder/Language.h"
#include "recorder/Unit1.h"
#include "recorder/link/ModbusLink.h"

namespace rekvar {

using namespace platform;

TCommForm* CommForm = nullptr;
std::string InstrumentPID = "5737";
bool PortListReady = false;

namespace {

constexpr int MarkedListLimit = 255;

// Sets Comm1's rate from a baud-rate index; any other index leaves it.
void ApplyBaudIndex(int index)
{
    static const serial::TBaudRate rates[] = {serial::br4800,  serial::br9600,  serial::br14400, serial::br19200,
                                              serial::br38400, serial::br57600, serial::br76800, serial::br115200};
    if (index >= 0 && index <= 7) Form1->Comm1->SetBaudRate(rates[index]);
}

// COM numbers of the ports whose plug-and-play id carries the instrument's
// product id; a port whose name gives no number is left unmarked.
std::vector<int> MarkedPorts()
{
    std::vector<int> marked;
    for (const TSerialPortEntry& port : ListSerialPorts()) {
        if (static_cast<int>(marked.size()) >= MarkedListLimit) break;
        if (port.PNPDeviceID.find(InstrumentPID) == std::string::npos) continue;
        const int number = StrToIntDef(GetStr(port.Name, "COM", ")"), -1);
        if (number >= 0) marked.push_back(number & 0xFF);
    }
    return marked;
}

}  // namespace

void SetCommPort(uint8_t Number)
{
    if (Number >= 1) Form1->Comm1->SetCommPort(static_cast<serial::TComPortNumber>(Number - 1));
}

TCommForm::TCommForm(TComponent* AOwner) : TForm(AOwner)
{
    CommForm = this;
    CreateControls();
}

TCommForm::~TCommForm()
{
    if (CommForm == this) CommForm = nullptr;
}

void TCommForm::CreateControls()
{
    SetCaption("Communication Port");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    Font().SetName("Tahoma");
    Font().SetSize(8);
    SetWidth(463);
    SetHeight(383);
    OnCreate = [this](TObject* s) { FormCreate(s); };

    GroupBox1 = CreateControl<TGroupBox>(this, this, 16, 10, 423, 58);
    GroupBox1->SetCaption(" Baud Rate ");
    ComboBox1 = CreateControl<TComboBox>(this, GroupBox1, 16, 22, 180, 21);
    ComboBox1->Items().Assign(std::vector<std::string>{"4.8Kbps", "9.6Kbps", "14.4Kbps", "19.2Kbps", "38.4Kbps",
                                                       "57,6Kbps", "76.8Kbps", "115.2Kbps"});
    ComboBox1->OnChange = [this](TObject* s) { ComboBox1Change(s); };
    RadioGroup1 = CreateControl<TRadioGroup>(this, this, 16, 76, 423, 214);
    RadioGroup1->SetCaption(" Port ");
    RadioGroup1->SetColumns(3);
    RadioGroup1->OnClick = [this](TObject* s) { RadioGroup1Click(s); };
    Button1 = CreateControl<TButton>(this, this, 16, 302, 120, 28);
    Button1->SetCaption("Search again");
    Button1->OnClick = [this](TObject* s) { FormCreate(s); };
    Button2 = CreateControl<TButton>(this, this, 319, 302, 120, 28);
    Button2->SetCaption("OK");
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
}

void TCommForm::FormCreate(TObject* Sender)
{
    TForm1& f = *Form1;
    PortListReady = false;
    InstrumentPID = "5737";
    f.SetPanelText(0, dString[21]);

    int savedPort = 0;
    {
        const TIniFile ini(SettingsFileName());
        const int b = ini.ReadInteger("CommBaudrate", "Baudrate", 2);
        ComboBox1->SetItemIndex(b);
        ApplyBaudIndex(b);
        savedPort = ini.ReadInteger("CommPort", "Port", 2) & 0xFF;
    }

    if (f.Comm1->PortOpen()) f.Comm1->SetPortOpen(false);
    const std::vector<int> marked = MarkedPorts();

    RadioGroup1->Items().Clear();
    int count = 0;
    // Why the saved port, when it is there, could not be opened (another
    // program holding it, as a rule): the message says so.
    std::string savedPortRefusal;
    for (int n = 1; n <= 255; ++n) {
        const std::string name = "\\\\.\\COM" + std::to_string(n);
        std::string reason;
        if (!ProbeSerialPort(name, &reason)) {
            if (n == savedPort && FileExists(SerialPortPath(name))) savedPortRefusal = reason;
            continue;
        }
        bool usb = false;
        for (int m : marked) usb = usb || m == n;
        RadioGroup1->Items().Add("COM" + std::to_string(n) + (usb ? "         USB Port !" : "    "));
        ++count;
        if (n == savedPort) RadioGroup1->SetItemIndex(count - 1);
    }

    bool opened = false;
    if (RadioGroup1->ItemIndex() < 0) {
        const std::string text = "       The default communication port not found! Please check: \r\r"
                                 "               Instrument power is turned on. \r"
                                 "               Lines of communication connecting apparatus. \r"
                                 "               Replace the USB port, reset the communication settings!       ";
        ShowMessage(savedPortRefusal.empty() ? text
                                             : text + "\r\rCOM" + std::to_string(savedPort) + ": " + savedPortRefusal);
    } else {
        SetCommPort(static_cast<uint8_t>(savedPort));
        try {
            if (!f.Comm1->PortOpen()) f.Comm1->SetPortOpen(true);
            opened = true;
        } catch (const std::exception& e) {
            // The port is listed but will not open: the error box, then the
            // list is left usable so that another port can be picked.
            Application->HandleException(e);
        }
    }
    f.SetPanelText(0, opened ? "Port has been opened" : "Connection Failed");
    PortListReady = true;
    // A search again begins a new series: nothing read before counts, and
    // replies still coming to requests sent before (the same port may have
    // opened again) are dropped, never taken for a later request.
    if (Sender == Button1) LinkSettingsChanged();
}

void TCommForm::ComboBox1Change(TObject* Sender)
{
    const int index = ComboBox1->ItemIndex();
    TIniFile(SettingsFileName()).WriteString("CommBaudrate", "Baudrate", IntToStr(index));
    ApplyBaudIndex(index);
    serial::TComm* comm = Form1->Comm1;
    if (comm->PortOpen()) {
        comm->SetPortOpen(false);
        comm->SetPortOpen(true);
    }
}

void TCommForm::RadioGroup1Click(TObject* Sender)
{
    if (!PortListReady || RadioGroup1->ItemIndex() < 0) return;
    const std::string text = Trim(Copy(RadioGroup1->Items()[RadioGroup1->ItemIndex()], 4, 3));
    TIniFile(SettingsFileName()).WriteString("CommPort", "Port", text);
    const uint8_t number = static_cast<uint8_t>(StrToInt(text));
    serial::TComm* comm = Form1->Comm1;
    if (comm->PortOpen()) comm->SetPortOpen(false);
    SetCommPort(number);
    // Requests sent on the former port keep waiting as an earlier series':
    // after a change back, their replies are dropped.
    LinkSettingsChanged();
    comm->SetPortOpen(true);
}

void TCommForm::Button2Click(TObject* Sender) { Hide(); }

}  // namespace rekvar
