// The pace of continuous measurement: Ovindra's main window against the
// simulated analyser on a plain port paced at 115200 and at 19200 baud, ten
// measurements a round. Printed beside it are the line's own limit (a read
// and its 2153-byte reply back to back) and the scheduler's (the line's time
// plus its 200 ms wait after each reply): a next read that waited for the
// reply's deadline rather than the reply would fall far below the scheduler's
// figure.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "analyser/Main.h"
#include "analyser/files/DataRecords.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/Include.h"
#include "platform/Forms.h"
#include "sim/AnalyserSim.h"
#include "tests/support/PtyFixture.h"
#include "tests/support/TestSupport.h"

using namespace ovindra;

namespace {

constexpr int kMeasurementsARound = 10;
// A read (8 bytes) and its reply (2153 bytes), ten bits a byte.
constexpr double kExchangeBits = (8 + 2153) * 10.0;

void ContinuousMeasurement(benchmark::State& state)
{
    const int baud = static_cast<int>(state.range(0));
    testsupport::TempPortsDir ports;
    testsupport::ScriptedResponder responder;
    QTemporaryDir folder;
    {
        QFile ini(folder.filePath("SysSet.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(baud == 115200 ? "[CommBaudrate]\r\nBaudrate=7\r\n" : "[CommBaudrate]\r\nBaudrate=3\r\n");
    }
    QDir().mkpath(folder.filePath("Language"));
    for (const char* name : {"Language_CN.ini", "Language_TW.ini", "Language_EN.ini"})
        QFile::copy(QString(OVINDRA_LANGUAGE_DIR) + "/" + name, folder.filePath(QString("Language/") + name));

    sim::SimOptions options;
    options.portsDir = ports.Path();
    options.com = 2;
    options.usbPort = false;  // paced at the line's rate, no keep-alives
    options.baud = baud == 115200 ? sim::Baud::k115200 : sim::Baud::k19200;
    sim::AnalyserSim analyser(options);
    std::string error;
    if (!analyser.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SetProgramFolder(folder.path().toStdString());
    TForm1* form = nullptr;
    platform::Application->CreateForm(form);
    testsupport::PumpFor(1500);  // the start-up's requests settle

    int64_t taken = 0;
    for (auto _ : state) {
        int round = 0;
        double last = Sampling_Data.TestTime;
        form->sSpeedButton4->Click();
        const bool done = testsupport::PumpUntil(
            [&] {
                if (Sampling_Data.TestTime != last) {
                    last = Sampling_Data.TestTime;
                    ++round;
                }
                return round >= kMeasurementsARound;
            },
            60000);
        form->sSpeedButton8->Click();
        state.PauseTiming();
        testsupport::PumpFor(600);  // the last read's reply comes in
        state.ResumeTiming();
        if (!done) {
            state.SkipWithError("the measurements did not come");
            break;
        }
        taken += round;
    }
    const double lineMs = kExchangeBits * 1000.0 / baud;
    state.counters["measurements_per_s"] = benchmark::Counter(static_cast<double>(taken), benchmark::Counter::kIsRate);
    state.counters["line_limit_per_s"] = 1000.0 / lineMs;
    state.counters["scheduler_limit_per_s"] = 1000.0 / (lineMs + 200.0);

    delete form;
    analyser.Stop();
    SetProgramFolder("");
    Communication_data = {};
    ReplyTaken();
}

BENCHMARK(ContinuousMeasurement)->Arg(115200)->Arg(19200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    const auto app = testsupport::StartOffscreenApplication(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
