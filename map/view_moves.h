// The view changes the mouse makes, as new edges for set_view: a zoom by
// the View menu's step around a point of the map (the point under the
// pointer stays under it), a move of the view by a drag, and the view
// centred on a point.  Pure: the current view and the map's size in, the
// new top, bottom and central meridian out; nothing is installed here.
#pragma once

#include "map/view.h"
#include "platform/painter.h"

namespace kestra {

struct ViewEdges {
    double top = 0, bottom = 0, central_meridian = 0;
};

// The point (latitude, longitude) whose pixel is `p` (map coordinates,
// relative to the map rectangle's top-left corner); the inverse of
// to_screen for the middle of the pixel.
void map_point_at(const MapView& view, Point p, double& latitude, double& longitude);

// The edges that make the latitude span `factor` times the current one
// (0.5 for the View menu's Zoom In, 2 for Zoom Out) with the point under
// `p` kept at `p`: in latitude exactly, in longitude for the new band's
// east-west scale (`width`, `height`: the map rectangle's).
ViewEdges zoomed_around(const MapView& view, int width, int height, Point p, double factor);

// The edges of the view moved so that what was under the pointer where a
// drag began is under it where the drag ended, the latitude span kept.
ViewEdges dragged(const MapView& view, int width, int height, Point from, Point to);

// The same latitude span centred on the point.
ViewEdges centred_on(const MapView& view, double latitude, double longitude);

}  // namespace kestra
