/*
 * Defines the program-wide measurement and recording images and the recording counters, all
 * zero-initialised. The two record images together take about 18 MB of static storage.
 */
#include "analyser/files/DataRecords.h"

namespace ovindra {

SamplingDataType Sampling_Data{};
RecordHeaderType RecordHeader{};
RecordInstrumentDataType RecordInstrumentData{};
RecordDataType RecordData{};
RecordFileType RecordDataTemp{};
uint32_t i_shift = 0;
uint32_t Record_Length = 0;
uint8_t Record_RUN = 0;
int32_t Record_WAVE_U1_Index = 0;
int32_t Record_WAVE_I1_Index = 0;
int32_t Record_WAVE_U1xI1_Index = 0;
int32_t Record_WAVE_ALL_Index = 0;

}  // namespace ovindra
