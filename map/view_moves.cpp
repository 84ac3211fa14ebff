#include "map/view_moves.h"

namespace kestra {

void map_point_at(const MapView& view, Point p, double& latitude, double& longitude) {
    // x = trunc((lon - west) * x_scale + 0.5): pixel x stands for the
    // longitude west + x / x_scale, and likewise for y.
    longitude = view.west + p.x / view.x_scale;
    latitude = view.top + p.y / view.y_scale;
}

namespace {

// The edges with the latitude span `factor` times the current one and the
// point under `from` at `to`: in latitude exactly, in longitude for the new
// band's east-west scale.
ViewEdges moved(const MapView& view, int width, int height, Point from, Point to, double factor) {
    double latitude = 0, longitude = 0;
    map_point_at(view, from, latitude, longitude);
    ViewEdges e;
    const double span = (view.top - view.bottom) * factor;
    e.top = latitude + span * to.y / height;
    e.bottom = e.top - span;
    // The new band's longitude span, as set_view will make it; with no
    // usable band set_view refuses the edges anyway.
    const double k = weighted_mean_cosine(e.top, e.bottom);
    const double longitudes = k > 0 ? width * span / (height * k * view.pixel_aspect) : 0;
    e.central_meridian = longitude + longitudes * (0.5 - static_cast<double>(to.x) / width);
    return e;
}

}  // namespace

ViewEdges zoomed_around(const MapView& view, int width, int height, Point p, double factor) {
    return moved(view, width, height, p, p, factor);
}

ViewEdges dragged(const MapView& view, int width, int height, Point from, Point to) {
    return moved(view, width, height, from, to, 1.0);
}

ViewEdges centred_on(const MapView& view, double latitude, double longitude) {
    const double half = 0.5 * (view.top - view.bottom);
    return {latitude + half, latitude - half, longitude};
}

}  // namespace kestra
