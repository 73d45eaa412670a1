/*
 * Applies skins to the whole application. A built-in skin sets a toolkit style with a palette made
 * from its colours; a folder skin sets Fusion with its standard palette and loads a .qss style
 * sheet over it. Before the first skin, SaveOriginalLook keeps the style name and palette that
 * SetActive(false) restores. gBuiltInOn and gBuiltInApp name the built-in skin currently on, which
 * lets SetSkinName skip re-applying it; SetActive and Apply clear them first, so they name a skin
 * only after a built-in one was fully applied.
 */
#include "platform/Skins.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>

#include "platform/ControlsPrivate.h"
#include "platform/Forms.h"
#include "platform/SysUtils.h"

namespace platform {

namespace {

// Colours are written as 0xRRGGBB and split into channels by Rgb.
struct BuiltInSkin {
    const char* name;
    const char* style;
    // Window, base, text, button, highlight, highlighted text; 0 keeps the
    // style's standard palette.
    unsigned window, base, text, button, highlight, highlightText;
};

// The fixed list: its order is what settings files store indexes of.
const BuiltInSkin kSkins[] = {
    {"Classic (internal)", "Windows", 0xD4D0C8, 0xFFFFFF, 0x000000, 0xD4D0C8, 0x0A246A, 0xFFFFFF},
    {"Fusion Light (internal)", "Fusion", 0, 0, 0, 0, 0, 0},
    {"Fusion Dark (internal)", "Fusion", 0x353535, 0x2A2A2A, 0xF0F0F0, 0x353535, 0x2A82DA, 0xFFFFFF},
    {"Steel Blue (internal)", "Fusion", 0xDCE4EE, 0xFFFFFF, 0x1A1A2E, 0xC9D6E6, 0x4682B4, 0xFFFFFF},
    {"Slate (internal)", "Fusion", 0x5A6470, 0x47505A, 0xF2F2F2, 0x5A6470, 0x8FB8DE, 0x101010},
    {"Sand (internal)", "Fusion", 0xEFE6D2, 0xFFFBF2, 0x3A2E1E, 0xE4D8BE, 0xB08850, 0xFFFFFF},
    {"Olive (internal)", "Fusion", 0xE2E6D0, 0xFBFCF4, 0x20240C, 0xD2D8B8, 0x6B7A2A, 0xFFFFFF},
    {"Rose (internal)", "Fusion", 0xF3E1E4, 0xFFF8F9, 0x3A1A20, 0xE8CDD2, 0xB0506A, 0xFFFFFF},
    {"Lavender (internal)", "Fusion", 0xE6E1F2, 0xFBFAFF, 0x241C3A, 0xD8D0EA, 0x7A62B8, 0xFFFFFF},
    {"Mint (internal)", "Fusion", 0xDDF0E6, 0xF7FFFA, 0x10301E, 0xC8E6D6, 0x2E9A64, 0xFFFFFF},
    {"Graphite (internal)", "Fusion", 0x3C3F41, 0x2B2B2B, 0xDDDDDD, 0x45494A, 0x4B6EAF, 0xFFFFFF},
    {"Ocean (internal)", "Fusion", 0xD6E9F5, 0xF4FAFF, 0x0C2A40, 0xC0DCEE, 0x1C6EA4, 0xFFFFFF},
    {"Amber (internal)", "Fusion", 0xF5E8C8, 0xFFFAEC, 0x3A2A00, 0xEED9A6, 0xD08A00, 0x000000},
    {"Midnight (internal)", "Fusion", 0x1E2233, 0x161A28, 0xD8DCF0, 0x262B40, 0x5468C8, 0xFFFFFF},
    {"Paper (internal)", "Fusion", 0xFAFAF7, 0xFFFFFF, 0x202020, 0xF0F0EC, 0x606060, 0xFFFFFF},
    {"Teal (internal)", "Fusion", 0xD4ECEC, 0xF6FFFF, 0x0A2E2E, 0xBCE0E0, 0x138080, 0xFFFFFF},
    {"Copper (internal)", "Fusion", 0xEEDDD0, 0xFFF8F2, 0x3A2010, 0xE2C8B4, 0xA8582A, 0xFFFFFF},
    {"Frost (internal)", "Fusion", 0xEEF3F8, 0xFFFFFF, 0x1C2430, 0xE2EAF2, 0x78A8D8, 0x000000},
    {"High Contrast (internal)", "Fusion", 0x000000, 0x000000, 0xFFFFFF, 0x000000, 0x00FFFF, 0x000000},
    {"WLM (internal)", "Fusion", 0xE8F1FB, 0xFFFFFF, 0x1E395B, 0xD7E6F7, 0x3399FF, 0xFFFFFF},
    {"Forest (internal)", "Fusion", 0x2F3B2F, 0x243024, 0xE6F0E0, 0x364436, 0x6FA85A, 0x000000},
    {"Plum (internal)", "Fusion", 0x3A2A3E, 0x2E2032, 0xF0E6F2, 0x463250, 0xB070C8, 0x000000},
};

// Takes the three low bytes as red, green and blue; e.g. 0x102030 gives red 0x10, green 0x20, blue
// 0x30.
QColor Rgb(unsigned rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Falls back to the style's own palette only when window, base and text are all 0. Otherwise the
// bevel shades derive from the button colour (lighter 150, darker 200 and darker 150). Disabled
// text is the channel-wise mean of text and window; e.g. text 0x000000 and window 0xFFFFFF give
// 0x7F7F7F.
QPalette PaletteOf(const BuiltInSkin& s, QStyle* style)
{
    if (s.window == 0 && s.base == 0 && s.text == 0) return style->standardPalette();
    const QColor window = Rgb(s.window);
    const QColor button = Rgb(s.button);
    const QColor text = Rgb(s.text);
    QPalette pal(text, button, button.lighter(150), button.darker(200), button.darker(150), text, Rgb(s.base), window,
                 window);
    pal.setColor(QPalette::Window, window);
    pal.setColor(QPalette::Highlight, Rgb(s.highlight));
    pal.setColor(QPalette::HighlightedText, Rgb(s.highlightText));
    // Tooltips take the skin's base colour as background and its text colour.
    pal.setColor(QPalette::ToolTipBase, Rgb(s.base));
    pal.setColor(QPalette::ToolTipText, text);
    const QColor disabled = QColor((text.red() + window.red()) / 2, (text.green() + window.green()) / 2,
                                   (text.blue() + window.blue()) / 2);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, disabled);
    return pal;
}

// The look the application had before any skin was applied.
struct OriginalLook {
    // Set once per process, so the look before the first skin is the one SetActive(false) returns
    // to.
    bool saved = false;
    QString style;
    QPalette palette;
};
OriginalLook gOriginal;

// The built-in skin the application wears now (none: empty), with the
// application that wears it.
std::string gBuiltInOn;
// Compared with qApp, so a skin noted for an application object that has since been replaced is
// not taken as on.
const QCoreApplication* gBuiltInApp = nullptr;

void SaveOriginalLook()
{
    // Only the first call with an application records anything; later skins never overwrite the
    // look to return to.
    if (gOriginal.saved || !qApp) return;
    gOriginal.saved = true;
    gOriginal.style = QApplication::style()->name();
    gOriginal.palette = QApplication::palette();
}

// Without an Application the bare relative "Skins" is used, which resolves against the working
// directory.
std::string DefaultSkinDirectory()
{
    if (Application) return Application->ExeDir() + "Skins";
    return "Skins";
}

}  // namespace

TSkinManager::TSkinManager(TComponent* AOwner) : TComponent(AOwner), FSkinDirectory(DefaultSkinDirectory()) {}

std::vector<std::string> TSkinManager::BuiltInSkins()
{
    std::vector<std::string> names;
    for (const BuiltInSkin& s : kSkins) names.push_back(s.name);
    return names;
}

namespace {

// A path containing a backslash goes through NativePath and, when the result is not absolute, is
// put after the program's folder. Any other path is used as written, so a relative one is taken
// from the working directory.
QString FolderPath(const std::string& folder)
{
    std::string path = folder;
    if (path.find('\\') != std::string::npos) {
        path = NativePath(path);
        if (!path.empty() && path.front() != '/' && Application) path = Application->ExeDir() + path;
    }
    return QString::fromStdString(path);
}

}  // namespace

std::vector<std::string> TSkinManager::SkinNames() const
{
    std::vector<std::string> names = BuiltInSkins();
    QDir dir(FolderPath(FSkinDirectory));
    // An empty folder setting adds nothing, even though an empty QDir would mean the current
    // directory.
    if (!FSkinDirectory.empty() && dir.exists()) {
        // Only readable .qss files are taken, sorted by name. completeBaseName keeps everything
        // before the last dot, so "a.b.qss" is offered as "a.b".
        const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.qss")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& f : files) names.push_back(f.completeBaseName().toStdString());
    }
    return names;
}

void TSkinManager::SetSkinName(const std::string& name)
{
    const std::vector<std::string> names = SkinNames();
    // The name must be offered now, so a folder skin whose file has been removed is refused too.
    if (std::find(names.begin(), names.end(), name) == names.end()) return;
    // The built-in skin on already would give the same look again (a folder's
    // skin is read again: its file may have changed).
    if (FActive && qApp && gBuiltInApp == qApp && name == gBuiltInOn) {
        FSkinName = name;
        return;
    }
    FSkinName = name;
    if (FActive) Apply();
}

void TSkinManager::SetActive(bool value)
{
    // Clearing the noted skin makes the next SetSkinName apply again, even to the same built-in
    // skin.
    FActive = value;
    gBuiltInOn.clear();
    if (value) {
        Apply();
        return;
    }
    // There is nothing to restore when no skin was ever applied.
    if (!gOriginal.saved || !qApp) return;
    qApp->setStyleSheet(QString());
    // The saved style is created anew from its name and replaces the skin's style.
    QApplication::setStyle(QStyleFactory::create(gOriginal.style));
    QApplication::setPalette(gOriginal.palette);
    RefreshAllControls();
}

// Does nothing without an application or a skin name. The table is searched first, so a built-in
// name wins over a folder file with the same name.
void TSkinManager::Apply()
{
    gBuiltInOn.clear();
    if (!qApp || FSkinName.empty()) return;
    SaveOriginalLook();
    for (const BuiltInSkin& s : kSkins) {
        if (FSkinName != s.name) continue;
        QStyle* style = QStyleFactory::create(QString::fromLatin1(s.style));
        // A style the toolkit cannot create falls back to Fusion.
        if (!style) style = QStyleFactory::create(QStringLiteral("Fusion"));
        const QPalette pal = PaletteOf(s, style);
        // Removes any folder skin's style sheet, which would otherwise sit over the built-in look.
        qApp->setStyleSheet(QString());
        QApplication::setStyle(style);
        QApplication::setPalette(pal);
        RefreshAllControls();
        // Noted only after the look is fully set and the controls refreshed.
        gBuiltInOn = s.name;
        gBuiltInApp = qApp;
        return;
    }
    // A skin of the folder: a style sheet over the plain look.
    QFile file(QDir(FolderPath(FSkinDirectory)).filePath(QString::fromStdString(FSkinName) + QStringLiteral(".qss")));
    // A file that cannot be opened leaves the current look in place, though the noted built-in
    // skin is already cleared.
    if (!file.open(QIODevice::ReadOnly)) return;
    QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    RefreshAllControls();
}

}  // namespace platform
