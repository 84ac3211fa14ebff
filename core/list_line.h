// One line of the list data file: its column layout, the reader and the
// writer.  The file is plain text in code page 437 (the degree sign is byte
// F8h), one event, deletion or note a line.
//
// The columns are named once, in `data_line` below, and the reader and the
// writer both use the names: to change the line format, change the table
// and the two places that say how a field is read (parse_list_line, in
// list_line_reader.cpp) and written (format_event_line, in
// list_line_writer.cpp).
//
// A ";" anywhere ends the data part of a line; lines starting with ";" are
// comments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/fields.h"
#include "core/quake.h"

namespace kestra {

// The list data file line (columns from 0):
//
//   column  width  content
//   0       1      line type: E (0 is an old form), C, G; D deletion, M note
//   1       1      blank; on D and M lines the kind (E, C, G) of the event meant
//   2       8      event number
//   10      2      source network code
//   12      1      version letter; on G lines A, V or D (ground-motion kind)
//   13      1      blank; on D and M lines the note text starts here
//   14      21     GMT "yyyy/mm/dd hh:mm:ss.t"
//   35      11     latitude  "ddd\370mm'ss\"N"
//   46      12     longitude "dddd\370mm'ss\"E"
//   58      6      depth "%6.1f" (" ?????" unknown)
//   64      4      magnitude "%4.1f" (" ???" unknown, blanks on G lines)
//   68      ...    a blank, then from 69 the tail of the pager message: the
//                  quality columns of the header's third line
//                  68 Nst(4) 72 Nph(3) 75 Dmin(4) 79 Rmss(4) 83 Erhz(4)
//                  87 Erzz(4) 91 Gp(2) 93 M(1) 94 Nm(2) 96 Em(2) 98 L(1);
//                  on G lines the ground-motion value at 84 (5)
//   after   ...    optional " $" and the note text
namespace data_line {
inline constexpr FixedField kLineType{0, 1};
inline constexpr FixedField kLineType2{1, 1};
inline constexpr FixedField kEventId{2, 10};  // the event number and the network code
inline constexpr FixedField kEventNumber{2, 8};
inline constexpr FixedField kNetwork{10, 2};
inline constexpr FixedField kVersion{12, 1};
// Where the note text of a D or M line starts.
inline constexpr int kShortNote = 13;
// The GMT time and its fields, each read to fill its columns exactly.
inline constexpr FixedField kTime{14, 21};
inline constexpr FixedField kYear{14, 4};
inline constexpr FixedField kMonth{19, 2};
inline constexpr FixedField kDay{22, 2};
inline constexpr FixedField kHour{25, 2};
inline constexpr FixedField kMinute{28, 2};
inline constexpr FixedField kSeconds{31, 4};  // "ss.t"
// Latitude: the degree field is written 3 wide, read 2 wide from 36.
inline constexpr FixedField kLatitude{35, 11};
inline constexpr FixedField kLatDegrees{36, 2};
inline constexpr FixedField kLatMinutes{39, 2};
inline constexpr FixedField kLatSeconds{42, 2};
inline constexpr FixedField kLatHemisphere{45, 1};
// Longitude: the degree field is written 4 wide, read 3 wide from 47.
inline constexpr FixedField kLongitude{46, 12};
inline constexpr FixedField kLonDegrees{47, 3};
inline constexpr FixedField kLonMinutes{51, 2};
inline constexpr FixedField kLonSeconds{54, 2};
inline constexpr FixedField kLonHemisphere{57, 1};
inline constexpr FixedField kDepth{58, 6};
inline constexpr FixedField kMagnitude{64, 4};
// The tail of the pager message starts after a blank.
inline constexpr int kTail = 69;
inline constexpr FixedField kGroundMotion{84, 5};
inline constexpr FixedField kMagnitudeType{93, 1};
inline constexpr FixedField kLocationMethod{98, 1};
// An event line's data part must reach this far (its longitude hemisphere
// may be cut off).
inline constexpr int kMinEventData = kLonHemisphere.column;

// The quality values read from the tail, in column order.
struct QualityField {
    FixedField field;
    QualityIndex index;
};
inline constexpr QualityField kQuality[] = {
    {{68, 4}, kNst},  {{72, 3}, kNph}, {{75, 4}, kDmin}, {{79, 4}, kRmss}, {{83, 4}, kErhz},
    {{87, 4}, kErzz}, {{91, 2}, kGp},  {{94, 2}, kNm},   {{96, 2}, kEm},
};

// Where the tail of a message starts in the message and how long the line
// keeps it, by the message's first character (the writer cuts the
// message's source text there).
struct TailCut {
    char letter;
    int longer_than;  // the tail is written only from a message this long
    int from;         // its first character in the message
    int keep;         // the message is cut to this many characters
};
inline constexpr TailCut kTailCuts[] = {{'E', 49, 49, 79}, {'C', 49, 47, 77}, {'G', 41, 41, 63}};
}  // namespace data_line

// The four header lines written when an append creates the file.
extern const char kDataFileHeader[];
std::string_view data_file_header();

// Lines are read in pieces of at most this many characters.
constexpr int kListLineRoom = 254;

// Fills `e` (a fresh event) from a list file line.  Returns 0 when the line
// is not usable, else 16 plus one per optional field found.  The event's
// source and note texts refer into `line`.  The line ends at its first NUL
// byte or line feed.
int parse_list_line(std::string_view line, QuakeEvent& e);
// parse_list_line with the fields read the writer's way first: the same
// event, sooner (for reading whole files).
int parse_list_line_quick(std::string_view line, QuakeEvent& e);
// The loader's form: a line cut at its line feed already, read quickly,
// and without the quality values the quake list does not keep.
int parse_list_line_for_list(std::string_view line, QuakeEvent& e);

// A line of the data file as the loader takes it (the line without its
// line feed): one carriage return at its end dropped, then cut to
// kListLineRoom characters.
std::string_view list_line_content(std::string_view line);

// What the loader does with a line that parse_list_line accepted, by its
// first character: event lines (E, 0, C, G) are merged, D lines delete, M
// lines replace the note; anything else is left alone.
enum class ListLineAction { kNone, kMerge, kDelete, kNote };
ListLineAction list_line_action(char line_type);

// The lenient conversion of an event number: leading blanks, a sign, then
// digits, up to the ten characters of the id; saturating.
int32_t event_number_of(const char (&id)[10]);

// The loader's quick look at an event line in the form this program writes:
// when the line certainly parses and its time is earlier than the cutoff
// (quake minutes), the merge would refuse it, so only its event number
// matters.  True for such a line (`number` set); false when the full parse
// must decide.
bool list_line_too_old(std::string_view line, int32_t cutoff, int32_t& number);

// Whether append_event writes a full event line for this event (else a
// short deletion or note line).
bool is_event_line_form(const QuakeEvent& e);
// The line append_event writes, line feed included.  The event's source text
// is shortened to the part the line keeps (a view, so nothing is lost).
std::string format_event_line(QuakeEvent& e);
// The same into a caller's string (cleared first), for writers that keep
// one buffer.
void format_event_line(QuakeEvent& e, std::string& out);

}  // namespace kestra
