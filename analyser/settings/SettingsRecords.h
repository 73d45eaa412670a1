#pragma once
// The display settings every view shares, and the image of the instrument's
// settings block (registers 2000 to 2012, low byte first).
#include <cstddef>
#include <cstdint>

namespace ovindra {

// The widest trace pen a stored pen index can give, in pixels.
constexpr int kMaxPenWidth = 20;

#pragma pack(push, 1)

struct DisplayControlType {
    uint16_t First_level_menu;     // 0 help, 1 options, 2 measure, 3 record
    uint16_t Second_level_menu;    // reserved
    uint16_t Page_0_Second_level;  // 1 about page, 2 manual
    uint16_t Page_1_Second_level;  // 0 instrument settings, 1 software settings
    int32_t BackgroundColor;       // 0x00BBGGRR
    int32_t ScaleColor;
    int32_t VoltageColor;
    int32_t CurrentColor;
    int32_t PowerColor;
    bool Range_and_filter_display;  // reserved
    bool PowerDisplay_Display;      // the waveform view draws the power trace
    int32_t WaveWidth;              // reserved
    int32_t WaveHeight;             // reserved
    int32_t PenWidth;               // 1 to 3 pixels from the list; kMaxPenWidth at most
    int32_t Display_THD_Index;      // 0 U chart, 1 U table, 2 I chart, 3 I table
    int32_t Font1;
    int32_t Font2;
    int32_t Font3;
    int32_t Font4;
    int32_t Font5;
    int32_t Font6;
};

struct Instrument_SetDataType {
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
    uint8_t Rs485Address;   // never transferred
    uint8_t Rs485Baudrate;  // never transferred
};

#pragma pack(pop)

static_assert(sizeof(bool) == 1);
static_assert(sizeof(DisplayControlType) == 70);
static_assert(offsetof(DisplayControlType, BackgroundColor) == 8);
static_assert(offsetof(DisplayControlType, Range_and_filter_display) == 28);
static_assert(offsetof(DisplayControlType, PenWidth) == 38);
static_assert(offsetof(DisplayControlType, Font6) == 66);
static_assert(sizeof(Instrument_SetDataType) == 28);
static_assert(offsetof(Instrument_SetDataType, Trigger) == 12);
static_assert(offsetof(Instrument_SetDataType, Model) == 19);
static_assert(offsetof(Instrument_SetDataType, Crossover_Filter) == 20);
static_assert(offsetof(Instrument_SetDataType, StopTime) == 22);
static_assert(offsetof(Instrument_SetDataType, Rs485Address) == 26);

// Bytes of the settings block the instrument sends and receives.
constexpr size_t kInstrumentSettingsBytes = 26;

extern DisplayControlType DisplayControl;
extern Instrument_SetDataType Instrument_SetData;

}  // namespace ovindra
