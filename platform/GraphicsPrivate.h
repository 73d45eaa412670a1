#pragma once
// Inside the desktop layer only: how canvases, bitmaps and pictures sit on the
// toolkit's painting classes.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QLine>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Graphics.h"

namespace platform {

QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
QFont ToQFont(const TFont& font);

// A canvas draws on an image (bitmaps, paint boxes, forms) through a painter
// it opens when it first draws and ends when the image is needed elsewhere, or
// on a painter someone else holds open (the printer's).
struct TCanvas::Impl {
    QImage* image = nullptr;
    QPaintDevice* device = nullptr;
    QPainter* external = nullptr;
    std::unique_ptr<QPainter> own;
    int dpi = 96;
    TBkMode bkMode = bkOpaque;
    // Called after drawing with the touched area (a paint box shows it).
    std::function<void(const QRect&)> changed;
    // Cached toolkit font and its metrics for the current TFont.
    std::optional<QFont> font;
    std::optional<QFontMetrics> metrics;
    int compositionMode = -1;

    // The painter, with any batched wide lines drawn first.
    // The painter for drawing that reaches no lower than row bottom - 1 (its
    // rows are made ready first), with any batched wide lines drawn first.
    QPainter* Painter(int64_t bottom = kAllRows);
    // Ends the own painter (after drawing the batch).
    void Flush();
    // Wide solid lines are batched (one toolkit call for many segments) until
    // anything else is drawn or the picture is needed.
    std::vector<QLine> wideLines;
    int64_t wideBottom = 0;
    int wideWidth = 0;
    QColor wideColor;
    void QueueWide(QPoint a, QPoint b, int width, const QColor& color);
    void DrawBatch();
    QPainter* RawPainter();
    bool Drawable() const { return device != nullptr; }

    // A new image's rows from pendingRow down are not set yet: they stand for
    // pendingColor and are set the first time anything draws on or reads
    // them, so a large picture costs only the part that is used.
    static constexpr int kAllRows = 1 << 30;
    int pendingRow = kAllRows;
    QRgb pendingColor = 0;
    // A rectangle over unset rows that stands for another colour (a fill of
    // part of a picture that has not been used there yet).
    QRect pendingPatch;
    QRgb patchColor = 0;
    // Sets the pending rows above bottom (reckoned wide, so that a drawing
    // far off the picture cannot wrap round).
    void Ready(int64_t bottom);
    void Touch(const QRect& r)
    {
        if (changed && !r.isEmpty()) changed(r);
    }
    const QFont& Font(const TFont& f);
    const QFontMetrics& Metrics(const TFont& f);
    void InvalidateFont()
    {
        font.reset();
        metrics.reset();
    }
};

// A new image, its pixels not yet set. One of 1 MiB or more (the programs'
// screen-sized drawing bitmaps and their larger paint boxes) sits in memory given
// in 2 MiB pages where the system offers them: every new page costs a fault
// when first written, and a screen-sized image in 4 KiB pages costs thousands,
// which made up most of a program's start.
QImage NewImage(int width, int height, QImage::Format format);

// Binds a canvas to an image it draws on; changed (may be empty) hears of
// every drawing.
void BindCanvas(TCanvas& canvas, QImage* image, std::function<void(const QRect&)> changed = {});
// Binds a canvas to an open painter on a device of the given resolution.
void BindCanvasPainter(TCanvas& canvas, QPainter* painter, int dpi);
void UnbindCanvas(TCanvas& canvas);
// Ends the canvas's own painter so that its image can be read or shown.
void FlushCanvas(const TCanvas& canvas);
// The canvas's image (32 bits a pixel) is new from row fromRow down: those
// rows read as color until they are set on first use. ReadyRows sets the rows
// above bottom (before the image is read other than through the canvas).
void SetPendingRows(TCanvas& canvas, int fromRow, const QColor& color);
void ReadyRows(const TCanvas& canvas, int bottom);
// Gives the canvas's image (bound to it) a new size: what was drawn stays,
// new pixels take fill.
void ResizeCanvasImage(TCanvas& canvas, QImage& image, int width, int height, const QColor& fill);

const QImage& ImageOf(const TBitmap& bitmap);
const QImage& ImageOf(const TPngImage& picture);
const QImage& ImageOf(const TPicture& picture);

}  // namespace platform
