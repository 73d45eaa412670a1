/*
 * Reads a canvas's recorded draw calls back for tests: it picks calls by operation, turns each
 * call into a line of text, finds a given text, and works out where a drawn text's ink and cell
 * lie. CoveredTexts combines these pieces. It first records the area each call fills, then checks
 * every non-blank text's ink box against the fills of all later calls. TextBoxOf measures with a
 * scratch bitmap's canvas set to the text call's own font.
 */
#include "tests/support/DrawLog.h"

#include <cstdlib>

namespace testsupport {

using platform::TDrawCall;
using platform::TDrawOp;

std::vector<TDrawCall> CallsOf(const platform::TCanvas& canvas, TDrawOp op)
{
    std::vector<TDrawCall> out;
    for (const TDrawCall& c : canvas.DrawLog())
        if (c.Op == op) out.push_back(c);
    return out;
}

std::vector<std::string> LogLines(const platform::TCanvas& canvas)
{
    std::vector<std::string> out;
    for (const TDrawCall& c : canvas.DrawLog()) out.push_back(c.ToString());
    return out;
}

std::vector<std::string> TextsDrawn(const platform::TCanvas& canvas)
{
    std::vector<std::string> out;
    for (const TDrawCall& c : canvas.DrawLog())
        if (c.Op == TDrawOp::TextOut) out.push_back(c.Text);
    return out;
}

const TDrawCall* FindText(const platform::TCanvas& canvas, const std::string& text)
{
    for (const TDrawCall& c : canvas.DrawLog())
        if (c.Op == TDrawOp::TextOut && c.Text == text) return &c;
    return nullptr;
}

TextBox TextBoxOf(const platform::TDrawCall& t)
{
    // The 10 by 10 bitmap serves only as a ruler: once its canvas has the call's font name, height
    // and style, TextWidth and TextHeight measure the text as it was drawn.
    platform::TBitmap ruler(10, 10);
    ruler.Canvas().Font().SetName(t.Font.Name);
    ruler.Canvas().Font().SetHeight(t.Font.Height);
    ruler.Canvas().Font().SetStyle(t.Font.Style);
    const int length = ruler.Canvas().TextWidth(t.Text);
    const int depth = ruler.Canvas().TextHeight(t.Text);
    // Height may be negative, hence abs. For example, height -16 with TextHeight 19 gives bearing
    // 2 (trimmed at each end of the run) and leading 3 (the blank top).
    const int bearing = std::abs(t.Font.Height) / 8;
    const int leading = depth - std::abs(t.Font.Height);
    const platform::TPoint p = t.Points.at(0);
    // For text running downwards the length lies along +Y and the depth spreads left of the start
    // point, so the blank top is the strip from p.X - leading to p.X.
    if (t.Font.Orientation == 2700)
        return {platform::Rect(p.X - depth, p.Y + bearing, p.X - leading, p.Y + length - bearing),
                platform::Rect(p.X - depth, p.Y, p.X, p.Y + length)};
    return {platform::Rect(p.X + bearing, p.Y + leading, p.X + length - bearing, p.Y + depth),
            platform::Rect(p.X, p.Y, p.X + length, p.Y + depth)};
}

std::vector<std::string> CoveredTexts(const platform::TCanvas& canvas)
{
    using platform::TDrawOp;
    // b must be non-empty, so the default empty rectangles in fills never match. The strict
    // comparisons mean rectangles that only touch at an edge do not overlap.
    auto overlap = [](const platform::TRect& a, const platform::TRect& b) {
        return b.Left < b.Right && b.Top < b.Bottom && a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom &&
               b.Top < a.Bottom;
    };
    const auto& log = canvas.DrawLog();
    // The area each call fills, empty for calls that fill nothing.
    std::vector<platform::TRect> fills(log.size());
    for (size_t j = 0; j < log.size(); ++j) {
        const platform::TDrawCall& f = log[j];
        // An opaque text paints its whole cell, not just its ink.
        if (f.Op == TDrawOp::TextOut && f.Opaque) fills[j] = TextBoxOf(f).Cell;
        // A Rectangle counts only with a solid brush; every other call keeps an empty fill.
        if (f.Op == TDrawOp::FillRect || (f.Op == TDrawOp::Rectangle && f.Brush.Style == platform::bsSolid))
            fills[j] = f.Rect;
    }
    std::vector<std::string> covered;
    for (size_t k = 0; k < log.size(); ++k) {
        const platform::TDrawCall& t = log[k];
        // Empty and all-space texts are skipped, since find_first_not_of gives npos for both.
        if (t.Op != TDrawOp::TextOut || t.Text.find_first_not_of(' ') == std::string::npos) continue;
        const platform::TRect ink = TextBoxOf(t).Ink;
        // Only calls after k can paint over text k. A text covered by several calls is listed once
        // per covering call.
        for (size_t j = k + 1; j < log.size(); ++j)
            if (overlap(ink, fills[j])) covered.push_back(t.ToString() + "\n  covered by " + log[j].ToString());
    }
    return covered;
}

}  // namespace testsupport
