// The canvas's drawing rules on small bitmap fixtures, and the draw log.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Exceptions.h"
#include "platform/Graphics.h"

using namespace platform;

namespace {

// A white bitmap of the given size.
std::unique_ptr<TBitmap> White(int w, int h)
{
    // Checks the canvas's drawing against exact pixels on small bitmaps: lines that leave out
    // their end pixel, wide and dotted pens, fills and rectangles, text cells and rotation,
    // copies, the draw log, colours, picture loading, fonts, and a picture that sets its pixels
    // lazily. Most tests start from White and read results back as strings through Row and Column,
    // so a failure shows the pixel pattern. The lazy-picture cases replay steps on a bitmap and on
    // a plain pixel model together, then read the bitmap four ways. White sets the brush before
    // filling because FillRect paints with the brush colour.
    auto b = std::make_unique<TBitmap>(w, h);
    b->Canvas().Brush().SetColor(clWhite);
    b->Canvas().FillRect(Rect(0, 0, w, h));
    return b;
}

// The pixels of row y from x0 to x1 (exclusive) as text: '#' for the given
// colour, '.' for white, '?' otherwise.
std::string Row(TCanvas& c, int y, int x0, int x1, TColor ink)
{
    std::string s;
    for (int x = x0; x < x1; ++x) {
        const TColor p = c.Pixel(x, y);
        // '?' marks any third colour, such as a brush colour next to the pen's ink.
        s += p == ink ? '#' : p == clWhite ? '.' : '?';
    }
    return s;
}

std::string Column(TCanvas& c, int x, int y0, int y1, TColor ink)
{
    std::string s;
    for (int y = y0; y < y1; ++y) {
        const TColor p = c.Pixel(x, y);
        s += p == ink ? '#' : p == clWhite ? '.' : '?';
    }
    return s;
}

// The box around every pixel that is not white.
TRect InkBox(TCanvas& c)
{
    // Starts inverted so the first ink pixel sets all four sides; an all-white canvas returns this
    // inverted box.
    TRect box(1 << 20, 1 << 20, -1, -1);
    for (int y = 0; y < c.SurfaceHeight(); ++y)
        for (int x = 0; x < c.SurfaceWidth(); ++x)
            if (c.Pixel(x, y) != clWhite) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                // Right and bottom end one past the last ink pixel, as with Rect.
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box;
}

}  // namespace

TEST(Canvas, NewBitmapIsBlackAndCanvasStartsWithFrameworkDefaults)
{
    TBitmap b(4, 3);
    // A new bitmap's pixels are black, unlike those of White.
    EXPECT_EQ(b.Canvas().Pixel(0, 0), clBlack);
    EXPECT_EQ(b.Canvas().Pixel(3, 2), clBlack);
    // A pixel outside the bitmap reads -1.
    EXPECT_EQ(b.Canvas().Pixel(4, 0), -1);  // outside
    TCanvas& c = b.Canvas();
    EXPECT_EQ(c.Pen().Color(), clBlack);
    EXPECT_EQ(c.Pen().Width(), 1);
    EXPECT_EQ(c.Pen().Style(), psSolid);
    EXPECT_EQ(c.Brush().Color(), clWhite);
    EXPECT_EQ(c.Brush().Style(), bsSolid);
    EXPECT_EQ(c.Font().Size(), 8);
    // Size 8 at 96 dpi is 8 * 96 / 72 = 10.67 pixels, rounded to 11 and given as negative.
    EXPECT_EQ(c.Font().Height(), -11);
    EXPECT_EQ(c.BackgroundMode(), bkOpaque);
}

TEST(Canvas, LineToLeavesOutItsEndPixel)
{
    struct Case {
        TPoint from, to;
        std::string row;  // row 0 or column 0, as the case reads it
        bool vertical;
    };
    // A line from 10 to 0 fills pixels 10 down to 1 and leaves 0, its end, white.
    const Case cases[] = {
        {{0, 0}, {10, 0}, "##########..", false},
        {{10, 0}, {0, 0}, ".##########.", false},
        {{0, 0}, {0, 6}, "######..", true},
        {{0, 6}, {0, 0}, ".######.", true},
    };
    for (const Case& k : cases) {
        auto b = White(12, 8);
        TCanvas& c = b->Canvas();
        c.MoveTo(k.from.X, k.from.Y);
        c.LineTo(k.to.X, k.to.Y);
        EXPECT_EQ(k.vertical ? Column(c, 0, 0, 8, clBlack) : Row(c, 0, 0, 12, clBlack), k.row)
            << k.from.X << "," << k.from.Y << " -> " << k.to.X << "," << k.to.Y;
        // The pen position moves to the end point even though that pixel is not drawn.
        EXPECT_EQ(c.PenPos(), k.to);
    }
    // A diagonal ends one pixel short too, and the next segment starts there.
    auto b = White(8, 8);
    TCanvas& c = b->Canvas();
    c.MoveTo(0, 0);
    c.LineTo(5, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.Pixel(i, i), clBlack) << i;
    EXPECT_EQ(c.Pixel(5, 5), clWhite);
    c.LineTo(5, 7);
    // The next segment starts at (5,5) and fills it, while its own end (5,7) stays white.
    EXPECT_EQ(c.Pixel(5, 5), clBlack);
    EXPECT_EQ(c.Pixel(5, 7), clWhite);
}

TEST(Canvas, WideLinesCoverThePenWidthWithoutGapsAtJoints)
{
    for (int width : {2, 3}) {
        auto b = White(40, 40);
        TCanvas& c = b->Canvas();
        c.Pen().SetWidth(width);
        // Width 2 covers y 10 and 11 and width 3 covers 9 to 11: (width - 1) / 2 pixels lie before
        // the line and the rest on and after it. The corner loops cover that same span in x and y
        // around (30,10), where the two strokes meet.
        c.MoveTo(5, 10);
        c.LineTo(30, 10);
        c.LineTo(30, 35);
        // Across the horizontal stroke: exactly the pen's width.
        EXPECT_EQ(Column(c, 15, 7, 14, clBlack), width == 2 ? "...##.." : "..###..") << width;
        // Across the vertical stroke.
        EXPECT_EQ(Row(c, 20, 27, 34, clBlack), width == 2 ? "...##.." : "..###..") << width;
        // The corner is closed.
        for (int y = 10; y < 10 + width - (width - 1) / 2; ++y)
            for (int x = 30 - (width - 1) / 2; x < 30 + width - (width - 1) / 2; ++x)
                EXPECT_EQ(c.Pixel(x, y), clBlack) << width << " at " << x << "," << y;
    }
}

TEST(Canvas, FillRectAndRectangleCoverTheFrameworksPixels)
{
    auto b = White(10, 10);
    TCanvas& c = b->Canvas();
    c.Brush().SetColor(clRed);
    c.FillRect(Rect(2, 3, 6, 8));
    EXPECT_EQ(Row(c, 3, 0, 8, clRed), "..####..");
    EXPECT_EQ(Row(c, 7, 0, 8, clRed), "..####..");
    EXPECT_EQ(Row(c, 8, 0, 8, clRed), "........");  // bottom edge left out
    EXPECT_EQ(Column(c, 6, 0, 10, clRed), "..........");  // right edge left out

    auto r = White(8, 6);
    TCanvas& d = r->Canvas();
    d.Brush().SetColor(clRed);
    d.Rectangle(1, 1, 6, 5);
    // The outline uses the black pen and the inside the red brush. The right and bottom edges fall
    // one inside the given 6 and 5, so column 6 and row 5 stay white.
    EXPECT_EQ(Row(d, 1, 0, 8, clBlack), ".#####..");
    EXPECT_EQ(Row(d, 2, 0, 8, clBlack), ".#???#..");
    EXPECT_EQ(Row(d, 2, 2, 5, clRed), "###");
    EXPECT_EQ(Row(d, 4, 0, 8, clBlack), ".#####..");
    EXPECT_EQ(Row(d, 5, 0, 8, clBlack), "........");
}

TEST(Canvas, DottedLineGapsTakeTheBrushColourWhileOpaque)
{
    auto b = White(24, 3);
    TCanvas& c = b->Canvas();
    c.Pen().SetStyle(psDot);
    c.Brush().SetColor(clBlue);
    c.MoveTo(0, 0);
    c.LineTo(20, 0);
    // Three on, three off; the gaps in the brush colour; the end pixel left out.
    std::string row;
    for (int x = 0; x < 22; ++x) row += c.Pixel(x, 0) == clBlack ? '#' : c.Pixel(x, 0) == clBlue ? 'b' : '.';
    // Pixels 0 to 19 are drawn in runs of three, black and then brush colour; pixel 20 is the end
    // that is left out.
    EXPECT_EQ(row, "###bbb###bbb###bbb##..");

    // Transparent mode leaves the gaps alone, until the brush changes again.
    SetBkMode(c, TRANSPARENT);
    c.MoveTo(0, 1);
    c.LineTo(12, 1);
    EXPECT_EQ(Row(c, 1, 0, 12, clBlack), "###...###...");
    c.Brush().SetColor(clRed);
    // Setting the brush colour puts the canvas back to opaque, so the next line's gaps are red.
    EXPECT_EQ(c.BackgroundMode(), bkOpaque);
    c.MoveTo(0, 2);
    c.LineTo(6, 2);
    EXPECT_EQ(Row(c, 2, 0, 6, clBlack), "###???");
    EXPECT_EQ(Row(c, 2, 0, 6, clRed), "???###");

    // A line from off the picture's left to far past its right: what shows
    // keeps the pattern counted from the line's start.
    auto far = White(24, 1);
    far->Canvas().Pen().SetStyle(psDot);
    far->Canvas().Brush().SetColor(clBlue);
    far->Canvas().MoveTo(-3, 0);
    // The line starts three pixels off the left, so x = 0 is the fourth pixel, where the first gap
    // begins.
    far->Canvas().LineTo(10000000, 0);
    std::string farRow;
    for (int x = 0; x < 24; ++x)
        farRow += far->Canvas().Pixel(x, 0) == clBlack ? '#' : far->Canvas().Pixel(x, 0) == clBlue ? 'b' : '.';
    EXPECT_EQ(farRow, "bbb###bbb###bbb###bbb###");

    // A dotted pen wider than one pixel draws solid.
    auto w = White(12, 4);
    w->Canvas().Pen().SetStyle(psDot);
    w->Canvas().Pen().SetWidth(2);
    w->Canvas().MoveTo(1, 1);
    w->Canvas().LineTo(10, 1);
    // Only x 3 to 7 is read, away from both ends of the line.
    EXPECT_EQ(Row(w->Canvas(), 1, 3, 8, clBlack), "#####");
}

// Level and upright lines either way, and a slanted one: the pattern counts
// from each line's start and the end pixel is left out.
TEST(Canvas, DottedLinesKeepTheirPatternInEveryDirection)
{
    auto b = White(16, 16);
    TCanvas& c = b->Canvas();
    c.Pen().SetStyle(psDot);
    c.Brush().SetColor(clBlue);
    const struct {
        int x0, y0, x1, y1;
    } lines[] = {{14, 1, 1, 1}, {1, 2, 1, 15}, {3, 15, 3, 3}, {5, 3, 15, 13}};
    for (const auto& l : lines) {
        c.MoveTo(l.x0, l.y0);
        c.LineTo(l.x1, l.y1);
        // dx and dy are each -1, 0 or 1, the sign of the change along that axis.
        const int dx = (l.x1 > l.x0) - (l.x1 < l.x0), dy = (l.y1 > l.y0) - (l.y1 < l.y0);
        // The count of steps along the longer side; 10 for the diagonal, where both sides are 10.
        const int n = std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0));
        std::string want, got;
        for (int i = 0; i <= n; ++i) {
            // Pixel i is ink when i mod 6 is below 3 and brush colour otherwise; the last pixel (i
            // = n) is the end that is left out.
            want += i == n ? '.' : i % 6 < 3 ? '#' : 'b';
            const TColor p = c.Pixel(l.x0 + i * dx, l.y0 + i * dy);
            got += p == clBlack ? '#' : p == clBlue ? 'b' : '.';
        }
        EXPECT_EQ(got, want) << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1;
    }
}

TEST(Canvas, TextOutFillsItsCellWithTheBrushUnlessTransparent)
{
    auto b = White(120, 40);
    TCanvas& c = b->Canvas();
    c.Brush().SetColor(clBlue);
    c.Font().SetColor(clWhite);
    const std::string text = " I ";
    const int w = c.TextWidth(text);
    const int h = c.TextHeight(text);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 11);  // ascent + descent exceeds the character height
    c.TextOut(10, 5, text);
    EXPECT_EQ(c.Pixel(10, 5), clBlue);
    // The cell is w by h with its top-left corner at (10,5), and all of it takes the brush colour.
    EXPECT_EQ(c.Pixel(10 + w - 1, 5 + h - 1), clBlue);
    EXPECT_EQ(c.Pixel(10, 5 + h - 1), clBlue);
    EXPECT_EQ(c.Pixel(10 + w, 5), clWhite);
    EXPECT_EQ(c.Pixel(10, 5 + h), clWhite);
    // TextOut moves the pen to the cell's right edge, on the same row.
    EXPECT_EQ(c.PenPos(), TPoint(10 + w, 5));

    auto t = White(120, 40);
    TCanvas& d = t->Canvas();
    d.Brush().SetColor(clBlue);
    d.Font().SetColor(clBlack);
    SetBkMode(d, TRANSPARENT);
    d.TextOut(10, 5, text);
    // Transparent text leaves the cell's background white, and its ink stays within the cell's
    // horizontal span.
    EXPECT_EQ(d.Pixel(10, 5), clWhite);
    EXPECT_EQ(d.Pixel(10 + w - 1, 5 + h - 1), clWhite);
    const TRect ink = InkBox(d);
    EXPECT_GE(ink.Left, 10);
    EXPECT_LE(ink.Right, 10 + w);
}

TEST(Canvas, FontSizeGivesTheFrameworksHeightAtTheCanvasResolution)
{
    struct Case {
        int dpi, size, height;
    };
    const Case cases[] = {
        {96, 6, -8},   {96, 7, -9},    {96, 8, -11},   {96, 9, -12},   {96, 10, -13}, {96, 11, -15},
        {96, 12, -16}, {96, 14, -19},  {96, 16, -21},  {600, 8, -67},  {600, 12, -100}, {600, 16, -133},
    };
    for (const Case& k : cases) {
        TFont f;
        f.SetPixelsPerInch(k.dpi);
        f.SetSize(k.size);
        // Rounded to the nearest pixel: 11 pt at 96 dpi is 14.67, giving -15, and 16 pt at 600 dpi
        // is 133.3, giving -133.
        EXPECT_EQ(f.Height(), k.height) << k.size << " pt at " << k.dpi;
        EXPECT_EQ(f.Size(), k.size);
    }
    // A bitmap's canvas works at 96 dpi; the height is the character height,
    // so the cell (ascent + descent) is taller.
    TBitmap b(10, 10);
    b.Canvas().Font().SetSize(11);
    EXPECT_EQ(b.Canvas().Font().Height(), -15);
    EXPECT_GT(b.Canvas().TextHeight("X"), 15);
    // -11 div 3 truncates toward zero, as the views compute with h.
    EXPECT_EQ(-11 / 3, -3);
}

TEST(Canvas, TextAt270DegreesRunsDownwardsLeftOfXAndTheFontIsRestored)
{
    auto b = White(200, 200);
    TCanvas& c = b->Canvas();
    c.Font().SetSize(12);
    c.Font().SetStyle({fsBold});
    c.Font().SetColor(clBlack);
    // Kept for comparison with the font after the restore.
    const TFont before(c.Font());
    const std::string text = "Rotated";
    const int w = c.TextWidth(text);
    const int h = c.TextHeight(text);

    // What the views' rotated-text helper does: a copy of the font with an
    // angle, the text, the saved font back.
    TFont saved(c.Font());
    TFont turned(c.Font());
    // 2700 tenths of a degree is 270 degrees.
    turned.SetOrientation(2700);
    c.Font().Assign(turned);
    SetBkMode(c, TRANSPARENT);
    c.TextOut(100, 20, text);
    c.Font().Assign(saved);
    // Assign brings back every property, orientation 0 included.
    EXPECT_TRUE(c.Font() == before);
    EXPECT_EQ(c.Font().Orientation(), 0);

    const TRect ink = InkBox(c);
    EXPECT_LE(ink.Right, 100);        // left of X
    EXPECT_GE(ink.Left, 100 - h);     // within one cell of it
    EXPECT_GE(ink.Top, 20);           // from Y downwards
    EXPECT_LE(ink.Bottom, 20 + w + 1);
    EXPECT_GT(ink.Height(), 2 * ink.Width());  // runs down, not across

    // The same text after the restore runs across again.
    auto a = White(200, 200);
    a->Canvas().Font().Assign(c.Font());
    a->Canvas().TextOut(10, 10, text);
    const TRect across = InkBox(a->Canvas());
    EXPECT_GT(across.Width(), 2 * across.Height());

    // Opaque rotated text fills its turned cell left of X.
    auto o = White(200, 200);
    TCanvas& oc = o->Canvas();
    oc.Brush().SetColor(clBlue);
    oc.Font().Assign(saved);
    oc.Font().SetOrientation(2700);
    oc.TextOut(100, 20, text);
    // The corners of the turned cell: x from 100 - h to 99, y from 20 to 20 + w - 1.
    for (const TPoint p : {TPoint(99, 20), TPoint(100 - h, 20), TPoint(99, 20 + w - 1), TPoint(100 - h, 20 + w - 1)})
        EXPECT_EQ(oc.Pixel(p.X, p.Y), clBlue) << p.X << "," << p.Y;
    // One pixel past each side of the cell stays white.
    for (const TPoint p : {TPoint(100, 20), TPoint(99 - h, 20), TPoint(99, 20 + w), TPoint(99, 19)})
        EXPECT_EQ(oc.Pixel(p.X, p.Y), clWhite) << p.X << "," << p.Y;
}

TEST(Canvas, CopyRectIsClippedAndWhatLiesOutsideTheSourceReadsBlack)
{
    TBitmap src(10, 6);
    src.Canvas().Brush().SetColor(clRed);
    src.Canvas().FillRect(Rect(0, 0, 10, 6));
    // A marker in the source's last pixel shows the copy is not shifted.
    src.Canvas().SetPixel(9, 5, clLime);

    auto dst = White(20, 12);
    dst->Canvas().CopyRect(Rect(0, 0, 20, 12), src.Canvas(), Rect(0, 0, 20, 12));
    EXPECT_EQ(dst->Canvas().Pixel(0, 0), clRed);
    EXPECT_EQ(dst->Canvas().Pixel(9, 5), clLime);
    // The source is only 10 by 6, so the parts of the 20 by 12 request outside it come out black.
    EXPECT_EQ(dst->Canvas().Pixel(10, 0), clBlack);
    EXPECT_EQ(dst->Canvas().Pixel(0, 6), clBlack);
    EXPECT_EQ(dst->Canvas().Pixel(19, 11), clBlack);

    // A copy with an offset, larger than the destination, is clipped to it.
    auto small = White(4, 4);
    // The destination starts at -2, so destination (0,0) shows source (2,2), and only the 4 by 4
    // part inside the destination is written.
    small->Canvas().CopyRect(Rect(-2, -2, 1918, 1078), src.Canvas(), Rect(0, 0, 1920, 1080));
    EXPECT_EQ(small->Canvas().Pixel(0, 0), clRed);   // source (2,2)
    EXPECT_EQ(small->Canvas().Pixel(3, 3), clRed);   // source (5,5)
}

TEST(Canvas, DrawLogRecordsEveryCallWithItsState)
{
    TBitmap b(50, 50);
    TCanvas& c = b.Canvas();
    c.SetLogging(true);
    c.Pen().SetColor(clRed);
    c.Pen().SetWidth(2);
    c.MoveTo(1, 2);
    c.LineTo(30, 2);
    c.Brush().SetColor(clBlue);
    c.FillRect(Rect(0, 0, 5, 5));
    c.Font().SetSize(10);
    c.Font().SetStyle({fsBold});
    c.TextOut(3, 4, "U1");
    SetBkMode(c, TRANSPARENT);
    c.TextOut(3, 20, "t");
    TBitmap other(5, 5);
    c.CopyRect(Rect(0, 0, 5, 5), other.Canvas(), Rect(0, 0, 5, 5));

    const auto& log = c.DrawLog();
    // Six entries: MoveTo, LineTo, FillRect, two TextOuts and CopyRect. Pen, brush, font and
    // background-mode changes are not logged themselves, only carried as state in the drawing
    // entries.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].ToString(), "MoveTo (1,2)");
    // Colours print in $BBGGRR order, so red shows as $0000FF and blue as $FF0000.
    EXPECT_EQ(log[1].ToString(), "LineTo (1,2)-(30,2) pen=$0000FF/2/solid");
    EXPECT_EQ(log[2].ToString(), "FillRect [0,0,5,5] brush=$FF0000/solid");
    // Size 10 at 96 dpi shows as height -13 (13.33 rounded).
    EXPECT_EQ(log[3].ToString(), "TextOut (3,4) \"U1\" font=Tahoma/-13/$80000008/b/0 brush=$FF0000/solid opaque");
    // In transparent mode the entry leaves the brush out.
    EXPECT_EQ(log[4].ToString(), "TextOut (3,20) \"t\" font=Tahoma/-13/$80000008/b/0 transparent");
    EXPECT_EQ(log[5].Op, TDrawOp::CopyRect);
    EXPECT_EQ(log[5].Source, &other.Canvas());
    EXPECT_EQ(log[1].Points[1], TPoint(30, 2));
    c.ClearLog();
    EXPECT_TRUE(c.DrawLog().empty());

    // Canvases made while logging of new canvases is on log from the start.
    TCanvas::SetLogNewCanvases(true);
    TBitmap later(5, 5);
    // Turned off again at once, so later canvases do not log; the one made in between still does.
    TCanvas::SetLogNewCanvases(false);
    later.Canvas().MoveTo(1, 1);
    EXPECT_EQ(later.Canvas().DrawLog().size(), 1u);
}

TEST(Canvas, SettingABrushColourMakesAClearBrushSolid)
{
    TBitmap b(2, 2);
    TCanvas& c = b.Canvas();
    c.Brush().SetStyle(bsClear);
    // A clear brush also makes the background mode transparent.
    EXPECT_EQ(c.BackgroundMode(), bkTransparent);
    c.Brush().SetColor(clYellow);
    EXPECT_EQ(c.Brush().Style(), bsSolid);
    EXPECT_EQ(c.BackgroundMode(), bkOpaque);
}

TEST(Canvas, SystemColoursResolveFromThePalette)
{
    EXPECT_TRUE(IsSystemColor(clHighlight));
    // clHighlight is a palette entry rather than an RGB value; ColorToRGB returns a plain RGB
    // value.
    EXPECT_EQ(static_cast<uint32_t>(clHighlight), 0x8000000Du);
    EXPECT_FALSE(IsSystemColor(ColorToRGB(clHighlight)));
    EXPECT_EQ(ColorToRGB(clRed), clRed);
    TBitmap b(3, 3);
    b.Canvas().Brush().SetColor(clBtnFace);
    b.Canvas().FillRect(Rect(0, 0, 3, 3));
    // Filling with a system colour stores its resolved RGB value.
    EXPECT_EQ(b.Canvas().Pixel(1, 1), ColorToRGB(clBtnFace));
}

TEST(Pictures, PngLoadsFromAnyExtensionAndBadFilesRaise)
{
    namespace fs = std::filesystem;
    // The process id in the folder name keeps runs at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("canvas-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TBitmap b(6, 4);
    b.Canvas().SetPixel(2, 1, clLime);
    const std::string png = (dir / "green.dat").string();
    b.SaveToFile((dir / "green.png").string());
    // The PNG is copied under a .dat name, so loading must go by the file's content, not its
    // extension.
    fs::copy_file(dir / "green.png", png, fs::copy_options::overwrite_existing);

    TPngImage p;
    p.LoadFromFile(png);
    EXPECT_EQ(p.Width(), 6);
    EXPECT_EQ(p.Height(), 4);
    EXPECT_EQ(p.Pixel(2, 1), clLime);
    EXPECT_EQ(p.Alpha(2, 1), 255);

    {
        std::ofstream bad(dir / "bad.dat");
        bad << "not a picture";
    }
    EXPECT_THROW(p.LoadFromFile((dir / "bad.dat").string()), EInvalidGraphic);
    EXPECT_THROW(p.LoadFromFile((dir / "missing.dat").string()), EInvalidGraphic);
    EXPECT_EQ(p.Width(), 6);  // unchanged by the failures

    TPicture picture;
    picture.Assign(p);
    EXPECT_EQ(picture.Width(), 6);
    TBitmap fromPng;
    // Assigning the PNG to a bitmap copies its pixels.
    fromPng.Assign(p);
    EXPECT_EQ(fromPng.Canvas().Pixel(2, 1), clLime);
    fs::remove_all(dir);
}

// Pixels handed over straight (not premultiplied) read back as they were, and
// as the PNG written of them loads: opaque, clear and half-transparent.
TEST(Pictures, PixelsSetDirectlyMatchThePngOfThem)
{
    namespace fs = std::filesystem;
    // Four RGBA pixels: opaque red, fully clear, then alpha 128 and alpha 51.
    const uint8_t rgba[] = {255, 0, 0, 255, 10, 20, 30, 0, 0, 0, 200, 128, 90, 160, 30, 51};
    TPngImage direct;
    direct.SetPixels(2, 2, rgba);
    ASSERT_EQ(direct.Width(), 2);
    ASSERT_EQ(direct.Height(), 2);
    EXPECT_EQ(direct.Pixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(direct.Alpha(0, 0), 255);
    EXPECT_EQ(direct.Alpha(1, 0), 0);
    EXPECT_EQ(direct.Alpha(0, 1), 128);

    const fs::path file = fs::temp_directory_path() / ("pixels-test-" + std::to_string(::getpid()) + ".png");
    // Saved and loaded again, so the values set directly can be compared with a PNG made of them.
    direct.SaveToFile(file.string());
    TPngImage loaded;
    loaded.LoadFromFile(file.string());
    fs::remove(file);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(direct.Pixel(x, y), loaded.Pixel(x, y)) << x << "," << y;
            EXPECT_EQ(direct.Alpha(x, y), loaded.Alpha(x, y)) << x << "," << y;
        }

    // A zero width leaves the picture empty.
    direct.SetPixels(0, 5, rgba);
    EXPECT_TRUE(direct.Empty());
}

// The forms' fonts: Tahoma and MS Sans Serif are Wine's metric-compatible
// files when installed (narrower than DejaVu Sans, which stands in for
// Verdana), and Chinese text in Tahoma still gets Noto CJK's glyphs.
TEST(Canvas, FormFontsAreTheMetricCompatibleOnesWithAChineseFallback)
{
    // Skipped when these font files are missing, since the expected family names would not match.
    if (!std::filesystem::exists("/usr/share/wine/fonts/tahoma.ttf")) GTEST_SKIP() << "fonts-wine is not installed";
    for (const char* name : {"Tahoma", "MS Sans Serif"}) EXPECT_EQ(QFontInfo(QFont(name)).family(), name);
    QFont bold("Tahoma");
    bold.setBold(true);
    EXPECT_EQ(QFontInfo(bold).family(), "Tahoma");
    EXPECT_TRUE(QFontInfo(bold).bold());
    EXPECT_EQ(QFontInfo(QFont("Verdana")).family(), "DejaVu Sans");

    auto draw = [](const char* font, const std::string& text, int* width = nullptr) {
        auto b = White(120, 40);
        b->Canvas().Font().SetName(font);
        b->Canvas().Font().SetSize(12);
        b->Canvas().Font().SetColor(clBlack);
        b->Canvas().TextOut(2, 2, text);
        if (width) *width = b->Canvas().TextWidth(text);
        return b;
    };
    // The cells of the system the layouts come from: Tahoma 8 pt 13 pixels
    // (ascent 11), and MS Sans Serif 8 pt, a bitmap font, drawn from its strike.
    for (const char* name : {"Tahoma", "MS Sans Serif"}) {
        auto b = White(120, 40);
        b->Canvas().Font().SetName(name);
        b->Canvas().Font().SetSize(8);
        // Both fonts give a 13-pixel cell at 8 pt.
        EXPECT_EQ(b->Canvas().TextHeight("Install"), 13) << name;
        b->Canvas().TextOut(2, 2, "Install");
        // More than 20 pixels of ink shows the text was actually drawn.
        EXPECT_GT(InkBox(b->Canvas()).Width(), 20) << name;
    }
    int tahoma = 0, dejavu = 0;
    draw("Tahoma", "VOL 40-500HZ", &tahoma);
    draw("DejaVu Sans", "VOL 40-500HZ", &dejavu);
    // The same text must come out narrower in Tahoma than in DejaVu Sans.
    EXPECT_LT(tahoma, dejavu);

    // The same glyphs as Noto CJK's, on Tahoma's baseline.
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";  // two CJK characters
    const auto inTahoma = draw("Tahoma", chinese);
    const auto inNoto = draw("Noto Sans CJK SC", chinese);
    const TRect a = InkBox(inTahoma->Canvas()), b = InkBox(inNoto->Canvas());
    ASSERT_GT(b.Width(), 20);
    // The ink boxes must match in size first; then every pixel is compared at the same offset
    // within each box.
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    int differ = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            differ += inTahoma->Canvas().Pixel(a.Left + x, a.Top + y) != inNoto->Canvas().Pixel(b.Left + x, b.Top + y);
    EXPECT_EQ(differ, 0);
}

// A picture sets its pixels as they are first drawn on or read, so every way
// of reading it must see what was drawn and black (or the last whole fill)
// elsewhere, whatever was drawn or read before. Each case runs its drawing on
// a fresh picture for every way of reading, against a model of its pixels.
namespace {

struct Model {
    int w, h;
    std::vector<TColor> px;
    // Every pixel starts black, like a new bitmap.
    Model(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_ * h_), clBlack) {}
    void Fill(TRect r, TColor c)
    {
        // Clipped to the model, as the canvas clips, so rectangles past the edges fill only what
        // lies inside.
        for (int y = std::max(0, r.Top); y < std::min(h, r.Bottom); ++y)
            for (int x = std::max(0, r.Left); x < std::min(w, r.Right); ++x) px[static_cast<size_t>(y * w + x)] = c;
    }
    void Resize(int nw, int nh)
    {
        // New area is black, and the overlap keeps its old pixels.
        Model next(nw, nh);
        for (int y = 0; y < std::min(h, nh); ++y)
            for (int x = 0; x < std::min(w, nw); ++x) next.px[static_cast<size_t>(y * nw + x)] = px[static_cast<size_t>(y * w + x)];
        *this = next;
    }
};

struct Step {
    enum Kind { Fill, Pixel, Size, Read, CopyOut } kind;
    // Pixel and Read use only Left and Top; Size and CopyOut use Right and Bottom as the width and
    // height.
    TRect r;
    TColor c = clBlack;
};

struct LazyCase {
    const char* name;
    int w, h;
    std::vector<Step> steps;
};

void Replay(TBitmap& b, Model& m, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::Fill:
            b.Canvas().Brush().SetColor(s.c);
            b.Canvas().FillRect(s.r);
            m.Fill(s.r, s.c);
            break;
        case Step::Pixel:
            b.Canvas().SetPixel(s.r.Left, s.r.Top, s.c);
            // A one-pixel rectangle, so the model uses the same Fill.
            m.Fill(Rect(s.r.Left, s.r.Top, s.r.Left + 1, s.r.Top + 1), s.c);
            break;
        case Step::Size:
            b.SetSize(s.r.Right, s.r.Bottom);
            m.Resize(s.r.Right, s.r.Bottom);
            break;
        case Step::Read:  // one pixel read on the way
            // A read part-way through can make the picture set its pixels early, and the later
            // steps must still give the model's result.
            EXPECT_EQ(b.Canvas().Pixel(s.r.Left, s.r.Top), m.px[static_cast<size_t>(s.r.Top * m.w + s.r.Left)]);
            break;
        case Step::CopyOut: {  // a copy of the whole picture to a smaller surface
            TBitmap box(s.r.Right, s.r.Bottom);
            // The whole picture is copied onto a smaller box and clipped to it, so box coordinates
            // index the model directly.
            box.Canvas().CopyRect(Rect(0, 0, b.Width(), b.Height()), b.Canvas(), Rect(0, 0, b.Width(), b.Height()));
            // A failing ASSERT ends only Replay; the test then goes on to its own checks.
            for (int y = 0; y < s.r.Bottom; ++y)
                for (int x = 0; x < s.r.Right; ++x)
                    ASSERT_EQ(box.Canvas().Pixel(x, y), m.px[static_cast<size_t>(y * m.w + x)]) << x << "," << y;
            break;
        }
        }
    }
}

}  // namespace

TEST(Canvas, APictureReadsWhatWasDrawnHoweverItIsRead)
{
    // The whole picture, used by several cases.
    const TRect all = Rect(0, 0, 40, 30);
    const std::vector<LazyCase> cases = {
        {"new", 40, 30, {}},
        {"a pixel on the last row", 40, 30, {{Step::Pixel, Rect(39, 29, 0, 0), clRed}}},
        {"a pixel read on the first row, then one drawn in the middle", 40, 30,
         {{Step::Read, Rect(0, 0, 0, 0)}, {Step::Pixel, Rect(5, 15, 0, 0), clBlue}}},
        {"whole fill, a pixel, whole rows from 10 down in another colour", 40, 30,
         {{Step::Fill, all, clRed}, {Step::Pixel, Rect(3, 2, 0, 0), clBlue}, {Step::Fill, Rect(-5, 10, 45, 31), clLime}}},
        {"whole rows filled over drawn rows", 40, 30,
         {{Step::Pixel, Rect(1, 25, 0, 0), clBlue}, {Step::Read, Rect(1, 25, 0, 0)}, {Step::Fill, Rect(0, 20, 40, 30), clYellow},
          {Step::Pixel, Rect(2, 28, 0, 0), clRed}}},
        {"part fill, whole rows, then a larger size", 40, 30,
         {{Step::Fill, all, clBlue}, {Step::Fill, Rect(5, 5, 10, 8), clWhite}, {Step::Fill, Rect(0, 20, 40, 30), clYellow},
          {Step::Size, Rect(0, 0, 50, 40)}}},
        {"smaller then larger again", 40, 30,
         {{Step::Fill, all, clRed}, {Step::Size, Rect(0, 0, 40, 10)}, {Step::Size, Rect(0, 0, 40, 30)}}},
        {"narrower, read, wider", 40, 30,
         {{Step::Fill, all, clRed}, {Step::Size, Rect(0, 0, 20, 30)}, {Step::Read, Rect(19, 3, 0, 0)}, {Step::Size, Rect(0, 0, 40, 30)}}},
        {"part filled before it was used, drawn inside and outside the part", 40, 30,
         {{Step::Fill, Rect(2, 5, 30, 25), clRed}, {Step::Pixel, Rect(10, 10, 0, 0), clBlue}, {Step::Pixel, Rect(35, 27, 0, 0), clLime}}},
        {"part fills over part fills", 40, 30,
         {{Step::Fill, Rect(0, 0, 30, 25), clRed}, {Step::Fill, Rect(0, 0, 30, 25), clLime}, {Step::Fill, Rect(5, 5, 10, 10), clWhite},
          {Step::Fill, Rect(0, 3, 35, 28), clBlue}}},
        {"part fill over rows partly used, copied out, then larger", 40, 30,
         {{Step::Pixel, Rect(1, 8, 0, 0), clBlue}, {Step::Fill, Rect(0, 0, 30, 28), clRed}, {Step::CopyOut, Rect(0, 0, 12, 14)},
          {Step::Fill, Rect(-3, 12, 20, 40), clYellow}, {Step::Size, Rect(0, 0, 50, 40)}}},
        {"part fill then whole rows below it", 40, 30,
         {{Step::Fill, Rect(0, 0, 30, 20), clRed}, {Step::Fill, Rect(0, 10, 40, 30), clLime}, {Step::Read, Rect(5, 5, 0, 0)}}},
        {"copied to a smaller surface, then drawn below what was copied", 40, 30,
         {{Step::Fill, all, clRed}, {Step::Pixel, Rect(4, 4, 0, 0), clBlue}, {Step::CopyOut, Rect(0, 0, 12, 8)},
          {Step::Pixel, Rect(6, 26, 0, 0), clLime}, {Step::CopyOut, Rect(0, 0, 40, 30)}}},
    };
    // Pixel reads on the bitmap itself, a CopyRect onto another bitmap, Draw onto another bitmap,
    // and a save followed by a PNG load.
    enum Way { Pixels, CopyTo, DrawOn, Saved };
    for (const LazyCase& k : cases)
        for (Way way : {Pixels, CopyTo, DrawOn, Saved}) {
            // The way prints as its number, 0 to 3, in the order of Way.
            SCOPED_TRACE(std::string(k.name) + ", read " + std::to_string(way));
            TBitmap b(k.w, k.h);
            Model m(k.w, k.h);
            Replay(b, m, k.steps);
            ASSERT_EQ(b.Width(), m.w);
            ASSERT_EQ(b.Height(), m.h);
            std::function<TColor(int, int)> at;
            // Made for every way but used only by CopyTo and DrawOn.
            TBitmap other(m.w, m.h);
            TPngImage png;
            switch (way) {
            case Pixels: at = [&](int x, int y) { return b.Canvas().Pixel(x, y); }; break;
            case CopyTo:
                other.Canvas().CopyRect(Rect(0, 0, m.w, m.h), b.Canvas(), Rect(0, 0, m.w, m.h));
                at = [&](int x, int y) { return other.Canvas().Pixel(x, y); };
                break;
            case DrawOn:
                other.Canvas().Draw(0, 0, b);
                at = [&](int x, int y) { return other.Canvas().Pixel(x, y); };
                break;
            case Saved: {
                const std::string file = (std::filesystem::temp_directory_path() / ("lazy-picture-" + std::to_string(getpid()) + ".png")).string();
                b.SaveToFile(file);
                png.LoadFromFile(file);
                std::filesystem::remove(file);
                at = [&](int x, int y) { return png.Pixel(x, y); };
                break;
            }
            }
            int wrong = 0;
            // Only the first three wrong pixels are reported, while wrong counts every one.
            for (int y = 0; y < m.h; ++y)
                for (int x = 0; x < m.w; ++x)
                    if (at(x, y) != m.px[static_cast<size_t>(y * m.w + x)] && ++wrong <= 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << " reads " << at(x, y);
            EXPECT_EQ(wrong, 0);
        }
}

TEST(Canvas, ALineToTheLargestRowShowsWhereItCrossesThePicture)
{
    TBitmap b(40, 30);
    TCanvas& c = b.Canvas();
    c.Pen().SetColor(clRed);
    c.MoveTo(5, 0);
    // The end lies far below the picture, and rows 0 to 29 must all be red at x = 5 and only
    // there.
    c.LineTo(5, 2147483646);
    for (int y : {0, 15, 29}) {
        EXPECT_EQ(c.Pixel(5, y), clRed) << y;
        EXPECT_EQ(c.Pixel(12, y), clBlack) << y;
    }
}
