/*
 * Writes the current measurement (Sampling_Data) and the recording (RecordData) as comma-separated
 * text through TTextWriter, one WriteLine per row. The measurement export gives labelled parameter
 * rows, then up to 512 samples, each scaled by its gain. The record export scales each sample by
 * U1Gene or I1Gene and lays long recordings out in blocks of kCsvRowsPerBlock rows placed side by
 * side. The two button handlers get the file name from ChooseSaveName, and only the record export
 * keeps the instrument link paused while it writes.
 */
#include "analyser/files/Csv.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "analyser/Main.h"
#include "analyser/files/DataRecords.h"
#include "analyser/files/Files.h"
#include "platform/Files.h"
#include "platform/Printers.h"
#include "platform/SysUtils.h"

namespace ovindra {

using namespace platform;

namespace {

// The files' numbers always use "." as decimal point, whatever the locale:
// with a decimal comma every value would make two fields.
constexpr std::string_view kFilePoint = ".";

std::string Num(double v) { return FloatToStr(v, kFilePoint); }

// Formats into a stack buffer and appends only the count of characters FloatToText reports, so no
// temporary string is built for each value.
void AppendNumber(std::string& line, double v)
{
    char text[kFloatTextMax];
    line.append(text, FloatToText(text, v, kFilePoint));
}

// Appends "<index>,<voltage>,,<current>," of sample k of the recording.
void AppendRecordCell(std::string& line, uint32_t k)
{
    char index[16];
    // to_chars writes k's decimal digits with no terminator, and ptr marks their end; 16 bytes
    // hold any uint32_t, which has at most 10 digits.
    line.append(index, std::to_chars(index, index + sizeof index, k).ptr);
    line += ',';
    // The empty field after the voltage makes each cell five fields, "k,v,,c,". With the joining
    // comma, the next cell starts at field 6, as the next header block does.
    AppendNumber(line, static_cast<double>(RecordData.U1_Sampling[k]) * static_cast<double>(RecordData.U1Gene));
    line += ",,";
    AppendNumber(line, static_cast<double>(RecordData.I1_Sampling[k]) * static_cast<double>(RecordData.I1Gene));
    line += ',';
}

}  // namespace

void WriteMeasurementCsv(const std::string& fileName)
{
    const SamplingDataType& d = Sampling_Data;
    TTextWriter out(fileName);
    // For example, row(",TRMS,", 230.5, "V,") writes ",TRMS,230.5,V,". The leading empty field
    // places sub-rows under their "Voltage" or "Current" heading.
    auto row = [&](const std::string& head, float v, const std::string& unit) {
        out.WriteLine(head + Num(static_cast<double>(v)) + "," + unit);
    };
    out.WriteLine("Voltage");
    row(",TRMS,", d.U_rms, "V,");
    row(",Peak,", d.U_peak, "V,");
    row(",DC,", d.U_DC, "V,");
    row(",Frequency,", d.U_Frequency, "HZ,");
    row(",Crest Factor,", d.U_CrestFactor, " ,");
    row(",THD,", d.U_thdF, " ,");
    out.WriteLine("Current");
    row(",TRMS,", d.I_rms, "A,");
    row(",Peak,", d.I_peak, "A,");
    row(",DC,", d.I_DC, "A,");
    row(",Phase,", d.I_Phase, "deg,");
    row(",Crest Factor,", d.I_CrestFactor, " ,");
    row(",THD,", d.I_thdF, " ,");
    row("Power,", d.ActivePower, "W,");
    row("ApparentPower,", d.ApparentPower, "VA,");
    row("ReactivePower,", d.ReactivePower, "VAR,");
    row("PF,", d.PF, " ,");
    row("Impedance,", d.Z, "\u03A9,");
    row("AH,", d.AH, "AH,");
    row("WH,", d.WH, "WH,");
    out.WriteLine("Time," + Num(static_cast<double>(d.dTime)) + ",S,");
    out.WriteLine("Sampling points");
    out.WriteLine("N,Voltage(V),,Current(A)");
    // The arrays hold 512 samples whatever the count says.
    const int n = std::min<int>(d.SamplingNumber, 512);
    for (int i = 0; i < n; ++i) {
        const double u = static_cast<double>(d.u_Sampling[i]) * static_cast<double>(d.UGene);
        const double c = static_cast<double>(d.i_Sampling[i]) * static_cast<double>(d.IGene);
        out.WriteLine(std::to_string(i) + "," + Num(u) + ",," + Num(c) + ",,");
    }
    out.Close();
}

void WriteRecordCsv(const std::string& fileName)
{
    // Clamps to the arrays' capacity, so k never indexes past U1_Sampling.
    const uint32_t n = std::min(RecordData.Total_Record_quantity, kRecordCapacity);
    // One block below the row limit; from it on, blocks of kCsvRowsPerBlock
    // rows side by side (two for any recording the instrument makes).
    uint32_t blocks = 1;
    // For example, n = 1500000 gives (1500000 + 1048573) / 1048574 = 2 blocks of 1048574 rows. Row
    // i then gets a second cell only while i + 1048574 < 1500000.
    if (n >= kCsvRowsPerBlock) blocks = std::max<uint32_t>(2, (n + kCsvRowsPerBlock - 1) / kCsvRowsPerBlock);
    const uint32_t rows = blocks == 1 ? n : kCsvRowsPerBlock;

    TTextWriter out(fileName);
    std::string header;
    // Each block's header is joined with ",,", so, like the cells, it takes five fields.
    for (uint32_t b = 0; b < blocks; ++b) header += (b ? ",," : "") + std::string("N,CH1 Voltage(V),,CH1 Current(A)");
    out.WriteLine(header);
    std::string line;
    for (uint32_t i = 0; i < rows; ++i) {
        line.clear();
        AppendRecordCell(line, i);
        uint32_t b = 1;
        for (; b < blocks; ++b) {
            const uint32_t k = i + b * kCsvRowsPerBlock;
            if (k >= n) break;
            line += ',';
            AppendRecordCell(line, k);
        }
        // Lines whose later blocks ran out end with ", ".
        if (b < blocks) line += ", ";
        out.WriteLine(line);
    }
    out.Close();
}

void TForm1::sSpeedButton19Click(TObject* Sender)
{
    std::string name;
    // A cancelled dialog, or a No to overwriting, writes nothing.
    if (!ChooseSaveName(*SaveDialog2, ".csv", name)) return;
    WriteMeasurementCsv(name);
}

void TForm1::sSpeedButton18Click(TObject* Sender)
{
    // The link stays paused until the handler returns, also when writing throws.
    const LinkPause pause;
    std::string name;
    if (ChooseSaveName(*SaveDialog4, ".csv", name)) WriteRecordCsv(name);
}

}  // namespace ovindra
