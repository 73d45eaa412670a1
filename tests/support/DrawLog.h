#pragma once
// Reading canvases' draw logs in tests: the calls of one kind, their lines of
// text, the texts drawn, and logging switched on for canvases a program makes
// itself.
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace testsupport {

// The calls of one kind, in order.
std::vector<platform::TDrawCall> CallsOf(const platform::TCanvas& canvas, platform::TDrawOp op);
// Every call as a line of text (TDrawCall::ToString).
std::vector<std::string> LogLines(const platform::TCanvas& canvas);
// The texts drawn by TextOut, in order.
std::vector<std::string> TextsDrawn(const platform::TCanvas& canvas);
// The first TextOut of exactly this text, or null.
const platform::TDrawCall* FindText(const platform::TCanvas& canvas, const std::string& text);

// Where a drawn text puts its ink, measured with its own font: its cell less
// the font's blank top (internal leading) and the side bearings at its ends
// (an eighth of the character height); for text turned to run downwards, the
// same turned. Cell is the whole text cell an opaque text fills.
struct TextBox {
    platform::TRect Ink;
    platform::TRect Cell;
};
TextBox TextBoxOf(const platform::TDrawCall& text);

// Texts (not blank) whose ink a later call covers with a fill: an opaque text
// cell, a filled rectangle. Each as "<text call>\n  covered by <call>".
std::vector<std::string> CoveredTexts(const platform::TCanvas& canvas);

// Canvases created while an instance lives log from the start.
class LogNewCanvases {
public:
    LogNewCanvases() { platform::TCanvas::SetLogNewCanvases(true); }
    ~LogNewCanvases() { platform::TCanvas::SetLogNewCanvases(false); }
    LogNewCanvases(const LogNewCanvases&) = delete;
    LogNewCanvases& operator=(const LogNewCanvases&) = delete;
};

}  // namespace testsupport
