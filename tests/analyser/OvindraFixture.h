#pragma once
// Ovindra's main window, built as the program builds it, in a folder of its
// own (SysSet.ini and the language files), with the simulated analyser on a
// virtual port.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "analyser/Main.h"
#include "sim/AnalyserSim.h"
#include "tests/support/PtyFixture.h"
#include "tests/support/TestSupport.h"

namespace ovindratest {

using Bytes = std::vector<uint8_t>;

// A request frame as the analyser sends it, with its CRC.
Bytes ReadFrame(uint8_t address, uint16_t reg, uint16_t count);
Bytes WriteFrame(uint8_t address, uint16_t reg, const Bytes& data);
// The frame with its CRC appended.
Bytes Sealed(Bytes frame);
// The recording request to address 1 (all 0: the stop).
Bytes RecordRequest(uint16_t c, uint32_t points, uint8_t u, uint8_t i);

class Ovindra : public ::testing::Test {
protected:
    // Every case starts with an empty SysSet.ini, each key at its default
    // (without any file a start lays down the first-start settings).
    Ovindra();
    void TearDown() override;

    // The simulator on COMn (USB port unless told otherwise).
    void StartSim(sim::SimOptions options = {}, int com = 2);
    // The simulator on the instrument's USB port with its bytes paced at
    // 19200 baud, as on a slow line (a measurement reply takes over a second),
    // and SysSet.ini set to that rate.
    void StartSlowUsbSim();
    // Writes SysSet.ini before the start.
    void WriteSettings(const std::string& text);
    // Creates the main window (its OnCreate runs the start-up).
    void StartProgram();
    // Waits until status-bar panel i shows text.
    bool WaitPanel(int i, const std::string& text, int ms = 15000);
    // Waits until every request sent has had its reply taken (or been given
    // up): what the simulator receives from then on was asked afterwards.
    bool WaitLinkIdle(int ms = 15000);
    // The valid frames the simulator received so far.
    std::vector<Bytes> Frames() const;
    std::vector<sim::FrameLogEntry> Log() const;
    // The link waits this long for an answer to begin before it gives it up.
    static constexpr std::chrono::milliseconds kReplyTime{500};
    // True when the simulator's thread ran so late that an answer began only
    // after the link's reply time had passed since its request was
    // written, or has not begun that long after: the link rightly gave it up,
    // and what follows a lost answer (a keep-alive, a reopened port) is no
    // fault of the program.
    bool AnAnswerCameTooLate() const;
    // How many received frames start like prefix.
    int Count(const Bytes& frame) const;
    std::string SettingsText() const;

    testsupport::TempPortsDir ports;
    QTemporaryDir folder;
    testsupport::ScriptedResponder responder;
    std::unique_ptr<sim::AnalyserSim> analyser;
    ovindra::TForm1* form = nullptr;
};

}  // namespace ovindratest
