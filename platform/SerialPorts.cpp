/*
 * Builds the list of COMn serial ports in one of two ways. When the environment variable
 * COMPORTS_DIR names a folder, each COMn entry in it that resolves to a device becomes a port; its
 * id and name come from the toolkit's device scan and can be overridden by a COMn.pnp file beside
 * it. Otherwise, each device the toolkit lists is matched against the path SerialPortPath gives
 * for COM1 to COM96. EntryFor makes every entry's id and name, whichever way the port was found.
 */
#include "platform/SerialPorts.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

#include "platform/SerialDevice.h"

namespace platform {

namespace {

// Strips trailing CR, LF, space and tab, then leading space and tab only; e.g. "  abc \r\n" gives
// "abc".
std::string TrimLine(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

// Vendor and product become four upper-case hex digits each, followed by the serial number, or the
// port name when the device reports none; e.g. vendor 0x1A2B, product 0x3C and serial "A1" give
// "USB\VID_1A2B&PID_003C\A1".
std::string UsbId(const QSerialPortInfo& info)
{
    // The prefix with two four-digit ids is 22 characters, so 32 bytes hold it and its terminator;
    // snprintf would cut a longer one rather than overrun.
    char ids[32];
    std::snprintf(ids, sizeof ids, "USB\\VID_%04X&PID_%04X\\", unsigned(info.vendorIdentifier()),
                  unsigned(info.productIdentifier()));
    const std::string serial = info.serialNumber().toStdString();
    return ids + (serial.empty() ? info.portName().toStdString() : serial);
}

// What the toolkit knows of the device behind a path, if it lists it. Its
// list is a scan of the system's serial devices, taken once for all the
// links (ports holds it, empty until needed); a pseudo-terminal is never in
// it, so a link to one needs no scan.
bool FindInfo(const std::string& devicePath, std::optional<QList<QSerialPortInfo>>& ports, QSerialPortInfo& found)
{
    // rfind at position 0 is a prefix test.
    if (devicePath.rfind("/dev/pts/", 0) == 0) return false;
    // Only the first link to a device that is not a pseudo-terminal triggers the scan; later links
    // reuse it.
    if (!ports) ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : *ports) {
        // Matching is on the full system path, which must equal the canonical link target exactly.
        if (info.systemLocation().toStdString() == devicePath) {
            found = info;
            return true;
        }
    }
    return false;
}

// A device with both USB ids gets the USB id and its description, or "USB Serial Device". Any
// other device, including an unlisted one (info null), gets "ACPI\PNP0501\" plus n, and its
// description if it has one, else "Communications Port". The name always ends in " (COMn)"; e.g. n
// 3 with no info gives "Communications Port (COM3)".
TSerialPortEntry EntryFor(int n, const QSerialPortInfo* info)
{
    TSerialPortEntry e;
    e.Number = n;
    std::string description;
    if (info && info->hasVendorIdentifier() && info->hasProductIdentifier()) {
        e.PNPDeviceID = UsbId(*info);
        description = info->description().toStdString();
        if (description.empty()) description = "USB Serial Device";
    } else {
        e.PNPDeviceID = "ACPI\\PNP0501\\" + std::to_string(n);
        if (info) description = info->description().toStdString();
        if (description.empty()) description = "Communications Port";
    }
    e.Name = description + " (COM" + std::to_string(n) + ")";
    return e;
}

// Trying COM1 to COM255 in turn yields the ports in number order without a sort. A name with no
// existing target, or one whose path cannot be made canonical, is left out.
std::vector<TSerialPortEntry> ListLinkedPorts(const std::filesystem::path& dir)
{
    std::vector<TSerialPortEntry> ports;
    std::optional<QList<QSerialPortInfo>> listed;
    for (int n = 1; n <= 255; ++n) {
        const std::string com = "COM" + std::to_string(n);
        // Most names have nothing behind them: told apart without resolving
        // the folder's path.
        if (::access((dir / com).c_str(), F_OK) != 0) continue;
        std::error_code ec;
        // Follows the link to the real device path, the form in which the toolkit's scan lists
        // devices.
        const auto device = std::filesystem::canonical(dir / com, ec);
        if (ec) continue;
        QSerialPortInfo info;
        const bool known = FindInfo(device.string(), listed, info);
        TSerialPortEntry e = EntryFor(n, known ? &info : nullptr);
        // The first line of the file, when not blank, replaces the id; the second, when not blank,
        // replaces the description, so a second line "Modem" gives "Modem (COMn)". A missing or
        // empty file keeps EntryFor's values.
        std::ifstream pnp(dir / (com + ".pnp"));
        std::string id, description;
        if (pnp && std::getline(pnp, id)) {
            id = TrimLine(id);
            if (!id.empty()) e.PNPDeviceID = id;
            if (std::getline(pnp, description) && !TrimLine(description).empty())
                e.Name = TrimLine(description) + " (" + com + ")";
        }
        ports.push_back(e);
    }
    return ports;
}

// Each listed device gets the first n from 1 to 96 whose SerialPortPath equals its system
// location; a device with no match is dropped. The scan is not in port order, hence the sort.
std::vector<TSerialPortEntry> ListMappedDevices()
{
    std::vector<TSerialPortEntry> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        const std::string location = info.systemLocation().toStdString();
        for (int n = 1; n <= 96; ++n) {
            if (SerialPortPath("COM" + std::to_string(n)) == location) {
                ports.push_back(EntryFor(n, &info));
                break;
            }
        }
    }
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.Number < b.Number; });
    return ports;
}

}  // namespace

std::vector<TSerialPortEntry> ListSerialPorts()
{
    // A set, non-empty COMPORTS_DIR switches entirely to the folder of links, and the mapped
    // devices are then not consulted.
    if (const char* dir = std::getenv("COMPORTS_DIR"); dir && *dir) return ListLinkedPorts(dir);
    return ListMappedDevices();
}

}  // namespace platform
