// The map's face to the screen: the map rectangle and view, the redraw, the
// selected-quake highlight, the view changes and the legend.
//
// The map sits below the screen: what it needs of the screen side (colours,
// the configuration file's name, the quake list, the selection) the screen
// gives it in its MapContext and in the calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/age_colours.h"
#include "core/quake.h"
#include "map/circles.h"
#include "map/graticule.h"
#include "map/ground_motion.h"
#include "map/kit.h"
#include "map/symbols.h"
#include "map/view.h"

namespace kestra {

// The screen colours the map draws with, by their index in the [colors]
// table, and their built-in values (used when the screen gives none).
constexpr int kMapColourLegend = 12;
constexpr int kMapColourSelectedQuake = 14;
constexpr int kMapColourBackground = 15;
constexpr int kMapScreenColourCount = 20;
using MapScreenColours = std::array<int16_t, kMapScreenColourCount>;
constexpr MapScreenColours kMapDefaultScreenColours = {1, 9, 15, 1, 12, 3, 4,  14, 1,  4,
                                                       8, 4, 3,  3, 12, 9, 14, 13, 12, 11};

// Everything the map keeps: its settings (the configured view, the
// graticule, the circle, the ground-motion levels, the overlay switch, the
// place file), its rectangle and view, the kit and the symbols' state, and
// what it reads of the screen side (colours, the configuration file whose
// [mapfiles] it draws).  The screen's state owns one and passes it by
// reference; with nothing given it draws with the default colours and no
// overlays.
struct MapContext {
    MapViewSettings view_settings;
    MapRect rect;
    MapView view;
    GraticuleSettings graticule;
    CircleSettings circles;
    GroundMotionLevels levels;
    // The View menu's map overlay toggle (the [mapfiles] line "overlay").
    bool overlay_shown = false;
    // The largest capacity the overlay point buffer may reach (SIZE_MAX: no
    // limit; 0: its first allocation fails), to stand in for memory running
    // out (tests).
    size_t overlay_buffer_limit = SIZE_MAX;
    std::string place_file = "POINTS.DAT";
    Kit kit;
    SymbolState symbols;
    // What the screen side gives (none: the built-in values).
    const MapScreenColours* screen_colours = nullptr;
    const std::string* configuration_file = nullptr;
    const AgeColourTable* age_colours = nullptr;
    // The quakes the map shows (none: no quakes drawn).
    const QuakeRecords* quakes = nullptr;
};

// A palette number of the [colors] table, by its index.
int map_screen_colour(const MapContext& map, int which);

// Handed to the exit-message list when the configured view is invalid.
constexpr const char* kInvalidMapViewMessage =
    "error: invalid map view parameters: program terminated.";
constexpr int kInvalidMapViewStatus = 4;

// Computes the map rectangle from the screen's text metrics (the menu bar
// taking the first row when shown) and the pixel aspect, readies the kit and
// its font, scales the star symbol and installs the configured view.  False
// when the view is invalid: kInvalidMapViewMessage is then on the
// exit-message list, and the caller ends the program with status 4.
bool layout_map(MapContext& map, bool menu_bar_shown);

// The whole map: frame, background, overlays, graticule, quakes, scale bar.
void redraw_map(MapContext& map);
// Refreshes the pointer at the selected quake (none: nullptr); with `show`
// false only removes it.
void highlight_selected(MapContext& map, const QuakeRecord* selected, bool show);
// Draws one quake of the list (a new or changed one).
void plot_quake(MapContext& map, int index);
bool is_on_map(const MapContext& map, float latitude, float longitude);

// The View menu's view changes on the selected quake at (latitude,
// longitude); false when refused (the caller signals).  On success the map
// is redrawn and the pointer put back.
bool zoom_in(MapContext& map, const QuakeRecord* selected, double latitude, double longitude);
bool zoom_out(MapContext& map, const QuakeRecord* selected, double latitude, double longitude);
bool restore_view(MapContext& map, const QuakeRecord* selected);

// The mouse's view changes, at points of the map (relative to the map
// rectangle's top-left corner; map/view_moves.h has the edges): a zoom in
// or out by the View menu's step and within its limits, keeping the point
// under the pointer where it is; the view moved by a drag from one point to
// another (the zoom level kept); the view centred on a point (the span
// kept).  False when refused (the caller signals); on success the map is
// redrawn once and the pointer put back.
bool zoom_around(MapContext& map, const QuakeRecord* selected, Point at, bool in);
bool move_view(MapContext& map, const QuakeRecord* selected, Point from, Point to);
bool centre_view(MapContext& map, const QuakeRecord* selected, double latitude, double longitude);
// The index of the map's quake drawn nearest to `at` (map coordinates),
// within `radius` pixels of its epicentre (the later one of two at the same
// distance: it is drawn over the other); -1 when there is none.
int quake_near(const MapContext& map, Point at, int radius);

// The legend with its top-left text cell near (column, row), 0-based.
void draw_legend_box(MapContext& map, int column, int row);

// Viewport and kit clip region on the map rectangle (origin at its top-left
// corner), or back to the whole screen.
void clip_to_map(MapContext& map);
void clip_to_screen(MapContext& map);

}  // namespace kestra
