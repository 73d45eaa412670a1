/*
 * Lays out the main window. GridFor divides Panel2 into three columns and four rows.
 * AdjustMainForm moves the twelve captions and value panels into those cells and shows or hides
 * SeSkinToolBar2 by the active page. Then, for each of the two record views, it loads twelve
 * legend pictures and fits the view's panel, range button and track bar to its group box. It reads
 * and writes Form1's controls, so it needs the window built; the window's resize handler calls it.
 */
#include "recorder/FormAdjustment.h"

#include "platform/SysUtils.h"
#include "recorder/Language.h"
#include "recorder/Unit1.h"

namespace rekvar {

using namespace platform;

// Index k is the image offset: AdjustMainForm puts LegendFiles[k] into Image[first + k], so this
// order decides which picture sits beside which channel row.
const std::array<const char*, 12> LegendFiles = {
    "PenData\\green.dat",  "PenData\\red.dat",    "PenData\\blue.dat", "PenData\\maroon.dat",
    "PenData\\yellow.dat", "PenData\\red2.dat",   "PenData\\olive.dat", "PenData\\teal.dat",
    "PenData\\purple.dat", "PenData\\lime.dat",   "PenData\\aqua.dat", "PenData\\highlight.dat"};

// Captions sit 20% of a row height below the row's top, values 40%: with h = 100, row 2 gives
// caption top 20 + 200 = 220 and value top 40 + 200 = 240.
int GridGeometry::CaptionTop(int r) const { return static_cast<int>(Round(h * 0.2)) + r * h; }
int GridGeometry::ValueTop(int r) const { return static_cast<int>(Round(h * 0.4)) + r * h; }

// Integer division drops the remainder: a 1000 x 400 panel gives w = 333, h = 100 and x0 =
// Round(33.3) = 33, so the columns start at 33, 366 and 699.
GridGeometry GridFor(int panelWidth, int panelHeight)
{
    GridGeometry g;
    g.w = panelWidth / 3;
    g.h = panelHeight / 4;
    g.x0 = static_cast<int>(Round(g.w * 0.1));
    return g;
}

namespace {

// Loads the legend pictures into Image[first] .. Image[first + 11].
void LoadLegends(TForm1& f, int first)
{
    for (size_t k = 0; k < LegendFiles.size(); ++k) {
        // Image slots start at first, so the two calls fill 1..12 and 13..24 without overlap.
        TImage* image = f.Image[static_cast<size_t>(first) + k];
        try {
            TPngImage png;
            png.LoadFromFile(ProgramFolder() + NativePath(LegendFiles[k]));
            image->Picture().Assign(png);
        } catch (const Exception&) {
            image->Picture().Clear();
        }
    }
}

void PlaceView(TForm1& f, TPanel* panel, TControl* strip, TControl* range, TControl* track)
{
    // Insets the panel 5 px left and right, 16 px at the top below the group box caption and 5 px
    // at the bottom.
    panel->SetBounds(5, 16, f.GroupBox2->Width() - 10, f.GroupBox2->Height() - 21);
    range->SetTop(panel->Height() - 36);
    range->SetLeft(strip->Left() + 1);
    // The track starts at 29, past the 25-px legend, and ends at Width - 52, clear of the 50-px
    // strip.
    track->SetBounds(29, 4, panel->Width() - 81, track->Height());
}

}  // namespace

void AdjustMainForm()
{
    TForm1& f = *Form1;
    const GridGeometry g = GridFor(f.Panel2->Width(), f.Panel2->Height());
    for (int k = 0; k < 12; ++k) {
        // k runs row by row: k = 4 gives row 1, column 1. Labels are numbered 1..12 and value
        // panels 3..14, as CreatePages made them.
        const int r = k / 3, c = k % 3;
        f.Label[static_cast<size_t>(k + 1)]->SetLeft(g.Left(c));
        f.Label[static_cast<size_t>(k + 1)]->SetTop(g.CaptionTop(r));
        f.Panel[static_cast<size_t>(k + 3)]->SetLeft(g.Left(c));
        f.Panel[static_cast<size_t>(k + 3)]->SetTop(g.ValueTop(r));
    }
    // Any page other than 0 or 1 leaves the tool bar as it was.
    const int page = f.SeSkinPageControl1->ActivePageIndex();
    if (page == 0) f.SeSkinToolBar2->Hide();
    if (page == 1) f.SeSkinToolBar2->Show();

    // Record view gets Image[1..12], the open view Image[13..24], as firstImage is set in
    // CreatePages.
    LoadLegends(f, 1);
    PlaceView(f, f.Panel22, f.Pic5, f.SeSkinButton19, f.TrackBar1);
    LoadLegends(f, 13);
    PlaceView(f, f.Panel42, f.PaintBox2, f.SeSkinButton74, f.SeSkinTrackBar1);
}

}  // namespace rekvar
