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

#include "map/view.h"
#include "platform/painter.h"

namespace kestra {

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

// Reads the configuration file (the name from MapHooks) and draws each
// [mapfiles] entry at once, in order: lines marked "overlay" only while the
// map overlay is shown.  Called by the map redraw with clipping on the map.
void draw_overlays();
// Draws one entry (its file read once, or twice when the view crosses the
// 180 degree meridian).  False when the file cannot be opened.
bool draw_overlay(const OverlayEntry& entry);

// The point buffer of one redraw: screen points relative to the map.  It
// starts at 2048 points and grows in steps of 128 points (geometrically,
// so a huge polygon stays linear); `limit` caps it, to stand in for memory
// running out (tests).
struct OverlayPointBuffer {
    std::vector<Point> points;
    size_t capacity = 0;
    size_t limit = SIZE_MAX;
    size_t count() const { return points.size(); }
    // True when a point may be added, growing when within 3 of capacity.
    bool room();
};
void allocate_overlay_buffer();
void release_overlay_buffer();
OverlayPointBuffer& overlay_buffer();
// The largest capacity the buffer may reach (SIZE_MAX: no limit; 0: the
// first allocation fails), for tests.
void set_overlay_buffer_limit(size_t points);

// The left/right clipper: adds (x, y) to the buffer with the crossings of
// the map's left and right edges; `start` begins a new polygon.
void add_clipped_point(OverlayPointBuffer& buffer, Point p, bool start);
// A collected polygon: nothing for no points, lines for fewer than 3, an
// outline when every point is on one row, else filled.
void draw_collected_polygon(std::span<const Point> points);

// The readers, on an open file, with the painter and kit set for the entry,
// drawing through `view` (a turned one for the copy across the 180 degree
// meridian).  Each returns the number of groups (or symbols) drawn.
int read_text_polyline(std::FILE* f, const MapView& view);
int read_text_polygon(std::FILE* f, const MapView& view);
int read_binary_polygon(std::FILE* f, const MapView& view);
int read_binary_polyline(std::FILE* f, const MapView& view);
int read_symbols(std::FILE* f, const MapView& view);

// A point line of a text overlay: longitude, one separator, latitude; text
// that is not a number reads as 0.
void parse_text_point(const char* begin, const char* end, double& longitude, double& latitude);

}  // namespace kestra
