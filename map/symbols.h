// Quake symbols and plotting: the size of a quake's symbol by its kind and
// magnitude, the three symbols (ellipse for an epicentre, star for a
// centroid, diamond for a ground-motion datum point), the plot of the whole
// list and of one quake, the selected-quake pointer, and the 23 small
// symbols of the symbol overlay files.
#pragma once

#include <array>
#include <cstdint>

#include "platform/painter.h"

namespace kestra {

struct SymbolSize {
    int w = 0, h = 0;
    friend bool operator==(const SymbolSize&, const SymbolSize&) = default;
};

// A magnitude below -9 tenths (no magnitude) is sized as 2.0.
SymbolSize quake_symbol_size(char kind, int magnitude_tenths);

// Draws a quake's symbol at (x, y), map coordinates, with the kit (its
// origin on the map).  A colour below 0 or above 127 draws it hollow.  False
// and nothing drawn off the map (0 <= x <= W, 0 <= y <= H) or for a kind
// other than E, C and G.
bool draw_quake_symbol(int x, int y, int magnitude_tenths, int colour, char kind);

// The star of the centroid symbol, its x values scaled by the pixel aspect
// (layout_map does it once; each call starts again from the unit star).
void scale_star_table(double pixel_aspect);
const std::array<double, 22>& star_table();  // x0, y0, x1, y1, ...

// Every record of the quake list, oldest first, then again one turn west
// or east when the view crosses the 180 degree meridian.
void plot_all_quakes();

// The selected-quake pointer's saved background (a redraw forgets it).
void forget_highlight_background();
bool highlight_background_saved();

// The overlay symbols 1-23 at (x, y) with size s in the painter's colour and
// line style; returns the kind, or 0 (nothing drawn) for a kind outside
// 1-23 or a negative size.
int draw_map_symbol(int kind, int size, int x, int y);
constexpr int kMapSymbolCount = 23;

// Forgets the star scaling and the highlight, for tests.
void reset_symbols();

}  // namespace kestra
