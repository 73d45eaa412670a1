/*
 * Keeps a list of images of one size for controls to draw. Each added picture or bitmap is
 * converted to premultiplied ARGB and scaled to FWidth by FHeight, so every stored image has the
 * same format and size. Every change calls ImageListChanged on each registered control, and the
 * destructor calls ImageListDestroyed on them. Stored images are drawn straight onto a canvas's
 * painter, copied into a bitmap over the button-face colour, or turned into an icon.
 */
#include <QPixmap>
#include <algorithm>

#include "platform/Controls.h"
#include "platform/ControlsPrivate.h"
#include "platform/Exceptions.h"

namespace platform {

struct TImageList::Impl {
    std::vector<QImage> images;
};

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner), FImpl(std::make_unique<Impl>()) {}

TImageList::~TImageList()
{
    // A copy is walked because a control may call RemoveUser from its callback, which would
    // invalidate iteration over FUsers itself.
    const std::vector<TControl*> users = FUsers;
    for (TControl* c : users) c->ImageListDestroyed(this);
}

void TImageList::AddUser(TControl* c)
{
    if (std::find(FUsers.begin(), FUsers.end(), c) == FUsers.end()) FUsers.push_back(c);
}

void TImageList::RemoveUser(TControl* c) { FUsers.erase(std::remove(FUsers.begin(), FUsers.end(), c), FUsers.end()); }

void TImageList::Changed()
{
    const std::vector<TControl*> users = FUsers;
    for (TControl* c : users) c->ImageListChanged();
}

void TImageList::SetSize(int width, int height)
{
    // Any real resize drops every image, since they were all scaled to the old size; the check
    // uses the raw arguments, so a size below 1 that clamps to the current size still clears the
    // list.
    if (width == FWidth && height == FHeight) return;
    FWidth = std::max(1, width);
    FHeight = std::max(1, height);
    FImpl->images.clear();
    Changed();
}

int TImageList::Count() const { return static_cast<int>(FImpl->images.size()); }

namespace {

QImage Fit(const QImage& src, int w, int h)
{
    QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The aspect ratio is not kept: a 32 by 16 source added to a 16 by 16 list is squeezed to half
    // its width.
    if (img.width() != w || img.height() != h) img = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img;
}

}  // namespace

int TImageList::Add(const TPngImage& picture)
{
    FImpl->images.push_back(Fit(ImageOf(picture), FWidth, FHeight));
    Changed();
    return Count() - 1;
}

int TImageList::Add(const TBitmap& bitmap, TColor transparentColor)
{
    // Plain, not premultiplied, ARGB so that writing 0 over a matching pixel is a valid
    // transparent pixel; Fit premultiplies afterwards.
    QImage img = ImageOf(bitmap).convertToFormat(QImage::Format_ARGB32);
    if (transparentColor != clNone) {
        // Only the RGB part is compared, so the source pixel's alpha plays no part; matching
        // pixels become fully transparent.
        const QRgb key = ToQColor(transparentColor).rgb() & 0xFFFFFF;
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
        }
    }
    FImpl->images.push_back(Fit(img, FWidth, FHeight));
    Changed();
    return Count() - 1;
}

int TImageList::AddFromFile(const std::string& fileName)
{
    TPngImage png;
    png.LoadFromFile(fileName);
    return Add(png);
}

void TImageList::Delete(int index)
{
    // Only Delete raises on a bad index; GetBitmap and Draw silently ignore one.
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    FImpl->images.erase(FImpl->images.begin() + index);
    Changed();
}

void TImageList::Clear()
{
    FImpl->images.clear();
    Changed();
}

void TImageList::GetBitmap(int index, TBitmap& bitmap) const
{
    if (index < 0 || index >= Count()) return;
    const QImage& img = FImpl->images[static_cast<size_t>(index)];
    bitmap.SetSize(img.width(), img.height());
    bitmap.Canvas().Brush().SetColor(clBtnFace);
    bitmap.Canvas().FillRect(Rect(0, 0, img.width(), img.height()));
    // The canvas's own painter must end before a second painter opens on the same image; the
    // stored image is then blended over the button-face fill.
    FlushCanvas(bitmap.Canvas());
    QPainter p(const_cast<QImage*>(&ImageOf(bitmap)));
    p.drawImage(0, 0, img);
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index) const
{
    if (index < 0 || index >= Count()) return;
    TBitmap tmp;
    const QImage& img = FImpl->images[static_cast<size_t>(index)];
    // Painter readies the rows it needs and draws any batched lines first; it gives null on a
    // canvas with no device.
    QPainter* p = canvas.Internal()->Painter();
    if (!p) return;
    p->drawImage(QPoint(x, y), img);
    canvas.Internal()->Touch(QRect(x, y, img.width(), img.height()));
}

QIcon ImageListIcon(const TImageList* list, int index)
{
    if (!list || index < 0 || index >= list->Count()) return QIcon();
    return QIcon(QPixmap::fromImage(list->Internal()->images[static_cast<size_t>(index)]));
}

}  // namespace platform
