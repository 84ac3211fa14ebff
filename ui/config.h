// The configuration file (KESTRA.INI): map view, overlay list, quake age
// colours, title, screen colours and the reference-place file.
//
// Read once at start-up, on the text screen, before the graphics mode is
// set.  A missing or partly wrong file never stops the program: whatever it
// does not give keeps its built-in default.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "core/age_colours.h"

namespace kestra {

// The configurable screen colours, in the order of the ScreenColors table.
enum ScreenColor : int {
    kColorMenuBar = 0,
    kColorMenuText,
    kColorMenuKey,
    kColorTitle,
    kColorTitleBar,
    kColorHeadings,
    kColorDataText,
    kColorDataVerified,
    kColorListText,
    kColorListTextVerified,
    kColorStatusBar,
    kColorStatusText,
    kColorLegend,
    kColorListCursor,
    kColorSelectedQuake,
    kColorMapBackground,
    kColorAcceleration,
    kColorVelocity,
    kColorIntensity,
    kColorCircle,
    kScreenColorCount
};

// Twenty palette numbers, one per screen element, indexed by ScreenColor.
using ScreenColors = std::array<int16_t, kScreenColorCount>;

constexpr ScreenColors kDefaultScreenColors = {1, 9, 15, 1, 12, 3, 4,  14, 1,  4,
                                               8, 4, 3,  3, 12, 9, 14, 13, 12, 11};

// The key of each colour in [colors], in table order.
extern const char* const kScreenColorKeys[kScreenColorCount];

constexpr size_t kTitleCapacity = 63;

struct ConfigState {
    std::string file_name = "KESTRA.INI";
    ScreenColors screen_colors = kDefaultScreenColors;
    // The age-colour table: ages 0-7, all colour 14, until [quakecolors]
    // replaces it.
    AgeColourTable ages;
    std::string title = "Valtrenmoorsby's KESTRA";
    bool overlay_configured = false;
};

ConfigState& config_state();
// Every configuration value back to its default, for tests.
void reset_config_state();

// The configuration file name ("KESTRA.INI" in the current folder until the
// command line names another).
void set_configuration_file_name(const std::string& name);
const std::string& configuration_file_name();

// Reads the configuration file, showing its progress on standard output and
// a file that cannot be opened on standard error.
void read_configuration();
// The same with the two outputs given (tests).
void read_configuration(std::ostream& screen, std::ostream& errors);

// The colour of a quake `days` whole days old.
int16_t age_colour(int32_t days);

const ScreenColors& screen_colors();
int16_t screen_colour(ScreenColor which);
// True when a [mapfiles] line began with "overlay".
bool overlay_configured();
// The title; it may end in a line feed, as the file gave it.
const std::string& title_text();

}  // namespace kestra
