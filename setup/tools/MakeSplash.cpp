// Draws the launcher's splash artwork (546 x 319) into a PNG file:
//   setup_make_splash data/setup/Splash.png
// The picture is kept in data/setup/; run this again after changing the art.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/Graphics.h"

using namespace platform;

namespace {

// Equals the client size that TForm1 sets and the size of its Image1.
constexpr int W = 546;
constexpr int H = 319;
constexpr double Pi = 3.14159265358979323846;

// Linear interpolation between two channel values, rounded to the nearest integer; for example,
// Mix(10, 20, 0.5) gives 15.
int Mix(int a, int b, double t) { return static_cast<int>(std::lround(a + (b - a) * t)); }

void Text(TCanvas& c, int x, int y, const std::string& text, int height, TColor color, bool bold = false)
{
    c.Font().SetName("DejaVu Sans");
    c.Font().SetHeight(-height);
    c.Font().SetColor(color);
    c.Font().SetStyle(bold ? TFontStyles{fsBold} : TFontStyles{});
    // Transparent mode lets the gradient show between the glyphs instead of a filled box behind
    // the text.
    c.SetBackgroundMode(bkTransparent);
    c.TextOut(x, y, text);
}

// One sample per pixel column gives width + 1 points, so the given number of full periods spans
// exactly width pixels; y grows downward, so a positive sine is drawn above mid.
void Wave(TCanvas& c, int left, int width, int mid, double amplitude, double cycles, double phase, TColor color)
{
    std::vector<TPoint> points;
    for (int x = 0; x <= width; ++x) {
        const double a = 2 * Pi * cycles * x / width + phase;
        points.emplace_back(left + x, mid - static_cast<int>(std::lround(amplitude * std::sin(a))));
    }
    c.Pen().SetColor(color);
    c.Pen().SetWidth(2);
    c.Polyline(points);
}

void Draw(TCanvas& c)
{
    // Night-blue background, darker at the top.
    for (int y = 0; y < H; ++y) {
        // t runs from 0 on the top row to 1 on row 318, so the colour goes from RGB(10, 26, 52) to
        // RGB(20, 58, 98).
        const double t = static_cast<double>(y) / (H - 1);
        c.Brush().SetColor(RGB(Mix(10, 20, t), Mix(26, 58, t), Mix(52, 98, t)));
        c.FillRect(Rect(0, y, W, y + 1));
    }

    // Name and products.
    Text(c, 24, 20, "QUIRN", 40, RGB(255, 255, 255), true);
    c.Brush().SetColor(RGB(240, 170, 40));
    // An accent bar 160 pixels wide and 3 high, under the name.
    c.FillRect(Rect(26, 74, 186, 77));
    Text(c, 24, 88, "TLM7402 Zenta", 20, RGB(235, 242, 250), true);
    Text(c, 24, 114, "Power Analyzer", 16, RGB(200, 216, 236));
    Text(c, 24, 140, "Ovindra PC software \xC2\xB7 USB driver \xC2\xB7 manual", 11, RGB(140, 170, 205));

    // A measurement screen: grid, a voltage and a current wave.
    const TRect scope = Rect(24, 172, 296, 292);
    c.Brush().SetColor(RGB(8, 20, 38));
    c.Pen().SetColor(RGB(52, 86, 128));
    c.Pen().SetWidth(1);
    c.Rectangle(scope);
    c.Pen().SetColor(RGB(26, 48, 78));
    // Grid lines every 34 pixels across and every 30 down; they stop one pixel inside the frame so
    // they never overwrite its border.
    for (int x = scope.Left + 34; x < scope.Right - 1; x += 34) {
        c.MoveTo(x, scope.Top + 1);
        c.LineTo(x, scope.Bottom - 1);
    }
    for (int y = scope.Top + 30; y < scope.Bottom - 1; y += 30) {
        c.MoveTo(scope.Left + 1, y);
        c.LineTo(scope.Right - 1, y);
    }
    // (172 + 292) / 2 = 232.
    const int mid = (scope.Top + scope.Bottom) / 2;
    // Both traces are 264 pixels wide, inset 4 pixels on each side; amplitude 44 around 232 keeps
    // the voltage between y 188 and 276, inside the frame, and the current trace is shifted by 0.6
    // radian.
    Wave(c, scope.Left + 4, scope.Width() - 8, mid, 44, 2, 0, RGB(240, 170, 40));
    Wave(c, scope.Left + 4, scope.Width() - 8, mid, 26, 2, -0.6, RGB(80, 210, 230));

    // The panel the buttons sit on.
    c.Brush().SetColor(RGB(22, 52, 92));
    c.Pen().SetColor(RGB(60, 110, 165));
    c.Rectangle(312, 84, 537, 296);
    Text(c, 328, 94, "\xE5\xAE\x89\xE8\xA3\x85 / Setup", 14, RGB(235, 242, 250), true);
    c.Pen().SetColor(RGB(60, 110, 165));
    c.MoveTo(328, 246);
    c.LineTo(521, 246);

    // Footer.
    Text(c, 24, 298, "Measuring instruments software package", 10, RGB(110, 140, 178));
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 for wrong usage, 1 when drawing or saving throws.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    // The offscreen platform lets the tool run without a display; overwrite 0 keeps any value
    // already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication app(argc, argv);
    try {
        TBitmap bitmap(W, H);
        Draw(bitmap.Canvas());
        bitmap.SaveToFile(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
