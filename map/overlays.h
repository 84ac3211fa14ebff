// Overlay files: the [mapfiles] lines of the configuration file, read again
// at every map redraw, and the five kinds of file they name: text polygons
// and polylines ("$" lines between the groups, one "longitude latitude"
// point a line), the same in the binary layout that ovlconv writes (see
// core/overlay_format.h), and symbol files with labels.
//
// Every file comes from a user or a conversion: a missing file is skipped, a
// damaged one is drawn up to the damage, and nothing in one can make the
// reader run past the file's end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "map/kit.h"
#include "map/view.h"
#include "platform/painter.h"

namespace kestra {

struct MapContext;

enum class OverlayKind : uint8_t { polygon, polyline, polygonbin, polylinebin, symbol };

// One [mapfiles] line.
struct OverlayEntry {
    bool optional = false;  // the line began with "overlay"
    std::string file_name;
    OverlayKind kind = OverlayKind::polyline;
    int16_t colour = 3;
    uint16_t line_style = 0xFFFF;
};

// Overlay and configuration lines are read in pieces of at most this many
// characters.
constexpr size_t kOverlayLineMax = 254;

// Parses a [mapfiles] line.  False when the line names no file, or has an
// unknown kind word or a third word other than "color".  A name may be as
// long as the line (the start-up check passes any existing file, so a long
// path is drawn rather than dropped without a word).  Whether the file
// exists is not looked at here.
bool parse_overlay_entry(std::string_view line, OverlayEntry& entry);

// The point buffer of one redraw: screen points relative to the map.  It
// starts at 2048 points and grows in steps of 128 points (geometrically,
// so a huge polygon stays linear); `limit` caps it, to stand in for memory
// running out (tests).  It also keeps the clipper's last point.
struct OverlayPointBuffer {
    OverlayPointBuffer() = default;
    // Allocated for a redraw: the first 2048 points (fewer under the limit;
    // none when not even a few points fit).
    explicit OverlayPointBuffer(size_t limit);
    std::vector<Point> points;
    size_t capacity = 0;
    size_t limit = SIZE_MAX;
    size_t count() const { return points.size(); }
    // True when a point may be added, growing when within 3 of capacity.
    bool room();
    // The clipper's previous point and its side (0 inside, 1 left, 2 right).
    Point previous;
    int side = 0;
};

// What one reading of an overlay file draws with: the view (a turned one for
// the copy across the 180 degree meridian), the map rectangle, the redraw's
// point buffer and the kit.
struct OverlayPass {
    const MapView& view;
    const MapRect& rect;
    OverlayPointBuffer& buffer;
    Kit& kit;
};

// Reads the configuration file (the map's configuration_file) and draws
// each [mapfiles] entry at once, in order: lines marked "overlay" only while
// the map overlay is shown.  Called by the map redraw with clipping on the
// map.
void draw_overlays(MapContext& map, OverlayPointBuffer& buffer);
// Draws one entry (its file read once, or twice when the view crosses the
// 180 degree meridian).  False when the file cannot be opened.
bool draw_overlay(MapContext& map, const OverlayEntry& entry, OverlayPointBuffer& buffer);

// The left/right clipper: adds (x, y) to the buffer with the crossings of
// the left and right edges of a map `width` wide; `start` begins a new
// polygon.
void add_clipped_point(OverlayPointBuffer& buffer, Point p, bool start, int width);
// A collected polygon: nothing for no points, lines for fewer than 3, an
// outline when every point is on one row, else filled.
void draw_collected_polygon(std::span<const Point> points);

// The readers, on an open file, with the painter and kit set for the entry.
// Each returns the number of groups (or symbols) drawn.
int read_text_polyline(std::FILE* f, const OverlayPass& pass);
int read_text_polygon(std::FILE* f, const OverlayPass& pass);
int read_binary_polygon(std::FILE* f, const OverlayPass& pass);
int read_binary_polyline(std::FILE* f, const OverlayPass& pass);
int read_symbols(std::FILE* f, const OverlayPass& pass);

// A point line of a text overlay: longitude, one separator, latitude; text
// that is not a number reads as 0.
void parse_text_point(const char* begin, const char* end, double& longitude, double& latitude);

}  // namespace kestra
