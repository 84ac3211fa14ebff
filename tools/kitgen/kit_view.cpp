#include "tools/kitgen/kit_view.h"

#include <algorithm>
#include <cmath>

#include "map/graticule.h"
#include "map/view.h"

namespace kestra::kitgen {

namespace {

// Map pixels above a parallel that its label takes (the map font's 8 rows,
// drawn from the row above the line) and one more.
constexpr int kPoleLabelRoom = 9;

// The longitude span of a view with these edges, or 0 when it is refused.
double span_of(double top, double bottom, double central) {
    KitScreen s;
    if (!install_kit_view(s, top, bottom, central)) return 0;
    return s.view.longitude_span;
}

// Whether, in the installed view, a parallel's label (upright, at the left
// edge) and a meridian's (upward from the bottom edge) would overlap: the
// lower left corner, where the two rows of labels meet.
bool corner_labels_meet(const KitScreen& screen, double interval) {
    constexpr int kAdvance = 5, kHeight = 8;  // the map font's cell
    const MapView& v = screen.view;
    const MapRect& r = screen.rect;
    const bool minutes = interval != std::trunc(interval);
    double s = std::trunc(v.west / interval) * interval;
    while (s < v.west) s += interval;
    for (; s < v.east; s += interval) {
        const int x = to_screen(v, v.top, s).x;
        const int length = static_cast<int>(graticule_label(s, minutes).size()) * kAdvance;
        // The meridian's label: x - 1 - kHeight .. x - 1 across, H - 1 -
        // length .. H - 1 down.
        double p = std::trunc(v.bottom / interval) * interval;
        while (p < v.bottom) p += interval;
        for (; p <= v.top; p += interval) {
            const int y = to_screen(v, p, v.west).y;
            const int width = static_cast<int>(graticule_label(p, minutes).size()) * kAdvance;
            const bool across = x - 1 - kHeight <= 2 + width && x - 1 >= 2;
            const bool down = y - 1 - kHeight <= r.height - 1 && y - 1 >= r.height - 1 - length;
            if (across && down) return true;
        }
    }
    return false;
}

}  // namespace

bool install_kit_view(KitScreen& screen, double top, double bottom, double central) {
    // 80 x 30 cells of 8 x 16 pixels, the menu bar shown; 640 / 480 x 0.75.
    screen.rect = map_rect_for(80, 30, 8, 16, true);
    screen.view.pixel_aspect = 1.0;
    return set_view(screen.view, screen.rect, top, bottom, central);
}

double graticule_spacing(double longitude_span, double latitude_span) {
    static constexpr double kSteps[] = {
        1.0 / 60, 2.0 / 60, 5.0 / 60, 10.0 / 60, 0.25, 0.5, 1, 2, 3, 5, 10, 15, 20, 30, 45, 60, 90};
    const double longer = std::max(longitude_span, latitude_span);
    for (double step : kSteps)
        if (longer / step <= 8.5) return step;
    return 90;
}

bool fit_kit_view(double west, double east, double south, double north, double margin,
                  char resolution, KitView& v, std::string& error) {
    if (!(west < east && east - west <= 360 && south < north && south >= -90 && north <= 90)) {
        error = "the region must be WEST/EAST/SOUTH/NORTH in degrees, west < east, south < north";
        return false;
    }
    if (!(margin >= 0 && margin <= 10)) {
        error = "the margin must be between 0 and 10";
        return false;
    }
    const double centre = 0.5 * (west + east), middle = 0.5 * (south + north);
    const double wanted = east - west;
    double half = 0.5 * (north - south);
    if (span_of(middle + half, middle - half, centre) < wanted) {
        // Too narrow for the region's width: a taller band (beyond the poles
        // if need be, as for the whole world) makes the view wider.
        double low = half, high = half;
        while (span_of(middle + high, middle - high, centre) < wanted && high < 1000) high *= 2;
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (low + high);
            (span_of(middle + mid, middle - mid, centre) < wanted ? low : high) = mid;
        }
        half = high;
        v.top = middle + half;
        v.bottom = middle - half;
        // A band beyond both poles keeps above the north pole only the room
        // of its parallel's label and gives the rest to the south, where the
        // scale bar is drawn: the bar and its text lie beyond the south pole,
        // on the map's background, not over Antarctica.
        KitScreen band;
        if (v.top > 90 && v.bottom < -90 && install_kit_view(band, v.top, v.bottom, centre)) {
            const double top = 90 + kPoleLabelRoom * (v.top - v.bottom) / band.rect.height;
            if (top < v.top) {
                v.bottom -= v.top - top;
                v.top = top;
            }
        }
    } else {
        v.top = north;
        v.bottom = south;
    }
    v.central = centre;
    KitScreen screen;
    if (!install_kit_view(screen, v.top, v.bottom, v.central)) {
        error = "the region gives no map view";
        return false;
    }
    // Where the graticule's labels would meet in the lower left corner (a
    // parallel on the bottom edge, a meridian near the left one), the view
    // moves east or west by a little while the region still fits across it;
    // failing that, it is made a little taller.
    auto meet = [&] {
        const MapView& m = screen.view;
        const double shown = std::min(m.top, 90.0) - std::max(m.bottom, -90.0);
        return corner_labels_meet(screen, graticule_spacing(m.longitude_span, shown));
    };
    if (meet()) {
        const double span = screen.view.longitude_span, slack = 0.5 * (span - wanted);
        bool moved = false;
        for (int i = 1; i <= 20 && !moved; ++i) {
            for (double shift : {0.01 * i * span, -0.01 * i * span}) {
                if (std::fabs(shift) > slack) continue;
                install_kit_view(screen, v.top, v.bottom, centre + shift);
                if (!meet()) {
                    v.central = centre + shift;
                    moved = true;
                    break;
                }
            }
        }
        install_kit_view(screen, v.top, v.bottom, v.central);
        for (int i = 0; !moved && i < 8 && meet(); ++i) {
            const double more = 0.02 * (v.top - v.bottom);
            if (!install_kit_view(screen, v.top + more, v.bottom - more, v.central)) break;
            v.top += more;
            v.bottom -= more;
        }
    }
    install_kit_view(screen, v.top, v.bottom, v.central);
    const MapView& m = screen.view;
    // The view's own edges, about the centre as asked (not turned into
    // -180..180), so that the data stay beside the region.
    v.west = v.central - 0.5 * m.longitude_span;
    v.east = v.central + 0.5 * m.longitude_span;
    // The data reach the margin beyond the region, and at least to the
    // view's edges (a region taller than the map's shape gives a wider view).
    const double shown_top = std::min(v.top, 90.0), shown_bottom = std::max(v.bottom, -90.0);
    const double width = m.longitude_span, height = shown_top - shown_bottom;
    const double dw = margin * (east - west), dh = margin * (north - south);
    v.data.west = std::min(west - dw, v.west);
    v.data.east = std::max(east + dw, v.east);
    if (v.data.east - v.data.west >= 360) {
        v.data.west = v.central - 180;
        v.data.east = v.central + 180;
    }
    v.data.south = std::max(-90.0, std::min(south - dh, shown_bottom));
    v.data.north = std::min(90.0, std::max(north + dh, shown_top));

    // Kilometres a pixel at this view; the resolution whose detail is about a
    // pixel two zooms in, and islands and lakes below a pixel there left out.
    const double km_per_pixel = (v.top - v.bottom) * kKmPerDegree / screen.rect.height;
    const double detail = km_per_pixel / 4;
    if (resolution) {
        v.resolution = resolution;
    } else {
        v.resolution = detail >= 25 ? 'c' : detail >= 5 ? 'l' : detail >= 1 ? 'i' : 'h';
    }
    const double area = km_per_pixel * km_per_pixel / 4;
    v.min_area_km2 = v.resolution == 'h' || v.resolution == 'f' || area < 1 ? 0 : std::round(area);
    v.graticule = graticule_spacing(width, height);
    v.states = width <= 120;
    return true;
}

}  // namespace kestra::kitgen
