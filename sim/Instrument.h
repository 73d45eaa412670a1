#pragma once
// The power analyser's side of the link, without any transport: it takes one
// whole frame at a time (CRC already checked) and gives the reply, keeps the
// settings, calibration, integration and link state between requests, and
// produces the recording packets when they fall due. Not thread-safe: the
// owner serialises calls.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/Measurement.h"
#include "sim/Registers.h"

namespace sim {

using Clock = std::chrono::steady_clock;

// Register numbers of the instrument's map.
enum Register : int {
    kRegMeasurement = 100,
    kRegIntegration = 36,
    kRegIntegrationNow = 136,
    kRegSettings = 2000,
    kRegVoltageReference = 2100,
    kRegCurrentReference = 2108,
    kRegPhaseCorrection = 2116,
    kRegCalibrationLock = 2120,
    kRegRangeDelay = 2122,
    kRegRecording = 5000,
    kRegLink = 8000,
    kRegResponseSpeed = 8002,
    kRegPause = 30000,
    kRegResume = 30001,
};

constexpr int kMeasurementRegisters = 1074;
constexpr int kSettingsRegisters = 13;
// The word that unlocks calibration writes when written to register 2120.
constexpr uint16_t kCalibrationUnlockCode = 0x5A3C;

// Modbus exception codes the instrument answers with.
enum ExceptionCode : uint8_t {
    kExWrongState = 1,     // calibration locked
    kExBadRegister = 2,    // register or function not in the map
    kExBadValue = 3,       // length or value refused
};

enum class Baud { k19200, k115200 };
inline int BaudRate(Baud b) { return b == Baud::k19200 ? 19200 : 115200; }

struct Reply {
    std::vector<uint8_t> bytes;
    int reg = -1;       // register of the request answered, -1 for a packet
    int packet = -1;    // PackNumber of a recording packet
};

struct InstrumentStatus {
    uint8_t address = 1;
    Baud baud = Baud::k115200;
    bool paused = false;
    uint16_t responseSpeed = 0;
    unsigned keepAlives = 0;
    bool integrating = false;
    Integration integration;
    bool calibrationLocked = true;
    float voltageReference = 0, currentReference = 0, phaseCorrection = 0;
    uint16_t rangeDelay = 0;
    bool recording = false;
    uint32_t packetsSent = 0;
    uint32_t packetsPlanned = 0;
    int samplesPerCycle = 0;
    SettingsRegisters settings{};
};

class Instrument {
public:
    explicit Instrument(uint8_t address = 1, uint8_t model = 10, Baud baud = Baud::k115200);

    // A whole frame whose CRC is right. Returns the reply, or nothing when the
    // frame is not for this instrument or wants no answer.
    std::optional<Reply> Handle(const uint8_t* frame, std::size_t length, Clock::time_point now);

    // Recording packets due by now, in order; ends the recording after the last.
    std::vector<Reply> DuePackets(Clock::time_point now);
    std::optional<Clock::time_point> NextPacketDue() const;
    void StopRecording();

    void SetWaveform(const Waveform& w, Clock::time_point now);
    const Waveform& GetWaveform() const { return waveform_; }
    // Replaces the settings block whole (Model and the slope switch included).
    void SetSettings(const SettingsRegisters& s, Clock::time_point now);
    void SetAddress(uint8_t address) { address_ = address; }
    void SetBaud(Baud b) { baud_ = b; }
    uint8_t Address() const { return address_; }
    Baud GetBaud() const { return baud_; }

    SamplingRegisters Measurement(Clock::time_point now);
    InstrumentStatus Status(Clock::time_point now);

private:
    std::optional<Reply> Read(uint8_t addr, int reg, int count, Clock::time_point now);
    std::optional<Reply> Write(uint8_t addr, int reg, const uint8_t* data, int length, Clock::time_point now);
    std::optional<Reply> Record(const uint8_t* frame, Clock::time_point now);
    void Advance(Clock::time_point now);
    void Remeasure();

    uint8_t address_;
    Baud baud_;
    Waveform waveform_;
    SettingsRegisters settings_;
    SamplingRegisters last_{};   // measurement of the current waveform and settings
    bool paused_ = false;
    uint16_t responseSpeed_ = 0;
    unsigned keepAlives_ = 0;
    // Integration
    bool integrating_ = false;
    Integration integration_;
    Clock::time_point advancedAt_{};
    // Calibration
    bool locked_ = true;
    float voltageReference_ = 0, currentReference_ = 0, phaseCorrection_ = 0;
    uint16_t rangeDelay_ = 0;
    // Recording
    std::optional<RecordingSampler> sampler_;
    Clock::time_point recordStart_{};
    uint32_t packetsSent_ = 0;
    uint32_t packetsPlanned_ = 0;
    int samplesPerCycle_ = 0;
};

// Frame builders shared by the instrument and its tests' helpers.
std::vector<uint8_t> ReadReply(uint8_t addr, const uint8_t* data, std::size_t length);
std::vector<uint8_t> Acknowledge(uint8_t addr, int reg);
std::vector<uint8_t> ExceptionReply(uint8_t addr, uint8_t function, uint8_t code);
void AppendCrc(std::vector<uint8_t>& frame);

}  // namespace sim
