#pragma once
// A port that is there but cannot be opened, linked in a ports folder as
// COMn: a pseudo-terminal that its far end never unlocked (opening it fails
// with an I/O error, as a serial device without a UART behind it does), or a
// plain file (no terminal at all).
#include <string>

namespace testsupport {

class UnopenablePort {
public:
    enum Kind { IoError, NotATerminal };
    UnopenablePort(const std::string& dir, int number, Kind kind);
    ~UnopenablePort();
    UnopenablePort(const UnopenablePort&) = delete;
    UnopenablePort& operator=(const UnopenablePort&) = delete;

private:
    std::string FLink;
    std::string FFile;
    int FMaster = -1;
};

}  // namespace testsupport
