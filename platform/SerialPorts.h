#pragma once
// The serial ports of this computer as the system's serial port query lists
// them: every mapped COMn whose device exists, with its plug-and-play id and a
// name that ends in "(COMn)".
//
// A USB serial device has the id "USB\VID_vvvv&PID_pppp\serial" (hexadecimal
// ids, upper case). In a COMPORTS_DIR, a text file COMn.pnp beside the link
// gives the id of that port in its first line and, when it has one, the
// description before "(COMn)" in its second.
#include <string>
#include <vector>

namespace platform {

struct TSerialPortEntry {
    std::string PNPDeviceID;
    std::string Name;  // "USB Serial Device (COM5)"
    int Number = 0;    // n of COMn
};

// In port-number order.
std::vector<TSerialPortEntry> ListSerialPorts();

}  // namespace platform
