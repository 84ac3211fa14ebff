// The map's face to the screen: the map rectangle and view, the redraw, the
// selected-quake highlight, the view changes and the legend.
//
// The map sits below the screen: what it needs of the screen side (colours,
// the configuration file's name, whether the screen is blanked, the list's
// selection) comes through MapHooks, which the screen registers at start-up.
// With nothing registered the map draws with the default colours and no
// overlays.
#pragma once

#include <array>
#include <cstdint>

#include "map/view.h"

namespace kestra {

// What the map asks of the screen side.  Every member may be left empty.
struct MapHooks {
    void* user = nullptr;
    // A palette number of the [colors] table, by its index (the order of the
    // screen colour table of the configuration file).
    int (*screen_colour)(void* user, int which) = nullptr;
    // The configuration file's name (the overlay lines are read from it at
    // every redraw).
    const char* (*configuration_file)(void* user) = nullptr;
    bool (*screen_blanked)(void* user) = nullptr;
    // The [quakecolors] table: fills at most `capacity` ages (days) and
    // colours, in the table's order, and returns how many.  Unregistered:
    // the built-in table, ages 0-7 all in colour 14.
    int (*age_table)(void* user, int32_t* ages, int16_t* colours, int capacity) = nullptr;
};
void set_map_hooks(const MapHooks& hooks);
const MapHooks& map_hooks();

// The screen colours the map draws with, by their index in the [colors]
// table, and their built-in values (used when no hook is registered).
constexpr int kMapColourLegend = 12;
constexpr int kMapColourSelectedQuake = 14;
constexpr int kMapColourBackground = 15;
constexpr int kMapScreenColourCount = 20;
constexpr std::array<int16_t, kMapScreenColourCount> kMapDefaultScreenColours = {
    1, 9, 15, 1, 12, 3, 4, 14, 1, 4, 8, 4, 3, 3, 12, 9, 14, 13, 12, 11};
int map_screen_colour(int which);
// The age-colour table through the hook (or the built-in one).
int map_age_table(int32_t* ages, int16_t* colours, int capacity);

// Handed to the exit-message list when the configured view is invalid.
constexpr const char* kInvalidMapViewMessage =
    "error: invalid map view parameters: program terminated.";
constexpr int kInvalidMapViewStatus = 4;

// Computes the map rectangle from the screen's text metrics (the menu bar
// taking the first row when shown) and the pixel aspect, readies the kit and
// its font, scales the star symbol and installs the configured view.  False
// when the view is invalid: kInvalidMapViewMessage is then on the
// exit-message list, and the caller ends the program with status 4.
bool layout_map(bool menu_bar_shown);

// The whole map: frame, background, overlays, graticule, quakes, scale bar.
void redraw_map();
// Refreshes the selected-quake pointer; with `show` false only removes it.
void highlight_selected(bool show);
// Draws one quake of the list (a new or changed one).
void plot_quake(int index);
bool is_on_map(float latitude, float longitude);

// The View menu's view changes; false when refused (the caller signals).
bool zoom_in(double latitude, double longitude);
bool zoom_out(double latitude, double longitude);
bool restore_view();

// The legend with its top-left text cell near (column, row), 0-based.
void draw_legend_box(int column, int row);

// The View menu's map overlay toggle (the [mapfiles] line "overlay").
void set_map_overlay_shown(bool on);
bool map_overlay_shown();

// Forgets the hooks, the view, the rectangle and the symbols' state, for tests.
void reset_map();

}  // namespace kestra
