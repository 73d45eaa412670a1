#pragma once
// What the display tests share: a logging canvas, the display settings they
// draw with, and look-ups in the draw log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analyser/files/DataRecords.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/Graphics.h"

namespace displaytest {

using platform::TDrawCall;
using platform::TDrawOp;

// Distinct colours, so that every call tells what it belongs to.
constexpr platform::TColor kBackground = 0x101010;
constexpr platform::TColor kScale = 0x808080;
constexpr platform::TColor kVoltage = 0x0000FF;
constexpr platform::TColor kCurrent = 0x00FF00;
constexpr platform::TColor kPower = 0xFF00FF;

inline ovindra::DisplayControlType Settings(int thdIndex = 0, bool power = false, int penWidth = 2)
{
    ovindra::DisplayControlType d{};
    d.BackgroundColor = kBackground;
    d.ScaleColor = kScale;
    d.VoltageColor = kVoltage;
    d.CurrentColor = kCurrent;
    d.PowerColor = kPower;
    d.PowerDisplay_Display = power;
    d.PenWidth = penWidth;
    d.Display_THD_Index = thdIndex;
    d.Font1 = 8;  // 11 pixels
    d.Font2 = 10; // 13
    d.Font3 = 11; // 15
    d.Font4 = 12; // 16
    d.Font5 = 14;
    d.Font6 = 16; // 21
    return d;
}

// A bitmap whose canvas logs, filled with the background as the page does.
struct LoggingCanvas {
    std::unique_ptr<platform::TBitmap> Bitmap = std::make_unique<platform::TBitmap>(1200, 700);
    platform::TCanvas& C = Bitmap->Canvas();
    LoggingCanvas()
    {
        C.Brush().SetColor(kBackground);
        C.FillRect(platform::TRect(0, 0, 1200, 700));
        C.SetLogging(true);
    }
    const std::vector<TDrawCall>& Log() const { return C.DrawLog(); }

    std::vector<const TDrawCall*> Calls(TDrawOp op) const
    {
        std::vector<const TDrawCall*> out;
        for (const TDrawCall& c : Log())
            if (c.Op == op) out.push_back(&c);
        return out;
    }
    // Every text drawn with exactly this content.
    std::vector<const TDrawCall*> Texts(const std::string& text) const
    {
        std::vector<const TDrawCall*> out;
        for (const TDrawCall* c : Calls(TDrawOp::TextOut))
            if (c->Text == text) out.push_back(c);
        return out;
    }
    // The last text drawn with its top-left at (x, y), or null.
    const TDrawCall* TextAt(int x, int y) const
    {
        const TDrawCall* found = nullptr;
        for (const TDrawCall* c : Calls(TDrawOp::TextOut))
            if (c->Points.at(0) == platform::TPoint(x, y)) found = c;
        return found;
    }
    // Lines as drawn segments, for the line calls whose pen has this colour.
    std::vector<const TDrawCall*> Lines(platform::TColor penColor) const
    {
        std::vector<const TDrawCall*> out;
        for (const TDrawCall* c : Calls(TDrawOp::LineTo))
            if (c->Pen.Color == penColor) out.push_back(c);
        return out;
    }
    bool HasText(const std::string& text) const { return !Texts(text).empty(); }
};

// "text at (x, y)" or "nothing at (x, y)", for readable failures.
inline std::string TextAtDescription(const LoggingCanvas& canvas, int x, int y)
{
    const TDrawCall* c = canvas.TextAt(x, y);
    return c ? "\"" + c->Text + "\"" : std::string("nothing");
}

inline ovindra::SamplingDataType ZeroMeasurement()
{
    ovindra::SamplingDataType data{};
    return data;
}

}  // namespace displaytest
