#pragma once
// The main window's layout: the 4 x 3 live-value grid, the two record-view
// panels and their legend pictures.
#include <array>
#include <string>

namespace rekvar {

// The legend picture of each channel A..L, relative to the program folder.
extern const std::array<const char*, 12> LegendFiles;

// Places the grid and the view panels and loads the 24 legend pictures; a
// picture that cannot be loaded leaves its image empty.
void AdjustMainForm();

// The grid's geometry for a Panel2 of the given size: left edge of column c,
// top of the captions and of the value panels of row r.
struct GridGeometry {
    int w = 0, h = 0, x0 = 0;
    int Left(int c) const { return x0 + c * w; }
    int CaptionTop(int r) const;
    int ValueTop(int r) const;
};
GridGeometry GridFor(int panelWidth, int panelHeight);

}  // namespace rekvar
