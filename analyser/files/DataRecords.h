#pragma once
// The measurement and the waveform recording as the analyser holds them and
// as its ".qvm" and ".qvr" files store them: packed, little-endian images whose
// layout is fixed to the byte. The first 2148 bytes of a measurement are the
// instrument's registers 100 to 1173 as its reply carries them.
#include <cstddef>
#include <cstdint>

namespace ovindra {

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double floats are required");

#pragma pack(push, 1)

struct SamplingDataType {
    float U_rms;
    float U_peak;
    float U_DC;
    float U_Frequency;
    float U_CrestFactor;
    float U_thdF;  // ratio: 0.0123 is 1.23 %
    float I_rms;
    float I_peak;
    float I_DC;
    float I_Phase;  // degrees
    float I_CrestFactor;
    float I_thdF;
    float ActivePower;
    float ApparentPower;
    float ReactivePower;
    float PF;
    float Z;
    float AH;
    float WH;
    uint32_t dTime;  // integration time, seconds
    float Average_Power;
    uint8_t U_Range;
    uint8_t I_Range;
    uint8_t Trigger;
    uint8_t Error_code;  // low two bits: overflow; bit 7: THD-R
    uint16_t SamplingNumber;
    uint16_t N;
    float UGene;
    float IGene;
    int16_t u_Sampling[512];
    int16_t i_Sampling[512];
    float ZVol[51];  // reserved
    float ZAmp[51];  // reserved
    double TestTime;
};

// Bytes of the register image at the start of SamplingDataType.
constexpr size_t kSamplingRegisterBytes = 2148;

struct RecordHeaderType {
    uint32_t LWtemp;
    uint8_t BTemp[4];
    float Ftemp1;
    float U1Gene;
    float I1Gene;
};

struct RecordInstrumentDataType {
    uint32_t PackNumber;
    float Time_Stamp;
    int16_t u1_Sampling[1024];
    int16_t i1_Sampling[1024];
};

// Capacity of each sample array of a recording (indices 0 to 2304000).
constexpr uint32_t kRecordCapacity = 2304001;

struct RecordDataType {
    uint32_t Total_Record_quantity;
    float Sampling_Rate;  // sample period in seconds
    uint8_t U_RANGE;
    uint8_t I_RANGE;
    float U1Gene;
    float I1Gene;
    float U2Gene;
    float I2Gene;
    float U3Gene;
    float I3Gene;
    double RecordDateTime;
    int16_t U1_Sampling[kRecordCapacity];
    int16_t I1_Sampling[kRecordCapacity];
    uint32_t Point_Start;
    uint32_t End_Point;
    uint16_t Display_Number;
};

struct RecordFileType {
    double data;  // reserved
    RecordDataType RecordData;
};

#pragma pack(pop)

static_assert(sizeof(SamplingDataType) == 2564);
static_assert(offsetof(SamplingDataType, WH) == 72);
static_assert(offsetof(SamplingDataType, dTime) == 76);
static_assert(offsetof(SamplingDataType, Average_Power) == 80);
static_assert(offsetof(SamplingDataType, U_Range) == 84);
static_assert(offsetof(SamplingDataType, I_Range) == 85);
static_assert(offsetof(SamplingDataType, Trigger) == 86);
static_assert(offsetof(SamplingDataType, Error_code) == 87);
static_assert(offsetof(SamplingDataType, SamplingNumber) == 88);
static_assert(offsetof(SamplingDataType, N) == 90);
static_assert(offsetof(SamplingDataType, UGene) == 92);
static_assert(offsetof(SamplingDataType, IGene) == 96);
static_assert(offsetof(SamplingDataType, u_Sampling) == 100);
static_assert(offsetof(SamplingDataType, i_Sampling) == 1124);
static_assert(offsetof(SamplingDataType, ZVol) == kSamplingRegisterBytes);
static_assert(offsetof(SamplingDataType, ZAmp) == 2352);
static_assert(offsetof(SamplingDataType, TestTime) == 2556);

static_assert(sizeof(RecordHeaderType) == 20);
static_assert(offsetof(RecordHeaderType, U1Gene) == 12);
static_assert(sizeof(RecordInstrumentDataType) == 4104);
static_assert(offsetof(RecordInstrumentDataType, i1_Sampling) == 2056);

static_assert(sizeof(RecordDataType) == 9216056);
static_assert(offsetof(RecordDataType, Sampling_Rate) == 4);
static_assert(offsetof(RecordDataType, U_RANGE) == 8);
static_assert(offsetof(RecordDataType, I_RANGE) == 9);
static_assert(offsetof(RecordDataType, U1Gene) == 10);
static_assert(offsetof(RecordDataType, I1Gene) == 14);
static_assert(offsetof(RecordDataType, U2Gene) == 18);
static_assert(offsetof(RecordDataType, I3Gene) == 30);
static_assert(offsetof(RecordDataType, RecordDateTime) == 34);
static_assert(offsetof(RecordDataType, U1_Sampling) == 42);
static_assert(offsetof(RecordDataType, I1_Sampling) == 4608044);
static_assert(offsetof(RecordDataType, Point_Start) == 9216046);
static_assert(offsetof(RecordDataType, End_Point) == 9216050);
static_assert(offsetof(RecordDataType, Display_Number) == 9216054);
static_assert(sizeof(RecordFileType) == 9216064);
static_assert(offsetof(RecordFileType, RecordData) == 8);

// Program-wide: they live for the whole run and start zeroed; the two
// recordings are fixed buffers, never allocated per packet or per file.
extern SamplingDataType Sampling_Data;
extern RecordHeaderType RecordHeader;
extern RecordInstrumentDataType RecordInstrumentData;
extern RecordDataType RecordData;
extern RecordFileType RecordDataTemp;
extern uint32_t i_shift;        // samples per channel received so far
extern uint32_t Record_Length;  // samples per channel requested
extern uint8_t Record_RUN;      // 1 while a recording is received
extern int32_t Record_WAVE_U1_Index;
extern int32_t Record_WAVE_I1_Index;
extern int32_t Record_WAVE_U1xI1_Index;
extern int32_t Record_WAVE_ALL_Index;

}  // namespace ovindra
