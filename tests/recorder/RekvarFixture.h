#pragma once
// Rekvar's three windows, created as the program creates them, in a folder of
// their own (staged data files, SysSet.ini), with simulated Modbus slaves on a
// virtual port. A test program using it links rekvar_fixture, which names the
// source folder data/Rekvar as REKVAR_DATA_DIR.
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

// Replies as a slave sends them: the value reply of a bus-mode read, the block
// of a single-slave read (19 floats), an exception reply.
Bytes BusReply(uint8_t slave, float value);
Bytes BlockReply(uint8_t slave, const std::vector<float>& values);
Bytes ExceptionReply(uint8_t slave, uint8_t code);

// A settings file: mode (0 single-slave, 1 bus), and for each listed channel
// (0..11) its slave address and quantity index; listed channels are on.
struct ChannelSetting {
    int channel;
    std::string slave;
    int quantity;
};
std::string SettingsFor(int mode, const std::vector<ChannelSetting>& channels, const std::string& extra = "");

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

    // A hand-driven slave on COMn in place of the simulator: the test reads
    // each request and writes the reply it wants.
    void StartScriptedSlave(int com = 2);
    // The next request the program sent to the scripted slave (empty when
    // none came within ms).
    Bytes NextRequest(int ms = 5000);
    // Writes bytes to the program from the scripted slave.
    void Reply(const Bytes& bytes);
    // The scripted slave is this test's thread, which also runs the window: a
    // busy machine that holds it past the repeat timer's second between a
    // request and its reply makes a repeat. Rows whose point is not the
    // repeat keep that timer from ticking (after StartProgram).
    void HoldRepeats();

    testsupport::TempPortsDir ports;
    std::unique_ptr<testsupport::PtyPort> scripted;
    Bytes scriptedInput;
    QTemporaryDir folder;
    testsupport::ScriptedResponder responder;
    std::unique_ptr<sim::ModbusSim> slaves;
    rekvar::TForm1* form = nullptr;
};

}  // namespace rekvartest
