#pragma once
// The analyser's fourth view routine (unit Display): the recorded waveforms.
// It lives in a file of its own beside Display.h and follows the same
// conventions: it draws into the rectangle it is given, places everything as a
// fraction of that rectangle or as an offset of the current font's height
// (negative for a size in points), neither clears the background nor clips,
// so the record page (Record_Unit) and the printed record report draw it alike.
#include <cstdint>

#include "analyser/settings/SettingsRecords.h"
#include "platform/Graphics.h"

namespace ovindra {

// A window of RecordData.Display_Number samples of the recording in
// RecordData, from sample RecordData.Point_Start: the power trace (when
// Record_WAVE_U1xI1_Index is 1), a dotted grid of 8 x 10 divisions with the
// time labels under it, the current and voltage traces (when their flags are
// 1), the " Quirn " tag, the four trace toggles above the rectangle and, with
// en = 1, a dotted cursor line at canvas x position x with the voltage,
// current and power of the sample under it at the right of the band.
//
// It reads the program-wide RecordData and the four trace flags and writes
// only RecordData.Point_Start, which it lowers to Total_Record_quantity when it
// lies beyond. y is not used; the result means nothing (0).
//
// Only samples that exist are drawn: those before Total_Record_quantity and
// within the arrays' capacity (kRecordCapacity; a record file is not
// trusted), so a window reaching past the recording's end ends its traces at
// its last sample; a cursor where there is no sample shows the nearest one
// that exists; nothing raises for a bad value.
int32_t DisplayRecordWave(platform::TCanvas& CanvasPIC, const platform::TRect& myRect, DisplayControlType D_Control,
                          int32_t x, int32_t y, int32_t en);

}  // namespace ovindra
