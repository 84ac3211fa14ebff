// The view of a map kit, as the monitor shows it on its 640 x 480 screen:
// the smallest view centred on the region asked for that holds all of it,
// the wider box of data around it (for zooming out), the GSHHG resolution
// and the smallest feature worth keeping at that scale, and a graticule
// spacing that draws a handful of lines each way.
#pragma once

#include <string>

#include "map/kit.h"
#include "map/view.h"
#include "tools/kitgen/kit_land.h"

namespace kestra::kitgen {

struct KitView {
    double top = 0, bottom = 0, central = 0;  // the configured view
    double west = 0, east = 0;                // its edges on the screen
    GeoBox data;                              // where the kit's data reach
    char resolution = 'h';                    // GSHHG: c l i h f
    double min_area_km2 = 0;                  // smaller islands and lakes are left out
    double graticule = 1;                     // degrees between lines
    bool states = true;                       // state borders (not for a view of the world)
};

// The monitor's map on its 640 x 480 screen: the rectangle, a view on it,
// and the kit, whose map font gives the labels' widths.
struct KitScreen {
    MapRect rect;
    MapView view;
    Kit kit;
};

// Installs the map rectangle of the 640 x 480 screen and the view (top,
// bottom, central meridian), as the monitor does at start-up; false when
// the view is refused.
bool install_kit_view(KitScreen& screen, double top, double bottom, double central);

// The kit view of the region west/east/south/north with data reaching
// `margin` times the region's size beyond each edge (and at least to the
// view's edges): centred on the region, except that a view reaching beyond
// both poles leaves its spare room below the south pole (under the scale
// bar), and that the view moves a little where the graticule's corner
// labels would meet.  `resolution` 0 chooses one from the view.  False,
// with a reason, for a region that gives no view.
bool fit_kit_view(double west, double east, double south, double north, double margin,
                  char resolution, KitView& view, std::string& error);

// The round spacing (from a minute up to 90 degrees) that draws at most
// about eight lines across the longer side of a view this wide and high.
double graticule_spacing(double longitude_span, double latitude_span);

}  // namespace kestra::kitgen
