#pragma once
// A record set as comma-separated text: a header of the channels' place
// names, then one CR LF line per row: index, date and time, twelve values,
// each field followed by a comma. Numbers always use "."; "no value" (NaN) is
// an empty field; a text field that holds a comma, a quotation mark or a line
// break is quoted.
#include <cstdint>
#include <string>

#include "recorder/records/RecordSet.h"

namespace rekvar {

// The field as it stands, or quoted with its inner quotes doubled when it
// holds a comma, a quotation mark, CR or LF.
std::string CsvField(const std::string& text);

// Writes the header and rows 0 .. rows - 1 of set (rows at most the set's
// capacity) to a new file; a time stamp without a date gives an empty time
// field. Raises EInOutError; the file is closed.
void WriteRecordCsv(const std::string& fileName, const RecordControlType& set, int32_t rows);

}  // namespace rekvar
