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

struct MapContext;

// A five-pointed star of outer radius 1, y downward, first point repeated:
// the centroid symbol, x values scaled by the pixel aspect.
using StarTable = std::array<double, 22>;

// What the symbols keep: the scaled star, and what lay under the pointer at
// the selected quake (a redraw forgets it).
struct SymbolState {
    StarTable star = unit_star();
    bool saved = false;
    Point corner;
    Image background;
    static StarTable unit_star();
};

// A magnitude below -9 tenths (no magnitude) is sized as 2.0; the width by
// the screen's pixel aspect.
SymbolSize quake_symbol_size(double pixel_aspect, char kind, int magnitude_tenths);

// Draws a quake's symbol at (x, y), map coordinates, with the kit (its
// origin on the map).  A colour below 0 or above 127 draws it hollow.  False
// and nothing drawn off the map (0 <= x <= W, 0 <= y <= H) or for a kind
// other than E, C and G.
bool draw_quake_symbol(MapContext& map, int x, int y, int magnitude_tenths, int colour, char kind);
// The same anywhere on the screen (screen pixels), for the legend.
bool draw_legend_symbol(MapContext& map, int x, int y, int magnitude_tenths, int colour, char kind);

// The star of the centroid symbol, its x values scaled by the pixel aspect
// (layout_map does it once; each call starts again from the unit star).
void scale_star_table(SymbolState& s, double pixel_aspect);

// Every record of the quake list, oldest first, then again one turn west
// or east when the view crosses the 180 degree meridian.
void plot_all_quakes(MapContext& map);

// The selected-quake pointer's saved background (a redraw forgets it).
void forget_highlight_background(MapContext& map);

// The overlay symbols 1-23 at (x, y) with size s in the painter's colour and
// line style; returns the kind, or 0 (nothing drawn) for a kind outside
// 1-23 or a negative size.
int draw_map_symbol(int kind, int size, int x, int y);
constexpr int kMapSymbolCount = 23;

}  // namespace kestra
