#pragma once
// Colours, points and rectangles, the pen, brush and font, the canvas with its
// draw log, off-screen bitmaps and PNG pictures.
//
// The canvas follows the framework's drawing rules: LineTo leaves out its end
// pixel, FillRect leaves out the right and bottom edges, text cells and the
// gaps of dotted lines take the brush colour while the background mode is
// opaque (any brush change makes it opaque again), and Font.Size converts to a
// negative Font.Height at the canvas's resolution.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"

namespace platform {

// ---------------------------------------------------------------------------
// Colours: 0x00BBGGRR, red in the low byte. System colours are 0x80000000 plus
// the system colour index and resolve from the current palette when used.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<uint32_t>(index)); }
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

constexpr bool IsSystemColor(TColor c) { return (static_cast<uint32_t>(c) & 0xFF000000u) == 0x80000000u; }
// The plain 0x00BBGGRR value of a colour; system colours from the current
// palette (the skin's).
TColor ColorToRGB(TColor color);
constexpr TColor RGB(int r, int g, int b)
{
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

// ---------------------------------------------------------------------------
struct TPoint {
    int X = 0;
    int Y = 0;
    constexpr TPoint() = default;
    constexpr TPoint(int x, int y) : X(x), Y(y) {}
    friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom lie outside the rectangle, as in the framework.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    constexpr TRect() = default;
    constexpr TRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool Contains(const TPoint& p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

struct TSize {
    int cx = 0;
    int cy = 0;
    friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

constexpr TPoint Point(int x, int y) { return TPoint(x, y); }
constexpr TRect Rect(int l, int t, int r, int b) { return TRect(l, t, r, b); }
constexpr TRect Bounds(int l, int t, int w, int h) { return TRect(l, t, l + w, t + h); }

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// ---------------------------------------------------------------------------
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TPenMode { pmCopy, pmNot, pmXor, pmNotXor };
enum TBrushStyle { bsSolid, bsClear };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> styles)
    {
        for (TFontStyle s : styles) FBits |= Bit(s);
    }
    constexpr bool Contains(TFontStyle s) const { return (FBits & Bit(s)) != 0; }
    constexpr void Include(TFontStyle s) { FBits |= Bit(s); }
    constexpr void Exclude(TFontStyle s) { FBits &= static_cast<uint8_t>(~Bit(s)); }
    constexpr bool Empty() const { return FBits == 0; }
    friend constexpr bool operator==(const TFontStyles&, const TFontStyles&) = default;

private:
    static constexpr uint8_t Bit(TFontStyle s) { return static_cast<uint8_t>(1u << static_cast<unsigned>(s)); }
    uint8_t FBits = 0;
};

// Pen, brush and font tell their canvas or control when a value really
// changes through OnChange (not a program event). Copies take the values only.
class TPen : public TObject {
public:
    TPen() = default;
    TPen(const TPen& other) : TObject() { CopyValues(other); }
    TPen& operator=(const TPen& other);
    void Assign(const TPen& other) { *this = other; }

    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    int Width() const { return FWidth; }
    void SetWidth(int value);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle value);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode value);

    std::function<void()> OnChange;

private:
    void CopyValues(const TPen& o);
    void Changed();
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = psSolid;
    TPenMode FMode = pmCopy;
};

class TBrush : public TObject {
public:
    TBrush() = default;
    TBrush(const TBrush& other) : TObject() { CopyValues(other); }
    TBrush& operator=(const TBrush& other);
    void Assign(const TBrush& other) { *this = other; }

    TColor Color() const { return FColor; }
    // Setting a new colour makes a clear brush solid, as in the framework.
    void SetColor(TColor value);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle value);

    std::function<void()> OnChange;

private:
    void CopyValues(const TBrush& o);
    void Changed();
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

// A font. Height < 0 is the character height in pixels (without internal
// leading), Height > 0 the cell height; Size is in points at PixelsPerInch:
// setting it stores Height = -MulDiv(Size, PixelsPerInch, 72). Orientation
// is the angle of the text in tenths of a degree, counter-clockwise.
// Tahoma, Verdana and "MS Sans Serif" draw as DejaVu Sans; Chinese characters
// fall back to Noto Sans CJK.
class TFont : public TObject {
public:
    TFont() = default;
    TFont(const TFont& other) : TObject() { CopyValues(other); }
    TFont& operator=(const TFont& other);
    void Assign(const TFont& other) { *this = other; }
    // Name, Height, Color, Style and Orientation equal.
    bool operator==(const TFont& other) const;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& value);
    int Height() const { return FHeight; }
    void SetHeight(int value);
    int Size() const;
    void SetSize(int points);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles value);
    int Orientation() const { return FOrientation; }
    void SetOrientation(int tenthsOfDegree);
    int PixelsPerInch() const { return FPixelsPerInch; }
    // Changes the resolution Size works at; Height stays.
    void SetPixelsPerInch(int value) { FPixelsPerInch = value > 0 ? value : 96; }

    std::function<void()> OnChange;

private:
    void CopyValues(const TFont& o);
    void Changed();
    std::string FName = "Tahoma";
    int FHeight = -11;  // 8 points at 96 dpi
    TColor FColor = clWindowText;
    TFontStyles FStyle;
    int FOrientation = 0;
    int FPixelsPerInch = 96;
};

// ---------------------------------------------------------------------------
// The draw log: every drawing call of a canvas that logs, with its
// coordinates, text and the pen, brush and font it was drawn with.
enum class TDrawOp { MoveTo, LineTo, FillRect, Rectangle, Ellipse, Polygon, Polyline, TextOut, CopyRect, Draw, SetPixel };

struct TDrawPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    friend bool operator==(const TDrawPen&, const TDrawPen&) = default;
};
struct TDrawBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
    friend bool operator==(const TDrawBrush&, const TDrawBrush&) = default;
};
struct TDrawFont {
    std::string Name;
    int Height = 0;
    TColor Color = clBlack;
    TFontStyles Style;
    int Orientation = 0;
    friend bool operator==(const TDrawFont&, const TDrawFont&) = default;
};

class TCanvas;
struct TDrawCall {
    TDrawOp Op = TDrawOp::MoveTo;
    // MoveTo: the point; LineTo: from and to; Polygon, Polyline: the points;
    // TextOut, Draw: the top-left; SetPixel: the pixel.
    std::vector<TPoint> Points;
    // FillRect, Rectangle, Ellipse, CopyRect, Draw: the destination.
    TRect Rect;
    // CopyRect: the source rectangle and canvas.
    TRect SourceRect;
    const TCanvas* Source = nullptr;
    std::string Text;     // TextOut
    TColor Color = 0;     // SetPixel
    TDrawPen Pen;
    TDrawBrush Brush;
    TDrawFont Font;
    bool Opaque = true;   // background mode: text cells and dot gaps filled
    // One line, e.g. "LineTo (0,0)-(10,0) pen=#000000/1/solid".
    std::string ToString() const;
};

const char* DrawOpName(TDrawOp op);

// ---------------------------------------------------------------------------
enum TBkMode { bkTransparent = 1, bkOpaque = 2 };
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

class TBitmap;
class TPngImage;

class TCanvas : public TObject {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen& Pen() { return FPen; }
    TBrush& Brush() { return FBrush; }
    TFont& Font() { return FFont; }
    const TPen& Pen() const { return FPen; }
    const TBrush& Brush() const { return FBrush; }
    const TFont& Font() const { return FFont; }
    // The resolution Font.Size works at: 96, or the printer's.
    int PixelsPerInch() const;

    TPoint PenPos() const { return FPenPos; }
    void SetPenPos(const TPoint& p) { FPenPos = p; }
    void MoveTo(int x, int y);
    // From the pen position to (x, y) without the end pixel; (x, y) becomes
    // the pen position.
    void LineTo(int x, int y);
    void Polyline(const std::vector<TPoint>& points);
    // Fills Left..Right-1 x Top..Bottom-1 with the brush; no outline.
    void FillRect(const TRect& r);
    // Outline with the pen and inside with the brush, x1..x2-1 x y1..y2-1.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int x1, int y1, int x2, int y2);
    void Polygon(const std::vector<TPoint>& points);
    // Text with the top-left of its cell at (x, y), turned by Font.Orientation
    // around that point. While the background mode is opaque the cell (advance
    // width x ascent + descent) is filled with the brush colour first. The pen
    // position moves to (x + width, y).
    void TextOut(int x, int y, const std::string& text);
    int TextWidth(const std::string& text) const;
    // The cell height: ascent + descent.
    int TextHeight(const std::string& text) const;
    TSize TextExtent(const std::string& text) const;
    // Copies pixels from source (another canvas or this one); source pixels
    // outside the source's surface read black. Different sizes stretch.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    void Draw(int x, int y, const TBitmap& bitmap);
    void Draw(int x, int y, const TPngImage& picture);
    void StretchDraw(const TRect& dest, const TBitmap& bitmap);

    // The pixel's colour, or -1 outside the surface or on a canvas that cannot
    // be read back (the printer's).
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    // Transparent leaves text cells and dot gaps unpainted until the brush is
    // next changed.
    TBkMode BackgroundMode() const;
    void SetBackgroundMode(TBkMode mode);

    // The surface's size in pixels (0 x 0 when there is none).
    int SurfaceWidth() const;
    int SurfaceHeight() const;

    // Draw log.
    void SetLogging(bool on) { FLogging = on; }
    bool Logging() const { return FLogging; }
    const std::vector<TDrawCall>& DrawLog() const { return FLog; }
    void ClearLog() { FLog.clear(); }
    // Canvases created from now on log from the start (for tests that check
    // what a program draws on canvases it creates itself).
    static void SetLogNewCanvases(bool on);

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

private:
    void Log(TDrawCall call) const;
    TDrawCall Call(TDrawOp op) const;
    TPen FPen;
    TBrush FBrush;
    TFont FFont;
    TPoint FPenPos;
    bool FLogging = false;
    mutable std::vector<TDrawCall> FLog;
    std::unique_ptr<Impl> FImpl;
};

// The framework's SetBkMode on a canvas's device: returns the former mode.
int SetBkMode(TCanvas& canvas, int mode);

// ---------------------------------------------------------------------------
// An off-screen picture of a fixed pixel size, black when new.
class TBitmap : public TObject {
public:
    TBitmap();
    TBitmap(int width, int height);
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const;
    int Height() const;
    // Keeps the pixels that still fit; new ones are black.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, Height()); }
    void SetHeight(int height) { SetSize(Width(), height); }
    bool Empty() const { return Width() == 0 || Height() == 0; }
    TCanvas& Canvas();

    void Assign(const TBitmap& other);
    void Assign(const TPngImage& picture);
    // Any picture format the toolkit reads; a missing or bad file raises
    // EInvalidGraphic.
    void LoadFromFile(const std::string& fileName);
    // PNG unless the name ends in .bmp or .jpg; a failure raises EInOutError.
    void SaveToFile(const std::string& fileName) const;

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

private:
    std::unique_ptr<Impl> FImpl;
};

// A PNG picture (with transparency) loaded from a file of any extension or
// from memory. A missing or bad file raises EInvalidGraphic and leaves the
// picture as it was.
class TPngImage : public TObject {
public:
    TPngImage();
    ~TPngImage() override;
    TPngImage(const TPngImage&) = delete;
    TPngImage& operator=(const TPngImage&) = delete;

    void LoadFromFile(const std::string& fileName);
    void LoadFromMemory(const void* data, size_t size);
    // The picture from width * height pixels of 4 bytes each, red, green,
    // blue and opacity, not premultiplied: what a PNG of them would load as,
    // without encoding and decoding one.
    void SetPixels(int width, int height, const uint8_t* rgba);
    void SaveToFile(const std::string& fileName) const;
    void Assign(const TPngImage& other);
    int Width() const;
    int Height() const;
    bool Empty() const { return Width() == 0; }
    // The colour of a pixel and its opacity (0 transparent .. 255 opaque).
    TColor Pixel(int x, int y) const;
    int Alpha(int x, int y) const;

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

private:
    std::unique_ptr<Impl> FImpl;
};

// What a TImage shows: empty, a bitmap or a PNG picture (a copy).
class TPicture : public TObject {
public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    void Assign(const TPngImage& picture);
    void Assign(const TBitmap& bitmap);
    void Assign(const TPicture& other);
    void Clear();
    // A PNG picture or any other format the toolkit reads.
    void LoadFromFile(const std::string& fileName);
    int Width() const;
    int Height() const;
    bool Empty() const { return Width() == 0; }

    std::function<void()> OnChange;

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

private:
    std::unique_ptr<Impl> FImpl;
};

}  // namespace platform
