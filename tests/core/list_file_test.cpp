/*
 * Checks the fixed-column text form of events in both directions, and the appending of such lines
 * to the data file. Reading tests start from one canonical line and overwrite chosen columns,
 * while writing tests start from one sample event and change chosen fields. Written lines are also
 * fed back to parse_list_line, which ties the two layouts together. The append tests compare the
 * whole file, also after a file step was made to fail, since a failed append must leave the
 * earlier bytes unchanged.
 */
#include "core/list_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/fields.h"
#include "list_test_support.h"

namespace kestra {
namespace {

using test::ListFixture;
using test::read_all;
using test::write_all;

// A canonical event line, put together field by field so that every column
// can be checked against the layout.
struct Line {
    std::string s = std::string(99, ' ');
    // Overwrites the text at a zero-based column and returns the line, so that calls can be
    // chained. A text that runs past the end lengthens the line with blanks.
    Line& at(int column, const std::string& text) {
        if (s.size() < column + text.size()) s.resize(column + text.size(), ' ');
        s.replace(static_cast<size_t>(column), text.size(), text);
        return *this;
    }
};

std::string canonical_line() {
    Line l;
    l.at(0, "E ").at(2, "12345678").at(10, "CI").at(12, "B").at(13, " ");
    l.at(14, "2024/03/14 10:20:30.4");
    // The degree sign is the single byte F8, which keeps one byte to a column. The literal is
    // split after it because a hex escape swallows every hex digit that follows, and "05" would
    // become part of it.
    l.at(35,
         " 34\xF8"
         "05'06\"N");
    l.at(46,
         " 118\xF8"
         "07'08\"W");
    l.at(58, "   5.6").at(64, " 3.2");
    l.at(68, "  12").at(72, " 34").at(75, "  56").at(79, "  78").at(83, "  11").at(87, "  22");
    l.at(91, "99").at(93, "l").at(94, " 5").at(96, " 6").at(98, "X");
    return l.s;
}

TEST(ListHeader, QualityColumnsOfTheThirdLineAreTheReaderColumns) {
    std::string_view h = data_file_header();
    size_t start = 0;
    std::vector<std::string_view> lines;
    // Only text closed by a line feed is collected, so the count of four below also requires the
    // last line to have one.
    for (size_t nl; (nl = h.find('\n', start)) != std::string_view::npos; start = nl + 1) {
        lines.push_back(h.substr(start, nl - start));
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "V2.5 KESTRA DATA: ORVALIS-DGVN BROADCAST OF EARTHQUAKES");
    EXPECT_EQ(lines[1],
              "EVENT-NUMBER   GREENWICH-TIME        LATITUDE   LONGITUDE  DEPTH MAG Quality");
    EXPECT_EQ(lines[2],
              "TpIdnumberSrV year/mo/da hr:mn:sec  dg mn sec  deg mn sec    km      "
              "NstNphDminRmssErhzErzzGpMNmEmL");
    EXPECT_EQ(lines[3],
              "------------- ---------- ---------- ---------- ----------- ----- --- -----");
    // Each label ends at the last column of the field the reader takes.
    std::string_view third = lines[2];
    struct Label {
        const char* text;
        size_t column;
        size_t width;
    };
    const Label labels[] = {{"Nst", 68, 4},  {"Nph", 72, 3},  {"Dmin", 75, 4}, {"Rmss", 79, 4},
                            {"Erhz", 83, 4}, {"Erzz", 87, 4}, {"Gp", 91, 2},   {"M", 93, 1},
                            {"Nm", 94, 2},   {"Em", 96, 2},   {"L", 98, 1}};
    for (const Label& l : labels) {
        size_t len = std::strlen(l.text);
        // Nst has column 68 and width 4, so its field ends before column 72 and its three letters
        // must stand in columns 69 to 71.
        EXPECT_EQ(third.substr(l.column + l.width - len, len), l.text) << l.text;
    }
    EXPECT_EQ(third.size(), 99u);
    // None of the four lines is read as an event.
    for (std::string_view line : lines) {
        QuakeEvent e = blank_event();
        int r = parse_list_line(line, e);
        // E is the type letter of an event line, so the header line beginning with EVENT-NUMBER is
        // the one that could be taken for an event. The reader has to refuse it by its columns.
        if (line[0] == 'E') {
            EXPECT_EQ(r, 0) << line;
        }
    }
}

TEST(ParseListLine, ReadsEveryFieldOfACanonicalLine) {
    std::string line = canonical_line();
    QuakeEvent e = blank_event();
    // The result counts the fields read: 16 up to the end of the position, 2 for depth and
    // magnitude, 9 quality numbers, and the 2 letters at columns 93 and 98.
    EXPECT_EQ(parse_list_line(line, e), 16 + 2 + 9 + 2);
    EXPECT_EQ(std::string(e.id, 10), "12345678CI");
    EXPECT_EQ(e.kind, 'E');
    EXPECT_EQ(e.version, 'B');
    EXPECT_EQ(e.network1, 'C');
    EXPECT_EQ(e.network2, 'I');
    // The year is kept as years since 1900 and the month counts from 0, so 2024/03 becomes 124 and
    // 2. The day is kept as written.
    EXPECT_EQ(e.gmt.year, 124);
    EXPECT_EQ(e.gmt.month, 2);
    EXPECT_EQ(e.gmt.day, 14);
    EXPECT_EQ(e.gmt.hour, 10);
    EXPECT_EQ(e.gmt.minute, 20);
    EXPECT_EQ(e.gmt.second, 30);
    // The line carries tenths of a second, so ".4" becomes 400.
    EXPECT_EQ(e.milliseconds, 400);
    EXPECT_NEAR(e.latitude, 34 + 5 / 60.0 + 6 / 3600.0, 1e-12);
    EXPECT_NEAR(e.longitude, -(118 + 7 / 60.0 + 8 / 3600.0), 1e-12);
    EXPECT_DOUBLE_EQ(e.depth, 5.6);
    EXPECT_DOUBLE_EQ(e.magnitude, 3.2);
    const int16_t quality[] = {12, 34, 56, 78, 11, 22, 99, 5, 6};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(e.quality[i], quality[i]) << i;
    // The line has columns for nine quality numbers; the tenth entry stays unknown.
    EXPECT_EQ(e.quality[9], kUnknownInt);
    EXPECT_EQ(e.magnitude_type, 'l');
    EXPECT_EQ(e.location_method, 'X');
    EXPECT_FALSE(e.note.has_value());
    EXPECT_EQ(e.source, line);
}

struct ParseCase {
    const char* name;
    std::string line;
    int result;  // -1: any positive
    double depth;
    double magnitude;
};

// Changes its own copy and returns it, so calls can be nested and kLine stays as it is.
std::string with(std::string line, int column, const std::string& text) {
    if (line.size() < column + text.size()) line.resize(column + text.size(), ' ');
    line.replace(static_cast<size_t>(column), text.size(), text);
    return line;
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, Case) {
    const ParseCase& c = GetParam();
    QuakeEvent e = blank_event();
    int r = parse_list_line(c.line, e);
    if (c.result == -1) {
        EXPECT_GT(r, 0);
    } else {
        EXPECT_EQ(r, c.result);
    }
    // Cases that expect a refusal carry 0 for depth and magnitude, and these are not compared.
    if (r > 0 && c.result != 0) {
        EXPECT_NEAR(e.depth, c.depth, 1e-9);
        EXPECT_NEAR(e.magnitude, c.magnitude, 1e-9);
    }
}

const std::string kLine = canonical_line();

// The position ends at column 57, so 57 characters are the shortest line accepted, with a result
// of 16. A semicolon at column 60 ends the data there and gives the same 16. Question marks are
// not counted, which lowers 29 to 27, whereas a number outside its limits is counted but stored as
// -9999. A magnitude is kept from -8.9 to 9.9 and unknown at -9.0 and 10.0. Minute 60 and second
// 60.9 pass; 61 is refused for both.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseTable,
    ::testing::Values(
        ParseCase{"canonical", kLine, 29, 5.6, 3.2},
        ParseCase{"data part of 56 characters", kLine.substr(0, 56), 0, 0, 0},
        ParseCase{"data part of 57 characters", kLine.substr(0, 57), 16, -9999, -9999},
        ParseCase{"data part of 58 characters", kLine.substr(0, 58), 16, -9999, -9999},
        ParseCase{"semicolon in the depth columns", with(kLine, 60, ";"), 16, -9999, -9999},
        ParseCase{"dollar after the magnitude", kLine.substr(0, 68) + "$note", 18, 5.6, 3.2},
        ParseCase{"unknown depth and magnitude", with(with(kLine, 58, " ?????"), 64, " ???"), 27,
                  -9999, -9999},
        ParseCase{"depth -100.0 is unknown", with(kLine, 58, "-100.0"), 29, -9999, 3.2},
        ParseCase{"depth 999.9 is kept", with(kLine, 58, " 999.9"), 29, 999.9, 3.2},
        ParseCase{"magnitude -9.0 is unknown", with(kLine, 64, "-9.0"), 29, 5.6, -9999},
        ParseCase{"magnitude -8.9 is kept", with(kLine, 64, "-8.9"), 29, 5.6, -8.9},
        ParseCase{"magnitude 9.9 is kept", with(kLine, 64, " 9.9"), 29, 5.6, 9.9},
        ParseCase{"magnitude 10.0 is unknown", with(kLine, 64, "10.0"), 29, 5.6, -9999},
        ParseCase{"month 13", with(kLine, 19, "13"), 0, 0, 0},
        ParseCase{"month 00", with(kLine, 19, "00"), 0, 0, 0},
        ParseCase{"day 32", with(kLine, 22, "32"), 0, 0, 0},
        ParseCase{"hour 24", with(kLine, 25, "24"), 0, 0, 0},
        ParseCase{"minute 60 is accepted", with(kLine, 28, "60"), -1, 5.6, 3.2},
        ParseCase{"minute 61", with(kLine, 28, "61"), 0, 0, 0},
        ParseCase{"seconds 60.9 are accepted", with(kLine, 31, "60.9"), -1, 5.6, 3.2},
        ParseCase{"seconds 61.0", with(kLine, 31, "61.0"), 0, 0, 0},
        ParseCase{"year 999", with(kLine, 14, "0999"), 0, 0, 0},
        ParseCase{"year 3001", with(kLine, 14, "3001"), 0, 0, 0},
        ParseCase{"latitude 91 degrees", with(kLine, 36, "91"), 0, 0, 0},
        ParseCase{"longitude 181 degrees", with(kLine, 47, "181"), 0, 0, 0},
        ParseCase{"arc minutes 61", with(kLine, 39, "61"), 0, 0, 0},
        ParseCase{"letters in the year", with(kLine, 14, "20x4"), 0, 0, 0},
        ParseCase{"a field short of its width", with(kLine, 19, " 3"), -1, 5.6, 3.2},
        ParseCase{"eleven characters", std::string("DE12345678C"), 0, 0, 0},
        ParseCase{"empty", std::string(), 0, 0, 0}),
    [](const auto& param_info) {
        // GoogleTest takes only letters, digits and underscores in the name of a case, so other
        // characters become underscores. The names in the table must still differ after this
        // change.
        std::string n = param_info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Here result only tells acceptance from refusal, 1 or 0; it is not the field count that
// parse_list_line returns.
struct GroundCase {
    char letter;
    std::string value;
    int result;
    double size;
};

class GroundTable : public ::testing::TestWithParam<GroundCase> {};

TEST_P(GroundTable, SizeFromTheGroundMotionValue) {
    const GroundCase& c = GetParam();
    // Keeps columns 0 to 83 of the canonical line, sets the type and the letter at column 12, and
    // appends the value, which therefore begins at column 84.
    std::string line =
        with(with(kLine.substr(0, 84), 0, "G "), 12, std::string(1, c.letter)) + c.value;
    // With the magnitude columns blank, the size can come only from the value at column 84.
    line = with(line, 64, "    ");
    QuakeEvent e = blank_event();
    int r = parse_list_line(line, e);
    EXPECT_EQ(r > 0, c.result > 0);
    if (r > 0) {
        EXPECT_EQ(e.kind, 'G');
        EXPECT_NEAR(e.magnitude, c.size, 1e-9);
        // The required value is not an optional field: the count is that of
        // the same columns read as an earthquake line.
        std::string as_event = with(line, 0, "E");
        QuakeEvent q = blank_event();
        EXPECT_EQ(r, parse_list_line(as_event, q));
    }
}

// For letter A the size is 1.1 times the natural logarithm of the value: 100 gives about 5.07. A
// value of 1e6 would give about 15.2 and is held at 12.7, while zero or less gives -1. For D,
// -25.0 gives 2.5 and 99999 meets the same ceiling of 12.7. An unlisted letter such as X, or a
// value that is no number, refuses the line.
INSTANTIATE_TEST_SUITE_P(
    Values, GroundTable,
    ::testing::Values(GroundCase{'A', "    0", 1, -1.0},
                      GroundCase{'A', "  100", 1, 1.1 * std::log(100.0)},
                      GroundCase{'A', "  1e6", 1, 12.7}, GroundCase{'A', " -5.0", 1, -1.0},
                      GroundCase{'D', "-25.0", 1, 2.5}, GroundCase{'D', "99999", 1, 12.7},
                      GroundCase{'V', "   30", 1, 1.0}, GroundCase{'X', "   30", 0, 0},
                      GroundCase{'A', "  ab ", 0, 0}));

TEST(ParseListLine, GroundLineWithoutItsValueIsRefused) {
    // The cut at 84 removes the columns from the value onwards and leaves the rest of the line
    // intact, so its absence is the only reason to refuse.
    std::string line = with(with(kLine, 0, "G "), 12, "A").substr(0, 84);
    QuakeEvent e = blank_event();
    EXPECT_EQ(parse_list_line(line, e), 0);
}

struct ShortCase {
    std::string line;
    char kind;
    bool has_note;
    std::string note;
};

class ShortLines : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortLines, KindAndNote) {
    const ShortCase& c = GetParam();
    QuakeEvent e = blank_event();
    ASSERT_GT(parse_list_line(c.line, e), 0);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(std::string(e.id, 10), "12345678CI");
    // This has to be ASSERT and not EXPECT: the note is dereferenced below and must hold a value.
    ASSERT_EQ(e.note.has_value(), c.has_note);
    if (c.has_note) {
        EXPECT_EQ(*e.note, c.note);
    }
}

// The kind comes from the second letter, the version stands at column 12 and the note starts at
// column 13. A line that ends before the version has no note, while one that ends right after it
// has an empty note, which is not the same. A dollar sign in front of the note is dropped, and a
// semicolon ends it.
INSTANTIATE_TEST_SUITE_P(
    DeletionsAndNotes, ShortLines,
    ::testing::Values(ShortCase{"DE12345678CI", 'E', false, ""},
                      ShortCase{"DC12345678CIA", 'C', true, ""},
                      ShortCase{"DG12345678CIAwrong station", 'G', true, "wrong station"},
                      ShortCase{"ME12345678CIAFelt widely", 'E', true, "Felt widely"},
                      ShortCase{"ME12345678CIA$Felt widely", 'E', true, "Felt widely"},
                      ShortCase{"ME12345678CIAFelt; not this", 'E', true, "Felt"}));

TEST(ParseListLine, LineEndsAtItsLineFeed) {
    // The second line has another id and text, so reading on past the line feed would show up in
    // the note.
    std::string line = "ME12345678CIAFelt\nME99999999CIAother";
    QuakeEvent e = blank_event();
    ASSERT_GT(parse_list_line(line, e), 0);
    EXPECT_EQ(*e.note, "Felt");
}

// --- writer ---------------------------------------------------------------

QuakeEvent sample_event() {
    QuakeEvent e = blank_event();
    e.line_type = 'E';
    e.line_type2 = ' ';
    std::memcpy(e.id, "12345678CI", 10);
    e.kind = 'E';
    e.version = 'B';
    e.gmt.year = 124;
    e.gmt.month = 2;
    e.gmt.day = 14;
    e.gmt.hour = 10;
    e.gmt.minute = 20;
    e.gmt.second = 30;
    // Written as tenths this is (440 + 50) / 100 = 4, which is why the expected lines show 30.4.
    e.milliseconds = 440;
    e.latitude = 34 + 5 / 60.0 + 6 / 3600.0;
    e.longitude = -(118 + 7 / 60.0 + 8 / 3600.0);
    e.depth = 5.6;
    e.magnitude = 3.2;
    return e;
}

// The time and position columns are the printf formats of the line
// layout; the writer builds them itself, and must give what printf gives
// for any values an event can carry, the odd ones included.
TEST(FormatEventLine, TimeAndPositionAreWhatPrintfWrites) {
    std::mt19937 rng(3);
    // Takes the remainder of the generator's output because the standard fixes that sequence,
    // whereas the results of a distribution may differ between libraries. Both ends of the range
    // can occur.
    auto in = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    for (int i = 0; i < 20000; ++i) {
        QuakeEvent e = blank_event();
        e.line_type = 'E';
        std::memcpy(e.id, "12345678CI", 10);
        // %04d sets only a least width: 8200 + 1900 = 10100 takes five characters and moves all
        // that follows, and the writer has to do the same.
        e.gmt.year = int16_t(i % 50 == 0 ? in(-32000, 32000) : in(-2000, 8200));
        e.gmt.month = int16_t(in(-2, 13));
        e.gmt.day = int16_t(in(-1, 40));
        e.gmt.hour = int16_t(in(-1, 30));
        e.gmt.minute = int16_t(in(-1, 99));
        e.gmt.second = int16_t(in(-10, 120));
        // Every seventh event has its milliseconds unknown; negative values are written as 0.
        e.milliseconds = int16_t(i % 7 == 0 ? -9999 : in(-5, 1500));
        e.latitude = in(-2000000, 2000000) * 0.0001;
        e.longitude = in(-3600000, 3600000) * 0.0001;
        e.depth = 1.0;
        e.magnitude = 1.0;

        BrokenDownTime g = e.gmt;
        int ms = e.milliseconds < 0 ? 0 : e.milliseconds;
        // From 950 on, the tenths would round to 10 and need two digits, so the second goes up by
        // one instead. 949 still gives (949 + 50) / 100 = 9. The second is not carried into the
        // minute, so 60 can appear.
        if (ms >= 950) {
            ++g.second;
            ms = 0;
        }
        DmsValue lat, lon;
        degrees_to_dms(e.latitude, lat);
        degrees_to_dms(e.longitude, lon);
        char expected[200];
        // \370 is the same byte as \xF8. An octal escape ends after three digits, so the format
        // needs no split here.
        std::snprintf(expected, sizeof expected,
                      "%04d/%02d/%02d %02d:%02d:%02d.%d%3d\370%02d'%02d\"%c%4d\370%02d'%02d\"%c",
                      g.year + 1900, g.month + 1, g.day, g.hour, g.minute, g.second,
                      (ms + 50) / 100, lat.degrees, lat.minutes, lat.seconds,
                      lat.hemisphere == kNegativeHemisphere ? 'S' : 'N', lon.degrees, lon.minutes,
                      lon.seconds, lon.hemisphere == kNegativeHemisphere ? 'W' : 'E');
        const std::string line = format_event_line(e);
        ASSERT_EQ(line.substr(14, std::strlen(expected)), expected) << i;
    }
}

TEST(FormatEventLine, ColumnsOfAnEventLine) {
    QuakeEvent e = sample_event();
    // With no note and no source text the line stops after the magnitude: 68 characters and the
    // line feed.
    EXPECT_EQ(format_event_line(e),
              "E 12345678CIB 2024/03/14 10:20:30.4 34\xF8"
              "05'06\"N 118\xF8"
              "07'08\"W   5.6 3.2\n");
}

// The change is a plain function pointer, so the lambdas in the table cannot capture; what they
// use is a constant, a literal or a static of their own.
struct WriteCase {
    const char* name;
    void (*change)(QuakeEvent&);
    std::string expected;
};

class WriteTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTable, Case) {
    QuakeEvent e = sample_event();
    GetParam().change(e);
    EXPECT_EQ(format_event_line(e), GetParam().expected);
}

const std::string kHead = "E 12345678CIB 2024/03/14 10:20:";
const std::string kPos =
    " 34\xF8"
    "05'06\"N 118\xF8"
    "07'08\"W";

// Unknown values become question marks over the full width of their columns, so later columns do
// not move. A note follows a blank and a dollar sign, and its line feed becomes a blank, as it
// would otherwise break the event into two lines.
INSTANTIATE_TEST_SUITE_P(
    Lines, WriteTable,
    ::testing::Values(
        WriteCase{"milliseconds 960 round up the second without carrying",
                  [](QuakeEvent& e) {
                      // Second 59 goes up to 60 and the minute stays 20. The reader accepts
                      // seconds up to 60.9, so such a line can be read back.
                      e.gmt.second = 59;
                      e.milliseconds = 960;
                  },
                  kHead + "60.0" + kPos + "   5.6 3.2\n"},
        WriteCase{"milliseconds 949 round to tenths", [](QuakeEvent& e) { e.milliseconds = 949; },
                  kHead + "30.9" + kPos + "   5.6 3.2\n"},
        WriteCase{"unknown depth and magnitude",
                  [](QuakeEvent& e) {
                      e.depth = kUnknownReal;
                      e.magnitude = kUnknownReal;
                  },
                  kHead + "30.4" + kPos + " ????? ???\n"},
        WriteCase{"magnitude -9.9 is still written", [](QuakeEvent& e) { e.magnitude = -9.9; },
                  kHead + "30.4" + kPos + "   5.6-9.9\n"},
        WriteCase{"note after the line",
                  [](QuakeEvent& e) { e.note = std::string_view("Felt\nin town"); },
                  kHead + "30.4" + kPos + "   5.6 3.2 $Felt in town\n"},
        WriteCase{"missing characters become blanks",
                  [](QuakeEvent& e) {
                      // The three digits are set flush right and end at column 9. The zero bytes
                      // of the network letters and of the version become blanks, so the date still
                      // starts at column 14.
                      std::memcpy(e.id, "123\0\0\0\0\0\0\0", 10);
                      e.version = 0;
                  },
                  "E      123    2024/03/14 10:20:30.4" + kPos + "   5.6 3.2\n"},
        WriteCase{"tail of an E message from column 49",
                  [](QuakeEvent& e) {
                      // Static, so the text still exists when the line is formatted after the
                      // lambda has returned. It has 40 characters from position 49 on, of which
                      // the line takes 30.
                      static const std::string src =
                          "E" + std::string(48, 'x') + "0123456789012345678901234567890123456789";
                      e.source = src;
                  },
                  kHead + "30.4" + kPos + "   5.6 3.2 012345678901234567890123456789\n"},
        WriteCase{"tail of a C message from column 47",
                  [](QuakeEvent& e) {
                      // Position 47 is where the tail of this kind begins; of the 34 characters
                      // from there on, 30 are written, up to the D.
                      static const std::string src =
                          "C" + std::string(46, 'x') + "abcdefghijklmnopqrstuvwxyzABCDEFGH";
                      e.line_type = 'C';
                      e.kind = 'C';
                      e.source = src;
                  },
                  "C 12345678CIB 2024/03/14 10:20:30.4" + kPos +
                      "   5.6 3.2 abcdefghijklmnopqrstuvwxyzABCD\n"},
        WriteCase{"short deletion line",
                  [](QuakeEvent& e) {
                      // The short form holds the two type letters, the id, the version and then
                      // the note at once, without a blank or dollar sign and without time or
                      // position.
                      e.line_type = 'D';
                      e.line_type2 = 'E';
                      e.note = std::string_view("wrong");
                  },
                  "DE12345678CIBwrong\n"},
        WriteCase{"a zero second type makes a blank and a full line",
                  [](QuakeEvent& e) {
                      e.line_type = 'C';
                      e.line_type2 = 0;
                  },
                  "C 12345678CIB 2024/03/14 10:20:30.4" + kPos + "   5.6 3.2\n"}),
    [](const auto& param_info) {
        std::string n = param_info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Which events get a full event line and which the short deletion or note
// form.
struct FormCase {
    char type, type2;
    bool full;
};

class LineForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(LineForm, Choice) {
    QuakeEvent e = sample_event();
    e.line_type = GetParam().type;
    e.line_type2 = GetParam().type2;
    EXPECT_EQ(is_event_line_form(e), GetParam().full);
    const std::string line = format_event_line(e);
    // The sample has no note, so its short form is far below 60 characters, while a full line has
    // at least 68.
    EXPECT_EQ(line.size() > 60, GetParam().full) << line;
}

// E gets a full line with '7' as the second type as well, while '0', C and G need a blank there.
// After a semicolon the second letter decides: E, C or G give a full line and '*' does not.
INSTANTIATE_TEST_SUITE_P(Types, LineForm,
                         ::testing::Values(FormCase{'E', ' ', true}, FormCase{'E', '7', true},
                                           FormCase{'0', ' ', true}, FormCase{'0', '-', false},
                                           FormCase{'C', ' ', true}, FormCase{'C', 'x', false},
                                           FormCase{'G', ' ', true}, FormCase{'G', 'A', false},
                                           FormCase{';', 'E', true}, FormCase{';', 'C', true},
                                           FormCase{';', 'G', true}, FormCase{';', '*', false},
                                           FormCase{'D', 'E', false}, FormCase{'M', 'C', false},
                                           FormCase{'x', ' ', false}));

// The message tail after the magnitude, and what is left of the caller's
// source text.  Every event line kind has the blank of column 68 and its
// tail from column 69 on.
struct TailCase {
    char letter;
    size_t length;       // of the source text
    std::string tail;    // from column 69 on, without the line feed
    size_t kept_length;  // of the source text afterwards
};

class Tails : public ::testing::TestWithParam<TailCase> {};

TEST_P(Tails, CutAndPlace) {
    const TailCase& c = GetParam();
    // Each position of the source holds a character naming it.
    std::string src(c.length, ' ');
    // Neighbouring positions hold different characters, from '!' up to 'z', so a tail cut one
    // position too early or too late cannot match.
    for (size_t i = 0; i < c.length; ++i) src[i] = char('!' + i % 90);
    src[0] = c.letter;
    QuakeEvent e = sample_event();
    e.line_type = c.letter;
    e.kind = c.letter;
    e.source = src;
    std::string line = format_event_line(e);
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    ASSERT_GE(line.size(), 68u);
    // Without a tail the separating blank must be missing too, and the line ends with the
    // magnitude.
    if (c.tail.empty()) {
        EXPECT_EQ(line.size(), 68u) << line;
    } else {
        ASSERT_GE(line.size(), 69u);
        EXPECT_EQ(line[68], ' ');
        EXPECT_EQ(line.substr(69), c.tail);
    }
    // Formatting also changes the event: the source text is cut after the last character written.
    // For E, 80 characters become 49 + 30 = 79, and a shorter text keeps its length.
    EXPECT_EQ(e.source.size(), c.kept_length);
}

// The characters from position from up to, but not including, position to. The formula has to stay
// the same as the one that fills the source text in the Tails test.
std::string positions(size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) s.push_back(char('!' + i % 90));
    return s;
}

// Tails start at position 49 for E, 47 for C and 41 for G, and take at most 30, 30 and 22
// characters. For C a text of 49 characters gives no tail although two lie beyond the start; with
// 50, three are written.
INSTANTIATE_TEST_SUITE_P(
    Messages, Tails,
    ::testing::Values(TailCase{'E', 49, "", 49}, TailCase{'E', 50, positions(49, 50), 50},
                      TailCase{'E', 80, positions(49, 79), 79}, TailCase{'C', 49, "", 49},
                      TailCase{'C', 50, positions(47, 50), 50},
                      TailCase{'C', 80, positions(47, 77), 77}, TailCase{'G', 41, "", 41},
                      TailCase{'G', 42, positions(41, 42), 42},
                      TailCase{'G', 66, positions(41, 63), 63}));

TEST(FormatEventLine, GroundMotionValueReadsBackFromItsColumns) {
    // A ground-motion message as the decoders keep it: network, station,
    // channel, azimuth, inclination, bound flag, then the amplitude at
    // positions 56-60, then the check characters.
    const std::string src = "G 00001000CIA" + std::string(28, ' ') + "CIPAS HLZ00090C00123XYZ";
    // Positions 41 to 62 of the message go to columns 69 to 90 of the line, a shift of 28. The
    // amplitude at position 56 therefore lands at column 84, where the reader looks for the value
    // of a G line.
    ASSERT_EQ(src.substr(56, 5), "00123");
    QuakeEvent e = sample_event();
    e.line_type = 'G';
    e.kind = 'G';
    e.version = 'A';
    e.source = src;
    std::string line = format_event_line(e);
    // The sample's magnitude of 3.2 is not written for a G line; its four columns stay blank, and
    // the size is worked out again from the amplitude when the line is read.
    EXPECT_EQ(line.substr(64, 4), "    ");
    EXPECT_EQ(line.substr(68), " CIPAS HLZ00090C00123XY\n");
    EXPECT_EQ(line.substr(84, 5), "00123");
    // Of the 64 characters the last, Z, lies beyond the 22 that are written and is cut off.
    EXPECT_EQ(e.source.size(), 63u);
    QuakeEvent back = blank_event();
    ASSERT_GT(parse_list_line(line, back), 0);
    EXPECT_EQ(back.kind, 'G');
    EXPECT_NEAR(back.magnitude, 1.1 * std::log(123.0), 1e-12);
}

// --- appending --------------------------------------------------------------

class AppendTest : public ListFixture {};

TEST_F(AppendTest, CreatesTheFileWithTheHeader) {
    std::filesystem::remove(path_);
    QuakeEvent e = sample_event();
    // The file does not exist at this point, so the append has to create it and put the header
    // before the event.
    ASSERT_TRUE(data.append_event(e));
    std::string line = format_event_line(e);
    EXPECT_EQ(read_all(path_), std::string(data_file_header()) + line);
    // A text left without its line feed is closed by the next append, which
    // always starts a line: a comment prefix goes out in one write with the
    // line it comments.
    ASSERT_TRUE(data.append_text_line(";* comment\n;"));
    ASSERT_TRUE(data.append_event(e));
    EXPECT_EQ(read_all(path_), std::string(data_file_header()) + line + ";* comment\n;\n" + line);
}

TEST_F(AppendTest, RoundTripThroughTheFile) {
    std::filesystem::remove(path_);
    std::vector<QuakeEvent> written;
    for (int i = 0; i < 20; ++i) {
        QuakeEvent e = sample_event();
        char id[11];
        // Eight digits and two letters make ten characters. The eleventh place is for the
        // terminating zero of snprintf, which is not copied into the event.
        std::snprintf(id, sizeof id, "%08dCI", 1000 + i);
        std::memcpy(e.id, id, 10);
        e.gmt.day = int16_t(1 + i);
        e.gmt.second = int16_t(i * 3 % 60);
        // Whole tenths of a second survive the one decimal in the line, which lets the
        // milliseconds be compared for equality below.
        e.milliseconds = int16_t(i * 100 % 1000);
        e.latitude = -89.5 + i * 9.1;
        e.longitude = -179.9 + i * 18.7;
        e.depth = i * 12.3;
        e.magnitude = (i % 10) * 0.7;
        e.version = char('A' + i % 5);
        ASSERT_TRUE(data.append_event(e));
        written.push_back(e);
    }
    std::string text = read_all(path_);
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Four header lines and twenty events, so event i stands at index 4 + i.
    ASSERT_EQ(lines.size(), 24u);
    for (int i = 0; i < 20; ++i) {
        QuakeEvent r = blank_event();
        ASSERT_GT(parse_list_line(lines[4 + i], r), 0) << lines[4 + i];
        const QuakeEvent& w = written[i];
        EXPECT_EQ(std::string(r.id, 10), std::string(w.id, 10));
        EXPECT_EQ(r.version, w.version);
        EXPECT_EQ(r.gmt.day, w.gmt.day);
        EXPECT_EQ(r.gmt.second, w.gmt.second);
        EXPECT_EQ(r.milliseconds, w.milliseconds);
        // Positions are written to the second of arc.
        EXPECT_NEAR(r.latitude, w.latitude, 0.5 / 3600 + 1e-9);
        EXPECT_NEAR(r.longitude, w.longitude, 0.5 / 3600 + 1e-9);
        // One decimal is written, so rounding can move the depth or magnitude by up to 0.05.
        EXPECT_NEAR(r.depth, w.depth, 0.05 + 1e-9);
        EXPECT_NEAR(r.magnitude, w.magnitude, 0.05 + 1e-9);
    }
}

// A fault hook: user points to an error number, which is returned for a write step and makes it
// fail. The 0 returned for other steps lets them go ahead.
int fail_writes(void* user, FileStep step, const std::string&) {
    return step == FileStep::kWrite ? *static_cast<int*>(user) : 0;
}

TEST_F(AppendTest, AFullDiskLeavesTheFileAsItWas) {
    QuakeEvent e = sample_event();
    ASSERT_TRUE(data.append_event(e));
    const std::string before = read_all(path_);
    int err = ENOSPC;
    // The hook is given the address of a local variable, so it has to be taken off before the test
    // returns.
    set_file_fault_hook(fail_writes, &err);
    EXPECT_FALSE(data.append_event(e));
    EXPECT_FALSE(data.append_text_line("; note\n"));
    set_file_fault_hook(nullptr, nullptr);
    EXPECT_EQ(read_all(path_), before);
}

// A failed append is not hidden: without a report the first one goes to
// standard error with the file's name and the reason, later ones are not
// repeated; a report given hears of each one instead.
TEST_F(AppendTest, AFailedAppendIsToldOnceOrToTheReport) {
    QuakeEvent e = sample_event();
    int err = ENOSPC;
    set_file_fault_hook(fail_writes, &err);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(data.append_event(e));
    EXPECT_FALSE(data.append_text_line("; note\n"));
    // Two appends failed, but the expected text holds a single warning.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Warning: cannot append to '" + path_ + "': " + std::strerror(ENOSPC) + "\n");

    struct Heard final : AppendFailureReport {
        std::vector<std::pair<std::string, int>> failures;
        void append_failed(const std::string& path, int error) override {
            failures.emplace_back(path, error);
        }
    } heard;
    // The address of a local object is handed over, so the report is removed again before the
    // object goes out of scope.
    data.set_failure_report(&heard);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(data.append_event(e));
    EXPECT_FALSE(data.append_event(e));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    data.set_failure_report(nullptr);
    set_file_fault_hook(nullptr, nullptr);
    using Failure = std::pair<std::string, int>;
    EXPECT_EQ(heard.failures, (std::vector<Failure>{{path_, ENOSPC}, {path_, ENOSPC}}));
    // With the hook gone the next append succeeds, so earlier failures do not block the file.
    EXPECT_TRUE(data.append_event(e));
}

TEST_F(AppendTest, APartWrittenLineIsTakenBack) {
    QuakeEvent e = sample_event();
    ASSERT_TRUE(data.append_event(e));
    const std::string before = read_all(path_);
    // A file size limit stands in for a disk that fills up in the middle of
    // the line: the system writes what fits, then refuses the rest.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Going over the size limit raises SIGXFSZ, which ends the process by default. When the signal
    // is ignored, the write fails with EFBIG instead.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit;
    // Leaves room for 40 of the 201 bytes to be written, so the write stops inside the line. Only
    // the soft limit is lowered, since the hard limit must stay for the old value to be restored.
    limit.rlim_cur = before.size() + 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string big(200, 'x');
    big.push_back('\n');
    bool ok = data.append_text_line(big);
    // Taken at once, because the calls that restore the limit and the signal handler may change
    // errno.
    int err = errno;
    // Limit and handler belong to the whole process, so both are put back before the results are
    // checked and the file is written again.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, EFBIG);
    EXPECT_EQ(read_all(path_), before);
    // The next line lands on a clean line start.
    ASSERT_TRUE(data.append_text_line("; next\n"));
    EXPECT_EQ(read_all(path_), before + "; next\n");
}

TEST_F(AppendTest, AMissingFileThatCannotBeCreatedIsAFailure) {
    ASSERT_FALSE(data.set_data_file_name(dir_ + "/missing/kestra.dat"));
    // Point the writer at a folder that does not exist.
    std::string bad = dir_ + "/missing/kestra.dat";
    // The data object has refused the name above, so the path goes straight to the function that
    // appends.
    EXPECT_FALSE(append_to_list_file(bad, "x\n"));
    EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST_F(AppendTest, AReadOnlyFolderRefusesTheNewFile) {
    std::filesystem::remove(path_);
    // The error comes from the hook and not from folder permissions, so the result does not depend
    // on the user who runs the test.
    int err = EROFS;
    set_file_fault_hook(
        [](void* user, FileStep step, const std::string&) {
            return step == FileStep::kOpen ? *static_cast<int*>(user) : 0;
        },
        &err);
    QuakeEvent e = sample_event();
    EXPECT_FALSE(data.append_event(e));
    set_file_fault_hook(nullptr, nullptr);
    // The refused open must not leave an empty file without its header behind.
    EXPECT_FALSE(std::filesystem::exists(path_));
}

}  // namespace
}  // namespace kestra
