#include "tests/support/DrawLog.h"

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

}  // namespace testsupport
