// Closed land and lake polygons for a map kit, from GMT's dump of the
// GSHHG shorelines (`gmt coast -M -W`).
//
// The dump gives each shoreline level as open pieces: every piece is cut at
// the edges of GMT's storage bins and at the edges of the region asked for,
// and keeps GSHHG's direction, land on its left (a lake's water is on its
// right).  Here the pieces are joined end to start, the chains that leave the
// region are closed along its edge (walking it counter-clockwise from where
// a chain leaves to where the next one enters), and polygons too large for
// one overlay record, or for a quick look at a zoomed view, are cut into
// tiles.  Each polygon comes out closed (its first point again last), its
// filled side on its left.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <vector>

namespace kestra::kitgen {

struct GeoPoint {
    double lon = 0, lat = 0;
    bool operator==(const GeoPoint&) const = default;
};
using Ring = std::vector<GeoPoint>;

struct GeoBox {
    double west = 0, east = 0, south = 0, north = 0;
};

// The segments of a GMT multisegment text dump: a line beginning with '>'
// starts a segment, every other line with two numbers is a point of it.
// Lines that do not read are skipped; empty segments are dropped.
std::vector<Ring> read_gmt_segments(std::istream& in);

// GMT writes longitudes within -180..180 whatever the region: each is moved
// by a turn where that brings it into the box (a box across the 180 degree
// meridian, such as -190/-130, is then one piece).
void unwrap_longitudes(std::vector<Ring>& pieces, const GeoBox& box);

// The polygons of one shoreline level inside `box`: `pieces` as read from
// the dump, filled on their left (reverse a lake level's pieces first).
// `box_inside` says whether the box's edge lies in the filled area; it is
// looked at only when no piece reaches the edge (a box wholly on land).
std::vector<Ring> assemble_polygons(std::vector<Ring> pieces, const GeoBox& box, bool box_inside);

// The part of the closed polygon `ring` (filled on its left) inside `box`,
// as closed polygons.
std::vector<Ring> clip_polygon(const Ring& ring, const GeoBox& box);

// Cuts every polygon of more than `max_points` points into the pieces that
// fall into the halves of its bounding box (the longer side halved), again
// and again until each piece is small enough.
std::vector<Ring> split_polygons(const std::vector<Ring>& polygons, size_t max_points);

// Even-odd test of a point against a closed ring.
bool inside_ring(const Ring& ring, GeoPoint p);

// Writes the polygons as a text overlay: a "$" line before each, one
// "longitude latitude" line per point.
void write_text_overlay(std::ostream& out, const std::vector<Ring>& polygons);

}  // namespace kestra::kitgen
