// Rows on time: Rekvar's real main window records twelve channels of the
// simulated slaves 1, 2 and 3 in bus mode at the 0.25 s sample step for
// MINUTES (default 10), once saving its record file every minute and once
// without saving, side by side in two processes under the same load. Each
// prints the rows recorded against the rows the time asks for, the largest
// gap between two rows, how far the latest row lies behind its nominal time
// (the first row's time plus i steps; the goal is less than one step), and
// the longest save tick and row tick (the row tick includes the live view's
// redraw).
//   bench_rekvar_rows [--minutes=N]        both recordings, in parallel
//   bench_rekvar_rows --mode=save|nosave [--minutes=N]
// Other arguments (those scripts/bench.sh passes on) are ignored.
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Forms.h"
#include "platform/Timer.h"
#include "recorder/Language.h"
#include "recorder/Unit1.h"
#include "recorder/dialogs/Communication.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/records/RecordSet.h"
#include "sim/ModbusSim.h"
#include "tests/support/PtyFixture.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kStepSeconds = 0.25;

// Twelve channels on slaves 1, 2, 3 in bus mode (channel n on slave n mod 3
// + 1, quantity n mod 14), a row every 0.25 s, a save every 60 s.
std::string Settings()
{
    const char* keys = "ABCDEFGHIJKL";
    std::string slave = "[SlaveAddress]\r\n", reg = "[RegisterAddress]\r\n", sw = "[Switch]\r\n";
    for (int n = 0; n < 12; ++n) {
        const std::string key = std::string("Ch") + keys[n] + "=";
        slave += key + std::to_string(n % 3 + 1) + "\r\n";
        reg += key + std::to_string(n % 14) + "\r\n";
        sw += key + "1\r\n";
    }
    return "[Mode]\r\nMode=1\r\n[SampleStep]\r\nTime=0\r\n[SaveStep]\r\nTime=2\r\n" + slave + reg + sw;
}

// A handler wrapped so that its longest run is kept.
void Time(platform::TTimer* timer, double& longest)
{
    auto inner = timer->OnTimer;
    timer->OnTimer = [inner, &longest](platform::TObject* s) {
        const auto t0 = Clock::now();
        inner(s);
        longest = std::max(longest, std::chrono::duration<double>(Clock::now() - t0).count());
    };
}

int Record(bool save, double minutes, int& argc, char** argv)
{
    const auto app = testsupport::StartOffscreenApplication(argc, argv);
    QTemporaryDir folder;
    const QDir source(REKVAR_DATA_DIR);
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = folder.filePath(source.relativeFilePath(from));
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(from, to);
    }
    {
        const std::string text = Settings();
        std::ofstream(folder.filePath("SysSet.ini").toStdString(), std::ios::binary | std::ios::trunc) << text;
    }
    rekvar::SetProgramFolder(folder.path().toStdString());

    testsupport::TempPortsDir ports;
    sim::ModbusSimOptions options;
    options.portsDir = ports.Path();
    options.com = 2;
    sim::ModbusSim slaves(options);
    std::string error;
    if (!slaves.Start(&error)) {
        std::fprintf(stderr, "bench_rekvar_rows: %s\n", error.c_str());
        return 1;
    }
    testsupport::ScriptedResponder responder;
    rekvar::TForm1* form = nullptr;
    platform::Application->CreateForm(form);
    platform::Application->CreateForm(rekvar::CommForm);
    platform::Application->CreateForm(rekvar::RecSetForm);
    rekvar::LoadLanguageTexts();
    if (form->RecordTimer->Interval() != 250 || form->TimerSave->Interval() != 60000) {
        std::fprintf(stderr, "bench_rekvar_rows: the settings were not taken\n");
        return 1;
    }

    double longestSave = 0, longestRow = 0;
    Time(form->TimerSave, longestSave);
    Time(form->RecordTimer, longestRow);
    responder.FileAnswers.push_back(folder.filePath("rows.qkr").toStdString());
    platform::Dispatch([form] { form->SeSkinSpeedButton1->Click(); });
    platform::Dispatch([form] { form->SeSkinSpeedButton8->Click(); });
    const auto started = Clock::now();
    if (!save) form->TimerSave->SetEnabled(false);
    {
        // The program's own kind of loop: it sleeps until the next event.
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(minutes * 60000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    form->RecordTimer->SetEnabled(false);
    const int rows = rekvar::LiveRecord.Count;
    const auto& t = rekvar::LiveRecord.TimeStamps;
    double gap = 0, late = 0;
    for (int i = 1; i < rows; ++i) {
        gap = std::max(gap, (t[size_t(i)] - t[size_t(i - 1)]) * 86400.0);
        late = std::max(late, (t[size_t(i)] - t[0]) * 86400.0 - i * kStepSeconds);
    }
    const int nominal = static_cast<int>(seconds / kStepSeconds);
    std::printf("rows on time, %s: %d rows of %d nominal (%.2f %%) in %.0f s, largest gap %.3f s, latest row %.3f s "
                "after its nominal time, longest save tick %.1f ms, longest row tick %.1f ms, boxes %zu\n",
                save ? "saving every 60 s" : "without saving  ", rows, nominal, 100.0 * rows / std::max(nominal, 1),
                seconds, gap, late, longestSave * 1000, longestRow * 1000, responder.Shown.size());
    std::fflush(stdout);
    platform::Dispatch([form] { form->SeSkinSpeedButton9->Click(); });
    delete rekvar::RecSetForm;
    delete rekvar::CommForm;
    delete form;
    slaves.Stop();
    rekvar::SetProgramFolder("");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    double minutes = 10;
    std::string mode;
    if (const char* env = std::getenv("ROWS_MINUTES")) minutes = std::atof(env);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--minutes=", 10) == 0) minutes = std::atof(argv[i] + 10);
        if (std::strncmp(argv[i], "--mode=", 7) == 0) mode = argv[i] + 7;
    }
    if (!mode.empty()) return Record(mode == "save", minutes, argc, argv);

    // Both recordings at once, each in a process of its own.
    std::printf("rows on time: %g min, 12 channels, 0.25 s step (goal: every row within one step of its time)\n",
                minutes);
    std::fflush(stdout);
    const std::string length = "--minutes=" + std::to_string(minutes);
    std::vector<pid_t> children;
    for (const char* m : {"--mode=save", "--mode=nosave"}) {
        char* args[] = {argv[0], const_cast<char*>(m), const_cast<char*>(length.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) {
            std::perror("bench_rekvar_rows");
            return 1;
        }
        children.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return failed == 0 ? 0 : 1;
}
