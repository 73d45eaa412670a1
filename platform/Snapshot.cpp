/*
 * Captures controls as images. Grab flushes pending paints, then paints the control's widget into
 * an RGB32 image while gSnapshotting is raised. Snapshot copies that image into a bitmap,
 * SaveSnapshot writes it as PNG, and SaveFormSnapshots does the latter for each visible form.
 */
#include "platform/Snapshot.h"

#include <QDir>
#include <QPixmap>

#include "platform/ControlsPrivate.h"
#include "platform/Exceptions.h"

namespace platform {

// Nonzero while a grab paints; as a counter, it stays raised through nested grabs until the
// outermost one ends.
int gSnapshotting = 0;

namespace {

QImage Grab(const TControl& control)
{
    QWidget* w = WidgetOf(&control);
    if (!w) return QImage();
    // Painting of paint boxes and the like that is still pending comes first.
    FlushPendingShows(true);
    ++gSnapshotting;
    // RGB32 stores every pixel as opaque.
    QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    --gSnapshotting;
    return img;
}

std::string SafeName(std::string name)
{
    for (char& ch : name)
        if (ch == '/' || ch == '\\' || ch == ':' || ch == ' ' || ch == '*' || ch == '?') ch = '_';
    return name;
}

}  // namespace

void Snapshot(const TControl& control, TBitmap& bitmap)
{
    const QImage img = Grab(control);
    // The bitmap is resized even when there is no widget; the null image then gives it a size of 0
    // by 0.
    bitmap.SetSize(img.width(), img.height());
    if (img.isNull()) return;
    FlushCanvas(bitmap.Canvas());
    QPainter p(const_cast<QImage*>(&ImageOf(bitmap)));
    // Source mode copies pixels over the canvas instead of blending with what is there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, img);
}

void SaveSnapshot(const TControl& control, const std::string& pngFile)
{
    const QImage img = Grab(control);
    if (img.isNull() || !img.save(QStr(pngFile), "PNG")) throw EInOutError("Cannot write file \"" + pngFile + "\"");
}

std::vector<std::string> SaveFormSnapshots(const std::string& folder)
{
    QDir().mkpath(QStr(folder));
    std::vector<std::string> written;
    // n counts every form, hidden ones too, so a fallback name such as "form3" keeps the form's
    // place in AllForms.
    int n = 0;
    for (TForm* f : AllForms()) {
        ++n;
        QWidget* w = WidgetOf(f);
        if (!w || !w->isVisible()) continue;
        std::string name = !f->Name().empty() ? f->Name() : !f->Caption().empty() ? f->Caption() : "form" + std::to_string(n);
        const std::string file = folder + "/" + SafeName(name) + ".png";
        // A failed write throws EInOutError and abandons the forms not yet written.
        SaveSnapshot(*f, file);
        written.push_back(file);
    }
    return written;
}

}  // namespace platform
