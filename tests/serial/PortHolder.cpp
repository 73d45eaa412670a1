// Holds a serial port for a test in another process: opens the COMn named
// first on the command line, writes "held" or "failed" to the file named
// second, and keeps the port until its standard input ends.
#include <QCoreApplication>

#include <fstream>
#include <iostream>
#include <string>

#include "platform/SerialDevice.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    platform::TSerialDevice device;
    const bool held = device.Open(argv[1]);
    {
        std::ofstream mark(std::string(argv[2]) + ".part");
        mark << (held ? "held" : "failed") << "\n";
    }
    std::rename((std::string(argv[2]) + ".part").c_str(), argv[2]);
    if (!held) return 1;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
