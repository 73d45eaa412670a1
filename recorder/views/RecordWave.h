#pragma once
// The two record views, the live one (LiveRecord, names Rec...) and the
// opened one (OpenRecord, names Open...): their state, the off-screen
// pictures they are drawn into and the complete redraw of each.
//
// A redraw paints the trace picture (background, dotted grid, the traces of
// the shown channels and their out-of-range triangles) and the scale picture
// (percent scale and, in a widened strip, AVG, Max and Min of every channel),
// writes status-bar panels 2 to 6 and moves the legend images to the newest
// drawn points; the paint boxes only ever copy the pictures.
//
// Both views are drawn by one routine, DrawWave, which works on explicit
// inputs (the pictures, the boxes' sizes, the record set's samples); the
// two entry points DrawRecordWave and DrawOpenRecordWave gather those from
// the main window and the record sets. Bad samples never raise: a NaN sample
// ("no value") gets no point, so the trace breaks there, and statistics
// leave it out; anything else is clamped far beyond the edge so its triangle
// shows.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace rekvar {

constexpr int ViewChannelCount = 12;
constexpr int ZoomStepCount = 17;

// One view's state. The program-wide names below refer into the two
// instances, so the controls and the recording use the names they know.
struct RecordViewState {
    int32_t DisplayStep = 1;  // samples from one pixel column to the next
    int32_t ScrollPos = 0;    // samples from the newest one back to the one at x = 0
    int32_t RangeMode = 0;    // 0 positive, 1 positive and negative, 2 negative
    int32_t GridPhase = 0;    // 0..19, added to the vertical grid lines' x (live view only)
    uint8_t ZoomIndex[ViewChannelCount] = {};
    float ZoomFactor[ViewChannelCount] = {};
    bool ShowChannel[ViewChannelCount] = {};
    bool OffTop[ViewChannelCount] = {};     // set by each redraw with data
    bool OffBottom[ViewChannelCount] = {};
};
extern RecordViewState LiveViewState;
extern RecordViewState OpenViewState;

extern int32_t& RecDisplayStep;
extern int32_t& RecScrollPos;
extern int32_t& RecRangeMode;
extern int32_t& RecGridPhase;
extern uint8_t (&RecZoomIndex)[ViewChannelCount];
extern float (&RecZoomFactor)[ViewChannelCount];
extern bool (&RecShowChannel)[ViewChannelCount];
extern bool (&RecOffTop)[ViewChannelCount];
extern bool (&RecOffBottom)[ViewChannelCount];

extern int32_t& OpenDisplayStep;
extern int32_t& OpenScrollPos;
extern int32_t& OpenRangeMode;
extern uint8_t (&OpenZoomIndex)[ViewChannelCount];
extern float (&OpenZoomFactor)[ViewChannelCount];
extern bool (&OpenShowChannel)[ViewChannelCount];
extern bool (&OpenOffTop)[ViewChannelCount];
extern bool (&OpenOffBottom)[ViewChannelCount];

// Zoom factors by zoom index, 0.05 .. 10000.
extern const float ZoomScaleTable[ZoomStepCount];
constexpr platform::TColor WaveBackColor = platform::clBlack;
constexpr platform::TColor WaveGridColor = platform::clWhite;

// Channel table, A to L: trace colour, the triangles' offset from the right
// edge, and the name written beside the statistics.
extern const platform::TColor ChannelTraceColor[ViewChannelCount];
extern const int32_t ChannelMarkOffset[ViewChannelCount];
extern const char* const ChannelStatName[ViewChannelCount];

// The row held in TraceY for a point without a value (a NaN sample).
constexpr int32_t NoTraceRow = INT32_MIN;

// Working storage of the redraws (one point per pixel column, as long as the
// screen was wide at start), shared by both views.
extern std::vector<int32_t> TraceY[ViewChannelCount];
extern std::vector<float> TraceValue[ViewChannelCount];

// An off-screen picture: its bitmap and canvas, and the rectangle every fill
// and copy covers (the screen's size at start). Lives until the program ends.
struct OffscreenPic {
    platform::TRect Rect;
    platform::TBitmap* Bitmap = nullptr;
    platform::TCanvas* Canvas = nullptr;
};
extern OffscreenPic RecWavePic;
extern OffscreenPic OpenWavePic;
extern OffscreenPic RecScalePic;
extern OffscreenPic OpenScalePic;

// Creates the four pictures for the screen's size and gives both views and
// the shared drawing state their start values. The trace pictures are at
// least 2400 x 1600 and never smaller than the screen.
void InitRecordViews();
// The same for a given screen size.
void InitRecordViewsFor(int screenWidth, int screenHeight);

// What a redraw reads of a record set.
struct WaveData {
    bool FileValid = false;
    int32_t Count = 0;  // rows in the set (n)
    std::array<const float*, ViewChannelCount> Channels{};  // each holding Count samples
    const double* TimeStamps = nullptr;
    std::array<const std::string*, ViewChannelCount> Units{};  // null reads as no unit
};

// Where and how large a view is drawn.
struct WaveFrame {
    OffscreenPic* WavePic = nullptr;
    OffscreenPic* ScalePic = nullptr;
    int W = 0, H = 0;    // trace paint box
    int PW = 0, PH = 0;  // scale strip
    const char* StepText = "Dispaly Step:";
    // Background of each channel's name in the statistics.
    std::array<platform::TColor, ViewChannelCount> NameColors{};
};

// What a redraw leaves for the window: with data, the texts of status panels
// 2 to 6 and the new tops of the shown channels' legend images.
struct WaveResult {
    bool HasData = false;
    std::array<std::string, 5> Status;
    std::array<bool, ViewChannelCount> LegendMoved{};
    std::array<int, ViewChannelCount> LegendTop{};
};

// Draws one view completely into the frame's two pictures; changes no view
// state but the out-of-range flags, and never raises for sample values.
WaveResult DrawWave(RecordViewState& view, const WaveData& data, const WaveFrame& frame);

// One channel's trace on a trace picture's canvas: a polyline of width 2
// through (j, Y[j]), broken at every point whose row is NoTraceRow, and the
// filled triangles for OffTop (at the top edge) and OffBottom (at the bottom
// edge) MarkOffset pixels from the right edge. Returns the top for the
// channel's 14-pixel legend image, centred on the newest point with a value
// (Y[j] - 7), or NoTraceRow when no point has one.
int32_t PlotTrace(platform::TCanvas& Canvas, int32_t Width, int32_t Height, platform::TColor Colour, int32_t Count,
                  const int32_t* Y, bool OffTop, bool OffBottom, int32_t MarkOffset);

// The date-and-time text of a time stamp, empty for one that is not finite
// or lies outside the years 1 to 9999.
bool IsShowableTime(double t);
std::string TimeStampText(double t);

// Redraws the live view from LiveRecord, the opened view from OpenRecord. A
// view with no samples whose box is hidden is drawn when next needed:
// ReadyRecordView draws such a view (and shows it) and says whether it did.
void DrawRecordWave();
void DrawOpenRecordWave();
bool ReadyRecordView(bool opened);

}  // namespace rekvar
