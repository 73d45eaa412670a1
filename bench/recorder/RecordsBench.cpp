// The record file and the CSV export at their largest: opening a 900-block
// record file (goal: under 150 ms) and exporting 900000 rows of 12 channels
// (goal: under 3 s). Beside each figure its rival written the obvious way: the
// file read block by block with each value copied on its own, and the CSV
// built with the general float text and string concatenation per value.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/SysUtils.h"
#include "recorder/records/RecordCsv.h"
#include "recorder/records/RecordFile.h"
#include "recorder/records/RecordSet.h"

using namespace rekvar;

namespace {

std::string TempName(const char* name) { return "/tmp/rekvar-bench-" + std::to_string(::getpid()) + "-" + name; }

// A full recording: values with many digits, one row a second.
void Fill(RecordControlType& set)
{
    for (auto& channel : set.ChannelData) channel.assign(MaxRecordSamples, 0.0f);
    set.TimeStamps.assign(MaxRecordSamples, 0.0);
    for (int i = 0; i < MaxRecordSamples; ++i) {
        for (int c = 0; c < kRecordChannels; ++c)
            set.ChannelData[size_t(c)][size_t(i)] = 230.0f + 10.0f * std::sin(0.001f * float(i) + float(c));
        set.TimeStamps[size_t(i)] = 46000.25 + i / 86400.0;
    }
    set.Count = set.ShowCount = MaxRecordSamples;
    for (int c = 0; c < kRecordChannels; ++c) set.PlaceNames[size_t(c)] = "Place " + std::to_string(c + 1);
}

// The 900-block file, written once.
const std::string& FullFile()
{
    static const std::string name = [] {
        const std::string n = TempName("full.qkr");
        Fill(LiveRecord);
        LiveRecord.FileName = n;
        LiveRecord.FileValid = -1;
        CreateLiveRecordFile(n, SaveBlock);
        SaveLiveRecord();
        return n;
    }();
    return name;
}

void BM_OpenRecordFile(benchmark::State& state)
{
    const std::string& name = FullFile();
    // The record sets are allocated at start, as the program does.
    RecordControlType set;
    for (auto& channel : set.ChannelData) channel.assign(MaxRecordSamples, 0.0f);
    set.TimeStamps.assign(MaxRecordSamples, 0.0);
    for (auto _ : state) {
        if (!LoadRecordFile(name, set)) state.SkipWithError("refused");
        benchmark::DoNotOptimize(set.ShowCount);
    }
}
BENCHMARK(BM_OpenRecordFile)->Unit(benchmark::kMillisecond);

// The first open after the program start: the opened set's arrays have not
// been written yet.
void BM_OpenRecordFileIntoNewArrays(benchmark::State& state)
{
    const std::string& name = FullFile();
    for (auto _ : state) {
        state.PauseTiming();
        auto set = std::make_unique<RecordControlType>();
        for (auto& channel : set->ChannelData) channel.resize(MaxRecordSamples);
        set->TimeStamps.resize(MaxRecordSamples);
        state.ResumeTiming();
        if (!LoadRecordFile(name, *set)) state.SkipWithError("refused");
        benchmark::DoNotOptimize(set->ShowCount);
        state.PauseTiming();
        set.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenRecordFileIntoNewArrays)->Unit(benchmark::kMillisecond);

// The rival: one block at a time, value by value.
void BM_OpenRecordFileBlockByBlock(benchmark::State& state)
{
    const std::string& name = FullFile();
    RecordControlType set;
    for (auto& channel : set.ChannelData) channel.assign(MaxRecordSamples, 0.0f);
    set.TimeStamps.assign(MaxRecordSamples, 0.0);
    static RecordBlockType block;
    for (auto _ : state) {
        platform::TBinaryFile file(name, platform::TBinaryFile::Mode::Read);
        const int64_t m = file.Size() / kRecordBlockSize;
        for (int64_t b = 0; b < m; ++b) {
            file.Seek(b * kRecordBlockSize);
            file.Read(&block, sizeof block);
            for (int i = 0; i < kBlockRows; ++i) {
                for (int c = 0; c < kRecordChannels; ++c)
                    set.ChannelData[size_t(c)][size_t(b * kBlockRows + i)] = block.Samples[c][i];
                set.TimeStamps[size_t(b * kBlockRows + i)] = block.TimeStamps[i];
            }
        }
        set.ShowCount = block.TotalCount;
        benchmark::DoNotOptimize(set.ShowCount);
    }
}
BENCHMARK(BM_OpenRecordFileBlockByBlock)->Unit(benchmark::kMillisecond);

const RecordControlType& FullSet()
{
    static RecordControlType set;
    if (set.TimeStamps.empty()) Fill(set);
    return set;
}

void BM_CsvExport(benchmark::State& state)
{
    const RecordControlType& set = FullSet();
    const std::string name = TempName("export.csv");
    for (auto _ : state) WriteRecordCsv(name, set, set.ShowCount);
    std::remove(name.c_str());
    state.SetItemsProcessed(state.iterations() * MaxRecordSamples);
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond)->Iterations(2);

// The rival: the general float text per value, lines by concatenation.
void BM_CsvExportConcatenated(benchmark::State& state)
{
    const RecordControlType& set = FullSet();
    const std::string name = TempName("export-rival.csv");
    for (auto _ : state) {
        platform::TTextWriter out(name);
        std::string header = "Index,Time,";
        for (int c = 0; c < kRecordChannels; ++c) header += "CH" + std::to_string(c + 1) + ":" + set.PlaceNames[size_t(c)] + ",";
        out.WriteLine(header);
        for (int i = 0; i < set.ShowCount; ++i) {
            std::string line = std::to_string(i) + "," + platform::DateTimeToStr(set.TimeStamps[size_t(i)]) + ",";
            for (int c = 0; c < kRecordChannels; ++c)
                line = line + platform::FloatToStr(double(set.ChannelData[size_t(c)][size_t(i)])) + ",";
            out.WriteLine(line);
        }
        out.Close();
    }
    std::remove(name.c_str());
    state.SetItemsProcessed(state.iterations() * MaxRecordSamples);
}
BENCHMARK(BM_CsvExportConcatenated)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(TempName("full.qkr").c_str());
    return 0;
}
