#include "platform/Forms.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QScreen>

#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <thread>

#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

namespace platform {

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

static QApplication* gQtApp = nullptr;

// The system the layouts come from measures a text cell by a font's Windows
// ascent and descent. Wine's Tahoma asks for its typographic metrics instead
// (OS/2 fsSelection bit 7: 1566 + 423 units against 2049 + 423) and carries
// bitmap strikes whose own metrics the toolkit would use at small sizes. Both
// are switched off in memory (the bit cleared, the strike tables of a font
// with outlines renamed so that they are not found), which gives Tahoma 8 pt
// the 13-pixel cell, ascent 11, it has there.
static QByteArray WithWindowsCellMetrics(QByteArray font)
{
    auto u16 = [&](qsizetype at) {
        return at + 2 <= font.size() ? static_cast<unsigned>(static_cast<unsigned char>(font[at]) << 8 |
                                                             static_cast<unsigned char>(font[at + 1]))
                                     : 0u;
    };
    auto u32 = [&](qsizetype at) { return u16(at) << 16 | u16(at + 2); };
    const unsigned tables = u16(4);
    // Only a font with outlines may lose its strikes: MS Sans Serif has
    // nothing else.
    bool outlines = false;
    for (unsigned i = 0; i < tables && 12 + 16 * static_cast<qsizetype>(i) + 16 <= font.size(); ++i) {
        const qsizetype entry = 12 + 16 * static_cast<qsizetype>(i);
        if (font.mid(entry, 4) == "glyf" && u32(entry + 12) > 1024) outlines = true;
    }
    for (unsigned i = 0; i < tables; ++i) {
        const qsizetype entry = 12 + 16 * static_cast<qsizetype>(i);
        if (entry + 16 > font.size()) break;
        const QByteArray tag = font.mid(entry, 4);
        if (outlines && (tag == "EBLC" || tag == "EBDT")) {
            font[entry] = 'e';
        } else if (tag == "OS/2") {
            const qsizetype fsSelectionLow = static_cast<qsizetype>(u32(entry + 8)) + 63;
            if (fsSelectionLow < font.size()) font[fsSelectionLow] = static_cast<char>(font[fsSelectionLow] & ~0x80);
        }
    }
    return font;
}

// The layouts were measured in Tahoma and MS Sans Serif: the metric-compatible
// TrueType files of Wine's font package stand in for them when installed.
// Every other Latin font the forms name, and those two when the package is
// missing, map to DejaVu Sans; Chinese glyphs fall back to Noto CJK.
static void RegisterFormFonts()
{
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* folder : {"/usr/share/wine/fonts/", "/usr/share/fonts/truetype/wine/"})
        for (const char* file : {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"}) {
            QFile font(QString::fromLatin1(folder) + QString::fromLatin1(file));
            if (font.open(QIODevice::ReadOnly))
                QFontDatabase::addApplicationFontFromData(WithWindowsCellMetrics(font.readAll()));
        }
    for (const char* name : {"Tahoma", "Verdana", "MS Sans Serif", "Microsoft Sans Serif", "Arial"})
        QFont::insertSubstitutions(QString::fromLatin1(name), {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
}

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr)
{
    std::vector<std::string> args(argv, argv + argc);
    // Device pixels, whatever the desktop's scaling.
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
    // Menus stay in their window on every desktop; without this each new menu
    // bar would first ask the session bus for a global menu it never uses.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The system's font configuration (tens of files, several milliseconds)
    // would be read when the first text is measured, after the toolkit has
    // started: a helper thread reads it while the toolkit starts.
    std::jthread fontConfig([] { (void)FcInit(); });
    if (!QCoreApplication::instance()) gQtApp = new QApplication(argc, argv);
    fontConfig.join();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    SetProgramArguments(args);
    LoadSystemFormatSettings();
    RegisterFormFonts();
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
    // Ends the loop as asked. The toolkit's quit would first try to close
    // every window, and a window's close asks its close question again (a
    // second box, or the program left open when that close is refused).
    QCoreApplication::exit(0);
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

namespace {
std::string FolderOverride;
}

std::string ProgramFolder() { return FolderOverride.empty() ? Application->ExeDir() : FolderOverride; }

void SetProgramFolder(const std::string& folder)
{
    FolderOverride = folder;
    if (!FolderOverride.empty() && FolderOverride.back() != '/') FolderOverride += '/';
}

std::string SettingsFileName() { return ProgramFolder() + "SysSet.ini"; }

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
