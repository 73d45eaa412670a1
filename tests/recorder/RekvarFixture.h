#pragma once
// Rekvar's three windows, created as the program creates them, in a folder of
// their own (staged data files, SysSet.ini), with simulated Modbus slaves on a
// virtual port.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recorder/Unit1.h"
#include "sim/ModbusSim.h"
#include "tests/support/PtyFixture.h"
#include "tests/support/TestSupport.h"

namespace rekvartest {

using Bytes = std::vector<uint8_t>;

// A read request as the recorder sends it, with its CRC.
Bytes ReadRequest(uint8_t slave, uint16_t reg, uint16_t count);
// Appends the CRC (low byte first).
void AddCrc(Bytes& frame);

class Rekvar : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The slaves on COMn (before StartProgram, so the port search finds them).
    void StartSim(sim::ModbusSimOptions options = {}, int com = 2);
    // Writes SysSet.ini before the start (or between steps).
    void WriteSettings(const std::string& text);
    std::string SettingsText() const;
    // Removes a staged file (relative to the program folder).
    void RemoveFile(const std::string& name);
    // Creates the main window, the port dialog and the settings dialog in the
    // program's order and applies the language texts.
    void StartProgram();
    // Waits until status-bar panel i shows text.
    bool WaitPanel(int i, const std::string& text, int ms = 10000);
    // The requests the slaves received so far.
    std::vector<Bytes> Requests() const;
    // Waits until the slaves received at least n requests.
    bool WaitRequests(size_t n, int ms = 10000);

    testsupport::TempPortsDir ports;
    QTemporaryDir folder;
    testsupport::ScriptedResponder responder;
    std::unique_ptr<sim::ModbusSim> slaves;
    rekvar::TForm1* form = nullptr;
};

}  // namespace rekvartest
