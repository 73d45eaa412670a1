#include "platform/Forms.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QScreen>

#include <cstdlib>

#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

namespace platform {

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

static QApplication* gQtApp = nullptr;

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr)
{
    std::vector<std::string> args(argv, argv + argc);
    // Device pixels, whatever the desktop's scaling.
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
    if (!QCoreApplication::instance()) gQtApp = new QApplication(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    SetProgramArguments(args);
    LoadSystemFormatSettings();
    // The fonts the forms name, mapped to fonts every machine here has.
    for (const char* name : {"Tahoma", "Verdana", "MS Sans Serif", "Microsoft Sans Serif", "Arial"})
        QFont::insertSubstitutions(QString::fromLatin1(name), {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    for (const char* name : {"SimSun", "宋体", "Microsoft YaHei"})
        QFont::insertSubstitutions(QString::fromUtf8(name), {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    Application = this;
    Screen = new TScreen;
}

TApplication::~TApplication()
{
    DestroyComponents();
    delete Screen;
    Screen = nullptr;
    Application = nullptr;
    delete gQtApp;
    gQtApp = nullptr;
}

void TApplication::SetTitle(const std::string& title)
{
    FTitle = title;
    // Not the toolkit's display name: that would be added to every window's
    // caption.
    QCoreApplication::setApplicationName(QString::fromStdString(title));
}

void TApplication::Run()
{
    if (FTerminated) return;
    if (FMainForm) {
        TComponent* form = FMainForm;
        Dispatch([form] { form->ShowAsMainForm(); });
    }
    if (FTerminated) return;
    ++FLoopLevel;
    QCoreApplication::exec();
    --FLoopLevel;
}

void TApplication::Terminate()
{
    FTerminated = true;
    QCoreApplication::quit();
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

std::string ExceptionBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

void TApplication::HandleException(const std::exception& e) { ShowException(e.what()); }

void TApplication::ShowException(const std::string& message)
{
    MessageBox(FMainForm, ExceptionBoxText(message), FTitle, MB_OK | MB_ICONSTOP);
}

std::string TApplication::ExeName() const { return ParamStr(0); }

std::string TApplication::ExeDir() const { return ExtractFilePath(ExeName()); }

int TScreen::Width() const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1024;
}

int TScreen::Height() const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 768;
}

void Dispatch(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(e);
    } catch (...) {
        if (Application) Application->ShowException("Unknown exception");
    }
}

}  // namespace platform
