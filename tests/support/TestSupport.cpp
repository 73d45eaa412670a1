#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QEventLoop>
#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "platform/Forms.h"
#include "platform/SysUtils.h"

namespace testsupport {

std::unique_ptr<platform::TApplication> StartOffscreenApplication(int& argc, char** argv)
{
    // A fixed screen for layouts that depend on its size.
    // One file per process: test programs start many at a time.
    const QString config = QDir::temp().filePath(QStringLiteral("instruments-offscreen-%1.json").arg(getpid()));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(R"({"screens":[{"name":"test","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        file.close();
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8().constData(), 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    auto app = std::make_unique<platform::TApplication>(argc, argv);
    QFile::remove(config);
    platform::FormatSettings = platform::TFormatSettings{};
    return app;
}

namespace {
// Waits for the next event and handles what is pending. A timer of its own
// wakes the loop at least every 5 ms, so a condition that changes without an
// event of this thread (another thread's state, the clock) is seen in time;
// between events the thread sleeps instead of polling. (processEvents with a
// time limit ignores WaitForMoreEvents and returns at once when nothing is
// pending, which turned every wait into a busy loop.)
class Waker {
public:
    Waker() { tick_.start(5); }
    void WaitAndHandle() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

private:
    QTimer tick_;
};
}  // namespace

bool PumpUntil(const std::function<bool()>& cond, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    Waker waker;
    while (!cond()) {
        if (clock.elapsed() >= deadlineMs) return cond();
        waker.WaitAndHandle();
    }
    return true;
}

void PumpFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    Waker waker;
    while (clock.elapsed() < milliseconds) waker.WaitAndHandle();
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

ScriptedResponder::ScriptedResponder() { platform::SetResponder(this); }
ScriptedResponder::~ScriptedResponder() { platform::SetResponder(nullptr); }

std::vector<std::string> ScriptedResponder::Texts() const
{
    std::vector<std::string> texts;
    for (const auto& r : Shown) texts.push_back(r.Text);
    return texts;
}

int ScriptedResponder::MessageBox(const platform::MessageBoxRequest& request)
{
    Shown.push_back(request);
    if (WhileOpen) WhileOpen(request);
    if (!Answers.empty()) {
        int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    switch (request.Buttons()) {
    case platform::MB_YESNO: return platform::IDNO;
    case platform::MB_OKCANCEL:
    case platform::MB_YESNOCANCEL: return platform::IDCANCEL;
    default: return platform::IDOK;
    }
}

bool ScriptedResponder::FileDialog(platform::FileDialogRequest& request)
{
    FileDialogs.push_back(request);
    std::string answer;
    if (!FileAnswers.empty()) {
        answer = FileAnswers.front();
        FileAnswers.pop_front();
    }
    if (answer.empty()) return false;
    request.FileName = answer;
    return true;
}

bool ScriptedResponder::PrinterSetup(platform::PrinterSetupRequest& request)
{
    std::string answer;
    if (!PrinterAnswers.empty()) {
        answer = PrinterAnswers.front();
        PrinterAnswers.pop_front();
    }
    request.OutputFileName = answer;
    PrinterDialogs.push_back(request);
    return !answer.empty();
}

}  // namespace testsupport
