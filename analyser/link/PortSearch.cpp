// The link's program-wide state and the port search.
#include "analyser/Main.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/Include.h"
#include "analyser/settings/Unit_Options.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SerialDevice.h"
#include "platform/SerialPorts.h"
#include "platform/SysUtils.h"

namespace ovindra {

using namespace platform;

uint8_t InstrumentAddress = 0;
uint8_t CommNumber = 0;
std::array<uint8_t, 26> CommNB{};
uint8_t CommPortNumber = 0;
uint8_t CommOpenEN = 0;
int32_t UsbConnCounter = 0;
int32_t UsbResetcount = 0;
uint8_t CommPortType = 0;
std::array<uint8_t, 65536> ByteRecieve{};
const std::string InstrumentPID = "5737";

void SetCommPort(uint8_t Number)
{
    if (Number >= 1) Form1->Comm1->SetCommPort(static_cast<serial::TComPortNumber>(Number - 1));
}

void Search_Communication_Port()
{
    TForm1& f = *Form1;
    TFrame_Options& options = *f.Frame_Options;
    UsbResetcount = 0;
    CommOpenEN = 0;
    f.Frame_Instrument_Options->CancelSettingsRead();
    f.SetPanelText(0, dString[21]);

    // The address field and the port list run the immediate apply when they
    // change, which writes the settings: a refused write is said once the
    // search is done, so the port is still found and opened.
    std::optional<EIniFileException> refused;
    {
        const TIniFile ini(SettingsFileName());
        // A stored value that is not a whole number reads as its default.
        const int b = ini.ReadInteger("CommBaudrate", "Baudrate", 2);
        options.sComboBox1->SetItemIndex(b);
        static const serial::TBaudRate rates[] = {serial::br4800,  serial::br9600,  serial::br14400, serial::br19200,
                                                  serial::br38400, serial::br57600, serial::br76800, serial::br115200};
        if (b >= 0 && b <= 7) f.Comm1->SetBaudRate(rates[b]);
        CommPortNumber = static_cast<uint8_t>(ini.ReadInteger("CommPort", "Port", 2));
        const int address = ini.ReadInteger("CommAddress", "Address", 1);
        KeepRefusedWrite(refused, [&] { options.sEdit1->SetText(IntToStr(address)); });
        InstrumentAddress = static_cast<uint8_t>(address);
    }

    if (f.Comm1->PortOpen()) f.Comm1->SetPortOpen(false);

    // The instrument's USB ports; a fresh search forgets the old ones.
    CommNB.fill(0);
    size_t found = 0;
    for (const TSerialPortEntry& port : ListSerialPorts()) {
        if (found >= CommNB.size()) break;
        CommNB[found] = 0;
        if (port.PNPDeviceID.find(InstrumentPID) != std::string::npos) {
            CommNB[found] = static_cast<uint8_t>(StrToInt(GetStr(port.Name, "COM", ")")));
            ++found;
        }
    }

    TRadioGroup* list = options.sRadioGroup1;
    list->Items().Clear();
    CommNumber = 0;
    CommPortType = 2;
    // Why the saved port, when it is there, could not be opened: another
    // program holding it is the usual reason and the user is told so.
    std::string savedPortRefusal;
    for (int j = 1; j <= 255; ++j) {
        const std::string name = "\\\\.\\COM" + std::to_string(j);
        std::string reason;
        if (!ProbeSerialPort(name, &reason)) {
            if (j == CommPortNumber && FileExists(SerialPortPath(name))) savedPortRefusal = reason;
            continue;
        }
        bool usb = false;
        for (size_t k = 0; k <= 10; ++k)
            if (CommNB[k] == j) usb = true;
        if (usb) {
            list->Items().Add("COM" + std::to_string(j) + std::string(9, ' ') + dString[22]);
            if (j == CommPortNumber) CommPortType = 1;
        } else {
            list->Items().Add("COM" + std::to_string(j) + "    ");
        }
        ++CommNumber;
        if (j == CommPortNumber) KeepRefusedWrite(refused, [&] { list->SetItemIndex(list->Items().Count() - 1); });
    }

    if (list->ItemIndex() < 0) {
        const std::string text = std::string(7, ' ') + dString[23] + "\r\r" + std::string(15, ' ') + dString[24] + "\r" +
                                 std::string(15, ' ') + dString[25] + "\r" + std::string(15, ' ') + dString[26] +
                                 std::string(7, ' ');
        ShowMessage(savedPortRefusal.empty()
                        ? text
                        : text + "\r\rCOM" + std::to_string(CommPortNumber) + ": " + savedPortRefusal);
        f.sSpeedButton4->SetEnabled(false);
        f.sSpeedButton6->SetEnabled(false);
        f.SetPanelText(0, dString[27]);
    } else {
        SetCommPort(CommPortNumber);
        if (!f.Comm1->PortOpen()) f.Comm1->SetPortOpen(true);
        f.Comm1->SetDTREnabled(true);
        f.Comm1->SetRTSEnabled(true);
        f.SetPanelText(0, dString[28]);
        f.sSpeedButton6->SetEnabled(true);
        f.sSpeedButton4->SetEnabled(true);
        f.sSpeedButton24->SetEnabled(true);
        f.sSpeedButton25->SetEnabled(true);
        if (CommPortType == 1) {
            ReadInstrumentCommand(InstrumentAddress, 30001, 2);
            // The instrument is given 50 ms after the keep-alive before the
            // settings read, counted from its answer: whatever the line's
            // delay, the instrument has the 50 ms.
            WaitForFreeLink();
            Sleep(50);
            f.sComboBox1->Items().Assign(std::vector<std::string>{"800SPS", "1600SPS", "3200SPS"});
            f.sComboBox1->SetItemIndex(2);
        } else {
            f.sComboBox1->Items().Assign(std::vector<std::string>{"800SPS", "1600SPS"});
            f.sComboBox1->SetItemIndex(0);
        }
        f.Frame_Instrument_Options->ReadSettings();
    }
    CommOpenEN = 1;
    if (refused) throw *refused;
}

}  // namespace ovindra
