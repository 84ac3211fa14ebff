// Turning feed events into the broadcast's own messages: the event ("E")
// message with its check character, the deletion ("D") and the comment
// ("M") that carries the feed's place name.
//
// Every message is built only from fields that fit their columns, so the
// monitor reads back exactly what the feed gave (rounded to the columns'
// steps) or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/kfeed/feed_parser.h"

namespace kestra {

// The broadcast's ten-character event id: the event number (8 characters)
// and the network code (2).
//
// Network: the feed's `net` in capitals, cut to its first two characters
// (one character is followed by a blank, none gives two blanks).  Event
// number: the feed's `code` as it is, followed by blanks up to 8
// characters; a longer code keeps its last 8 characters (where codes
// differ from one event to the next).  In both, a character that is not
// printable ASCII, a blank, "[" or "]" (the monitor refuses brackets in
// the fixed columns), ";" or "$" (they end the data of a list data file
// line) becomes "_".
std::string broadcast_event_id(const std::string& net, const std::string& code);

// The version after `version`: "0"-"9", then "A"-"Z", then "0" again.  The
// first version of an event is "0".
char next_version(char version);

// The magnitude type letter of column 73: the first letter of the feed's
// type after a leading "M" ("ml" -> "l", "Mww" -> "w", "mb_lg" -> "b"), in
// lower case; a type with no such letter ("M", "", "2") gives none.
std::optional<char> magnitude_type_letter(const std::string& type);

// What did not fit the message's columns and was clamped.
struct Clamps {
    bool magnitude_high = false;  // above 9.9: sent as 9.9
    bool magnitude_low = false;   // below -0.9: sent as -0.9
    bool depth_high = false;      // below 999.9 km: sent as 999.9
    bool depth_low = false;       // above 99.8 km over sea level: sent as -99.8
    bool any() const { return magnitude_high || magnitude_low || depth_high || depth_low; }
};

// Why an event cannot be sent.
enum class BuildRefusal {
    kNone,
    kNoTime,      // no origin time
    kNoPosition,  // no latitude or longitude, or out of range
    kYear,        // the message's year field holds 1900-2036 only
};

// The event message: 80 characters, the check character last (so that it
// is never taken by the monitor's bracket rule).  Columns: "E", blank, the
// event id, the version, the origin time (year, month, day, hour, minute,
// seconds in tenths, rounded to the nearest tenth), latitude and longitude
// in 0.0001 degree, depth in 0.1 km and magnitude in 0.1 (both blank when
// the feed gives none), the quality columns blank, the magnitude type
// letter in column 73 (blank when none), column 78 (the location method)
// blank.
std::string build_event_message(const FeedEvent& e, const std::string& event_id, char version,
                                Clamps& clamps, BuildRefusal& refusal);

// The deletion: "DE" and the event id.
std::string build_delete_message(const std::string& event_id);

// How the place name is written on the line.
struct PlaceText {
    std::string text;  // code page 437, what the line can carry
    int replaced = 0;  // characters neither code page 437 nor the line has ("?")
    bool cut = false;  // longer than a note holds (59 characters)
};

// The place name for the comment: UTF-8 to code page 437; a Latin letter
// with a mark that code page 437 lacks becomes its plain letter ("ā" ->
// "a"); any other character it lacks becomes "?"; control characters
// become blanks; "[" and "]", which the monitor deletes from a comment,
// become "(" and ")"; ";" and "$", which end the data of a list data file
// line, become "," and "S".  On a line of 7 data bits every character
// above 127 becomes its plain letter or "?".  Cut to 59 characters.
// `type` other than "earthquake" (an explosion, a quarry blast) goes in
// front: "quarry blast: 5 km SW of Home".
PlaceText place_text(const std::string& place, const std::string& type, bool seven_bits);

// The comment: "ME", the event id and the place text; empty when there is
// no place text.
std::string build_comment_message(const std::string& event_id, const std::string& place);

}  // namespace kestra
