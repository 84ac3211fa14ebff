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

struct AlarmRules;
struct MapContext;
struct Monitor;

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

// The configuration file name ("KESTRA.INI" in the current folder until the
// command line names another).
void set_configuration_file_name(Monitor& m, const std::string& name);
const std::string& configuration_file_name(const Monitor& m);

// Reads the configuration file named by `config` into `config` and `map`
// (its [mapview] and [reference] entries), showing its progress on
// `screen` (the monitor: standard output) and a file that cannot be opened
// on `errors` (standard error).  A tool reads its own without a monitor.
void read_configuration(Monitor& m, std::ostream& screen, std::ostream& errors);
// The same into the parts given (a tool: its own, without the alarm's
// rules when `alarm_rules` is null).
void read_configuration(ConfigState& config, MapContext& map, AlarmRules* alarm_rules,
                        std::ostream& screen, std::ostream& errors);

const ScreenColors& screen_colors(const Monitor& m);
int16_t screen_colour(const Monitor& m, ScreenColor which);
// True when a [mapfiles] line began with "overlay".
bool overlay_configured(const Monitor& m);
// The title; it may end in a line feed, as the file gave it.
const std::string& title_text(const Monitor& m);

}  // namespace kestra
