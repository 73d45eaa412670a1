/*
 * Draws the platform's pens, brushes and fonts onto toolkit images and painters, and keeps
 * bitmaps, PNG pictures and pictures as toolkit images. A canvas keeps its working state in Impl:
 * a bound image or an outside painter, its own painter made on first use, a queue of wide lines
 * drawn as one batch, and pending rows, the rows from pendingRow down that stand for one colour
 * (with an optional patch of another) and are written only when a call first needs them. Every
 * drawing call logs a TDrawCall when logging is on, asks Painter for rows down to the lowest it
 * can reach, draws, and reports what it covered through Touch. Readers (Pixel, ImageOf, CopyRect)
 * draw the batch and ready rows first, so they never see an unset row.
 */
#include "platform/Graphics.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QPalette>
#include <QPolygon>
#include <QTransform>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/GraphicsPrivate.h"

namespace platform {

// ---------------------------------------------------------------------------
// Colours

namespace {

// Classic desktop colours for when no toolkit palette exists yet.
TColor FallbackSystemColor(int index)
{
    // Used by ColorToRGB only before the application object exists; any index not listed reads
    // black.
    switch (index) {
    case 5: case 14: case 20: return clWhite;
    case 1: case 3: case 4: case 10: case 11: case 15: return 0xF0F0F0;
    case 2: case 13: return 0xD77800;
    case 12: return 0xABABAB;
    case 16: return 0xA0A0A0;
    case 17: return 0x6D6D6D;
    case 21: return 0x696969;
    case 22: return 0xE3E3E3;
    case 24: return 0xE1FFFF;
    default: return clBlack;
    }
}

// Maps a system colour's index to a role of the application palette; several indices share one
// role (0, 1, 3, 4, 10 and 11 all read the window colour), and an index not listed reads black.
QColor PaletteColor(int index)
{
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 0: case 1: case 3: case 4: case 10: case 11: return pal.color(QPalette::Window);
    case 2: case 13: return pal.color(QPalette::Highlight);
    case 5: return pal.color(QPalette::Base);
    case 6: case 16: return pal.color(QPalette::Dark);
    case 7: case 8: case 19: return pal.color(QPalette::WindowText);
    case 9: case 14: return pal.color(QPalette::HighlightedText);
    case 12: return pal.color(QPalette::Mid);
    case 15: return pal.color(QPalette::Button);
    case 17: return pal.color(QPalette::Disabled, QPalette::WindowText);
    case 18: return pal.color(QPalette::ButtonText);
    case 20: return pal.color(QPalette::Light);
    case 21: return pal.color(QPalette::Shadow);
    case 22: return pal.color(QPalette::Midlight);
    case 23: return pal.color(QPalette::ToolTipText);
    case 24: return pal.color(QPalette::ToolTipBase);
    default: return QColor(0, 0, 0);
    }
}

}  // namespace

// A colour that IsSystemColor refuses comes back unchanged; a system colour is looked up by its
// low byte, in the live palette once the application exists and in the fallback table before.
TColor ColorToRGB(TColor color)
{
    if (!IsSystemColor(color)) return color;
    const int index = color & 0xFF;
    if (!QGuiApplication::instance()) return FallbackSystemColor(index);
    return FromQColor(PaletteColor(index));
}

// System colours are resolved first, so the toolkit only ever gets plain red, green and blue.
QColor ToQColor(TColor color)
{
    const TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The toolkit colour's alpha is dropped.
TColor FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

// a times b divided by c, rounded half away from zero, with the product kept in 64 bits so that it
// cannot overflow; a zero divisor returns -1. Example: MulDiv(8, 96, 72) has p = 768, q = 10, r =
// 48, and 2 * 48 >= 72, so the result is 11.
int MulDiv(int a, int b, int c)
{
    if (c == 0) return -1;
    const int64_t p = static_cast<int64_t>(a) * b;
    int64_t q = p / c;
    const int64_t r = p % c;
    // When the remainder is at least half the divisor, the quotient moves one step away from zero;
    // the direction is the sign of the true quotient, so MulDiv(-8, 96, 72) gives -11, not -10.
    if (2 * std::llabs(r) >= std::llabs(static_cast<int64_t>(c))) q += ((p < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

// ---------------------------------------------------------------------------
// Pen, brush, font

TPen& TPen::operator=(const TPen& other)
{
    // The difference is taken before the copy, so OnChange runs only when a value really changes;
    // assigning a pen to itself does nothing.
    if (this != &other) {
        const bool differs = FColor != other.FColor || FWidth != other.FWidth || FStyle != other.FStyle || FMode != other.FMode;
        CopyValues(other);
        if (differs) Changed();
    }
    return *this;
}

// Only the values are copied, never OnChange, so a pen that a canvas owns keeps its canvas's
// handler after an assignment.
void TPen::CopyValues(const TPen& o)
{
    FColor = o.FColor;
    FWidth = o.FWidth;
    FStyle = o.FStyle;
    FMode = o.FMode;
}

void TPen::Changed()
{
    if (OnChange) OnChange();
}

// Each setter returns early when the value is the same, so handlers run only on a real change.
void TPen::SetColor(TColor value)
{
    if (value == FColor) return;
    FColor = value;
    Changed();
}

// A negative width is stored as 0; drawing treats widths 0 and 1 alike, through std::max(1,
// width).
void TPen::SetWidth(int value)
{
    if (value < 0) value = 0;
    if (value == FWidth) return;
    FWidth = value;
    Changed();
}

void TPen::SetStyle(TPenStyle value)
{
    if (value == FStyle) return;
    FStyle = value;
    Changed();
}

void TPen::SetMode(TPenMode value)
{
    if (value == FMode) return;
    FMode = value;
    Changed();
}

// Same scheme as the pen: the difference is taken first, and OnChange is not copied.
TBrush& TBrush::operator=(const TBrush& other)
{
    if (this != &other) {
        const bool differs = FColor != other.FColor || FStyle != other.FStyle;
        CopyValues(other);
        if (differs) Changed();
    }
    return *this;
}

void TBrush::CopyValues(const TBrush& o)
{
    FColor = o.FColor;
    FStyle = o.FStyle;
}

void TBrush::Changed()
{
    if (OnChange) OnChange();
}

// A colour given to a clear brush makes it solid; on a canvas's brush the resulting Changed also
// turns the canvas's background mode to opaque (see the TCanvas constructor).
void TBrush::SetColor(TColor value)
{
    if (value == FColor) return;
    FColor = value;
    if (FStyle == bsClear) FStyle = bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle value)
{
    if (value == FStyle) return;
    FStyle = value;
    Changed();
}

// Compares with operator==, which leaves out the resolution, so an assignment that only differs in
// it raises no change.
TFont& TFont::operator=(const TFont& other)
{
    if (this != &other) {
        const bool differs = !(*this == other);
        CopyValues(other);
        if (differs) Changed();
    }
    return *this;
}

// Name, height, colour, style and orientation; pixels per inch is not part of the comparison.
bool TFont::operator==(const TFont& o) const
{
    return FName == o.FName && FHeight == o.FHeight && FColor == o.FColor && FStyle == o.FStyle &&
           FOrientation == o.FOrientation;
}

void TFont::CopyValues(const TFont& o)
{
    // The resolution belongs to the device the font is used on.
    FName = o.FName;
    FHeight = o.FHeight;
    FColor = o.FColor;
    FStyle = o.FStyle;
    FOrientation = o.FOrientation;
}

void TFont::Changed()
{
    if (OnChange) OnChange();
}

// An empty name is ignored, so a font always keeps a name to look up.
void TFont::SetName(const std::string& value)
{
    if (value == FName || value.empty()) return;
    FName = value;
    Changed();
}

void TFont::SetHeight(int value)
{
    if (value == FHeight) return;
    FHeight = value;
    Changed();
}

// Points from a negative (character) height. Example at 96 dpi: height -11 gives MulDiv(-11, 72,
// 96) = -8 (p = -792, r = -24, and 48 < 96 so no rounding), negated to 8 points.
int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }

// Example at 96 dpi: SetSize(8) sets height -MulDiv(8, 96, 72) = -11, so 8 points and -11 pixels
// map onto each other both ways.
void TFont::SetSize(int points) { SetHeight(-MulDiv(points, FPixelsPerInch, 72)); }

void TFont::SetColor(TColor value)
{
    if (value == FColor) return;
    FColor = value;
    Changed();
}

void TFont::SetStyle(TFontStyles value)
{
    if (value == FStyle) return;
    FStyle = value;
    Changed();
}

// Tenths of a degree; TextOut rotates by it, ToQFont does not use it.
void TFont::SetOrientation(int tenthsOfDegree)
{
    if (tenthsOfDegree == FOrientation) return;
    FOrientation = tenthsOfDegree;
    Changed();
}

namespace {

// Pixel size that gives a cell (ascent + descent) of the given height.
int PixelSizeForCell(const QFont& base, int cell)
{
    // The font is measured at 1000 pixels to learn the cell per pixel of size, then the wanted
    // cell is scaled back. Example: a cell of 1200 at size 1000 and a wanted cell of 13 give
    // lround(13 * 1000 / 1200.0) = 11; the max calls keep a font with no cell from dividing by
    // zero and the size at least 1.
    QFont probe(base);
    probe.setPixelSize(1000);
    const QFontMetricsF fm(probe);
    const double ratio = 1000.0 / std::max(1.0, fm.ascent() + fm.descent());
    return std::max(1, static_cast<int>(std::lround(cell * ratio)));
}

}  // namespace

// The font's name comes first, then two families that the toolkit falls back to for glyphs the
// named one lacks. A negative height is the character height and becomes the pixel size; a
// positive one is the whole cell and goes through PixelSizeForCell; zero gives 11 pixels.
// Orientation is left to TextOut.
QFont ToQFont(const TFont& font)
{
    QFont q;
    const QString name = QString::fromStdString(font.Name());
    q.setFamilies({name, QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    const int h = font.Height();
    if (h < 0)
        q.setPixelSize(-h);
    else if (h > 0)
        q.setPixelSize(PixelSizeForCell(q, h));
    else
        q.setPixelSize(11);
    const TFontStyles s = font.Style();
    q.setBold(s.Contains(fsBold));
    q.setItalic(s.Contains(fsItalic));
    q.setUnderline(s.Contains(fsUnderline));
    q.setStrikeOut(s.Contains(fsStrikeOut));
    q.setStyleStrategy(QFont::NoSubpixelAntialias);
    return q;
}

// ---------------------------------------------------------------------------
// Draw log

const char* DrawOpName(TDrawOp op)
{
    // The names ToString prints; a value outside the enumeration reads "?".
    switch (op) {
    case TDrawOp::MoveTo: return "MoveTo";
    case TDrawOp::LineTo: return "LineTo";
    case TDrawOp::FillRect: return "FillRect";
    case TDrawOp::Rectangle: return "Rectangle";
    case TDrawOp::Ellipse: return "Ellipse";
    case TDrawOp::Polygon: return "Polygon";
    case TDrawOp::Polyline: return "Polyline";
    case TDrawOp::TextOut: return "TextOut";
    case TDrawOp::CopyRect: return "CopyRect";
    case TDrawOp::Draw: return "Draw";
    case TDrawOp::SetPixel: return "SetPixel";
    }
    return "?";
}

namespace {

// A system colour is printed with all eight hex digits, so that its high byte shows; a plain
// colour keeps its low 24 bits in six digits, 0x0000FF printing as "$0000FF", the digits in stored
// order.
std::string ColorText(TColor c)
{
    char buf[16];
    if (IsSystemColor(c))
        std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(c));
    else
        std::snprintf(buf, sizeof buf, "$%06X", static_cast<unsigned>(c) & 0xFFFFFFu);
    return buf;
}

// Appended piece by piece: GCC 12 takes `"literal" + std::string&&` for an
// out-of-bounds copy (-Warray-bounds, a false positive of its own headers).
std::string PointText(const TPoint& p)
{
    std::string s(1, '(');
    s.append(std::to_string(p.X)).append(1, ',').append(std::to_string(p.Y)).append(1, ')');
    return s;
}

std::string RectText(const TRect& r)
{
    std::string s(1, '[');
    s.append(std::to_string(r.Left)).append(1, ',').append(std::to_string(r.Top)).append(1, ',');
    s.append(std::to_string(r.Right)).append(1, ',').append(std::to_string(r.Bottom)).append(1, ']');
    return s;
}

const char* PenStyleText(TPenStyle s)
{
    switch (s) {
    case psSolid: return "solid";
    case psDash: return "dash";
    case psDot: return "dot";
    case psDashDot: return "dashdot";
    case psDashDotDot: return "dashdotdot";
    case psClear: return "clear";
    }
    return "?";
}

}  // namespace

// One line per call in a fixed shape, such as "LineTo (0,0)-(5,5) pen=$000000/1/solid" for a thin
// solid black pen. Points.at throws std::out_of_range when a call that needs points has none.
std::string TDrawCall::ToString() const
{
    std::string s = DrawOpName(Op);
    s += ' ';
    // Pen and brush text are built once; each case appends only those that its operation draws
    // with.
    const std::string pen = " pen=" + ColorText(Pen.Color) + "/" + std::to_string(Pen.Width) + "/" + PenStyleText(Pen.Style);
    const std::string brush = " brush=" + ColorText(Brush.Color) + (Brush.Style == bsClear ? "/clear" : "/solid");
    switch (Op) {
    case TDrawOp::MoveTo:
        s += PointText(Points.at(0));
        break;
    case TDrawOp::LineTo:
        s += PointText(Points.at(0)) + "-" + PointText(Points.at(1)) + pen;
        // Only a styled 1-pixel pen draws gaps that take the background (see DrawSegment), so the
        // background mode is printed only then.
        if (Pen.Style != psSolid && Pen.Width <= 1) s += Opaque ? " opaque" : " transparent";
        break;
    case TDrawOp::Polyline:
    case TDrawOp::Polygon:
        for (size_t i = 0; i < Points.size(); ++i) {
            if (i) s += '-';
            s += PointText(Points[i]);
        }
        s += pen;
        if (Op == TDrawOp::Polygon) s += brush;
        break;
    case TDrawOp::FillRect:
        s += RectText(Rect) + brush;
        break;
    case TDrawOp::Rectangle:
    case TDrawOp::Ellipse:
        s += RectText(Rect) + pen + brush;
        break;
    case TDrawOp::TextOut: {
        std::string style;
        if (Font.Style.Contains(fsBold)) style += 'b';
        if (Font.Style.Contains(fsItalic)) style += 'i';
        if (Font.Style.Contains(fsUnderline)) style += 'u';
        if (Font.Style.Contains(fsStrikeOut)) style += 's';
        s += PointText(Points.at(0)) + " \"" + Text + "\" font=" + Font.Name + "/" + std::to_string(Font.Height) + "/" +
             ColorText(Font.Color) + "/" + style + "/" + std::to_string(Font.Orientation);
        // The brush is printed only when the text background is painted, that is when the mode is
        // opaque.
        s += Opaque ? brush + " opaque" : " transparent";
        break;
    }
    case TDrawOp::CopyRect:
        s += RectText(Rect) + " from " + RectText(SourceRect);
        break;
    case TDrawOp::Draw:
        s += RectText(Rect);
        break;
    case TDrawOp::SetPixel:
        s += PointText(Points.at(0)) + " " + ColorText(Color);
        break;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Canvas

static bool gLogNewCanvases = false;

// Queued wide lines are drawn first so that they stay below whatever this call draws, then rows
// down to bottom (exclusive) are set, so that the call draws over real pixels and never over rows
// that would later be filled over it.
QPainter* TCanvas::Impl::Painter(int64_t bottom)
{
    if (!wideLines.empty()) DrawBatch();
    Ready(bottom);
    return RawPainter();
}

// Fills the unset rows from pendingRow to bottom with pendingColor and the patch's columns with
// patchColor. Example: height 100, pendingRow 40: Ready(60) sets rows 40 to 59 and leaves
// pendingRow at 60; a later Ready(200) sets rows 60 to 99 and marks every row set.
void TCanvas::Impl::Ready(int64_t bottom)
{
    if (!image || bottom <= pendingRow) return;
    const int to = static_cast<int>(std::min<int64_t>(bottom, image->height()));
    const int width = image->width();
    const QRect patch = pendingPatch.intersected(QRect(0, 0, width, image->height()));
    // Written straight into the pixels (an open painter draws through the
    // same memory); nothing has read these rows, so no copy can hold them.
    for (int y = std::max(0, pendingRow); y < to; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(const_cast<uchar*>(image->constScanLine(y)));
        std::fill_n(line, width, pendingColor);
        if (y >= patch.top() && y <= patch.bottom()) std::fill_n(line + patch.left(), patch.width(), patchColor);
    }
    // Once the last row is set, pendingRow becomes kAllRows, which every later Ready sees as
    // nothing left to do.
    pendingRow = to >= image->height() ? kAllRows : to;
    // The patch is forgotten once all its rows are set, so PendingRowsAre can again see a single
    // colour.
    if (pendingRow > patch.bottom()) pendingPatch = QRect();
}

// Pending rows are kept only on an RGB32 image, since Ready writes 32-bit QRgb values straight
// into the lines; any other format, no image, or a first row past the bottom marks every row set.
// A negative first row counts as 0, and any patch is dropped.
void SetPendingRows(TCanvas& canvas, int fromRow, const QColor& color)
{
    TCanvas::Impl& d = *canvas.Internal();
    d.pendingRow = d.image && d.image->format() == QImage::Format_RGB32 && fromRow < d.image->height() ? std::max(0, fromRow)
                                                                                  : TCanvas::Impl::kAllRows;
    d.pendingColor = color.rgb();
    d.pendingPatch = QRect();
}

// Painter's preparation without taking a painter: queued wide lines drawn, then rows down to
// bottom set.
void ReadyRows(const TCanvas& canvas, int bottom)
{
    TCanvas::Impl& d = *canvas.Internal();
    if (!d.wideLines.empty()) d.DrawBatch();
    d.Ready(bottom);
}

namespace {

// Whether every unset row stands for the one colour.
bool PendingRowsAre(const TCanvas& canvas, QRgb color)
{
    // True when nothing is pending, or every unset row stands for this colour with no patch;
    // ResizeCanvasImage then may leave those rows unset.
    const TCanvas::Impl& d = *canvas.Internal();
    return d.pendingRow == TCanvas::Impl::kAllRows || (d.pendingColor == color && d.pendingPatch.isNull());
}

// The rows of the image that are set (all of them once none is pending).
int ReadyRowCount(const TCanvas& canvas)
{
    // Rows above pendingRow are set; the min turns kAllRows into the image's height, and no image
    // counts as no rows.
    const TCanvas::Impl& d = *canvas.Internal();
    if (!d.image) return 0;
    return std::min(d.pendingRow, d.image->height());
}

}  // namespace

void ResizeCanvasImage(TCanvas& canvas, QImage& image, int width, int height, const QColor& fill)
{
    // The rows the old picture has set are kept and new pixels take fill;
    // the other rows are set as they are first used (those standing for
    // another colour are set now).
    TCanvas::Impl& d = *canvas.Internal();
    // The canvas's own painter draws into the old image and must end before that image is
    // replaced.
    d.Flush();
    // Unset rows of another colour (or with a patch) are set now, so that they are copied as the
    // colour they stand for.
    if (!PendingRowsAre(canvas, fill.rgb())) d.Ready(height);
    // Example: 100 rows of which 30 are set, all pending black, resized to 50 rows with a black
    // fill: kept is 30, rows 0 to 29 are copied and rows 30 to 49 stay pending black.
    const int kept = std::min(ReadyRowCount(canvas), height);
    QImage next;
    if (width > 0 && height > 0) {
        next = NewImage(width, height, QImage::Format_RGB32);
        // The new pixels are not filled here; the fill covers the kept rows' new columns, and the
        // other rows are left pending in fill by SetPendingRows.
        if (kept > 0) {
            QPainter p(&next);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(0, 0, width, kept, fill);
            // Only the kept rows of the old image are copied; where the new image is wider, the
            // columns beyond the old width keep the fill just painted.
            p.drawImage(QPoint(0, 0), image, QRect(0, 0, image.width(), kept));
        }
    }
    // A zero width or height leaves a null image, and SetPendingRows then marks every row set.
    image = next;
    SetPendingRows(canvas, kept, fill);
}

// An outside painter always wins; otherwise one painter is made on the image on first use and kept
// until Flush. compositionMode -1 makes the next SetComposition set the mode on the new painter.
// Shapes are drawn without antialiasing, text with it.
QPainter* TCanvas::Impl::RawPainter()
{
    if (external) return external;
    if (!image) return nullptr;
    if (!own) {
        own = std::make_unique<QPainter>(image);
        own->setRenderHint(QPainter::Antialiasing, false);
        own->setRenderHint(QPainter::TextAntialiasing, true);
        compositionMode = -1;
    }
    return own.get();
}

void TCanvas::Impl::QueueWide(QPoint a, QPoint b, int width, const QColor& color)
{
    // A batch has one pen, so a new colour or width draws the queued lines first.
    if (!wideLines.empty() && (color != wideColor || width != wideWidth)) DrawBatch();
    if (wideLines.empty()) wideBottom = 0;
    // The lowest row the batch may reach, with the pen width and one row spare, for DrawBatch to
    // ready.
    wideBottom = std::max(wideBottom, int64_t{std::max(a.y(), b.y())} + width + 1);
    wideColor = color;
    wideWidth = width;
    wideLines.emplace_back(a, b);
}

namespace {
// A tie (a 45-degree line) counts as level.
bool XMajor(const QLine& l) { return std::abs(l.dx()) >= std::abs(l.dy()); }
}  // namespace

void TCanvas::Impl::DrawBatch()
{
    // The rows the batch can reach are set first, so that the lines are not filled over later.
    if (!wideLines.empty()) Ready(wideBottom);
    QPainter* p = RawPainter();
    if (p && !wideLines.empty()) {
        if (compositionMode != static_cast<int>(QPainter::CompositionMode_SourceOver)) {
            p->setCompositionMode(QPainter::CompositionMode_SourceOver);
            compositionMode = static_cast<int>(QPainter::CompositionMode_SourceOver);
        }
        // A wide line is the thin line drawn width times side by side across
        // its main direction. Connected segments of one main direction go as
        // one polyline per offset; where the direction turns, and at the ends,
        // a square of the pen's width rounds the joint.
        QPen pen(wideColor, 1);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p->setPen(pen);
        const int w = wideWidth;
        // The first offset across the line. Example: width 3 gives offsets -1, 0 and 1; width 4
        // gives -1 to 2, one more on the far side.
        const int first = -(w - 1) / 2;
        QPolygon run, shifted;
        std::vector<QRect> dots;
        size_t i = 0;
        while (i < wideLines.size()) {
            const bool xMajor = XMajor(wideLines[i]);
            run.clear();
            run << wideLines[i].p1() << wideLines[i].p2();
            size_t j = i + 1;
            // A run goes on while the next segment starts at the previous one's end and keeps the
            // same main direction.
            while (j < wideLines.size() && wideLines[j].p1() == wideLines[j - 1].p2() && XMajor(wideLines[j]) == xMajor) {
                run << wideLines[j].p2();
                ++j;
            }
            for (int k = first; k < first + w; ++k) {
                const QPoint d = xMajor ? QPoint(0, k) : QPoint(k, 0);
                shifted = run.translated(d);
                p->drawPolyline(shifted);
            }
            // Squares of the pen's width, placed with the same first offset, cover both ends of
            // each run, where the shifted polylines leave steps.
            dots.emplace_back(run.first().x() + first, run.first().y() + first, w, w);
            dots.emplace_back(run.last().x() + first, run.last().y() + first, w, w);
            i = j;
        }
        p->setPen(Qt::NoPen);
        p->setBrush(wideColor);
        // All end squares are drawn in one call, with the pen off so that they are not outlined.
        p->drawRects(dots.data(), static_cast<int>(dots.size()));
        p->setBrush(Qt::NoBrush);
    }
    // The queue is emptied even when there is no painter, so those lines are dropped.
    wideLines.clear();
}

// Draws the batch and ends the canvas's own painter, so that the image can be read, copied or
// replaced; an outside painter is left to its owner.
void TCanvas::Impl::Flush()
{
    if (!wideLines.empty()) DrawBatch();
    if (own) {
        own->end();
        own.reset();
    }
}

// Kept until the font changes or the canvas is bound again (both call InvalidateFont).
const QFont& TCanvas::Impl::Font(const TFont& f)
{
    if (!font) font = ToQFont(f);
    return *font;
}

// Measured against the bound device when there is one, so that widths match that device's
// resolution.
const QFontMetrics& TCanvas::Impl::Metrics(const TFont& f)
{
    if (!metrics) {
        if (device)
            metrics.emplace(Font(f), device);
        else
            metrics.emplace(Font(f));
    }
    return *metrics;
}

void BindCanvas(TCanvas& canvas, QImage* image, std::function<void(const QRect&)> changed)
{
    // The old painter ends on the old image before the new one is bound. A bound image counts as
    // fully set (no pending rows), with 96 pixels per inch and the given change callback.
    TCanvas::Impl& d = *canvas.Internal();
    d.Flush();
    d.image = image;
    d.device = image;
    d.external = nullptr;
    d.pendingRow = TCanvas::Impl::kAllRows;
    d.pendingPatch = QRect();
    d.dpi = 96;
    d.changed = std::move(changed);
    d.InvalidateFont();
    canvas.Font().SetPixelsPerInch(96);
}

void BindCanvasPainter(TCanvas& canvas, QPainter* painter, int dpi)
{
    // Draws through the caller's painter: with no image there are no pending rows and no batched
    // wide lines. A resolution of 0 or less counts as 96; the painter's composition mode is
    // unknown, hence -1.
    TCanvas::Impl& d = *canvas.Internal();
    d.Flush();
    d.image = nullptr;
    d.external = painter;
    d.device = painter ? painter->device() : nullptr;
    d.dpi = dpi > 0 ? dpi : 96;
    d.changed = nullptr;
    d.compositionMode = -1;
    d.InvalidateFont();
    canvas.Font().SetPixelsPerInch(d.dpi);
}

void UnbindCanvas(TCanvas& canvas)
{
    // After this, Painter finds neither image nor outside painter and returns null, so drawing
    // calls that need one draw nothing.
    TCanvas::Impl& d = *canvas.Internal();
    d.Flush();
    d.image = nullptr;
    d.device = nullptr;
    d.external = nullptr;
    d.changed = nullptr;
    d.InvalidateFont();
}

void FlushCanvas(const TCanvas& canvas) { canvas.Internal()->Flush(); }

// Whether a canvas logs is fixed by SetLogNewCanvases at its construction. A brush made clear
// makes text and pen gaps transparent, a solid one makes them opaque; a font change drops the
// cached toolkit font.
TCanvas::TCanvas() : FLogging(gLogNewCanvases), FImpl(std::make_unique<Impl>())
{
    FBrush.OnChange = [this] { FImpl->bkMode = FBrush.Style() == bsSolid ? bkOpaque : bkTransparent; };
    FFont.OnChange = [this] { FImpl->InvalidateFont(); };
}

TCanvas::~TCanvas()
{
    // Queued wide lines are drawn and the own painter ended before Impl goes.
    FImpl->Flush();
}

void TCanvas::SetLogNewCanvases(bool on) { gLogNewCanvases = on; }

int TCanvas::PixelsPerInch() const { return FImpl->dpi; }

TBkMode TCanvas::BackgroundMode() const { return FImpl->bkMode; }

void TCanvas::SetBackgroundMode(TBkMode mode) { FImpl->bkMode = mode; }

// Returns the old mode; a value other than TRANSPARENT or OPAQUE leaves the mode as it is.
int SetBkMode(TCanvas& canvas, int mode)
{
    const int old = canvas.BackgroundMode();
    if (mode == TRANSPARENT || mode == OPAQUE) canvas.SetBackgroundMode(static_cast<TBkMode>(mode));
    return old;
}

// The image's size, else the outside painter's device's, else 0 when nothing is bound.
int TCanvas::SurfaceWidth() const
{
    if (FImpl->image) return FImpl->image->width();
    if (FImpl->device) return FImpl->device->width();
    return 0;
}

int TCanvas::SurfaceHeight() const
{
    if (FImpl->image) return FImpl->image->height();
    if (FImpl->device) return FImpl->device->height();
    return 0;
}

// A snapshot of pen, brush, font and background mode as they are at the call.
TDrawCall TCanvas::Call(TDrawOp op) const
{
    TDrawCall c;
    c.Op = op;
    c.Pen = {FPen.Color(), FPen.Width(), FPen.Style()};
    c.Brush = {FBrush.Color(), FBrush.Style()};
    c.Font = {FFont.Name(), FFont.Height(), FFont.Color(), FFont.Style(), FFont.Orientation()};
    c.Opaque = FImpl->bkMode == bkOpaque;
    return c;
}

void TCanvas::Log(TDrawCall call) const { FLog.push_back(std::move(call)); }

namespace {

// The mode is cached so that repeated calls with the same one cost nothing; this holds only while
// compositionMode is reset to -1 whenever the painter changes.
void SetComposition(TCanvas::Impl& d, QPainter* p, QPainter::CompositionMode mode)
{
    if (d.compositionMode == static_cast<int>(mode)) return;
    p->setCompositionMode(mode);
    d.compositionMode = static_cast<int>(mode);
}

// Not, xor and not-xor pens become raster operations on the destination; a copy pen draws
// normally.
QPainter::CompositionMode PenComposition(TPenMode mode)
{
    switch (mode) {
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    case pmCopy: break;
    }
    return QPainter::CompositionMode_SourceOver;
}

// The cosmetic patterns of styled 1-pixel pens: lengths on, off, on, off...
std::vector<int> PenPattern(TPenStyle style)
{
    // Example: psDash has a period of 24, pixels 0 to 17 on and 18 to 23 off.
    switch (style) {
    case psDash: return {18, 6};
    case psDot: return {3, 3};
    case psDashDot: return {9, 6, 3, 6};
    case psDashDotDot: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}

// Even-numbered lengths are on, odd ones off. Example with psDashDot {9, 6, 3, 6}: pixel 16 is 16
// - 9 - 6 = 1 into the third length, so on.
bool PatternOn(const std::vector<int>& pattern, int period, int i)
{
    int pos = i % period;
    for (size_t k = 0; k < pattern.size(); ++k) {
        if (pos < pattern[k]) return k % 2 == 0;
        pos -= pattern[k];
    }
    return false;
}

// Calls f(x, y, index) for every pixel of the line from a to b, leaving out b.
template <class F>
void LinePixels(int x0, int y0, int x1, int y1, F f)
{
    // Bresenham's line; the index counts from a, so the pattern runs on along the line, and a
    // equal to b calls f for no pixel. Example: (0,0) to (3,1) visits (0,0), (1,0) and (2,1).
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int i = 0;
    while (x0 != x1 || y0 != y1) {
        f(x0, y0, i++);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The line's box grown by the pen width on every side, a width of 0 counting as 1. Example: (0,0)
// to (10,5) with width 2 gives the box from (-2,-2) to (12,7).
QRect LineBounds(int x0, int y0, int x1, int y1, int width)
{
    // Reckoned wide and held far beyond any surface, so that a line out at
    // the largest coordinates cannot wrap round.
    constexpr int64_t kFar = int64_t{1} << 29;
    const int64_t w = std::max(1, width);
    auto at = [&](int64_t v) { return static_cast<int>(std::clamp(v, -kFar, kFar)); };
    return QRect(QPoint(at(int64_t{std::min(x0, x1)} - w), at(int64_t{std::min(y0, y1)} - w)),
                 QPoint(at(int64_t{std::max(x0, x1)} + w), at(int64_t{std::max(y0, y1)} + w)));
}

// TRect's right and bottom are outside it: TRect(0, 0, 10, 5) becomes a 10 by 5 box covering x 0
// to 9.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

}  // namespace

void TCanvas::MoveTo(int x, int y)
{
    // Only the pen position moves; nothing is drawn or touched.
    FPenPos = TPoint(x, y);
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::MoveTo);
        c.Points = {FPenPos};
        Log(std::move(c));
    }
}

namespace {

void DrawSegment(TCanvas::Impl& d, const TPen& pen, const TBrush& brush, TPoint a, TPoint b)
{
    // A segment from a point to itself draws nothing, as the end point is always left out.
    if (pen.Style() == psClear || a == b || !d.Drawable()) return;
    const int width = std::max(1, pen.Width());
    // Wide copy-mode lines on a picture with no change callback are only queued; DrawBatch draws
    // them when something next needs the painter or the pixels.
    if (width > 1 && pen.Mode() == pmCopy && d.image && !d.changed) {
        // Pictures batch wide lines for speed; a paint box draws each line at
        // once, and a printer gets real wide lines.
        d.QueueWide(QPoint(a.X, a.Y), QPoint(b.X, b.Y), width, ToQColor(pen.Color()));
        return;
    }
    // Rows down to the segment's lowest end, plus its width and one spare, are set before drawing.
    QPainter* p = d.Painter(int64_t{std::max(a.Y, b.Y)} + width + 1);
    if (!p) return;
    SetComposition(d, p, PenComposition(pen.Mode()));
    if (width == 1 && pen.Style() != psSolid) {
        // Styled cosmetic pen: its gaps take the background colour while the
        // background mode is opaque.
        const std::vector<int> pattern = PenPattern(pen.Style());
        int period = 0;
        for (int n : pattern) period += n;
        const QImage::Format format = d.image ? d.image->format() : QImage::Format_Invalid;
        // The fast path needs the canvas's own painter with no transform and no clip, one device
        // pixel per pixel, and a 32-bit format, so that a point's pixel is one QRgb in its line.
        if ((a.X == b.X || a.Y == b.Y) && pen.Mode() == pmCopy && p == d.own.get() &&
            p->transform().isIdentity() && !p->hasClipping() && d.image->devicePixelRatio() == 1.0 &&
            (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
             format == QImage::Format_ARGB32_Premultiplied)) {
            // A level or upright line on the canvas's own picture: the same
            // pixels, written straight in (its painter draws through the same
            // memory) instead of handed over one point at a time. A record
            // view's dotted grid, redrawn at every row, costs a fraction.
            const QRgb onColor = ToQColor(pen.Color()).rgb(), offColor = ToQColor(brush.Color()).rgb();
            const bool gaps = d.bkMode == bkOpaque;
            const int w = d.image->width(), h = d.image->height();
            LinePixels(a.X, a.Y, b.X, b.Y, [&](int x, int y, int i) {
                // Pixels off the picture are skipped, but the index still counts them, so the
                // pattern stays in step.
                if (x < 0 || y < 0 || x >= w || y >= h) return;
                const bool on = PatternOn(pattern, period, i);
                // With a transparent background the off pixels are left as they are.
                if (!on && !gaps) return;
                reinterpret_cast<QRgb*>(const_cast<uchar*>(d.image->constScanLine(y)))[x] = on ? onColor : offColor;
            });
            return;
        }
        // Only the pixels on the device are kept: a line reaching far past the
        // picture (a value far off the scale) takes no memory for what cannot
        // show. The pattern still counts every pixel from the line's start.
        bool invertible = false;
        // If the transform cannot be inverted, every pixel of the line is kept.
        const QTransform toLogical = p->transform().inverted(&invertible);
        // The device's area in the painter's coordinates, one pixel wider on each side.
        const QRect shown =
            toLogical.mapRect(QRect(0, 0, d.device->width(), d.device->height())).adjusted(-1, -1, 1, 1);
        QPolygon on, off;
        // Room for every pixel that can show, taken once.
        const qsizetype most = std::min<qsizetype>(std::max(std::abs(b.X - a.X), std::abs(b.Y - a.Y)),
                                                   qsizetype{shown.width()} + shown.height());
        on.reserve(most);
        off.reserve(most);
        LinePixels(a.X, a.Y, b.X, b.Y, [&](int x, int y, int i) {
            if (invertible && !shown.contains(x, y)) return;
            (PatternOn(pattern, period, i) ? on : off) << QPoint(x, y);
        });
        p->setPen(QPen(ToQColor(pen.Color()), 1));
        p->drawPoints(on);
        if (d.bkMode == bkOpaque && !off.isEmpty()) {
            p->setPen(QPen(ToQColor(brush.Color()), 1));
            p->drawPoints(off);
        }
        return;
    }
    QPen qpen(ToQColor(pen.Color()));
    if (width == 1) {
        qpen.setWidth(1);
        // The end pixel can only be put back when it lies on the picture; Painter has already set
        // its row.
        if (d.image && d.image->valid(b.X, b.Y)) {
            // The toolkit leaves out whichever end comes last from left to
            // right; the framework leaves out the end point. Draw both ends
            // and put the end pixel back.
            const QRgb keep = d.image->pixel(b.X, b.Y);
            qpen.setCapStyle(Qt::SquareCap);
            p->setPen(qpen);
            p->drawLine(a.X, a.Y, b.X, b.Y);
            d.image->setPixel(b.X, b.Y, keep);
            return;
        }
        // Off the picture, or on a painter-bound canvas, the toolkit's flat ends are used as they
        // are.
        qpen.setCapStyle(Qt::FlatCap);
    } else {
        // Wide lines drawn here (any other pen mode, a paint box, a printer) get round ends and
        // joints.
        qpen.setWidth(width);
        qpen.setCapStyle(Qt::RoundCap);
        qpen.setJoinStyle(Qt::RoundJoin);
    }
    p->setPen(qpen);
    p->drawLine(a.X, a.Y, b.X, b.Y);
}

}  // namespace

void TCanvas::LineTo(int x, int y)
{
    // The call is logged before drawing, and the pen moves to the end even when nothing is drawn.
    const TPoint from = FPenPos;
    const TPoint to(x, y);
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::LineTo);
        c.Points = {from, to};
        Log(std::move(c));
    }
    DrawSegment(*FImpl, FPen, FBrush, from, to);
    FPenPos = to;
    FImpl->Touch(LineBounds(from.X, from.Y, x, y, FPen.Width()));
}

void TCanvas::Polyline(const std::vector<TPoint>& points)
{
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::Polyline);
        c.Points = points;
        Log(std::move(c));
    }
    // Fewer than two points are still logged, but nothing is drawn or touched; the pen position
    // never moves.
    if (points.size() < 2) return;
    int l = points[0].X, r = l, t = points[0].Y, b = t;
    for (size_t i = 1; i < points.size(); ++i) {
        // Consecutive segments share ends, so wide ones queued for a batch join into one run in
        // DrawBatch.
        DrawSegment(*FImpl, FPen, FBrush, points[i - 1], points[i]);
        l = std::min(l, points[i].X);
        r = std::max(r, points[i].X);
        t = std::min(t, points[i].Y);
        b = std::max(b, points[i].Y);
    }
    FImpl->Touch(LineBounds(l, t, r, b, FPen.Width()));
}

void TCanvas::FillRect(const TRect& r)
{
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::FillRect);
        c.Rect = r;
        Log(std::move(c));
    }
    // A clear brush or an empty box draws nothing, but is still logged.
    if (FBrush.Style() == bsClear || r.IsEmpty()) return;
    Impl& d = *FImpl;
    QRect q = ToQRect(r);
    const QColor color = ToQColor(FBrush.Color());
    // The pending-row shortcuts work only on the canvas's own RGB32 image.
    if (d.image && !d.external && d.image->format() == QImage::Format_RGB32) {
        const int w = d.image->width(), h = d.image->height();
        const QRect shown = q.intersected(QRect(0, 0, w, h));
        // Queued lines are drawn before the pending rows change, so the fill lands over them.
        if (!d.wideLines.empty()) d.DrawBatch();
        // Example: on a 640 by 480 picture, FillRect(0, 100, 640, 480) sets rows 0 to 99 now and
        // leaves rows 100 to 479 pending in the brush colour, whatever they stood for before.
        if (!shown.isEmpty() && shown.left() == 0 && shown.right() == w - 1 && shown.bottom() == h - 1) {
            // Whole rows down to the bottom take one colour: they are left to
            // be set as they are used, as a new picture's are.
            d.Ready(shown.top());
            d.pendingRow = shown.top();
            d.pendingColor = color.rgb();
            d.pendingPatch = QRect();
            d.Touch(q);
            return;
        }
        // The box reaches unset rows: its part there can become their patch instead of being
        // painted.
        if (!shown.isEmpty() && d.pendingRow < h && shown.bottom() >= d.pendingRow) {
            // The part over unset rows becomes their patch when it covers
            // the patch they have; the rows above are filled now.
            const QRect unset = shown.intersected(QRect(0, d.pendingRow, w, h - d.pendingRow));
            const QRect patch = d.pendingPatch.intersected(QRect(0, d.pendingRow, w, h - d.pendingRow));
            // The patch is replaced only when there is none or the new one covers the old one's
            // unset part; otherwise the whole box is painted below, after Painter sets its rows.
            if (patch.isEmpty() || unset.contains(patch)) {
                d.pendingPatch = unset;
                d.patchColor = color.rgb();
                // Example: pendingRow 200 and FillRect(10, 150, 50, 300): rows 200 to 299 of
                // columns 10 to 49 become the patch, and only rows 150 to 199 are painted.
                q = shown.intersected(QRect(0, 0, w, d.pendingRow));
                if (q.isEmpty()) {
                    d.Touch(shown);
                    return;
                }
            }
        }
    }
    // The whole box's rows, or those above the new patch, are set and then painted.
    QPainter* p = FImpl->Painter(int64_t{q.bottom()} + 1);
    if (!p) return;
    SetComposition(*FImpl, p, QPainter::CompositionMode_SourceOver);
    p->fillRect(q, color);
    FImpl->Touch(ToQRect(r));
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::Rectangle);
        c.Rect = TRect(x1, y1, x2, y2);
        Log(std::move(c));
    }
    // The log keeps the coordinates as given; drawing uses them ordered.
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    QPainter* p = FImpl->Painter(int64_t{y2} + std::max(1, FPen.Width()) + 1);
    // The rows have already been set by Painter even when the box is empty and nothing is drawn.
    if (!p || x2 == x1 || y2 == y1) return;
    SetComposition(*FImpl, p, QPainter::CompositionMode_SourceOver);
    const bool outline = FPen.Style() != psClear;
    if (FBrush.Style() != bsClear) {
        // Without a pen the filled area is one pixel smaller on the right and
        // bottom, as the framework's rectangles are.
        const int shrink = outline ? 0 : 1;
        // Example: Rectangle(0, 0, 10, 10) with a pen fills 10 by 10 pixels, 0 to 9; without a pen
        // only 9 by 9, 0 to 8.
        p->fillRect(QRect(x1, y1, x2 - x1 - shrink, y2 - y1 - shrink), ToQColor(FBrush.Color()));
    }
    if (outline) {
        const int w = std::max(1, FPen.Width());
        if (w == 1 && FPen.Style() == psSolid) {
            p->setPen(QPen(ToQColor(FPen.Color()), 1));
            p->setBrush(Qt::NoBrush);
            // A 1-pixel outline of a w-1 by h-1 box covers columns x1 to x2-1, the same pixels as
            // the fill.
            p->drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
        } else {
            // Styled or wide outlines go round as four segments; each leaves out its end, which
            // the next one starts at, so every corner is drawn once.
            const TPoint pts[] = {{x1, y1}, {x2 - 1, y1}, {x2 - 1, y2 - 1}, {x1, y2 - 1}, {x1, y1}};
            for (int i = 0; i < 4; ++i) DrawSegment(*FImpl, FPen, FBrush, pts[i], pts[i + 1]);
        }
    }
    // Touched: the box grown by the pen width on every side.
    FImpl->Touch(QRect(x1, y1, x2 - x1, y2 - y1).adjusted(-FPen.Width(), -FPen.Width(), FPen.Width(), FPen.Width()));
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::Ellipse);
        c.Rect = TRect(x1, y1, x2, y2);
        Log(std::move(c));
    }
    // Unlike Rectangle, the corners are not put in order first.
    QPainter* p = FImpl->Painter(int64_t{std::max(y1, y2)} + std::max(1, FPen.Width()) + 1);
    if (!p) return;
    SetComposition(*FImpl, p, QPainter::CompositionMode_SourceOver);
    if (FPen.Style() == psClear)
        p->setPen(Qt::NoPen);
    else
        p->setPen(QPen(ToQColor(FPen.Color()), std::max(1, FPen.Width())));
    if (FBrush.Style() == bsClear)
        p->setBrush(Qt::NoBrush);
    else
        p->setBrush(ToQColor(FBrush.Color()));
    // Drawn inside the box one pixel smaller, so that right and bottom stay outside, as with
    // Rectangle.
    p->drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
    FImpl->Touch(QRect(x1, y1, x2 - x1, y2 - y1).adjusted(-FPen.Width(), -FPen.Width(), FPen.Width(), FPen.Width()));
}

void TCanvas::Polygon(const std::vector<TPoint>& points)
{
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::Polygon);
        c.Points = points;
        Log(std::move(c));
    }
    // The lowest row starts at 0, so a polygon all above the canvas readies row 0.
    int bottom = 0;
    for (const TPoint& pt : points) bottom = std::max(bottom, pt.Y);
    QPainter* p = FImpl->Painter(int64_t{bottom} + std::max(1, FPen.Width()) + 1);
    // An empty polygon is logged, and its rows are set, but nothing is drawn.
    if (!p || points.empty()) return;
    SetComposition(*FImpl, p, QPainter::CompositionMode_SourceOver);
    QPolygon poly;
    for (const TPoint& pt : points) poly << QPoint(pt.X, pt.Y);
    if (FPen.Style() == psClear)
        p->setPen(Qt::NoPen);
    else
        p->setPen(QPen(ToQColor(FPen.Color()), std::max(1, FPen.Width())));
    if (FBrush.Style() == bsClear)
        p->setBrush(Qt::NoBrush);
    else
        p->setBrush(ToQColor(FBrush.Color()));
    // Odd-even fill: an area that the outline crosses twice is left unfilled.
    p->drawPolygon(poly, Qt::OddEvenFill);
    FImpl->Touch(poly.boundingRect().adjusted(-FPen.Width(), -FPen.Width(), FPen.Width(), FPen.Width()));
}

int TCanvas::TextWidth(const std::string& text) const
{
    // Measured with the cached metrics, on the bound device when there is one.
    return FImpl->Metrics(FFont).horizontalAdvance(QString::fromStdString(text));
}

// The text is not used: every string has the font's cell height, ascent plus descent.
int TCanvas::TextHeight(const std::string&) const
{
    const QFontMetrics& fm = FImpl->Metrics(FFont);
    return fm.ascent() + fm.descent();
}

TSize TCanvas::TextExtent(const std::string& text) const { return TSize{TextWidth(text), TextHeight(text)}; }

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::TextOut);
        c.Points = {TPoint(x, y)};
        c.Text = text;
        Log(std::move(c));
    }
    const QString s = QString::fromStdString(text);
    const QFontMetrics& fm = FImpl->Metrics(FFont);
    const int width = fm.horizontalAdvance(s);
    const int cell = fm.ascent() + fm.descent();
    // The pen moves to the end of the text along x, even when the text is rotated.
    FPenPos = TPoint(x + width, y);
    const int angle = FFont.Orientation();
    // Italic and accented glyphs may reach a little past the cell.
    QPainter* p = FImpl->Painter(angle % 3600 != 0 ? Impl::kAllRows : int64_t{y} + cell + fm.height());
    if (!p) return;
    SetComposition(*FImpl, p, QPainter::CompositionMode_SourceOver);
    QRect touched(x, y, width, cell);
    if (angle % 3600 != 0) {
        // The origin moves to (x, y), then the text turns by the orientation against the toolkit's
        // clockwise direction, so that 900 tenths reads upward.
        QTransform t;
        t.translate(x, y);
        t.rotate(-angle / 10.0);
        p->save();
        p->setTransform(t, true);
        touched = t.mapRect(QRect(0, 0, width, cell));
    } else {
        p->translate(x, y);
    }
    // The opaque background fills the cell in the text's own coordinates, so that it turns with
    // the text.
    if (FImpl->bkMode == bkOpaque) p->fillRect(QRect(0, 0, width, cell), ToQColor(FBrush.Color()));
    p->setPen(ToQColor(FFont.Color()));
    p->setFont(FImpl->Font(FFont));
    // The baseline sits at the ascent, so y is the cell's top.
    p->drawText(QPoint(0, fm.ascent()), s);
    if (angle % 3600 != 0)
        p->restore();
    else
        p->translate(-x, -y);
    // Touched: the cell (or its turned bounds) with one pixel spare on each side.
    FImpl->Touch(touched.adjusted(-1, -1, 1, 1));
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect)
{
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::CopyRect);
        c.Rect = dest;
        c.SourceRect = sourceRect;
        c.Source = &source;
        Log(std::move(c));
    }
    // An empty box on either side draws nothing, but is still logged.
    if (dest.IsEmpty() || sourceRect.IsEmpty()) return;
    const QRect d = ToQRect(dest);
    const QRect s = ToQRect(sourceRect);
    QPainter* p = FImpl->Painter(int64_t{d.bottom()} + 1);
    if (!p) return;
    Impl& src = *source.FImpl;
    QImage copy;
    const QImage* si = nullptr;
    if (src.image) {
        // Only the source rows that land on this surface are read: a copy of
        // a screen-sized picture to a smaller box leaves the rest unset.
        int64_t sourceBottom = int64_t{s.bottom()} + 1;
        const QRect shown = d.intersected(QRect(0, 0, SurfaceWidth(), SurfaceHeight()));
        if (d.size() == s.size() && !shown.isEmpty())
            sourceBottom = int64_t{shown.bottom()} + 1 - (int64_t{d.top()} - s.top());
        // Copying within one canvas reads from a separate copy, so that overlapping boxes take the
        // old pixels.
        if (&source == this) {
            FImpl->Ready(sourceBottom);
            copy = src.image->copy(s.intersected(src.image->rect()));
        } else {
            // Another canvas's painter is ended and its batch drawn before its image is read.
            src.Flush();
            src.Ready(sourceBottom);
            si = src.image;
        }
    }
    // Source mode replaces the destination's pixels instead of blending over them.
    SetComposition(*FImpl, p, QPainter::CompositionMode_Source);
    const QRect inter = src.image ? s.intersected(src.image->rect()) : QRect();
    if (d.size() == s.size()) {
        const QPoint offset = d.topLeft() - s.topLeft();
        const QRect target = inter.translated(offset);
        // What lies outside the source reads black.
        if (target != d) {
            const QRegion rest = QRegion(d).subtracted(QRegion(target));
            const QRect clip = d.intersected(QRect(0, 0, SurfaceWidth(), SurfaceHeight()));
            for (const QRect& r : rest)
                if (r.intersects(clip)) p->fillRect(r.intersected(clip), Qt::black);
        }
        if (!inter.isEmpty()) {
            if (si)
                p->drawImage(target.topLeft(), *si, inter);
            else
                p->drawImage(target.topLeft(), copy);
        }
    } else {
        // A scaled copy paints the whole destination black, then stretches the part of the source
        // that lies on its image to where it falls; a source 100 wide into a box 200 wide has sx
        // 2.
        p->fillRect(d, Qt::black);
        if (!inter.isEmpty()) {
            const double sx = double(d.width()) / s.width();
            const double sy = double(d.height()) / s.height();
            const QRectF target(d.left() + (inter.left() - s.left()) * sx, d.top() + (inter.top() - s.top()) * sy,
                                inter.width() * sx, inter.height() * sy);
            if (si)
                p->drawImage(target, *si, QRectF(inter));
            else
                p->drawImage(target, copy, QRectF(copy.rect()));
        }
    }
    // The painter goes back to normal drawing for the calls after it.
    SetComposition(*FImpl, p, QPainter::CompositionMode_SourceOver);
    FImpl->Touch(d);
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap)
{
    // ImageOf sets all of the bitmap's rows first, so it is drawn as it stands.
    const QImage& img = ImageOf(bitmap);
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::Draw);
        c.Points = {TPoint(x, y)};
        c.Rect = Bounds(x, y, img.width(), img.height());
        Log(std::move(c));
    }
    // Rows are set down to the picture's bottom edge, as TextOut and the shapes do.
    QPainter* p = FImpl->Painter(int64_t{y} + img.height());
    if (!p || img.isNull()) return;
    FlushCanvas(const_cast<TBitmap&>(bitmap).Canvas());
    SetComposition(*FImpl, p, QPainter::CompositionMode_SourceOver);
    p->drawImage(QPoint(x, y), img);
    FImpl->Touch(QRect(x, y, img.width(), img.height()));
}

void TCanvas::Draw(int x, int y, const TPngImage& picture)
{
    const QImage& img = ImageOf(picture);
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::Draw);
        c.Points = {TPoint(x, y)};
        c.Rect = Bounds(x, y, img.width(), img.height());
        Log(std::move(c));
    }
    QPainter* p = FImpl->Painter(int64_t{y} + img.height());
    if (!p || img.isNull()) return;
    // Normal blending, so a PNG's transparent parts leave the canvas showing.
    SetComposition(*FImpl, p, QPainter::CompositionMode_SourceOver);
    p->drawImage(QPoint(x, y), img);
    FImpl->Touch(QRect(x, y, img.width(), img.height()));
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap& bitmap)
{
    // Logged as a Draw with the destination box only.
    const QImage& img = ImageOf(bitmap);
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::Draw);
        c.Rect = dest;
        Log(std::move(c));
    }
    QPainter* p = FImpl->Painter(int64_t{std::max(dest.Top, dest.Bottom)} + 1);
    if (!p || img.isNull()) return;
    FlushCanvas(const_cast<TBitmap&>(bitmap).Canvas());
    SetComposition(*FImpl, p, QPainter::CompositionMode_SourceOver);
    // The whole bitmap is stretched to the destination box.
    p->drawImage(ToQRect(dest), img);
    FImpl->Touch(ToQRect(dest));
}

TColor TCanvas::Pixel(int x, int y) const
{
    // Queued lines are drawn and the row set first, so unset rows read the colour they stand for.
    if (!FImpl->wideLines.empty()) FImpl->DrawBatch();
    const QImage* img = FImpl->image;
    // -1 off the picture or on a canvas without an image; alpha is dropped.
    if (!img || !img->valid(x, y)) return -1;
    FImpl->Ready(y + 1);
    const QRgb c = img->pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    if (FLogging) {
        TDrawCall c = Call(TDrawOp::SetPixel);
        c.Points = {TPoint(x, y)};
        c.Color = color;
        Log(std::move(c));
    }
    // On a picture the pixel is written straight in, opaque; off the picture it is ignored.
    if (FImpl->image) {
        if (!FImpl->wideLines.empty()) FImpl->DrawBatch();
        if (!FImpl->image->valid(x, y)) return;
        FImpl->Ready(y + 1);
        const QColor q = ToQColor(color);
        FImpl->image->setPixel(x, y, qRgb(q.red(), q.green(), q.blue()));
    } else {
        // A painter-bound canvas draws the pixel as a 1-pixel point.
        QPainter* p = FImpl->Painter(y + 1);
        if (!p) return;
        SetComposition(*FImpl, p, QPainter::CompositionMode_SourceOver);
        p->setPen(QPen(ToQColor(color), 1));
        p->drawPoint(x, y);
    }
    FImpl->Touch(QRect(x, y, 1, 1));
}

// ---------------------------------------------------------------------------
// Bitmaps and pictures

namespace {

// With no format the toolkit tells the format by content; the two messages differ only in what the
// name was read as.
QImage ReadImage(const std::string& fileName, const char* format)
{
    QFile file(QString::fromStdString(fileName));
    // The open failure's message carries the toolkit's own reason.
    if (!file.open(QIODevice::ReadOnly))
        throw EInvalidGraphic("Cannot open file \"" + fileName + "\". " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    QImage image = QImage::fromData(bytes, format);
    if (image.isNull()) {
        // Any format the toolkit recognises by content.
        if (!format) throw EInvalidGraphic("The file \"" + fileName + "\" is not a picture that can be read");
        throw EInvalidGraphic("The file \"" + fileName + "\" is not a valid PNG picture");
    }
    return image;
}

void SaveImage(const QImage& image, const std::string& fileName, const char* defaultFormat)
{
    const QString name = QString::fromStdString(fileName);
    const char* format = defaultFormat;
    // The format follows the extension case-insensitively, .bmp or .jpg; any other name gets the
    // default, ".jpeg" included.
    if (name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) format = "BMP";
    if (name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)) format = "JPG";
    // Encoded in memory, then saved whole through the file layer: a device
    // or pipe under the name is refused, a failed save keeps the old file,
    // and a failure names its cause.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An encoding failure raises before the file is touched.
    if (!image.save(&buffer, format)) throw EInOutError("Cannot write file \"" + fileName + "\"");
    // A nonzero result from ReplaceFile is turned into that file's message, and the old file
    // stays.
    if (const int err = ReplaceFile(fileName, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
        throw EInOutError(InOutErrorMessage(err, fileName));
}

}  // namespace

struct TBitmap::Impl {
    QImage image;
    TCanvas canvas;
};

// The canvas is bound to the bitmap's image with no change callback, so its wide lines are
// batched.
TBitmap::TBitmap() : FImpl(std::make_unique<Impl>()) { BindCanvas(FImpl->canvas, &FImpl->image); }

TBitmap::TBitmap(int width, int height) : TBitmap() { SetSize(width, height); }

// The canvas ends its painter before the image is freed.
TBitmap::~TBitmap() { UnbindCanvas(FImpl->canvas); }

int TBitmap::Width() const { return FImpl->image.width(); }
int TBitmap::Height() const { return FImpl->image.height(); }

// ---------------------------------------------------------------------------
// Large images

namespace {

// 2 MiB, the large page size used below.
constexpr size_t kLargePage = size_t{2} << 20;

struct Mapping {
    void* at;
    size_t length;
};

void Unmap(void* info)
{
    auto* m = static_cast<Mapping*>(info);
    ::munmap(m->at, m->length);
    delete m;
}

}  // namespace

// Images of at least 1 MiB get a private anonymous mapping of their own, starting on a 2 MiB
// boundary, with huge pages asked for. Example: 1024 by 768 RGB32 needs 4096 bytes a line and
// 3145728 bytes, which rounds up to 2 pages of 2 MiB plus 1 spare, a mapping of 6 MiB.
QImage NewImage(int width, int height, QImage::Format format)
{
    const int64_t bitsPerPixel = QImage::toPixelFormat(format).bitsPerPixel();
    // Lines padded to 32 bits, as the toolkit's own images have them.
    const int64_t bytesPerLine = (int64_t{std::max(0, width)} * bitsPerPixel + 31) / 32 * 4;
    const int64_t bytes = bytesPerLine * std::max(0, height);
    // Smaller images, an unknown pixel size, lines past 32 bits or more than 1 TiB go to the
    // toolkit's own allocation.
    if (bitsPerPixel == 0 || bytes < static_cast<int64_t>(kLargePage / 2) || bytesPerLine > INT32_MAX ||
        bytes > (int64_t{1} << 40))
        return QImage(width, height, format);
    // One page more than needed, so that the pixels can start on a page.
    const size_t length = (static_cast<size_t>(bytes) + kLargePage - 1) / kLargePage * kLargePage + kLargePage;
    void* raw = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A mapping that fails falls back to the toolkit's allocation, which is never refused here.
    if (raw == MAP_FAILED) return QImage(width, height, format);
    // The start is rounded up to the next 2 MiB boundary, within the spare page.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + kLargePage - 1) & ~uintptr_t{kLargePage - 1};
    auto* pixels = reinterpret_cast<uchar*>(start);
    ::madvise(pixels, length - (start - reinterpret_cast<uintptr_t>(raw)), MADV_HUGEPAGE);
    // The image refers to the mapping without copying; Unmap frees the whole mapping, from its raw
    // start, when the last image sharing it goes.
    return QImage(pixels, width, height, static_cast<qsizetype>(bytesPerLine), format, Unmap, new Mapping{raw, length});
}

void TBitmap::SetSize(int width, int height)
{
    // Negative sizes count as 0; the same size keeps the pixels as they are.
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == Width() && height == Height()) return;
    // New pixels are black; set rows are kept as ResizeCanvasImage describes.
    ResizeCanvasImage(FImpl->canvas, FImpl->image, width, height, Qt::black);
}

TCanvas& TBitmap::Canvas() { return FImpl->canvas; }

// The canvas's painter is ended and every row set, so the reference shows the full picture; it
// stays valid until the bitmap's image is replaced.
const QImage& ImageOf(const TBitmap& bitmap)
{
    TCanvas::Impl& canvas = *bitmap.Internal()->canvas.Internal();
    canvas.Flush();
    canvas.Ready(TCanvas::Impl::kAllRows);
    return bitmap.Internal()->image;
}

void TBitmap::Assign(const TBitmap& other)
{
    if (&other == this) return;
    FImpl->canvas.Internal()->Flush();
    // A deep copy, so that later drawing on either bitmap leaves the other as it was.
    FImpl->image = ImageOf(other).copy();
    // The copied image is whole, so every row counts as set.
    SetPendingRows(FImpl->canvas, TCanvas::Impl::kAllRows, Qt::black);
}

void TBitmap::Assign(const TPngImage& picture)
{
    FImpl->canvas.Internal()->Flush();
    // The pending rows are cleared first, so that a null picture leaves no rows to set.
    SetPendingRows(FImpl->canvas, TCanvas::Impl::kAllRows, Qt::black);
    const QImage& src = ImageOf(picture);
    if (src.isNull()) {
        FImpl->image = QImage();
        return;
    }
    // Transparent parts take black, as a new bitmap's pixels are.
    QImage next(src.size(), QImage::Format_RGB32);
    // Transparent parts take black, over which the picture is blended.
    next.fill(Qt::black);
    QPainter p(&next);
    p.drawImage(0, 0, src);
    p.end();
    FImpl->image = next;
}

void TBitmap::LoadFromFile(const std::string& fileName)
{
    // The file is read before any state changes, so a failed read throws and leaves the bitmap as
    // it was.
    QImage image = ReadImage(fileName, nullptr);
    FImpl->canvas.Internal()->Flush();
    // Converted to RGB32, so that pending rows and the fast paths work on it.
    FImpl->image = image.convertToFormat(QImage::Format_RGB32);
    SetPendingRows(FImpl->canvas, TCanvas::Impl::kAllRows, Qt::black);
}

// PNG unless the name ends in .bmp or .jpg.
void TBitmap::SaveToFile(const std::string& fileName) const { SaveImage(ImageOf(*this), fileName, "PNG"); }

struct TPngImage::Impl {
    QImage image;
};

TPngImage::TPngImage() : FImpl(std::make_unique<Impl>()) {}
TPngImage::~TPngImage() = default;

void TPngImage::LoadFromFile(const std::string& fileName)
{
    // Only PNG is accepted; kept premultiplied, the format normal drawing blends fastest.
    FImpl->image = ReadImage(fileName, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TPngImage::LoadFromMemory(const void* data, size_t size)
{
    // size is cast to int.
    QImage image = QImage::fromData(static_cast<const uchar*>(data), static_cast<int>(size), "PNG");
    if (image.isNull()) throw EInvalidGraphic("The data is not a valid PNG picture");
    FImpl->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TPngImage::SetPixels(int width, int height, const uint8_t* rgba)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == 0 || height == 0) {
        FImpl->image = QImage();
        return;
    }
    // rgba is read as straight (not premultiplied) RGBA, four bytes a pixel, with rows packed; the
    // conversion makes an image of its own, so rgba need only live through the call.
    const QImage straight(rgba, width, height, static_cast<qsizetype>(width) * 4, QImage::Format_RGBA8888);
    FImpl->image = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TPngImage::SaveToFile(const std::string& fileName) const { SaveImage(FImpl->image, fileName, "PNG"); }

void TPngImage::Assign(const TPngImage& other)
{
    // The toolkit image's data is shared, not copied.
    if (&other != this) FImpl->image = other.FImpl->image;
}

int TPngImage::Width() const { return FImpl->image.width(); }
int TPngImage::Height() const { return FImpl->image.height(); }

TColor TPngImage::Pixel(int x, int y) const
{
    // -1 off the picture.
    if (!FImpl->image.valid(x, y)) return -1;
    const QColor c = FImpl->image.pixelColor(x, y);
    return RGB(c.red(), c.green(), c.blue());
}

int TPngImage::Alpha(int x, int y) const
{
    // Off the picture counts as fully transparent.
    if (!FImpl->image.valid(x, y)) return 0;
    return qAlpha(FImpl->image.pixel(x, y));
}

const QImage& ImageOf(const TPngImage& picture) { return picture.Internal()->image; }

struct TPicture::Impl {
    QImage image;
};

TPicture::TPicture() : FImpl(std::make_unique<Impl>()) {}
TPicture::~TPicture() = default;

void TPicture::Assign(const TPngImage& picture)
{
    // A PNG's image is shared, while a bitmap's is copied, since a bitmap's canvas draws into its
    // image in place.
    FImpl->image = ImageOf(picture);
    if (OnChange) OnChange();
}

void TPicture::Assign(const TBitmap& bitmap)
{
    FImpl->image = ImageOf(bitmap).copy();
    if (OnChange) OnChange();
}

void TPicture::Assign(const TPicture& other)
{
    if (&other == this) return;
    FImpl->image = other.FImpl->image;
    if (OnChange) OnChange();
}

// A cleared picture is a null image of size 0; OnChange still runs.
void TPicture::Clear()
{
    FImpl->image = QImage();
    if (OnChange) OnChange();
}

void TPicture::LoadFromFile(const std::string& fileName)
{
    // Any format the toolkit recognises; a failed read throws before the image or OnChange
    // changes.
    FImpl->image = ReadImage(fileName, nullptr).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (OnChange) OnChange();
}

int TPicture::Width() const { return FImpl->image.width(); }
int TPicture::Height() const { return FImpl->image.height(); }

const QImage& ImageOf(const TPicture& picture) { return picture.Internal()->image; }

}  // namespace platform
