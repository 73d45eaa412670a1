#pragma once
// Comma-separated text of the measurement and of the recording, one CR LF
// line per row, numbers in the locale's general format.
#include <cstdint>
#include <string>

namespace ovindra {

// Rows per block of the record text: a spreadsheet's row limit, less the
// header row and one to spare. A longer recording continues in a block of
// columns to the right.
constexpr uint32_t kCsvRowsPerBlock = 1048574;

// Write Sampling_Data / RecordData to a new text file (overwritten when it
// exists). A failure raises EInOutError; what was written stays.
void WriteMeasurementCsv(const std::string& fileName);
void WriteRecordCsv(const std::string& fileName);

}  // namespace ovindra
