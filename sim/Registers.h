#pragma once
// The instrument's own register images, kept apart from the analyser's records:
// the simulator answers from these and never shares a header with the PC side.
// All images are little-endian memory images, as they travel on the wire.
#include <cstddef>
#include <cstdint>

namespace sim {

#pragma pack(push, 1)

// Registers 100 to 1173: the measurement block (register 100 + k holds bytes
// 2k and 2k+1).
struct SamplingRegisters {
    float U_rms;
    float U_peak;
    float U_DC;
    float U_Frequency;
    float U_CrestFactor;
    float U_thdF;
    float I_rms;
    float I_peak;
    float I_DC;
    float I_Phase;
    float I_CrestFactor;
    float I_thdF;
    float ActivePower;
    float ApparentPower;
    float ReactivePower;
    float PF;
    float Z;
    float AH;
    float WH;
    uint32_t dTime;
    float Average_Power;
    uint8_t U_Range;
    uint8_t I_Range;
    uint8_t Trigger;
    uint8_t Error_code;
    uint16_t SamplingNumber;
    uint16_t N;
    float UGene;
    float IGene;
    int16_t u_Sampling[512];
    int16_t i_Sampling[512];
};

// Registers 2000 to 2012: the settings block.
struct SettingsRegisters {
    float External_CT_Delay;
    float CT;
    float PT;
    uint8_t Trigger;
    uint8_t ThdArithmetic;
    uint8_t FT;
    uint8_t FtSlopeSwitch;
    uint8_t LockRangeSwitch;
    uint8_t LockRangeVolBand;
    uint8_t LockRangeAmpBand;
    uint8_t Model;
    uint16_t Crossover_Filter;
    uint32_t StopTime;
};

// Payload of the 25-byte reply that opens a recording.
struct RecordHeaderType {
    uint32_t LWtemp;
    uint8_t BTemp[4];
    float Ftemp1;
    float U1Gene;
    float I1Gene;
};

// Payload of one 4109-byte recording packet.
struct RecordInstrumentDataType {
    uint32_t PackNumber;
    float Time_Stamp;
    int16_t u1_Sampling[1024];
    int16_t i1_Sampling[1024];
};

#pragma pack(pop)

static_assert(sizeof(SamplingRegisters) == 2148);
static_assert(offsetof(SamplingRegisters, dTime) == (138 - 100) * 2);
static_assert(offsetof(SamplingRegisters, Average_Power) == (140 - 100) * 2);
static_assert(offsetof(SamplingRegisters, U_Range) == (142 - 100) * 2);
static_assert(offsetof(SamplingRegisters, Error_code) == (143 - 100) * 2 + 1);
static_assert(offsetof(SamplingRegisters, SamplingNumber) == (144 - 100) * 2);
static_assert(offsetof(SamplingRegisters, UGene) == (146 - 100) * 2);
static_assert(offsetof(SamplingRegisters, IGene) == (148 - 100) * 2);
static_assert(offsetof(SamplingRegisters, u_Sampling) == (150 - 100) * 2);
static_assert(offsetof(SamplingRegisters, i_Sampling) == (662 - 100) * 2);

static_assert(sizeof(SettingsRegisters) == 26);
static_assert(offsetof(SettingsRegisters, Trigger) == 12);
static_assert(offsetof(SettingsRegisters, FtSlopeSwitch) == 15);
static_assert(offsetof(SettingsRegisters, Model) == 19);
static_assert(offsetof(SettingsRegisters, Crossover_Filter) == 20);
static_assert(offsetof(SettingsRegisters, StopTime) == 22);

static_assert(sizeof(RecordHeaderType) == 20);
static_assert(offsetof(RecordHeaderType, U1Gene) == 12);
static_assert(offsetof(RecordHeaderType, I1Gene) == 16);

static_assert(sizeof(RecordInstrumentDataType) == 4104);
static_assert(offsetof(RecordInstrumentDataType, u1_Sampling) == 8);
static_assert(offsetof(RecordInstrumentDataType, i1_Sampling) == 8 + 2048);

constexpr int kSamplingNumber = 512;      // samples per channel in a measurement
constexpr int kSamplesPerPeriod = 256;    // N: one signal period (two in a measurement)
constexpr int kPacketSamples = 1024;      // samples per channel in a recording packet

// The settings the instrument leaves the factory with (model 10).
SettingsRegisters FactorySettings(uint8_t model = 10);

}  // namespace sim
