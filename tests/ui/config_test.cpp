/*
 * Writes small configuration texts into a scratch directory, has read_configuration load them into
 * a Monitor, and checks the settings, the screen text and the warnings that result. The fixture's
 * read() is the usual path: it writes the file, reads it and returns the screen text, while
 * errors_ collects the other stream. A test that reads more than once keeps the same Monitor, so a
 * later read starts from what the earlier ones left. The last test reads in a child process,
 * because it expects the program to end by a signal.
 */
#include "ui/config.h"
#include "map/map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "core/breaks.h"
#include "core/exit_steps.h"
#include "map/graticule.h"
#include "map/places.h"
#include "map/view.h"
#include "platform/signals.h"
#include "ui/alarm_notice.h"

#include "tests/support/scratch_dir.h"
#include "ui/monitor.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so the Monitor starts from its defaults there.
// The working directory belongs to the whole process, which is why it is saved and put back.
class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testsupport::scratch_dir("kestra_config_");
        saved_cwd_ = fs::current_path();
        fs::current_path(dir_);
        // The name is relative, so it is found only while the scratch directory is current, and
        // the screen text shows it as plain 'k.ini' whatever the scratch path is.
        set_configuration_file_name(m, "k.ini");
    }
    void TearDown() override {
        // Leave the scratch directory before it is removed, so that the process is not left in a
        // deleted directory.
        fs::current_path(saved_cwd_);
        std::error_code ec;
        // With the error_code overload a failed removal does not throw out of TearDown.
        fs::remove_all(dir_, ec);
    }
    // Writes the file and reads it; returns the screen text.
    std::string read(const std::string& content) {
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before it is read.
        std::ofstream(configuration_file_name(m), std::ios::binary) << content;
        std::ostringstream screen;
        read_configuration(m, screen, errors_);
        return screen.str();
    }
    Monitor m;
    fs::path dir_;
    fs::path saved_cwd_;
    std::ostringstream errors_;
};

TEST_F(ConfigTest, MissingFileWarnsAndKeepsEveryDefault) {
    set_configuration_file_name(m, "none.ini");
    std::ostringstream screen;
    read_configuration(m, screen, errors_);
    EXPECT_EQ(screen.str(), "");
    // The reason is built from strerror here too, so the check does not depend on the C library's
    // wording.
    EXPECT_EQ(errors_.str(),
              std::string("Warning: \"none.ini\" : ") + std::strerror(ENOENT) + "\n");
    EXPECT_EQ(screen_colors(m), kDefaultScreenColors);
    EXPECT_EQ(title_text(m), "Valtrenmoorsby's KESTRA");
    EXPECT_EQ(m.config.ages.count, 8);
    EXPECT_FALSE(overlay_configured(m));
}

TEST_F(ConfigTest, LineCounterShowsTheLastLineNumber) {
    // Lines count from 0: a single line shows 0 and the three lines of the next text show 2. An
    // empty file shows no number at all.
    EXPECT_EQ(read("[title]\n"), "Reading file   'k.ini' ... 0\n");
    EXPECT_EQ(read("; a\n[colors]\nmenubar 2\n"), "Reading file   'k.ini' ... 2\n");
    EXPECT_EQ(read(""), "Reading file   'k.ini' ... \n");
}

TEST_F(ConfigTest, DefaultScreenColoursInTableOrder) {
    const int16_t expected[20] = {1, 9, 15, 1, 12, 3, 4,  14, 1,  4,
                                  8, 4, 3,  3, 12, 9, 14, 13, 12, 11};
    for (int i = 0; i < kScreenColorCount; ++i) {
        EXPECT_EQ(screen_colour(m, static_cast<ScreenColor>(i)), expected[i])
            << kScreenColorKeys[i];
    }
    // The first and last names tie the enumerators to the key table, so the colours above are
    // matched with the right keys.
    EXPECT_STREQ(kScreenColorKeys[kColorMenuBar], "menubar");
    EXPECT_STREQ(kScreenColorKeys[kColorCircle], "circle");
}

struct ColourCase {
    const char* content;
    ScreenColor which;
    int16_t expected;
    // GoogleTest prints a case with this operator when it reports it, giving the key and the
    // expected colour.
    friend std::ostream& operator<<(std::ostream& o, const ColourCase& c) {
        return o << kScreenColorKeys[c.which] << "=" << c.expected;
    }
};

class ColourLines : public ConfigTest, public ::testing::WithParamInterface<ColourCase> {};

// A line that is ignored leaves the default, so those cases expect the built-in colour, such as 1
// for menubar.
TEST_P(ColourLines, SetOrIgnored) {
    read(GetParam().content);
    EXPECT_EQ(screen_colour(m, GetParam().which), GetParam().expected) << GetParam().content;
}

// Keys match in either case, but the header only in lower case, and text after its bracket does no
// harm. A number must be whole and fit 16 bits: 4x and 99999 leave the defaults 1 and 9, while -3
// is taken. A key counts only inside its section, so the menubar 5 under [title] does not replace
// the 4.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourLines,
    ::testing::Values(ColourCase{"[colors]\nMenuBar, 4\n", kColorMenuBar, 4},
                      ColourCase{"[colors]\nmenubar 4x\n", kColorMenuBar, 1},
                      ColourCase{"[colors]xyz\nmenubar 4\n", kColorMenuBar, 4},
                      ColourCase{"[Colors]\nmenubar 4\n", kColorMenuBar, 1},
                      ColourCase{"menubar 4\n[colors]\n", kColorMenuBar, 1},
                      ColourCase{"[colors]\n; note\nCIRCLE:-3\n", kColorCircle, -3},
                      ColourCase{"[colors]\nmapbackground\t7 ; blue\n", kColorMapBackground, 7},
                      ColourCase{"[colors]\nmapbackground 99999\n", kColorMapBackground, 9},
                      ColourCase{"[colors]\nmapbackground\n", kColorMapBackground, 9},
                      ColourCase{"[colors]\nmenubar 4\n[title]\nmenubar 5\n", kColorMenuBar, 4},
                      ColourCase{"[colors]\r\nlistcursor 6\r\n", kColorListCursor, 6}));

// The [colors] keys, their places in the table and their defaults.
struct ColourKeyCase {
    const char* key;
    int index;  // place in the ScreenColors table
    int16_t default_colour;
    friend std::ostream& operator<<(std::ostream& o, const ColourKeyCase& c) { return o << c.key; }
};

class ColourKeys : public ConfigTest, public ::testing::WithParamInterface<ColourKeyCase> {};

// Each key, written in capitals, sets its own entry and no other.
TEST_P(ColourKeys, SetsItsOwnEntryOnly) {
    const ColourKeyCase& c = GetParam();
    // Checked before anything is read, while the table still holds its defaults.
    EXPECT_EQ(screen_colors(m)[static_cast<size_t>(c.index)], c.default_colour);
    std::string key = c.key;
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    read("[colors]\n" + key + " 15\n");
    ScreenColors expected = kDefaultScreenColors;
    expected[static_cast<size_t>(c.index)] = 15;
    // Comparing the whole table also catches a key that writes into another key's entry.
    EXPECT_EQ(screen_colors(m), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColourKeys,
    ::testing::Values(ColourKeyCase{"menubar", 0, 1}, ColourKeyCase{"menutext", 1, 9},
                      ColourKeyCase{"menukey", 2, 15}, ColourKeyCase{"title", 3, 1},
                      ColourKeyCase{"titlebar", 4, 12}, ColourKeyCase{"headings", 5, 3},
                      ColourKeyCase{"datatext", 6, 4}, ColourKeyCase{"dataverified", 7, 14},
                      ColourKeyCase{"listtext", 8, 1}, ColourKeyCase{"listtextverified", 9, 4},
                      ColourKeyCase{"statusbar", 10, 8}, ColourKeyCase{"statustext", 11, 4},
                      ColourKeyCase{"legend", 12, 3}, ColourKeyCase{"listcursor", 13, 3},
                      ColourKeyCase{"selectedquake", 14, 12}, ColourKeyCase{"mapbackground", 15, 9},
                      ColourKeyCase{"acceleration", 16, 14}, ColourKeyCase{"velocity", 17, 13},
                      ColourKeyCase{"intensity", 18, 12}, ColourKeyCase{"circle", 19, 11}));

TEST_F(ConfigTest, HeaderAloneEmptiesTheAgeTable) {
    // The header drops the built-in entries, so a file's age lines start from an empty table. With
    // no entries each age asked for here gets colour 14.
    read("[quakecolors]\n");
    EXPECT_EQ(m.config.ages.count, 0);
    for (int d : {-5, 0, 3, 100}) EXPECT_EQ(m.config.ages.colour_of(d), 14);
}

TEST_F(ConfigTest, BuiltInAgeTable) {
    EXPECT_EQ(m.config.ages.count, 8);
    for (int d : {-1, 0, 7, 365}) EXPECT_EQ(m.config.ages.colour_of(d), 14);
}

TEST_F(ConfigTest, AgeColoursScanFromTheLastEntry) {
    read("[quakecolors]\nage 0 color 12\nage 2, color: 10 extra\nage 5 color 7\n");
    ASSERT_EQ(m.config.ages.count, 3);
    struct Case {
        int days;
        int16_t colour;
    };
    // The last entry whose age is not above the days wins: for 4 days the entry for 5 is passed
    // over and the one for 2 gives 10. For -1 no entry fits, and the first entry's 12 is used.
    for (const Case& c : {Case{-1, 12}, Case{0, 12}, Case{1, 12}, Case{2, 10}, Case{4, 10},
                          Case{5, 7}, Case{1000, 7}}) {
        EXPECT_EQ(m.config.ages.colour_of(c.days), c.colour) << c.days;
    }
}

TEST_F(ConfigTest, AgeLinesThatAddNothingOrColourFourteen) {
    read(
        "[quakecolors]\n"
        "age 3\n"              // colour 14
        "age 4 colour 5\n"     // third word is not "color"
        "Age 5 color 5\n"      // key is lower case only
        "size 6 color 5\n"     // not an age line
        "age\n"                // no age: ignored
        "age 7 color\n"        // no colour: ignored
        "age -2 color +6\n");  // signs allowed
    ASSERT_EQ(m.config.ages.count, 2);
    EXPECT_EQ(m.config.ages.entries[0].age_days, 3);
    EXPECT_EQ(m.config.ages.entries[0].colour, 14);
    EXPECT_EQ(m.config.ages.entries[1].age_days, -2);
    EXPECT_EQ(m.config.ages.entries[1].colour, 6);
}

TEST_F(ConfigTest, AtMostEightAgeEntries) {
    std::string content = "[quakecolors]\n";
    for (int i = 0; i < 12; ++i)
        content += "age " + std::to_string(i) + " color " + std::to_string(i + 1) + "\n";
    read(content);
    // The first eight lines are kept and the rest dropped, so 100 days gets the colour of "age 7
    // color 8", not the 12 of the last line.
    EXPECT_EQ(m.config.ages.count, 8);
    EXPECT_EQ(m.config.ages.colour_of(100), 8);
}

TEST_F(ConfigTest, MapViewKeys) {
    read(
        "[mapview]\n"
        "toplatitude 40.5\n"
        "bottomlatitude: 30.25\n"
        "centralmeridian,-120\n"
        "graticule 0.25\n");
    const MapViewSettings& v = m.map.view_settings;
    EXPECT_DOUBLE_EQ(v.configured_top, 40.5);
    EXPECT_DOUBLE_EQ(v.configured_bottom, 30.25);
    EXPECT_DOUBLE_EQ(v.configured_central_meridian, -120.0);
    EXPECT_TRUE(m.map.graticule.shown);
    EXPECT_DOUBLE_EQ(m.map.graticule.interval, 0.25);
}

TEST_F(ConfigTest, MapViewKeysThatAreIgnored) {
    // The equals sign does not separate words, unlike the blank, colon and comma used in the test
    // above, so "toplatitude=40" is an unknown key.
    read(
        "[mapview]\n"
        "TopLatitude 40\n"       // case matters
        "toplatitude=40\n"       // one word
        "bottomlatitude\n"       // no value
        "centralmeridian inf\n"  // no decimal number: 0
        "graticule\n");
    const MapViewSettings& v = m.map.view_settings;
    EXPECT_DOUBLE_EQ(v.configured_top, 36.66666667);
    EXPECT_DOUBLE_EQ(v.configured_bottom, 32.33333333);
    EXPECT_DOUBLE_EQ(v.configured_central_meridian, 0.0);
    EXPECT_TRUE(m.map.graticule.shown);
    EXPECT_DOUBLE_EQ(m.map.graticule.interval, 1.0);

    // An interval this small turns the graticule off, although the read before had left it shown.
    read("[mapview]\ngraticule 0.0001\n");
    EXPECT_FALSE(m.map.graticule.shown);
}

TEST_F(ConfigTest, TitleRule) {
    // The last line with text wins. Cutting at the semicolon also removes the line feed, which an
    // uncommented title keeps.
    read("[title]\nFirst\nSecond title ;comment\n\n");
    EXPECT_EQ(title_text(m), "Second title ");
    read("[title]\nWith line feed\n");
    EXPECT_EQ(title_text(m), "With line feed\n");
    read("[title]\nDOS line\r\n");
    EXPECT_EQ(title_text(m), "DOS line\n");
    // This title also serves the next read: a line holding only a comment is empty once cut, so
    // the 63 x's must still be there.
    read("[title]\n" + std::string(70, 'x') + "\n");
    EXPECT_EQ(title_text(m), std::string(63, 'x'));
    read("[title]\n;only a comment\n");
    EXPECT_EQ(title_text(m), std::string(63, 'x'));
    // The 63 characters count the line feed.
    read("[title]\n" + std::string(62, 'y') + "\n");
    EXPECT_EQ(title_text(m), std::string(62, 'y') + "\n");
    read("[title]\n" + std::string(63, 'z') + "\n");
    EXPECT_EQ(title_text(m), std::string(63, 'z'));
    // Blanks are text; only a line that is empty leaves the title.
    read("[title]\n   \n\n");
    EXPECT_EQ(title_text(m), "   \n");
}

TEST_F(ConfigTest, LongLinesAreReadInPiecesOf254) {
    std::string screen = read("[title]\n" + std::string(300, 'a') + "\n");
    // Lines 0, 1 (the first 254 characters) and 2 (the other 46).
    EXPECT_EQ(screen, "Reading file   'k.ini' ... 2\n");
    // The second piece counts as a title line of its own and replaces the first, so only the last
    // 46 letters remain.
    EXPECT_EQ(title_text(m), std::string(46, 'a') + "\n");
}

TEST_F(ConfigTest, MapFilesAreCheckedAndOverlayNoted) {
    // Map files are looked up from the working directory, so the two that should pass without a
    // warning must exist there.
    std::ofstream("coast.ovl") << "x";
    std::ofstream("roads.ovl") << "x";
    std::string screen = read(
        "[mapfiles]\n"
        "coast.ovl 3 solid\n"
        "missing.ovl, 4\n"
        "\n"
        "OVERLAY roads.ovl 5\n"
        "overlay: gone.ovl\n");
    // The warnings come after the line counter, each opening with a line feed because the
    // counter's line is still open. The blank line is counted but gives no warning.
    EXPECT_EQ(screen,
              "Reading file   'k.ini' ... 5"
              "\nWarning: \"missing.ovl\": Map file not found."
              "\nWarning: \"gone.ovl\": Map file not found.\n");
    EXPECT_TRUE(overlay_configured(m));
}

TEST_F(ConfigTest, AlarmSectionSetsTheRulesAndWarnsOfLinesItCannotUse) {
    m.alarm_notice = AlarmNotice{};
    std::string screen = read(
        "[alarm]\n"
        "home 35.62 -117.67 Ridgecrest, CA ; the house\n"
        "felt VI\n"
        "near 4.0 100\n"
        "quiet 22:00 7:00\n"
        "command notify-send \"$KESTRA_LEVEL: M $KESTRA_MAGNITUDE\" \"$KESTRA_PLACE\"\n"
        "[mapview]\n"
        "near 9 9\n");
    // The warning counts lines from 1 and the counter from 0: felt is the third line, and the last
    // of the eight lines shows as 7.
    EXPECT_EQ(screen,
              "Reading file   'k.ini' ... 7"
              "\nWarning: \"k.ini\" line 3: felt needs an intensity from 1 to 12.\n");
    const AlarmRules& r = m.alarm_notice.rules;
    EXPECT_TRUE(r.configured);
    ASSERT_TRUE(r.home.has_value());
    // The place name is the rest of the line up to the comment, with its comma kept and the blank
    // before the semicolon dropped.
    EXPECT_EQ(r.home->name, "Ridgecrest, CA");
    // A line that cannot be used leaves its rule unset, and the lines after it are still read.
    EXPECT_FALSE(r.felt_intensity.has_value());
    ASSERT_TRUE(r.near.has_value());
    EXPECT_DOUBLE_EQ(r.near->distance_km, 100.0);  // [mapview] does not read it
    ASSERT_TRUE(r.quiet.has_value());
    EXPECT_EQ(r.quiet->end_minute, 7 * 60);
    EXPECT_EQ(r.command, "notify-send \"$KESTRA_LEVEL: M $KESTRA_MAGNITUDE\" \"$KESTRA_PLACE\"");

    // Without the section nothing is configured.
    m.alarm_notice = AlarmNotice{};
    // The capital in [Alarm] keeps the header from matching, so the home line below it is not read
    // either.
    read("[mapview]\ntoplatitude 36\n[Alarm]\nhome 1 2\n");
    EXPECT_FALSE(m.alarm_notice.rules.configured);
    EXPECT_FALSE(m.alarm_notice.rules.home.has_value());
}

TEST_F(ConfigTest, OverlayWithoutANameChecksNothing) {
    std::string screen = read("[mapfiles]\noverlay\n");
    EXPECT_EQ(screen, "Reading file   'k.ini' ... 1\n");
    // The word overlay alone is enough to note an overlay; with no name there is no file to miss
    // and so no warning.
    EXPECT_TRUE(overlay_configured(m));
}

TEST_F(ConfigTest, ReferencePointFile) {
    // A name with a drive letter and colon is one word here.
    std::ofstream("C:\\DATA\\POINTS.DAT") << "x";
    read("[reference]\npointfile = C:\\DATA\\POINTS.DAT\n");
    EXPECT_EQ(m.map.place_file, "C:\\DATA\\POINTS.DAT");

    m.map.place_file = "POINTS.DAT";
    // Neither line may change the name: the first file does not exist, and the second key is not
    // in lower case although its file does exist.
    read("[reference]\npointfile = missing.dat\nPointFile C:\\DATA\\POINTS.DAT\n");
    EXPECT_EQ(m.map.place_file, "POINTS.DAT");
}

TEST_F(ConfigTest, BinaryAndTruncatedFilesKeepDefaults) {
    // The length is given because the text holds a NUL, where a plain C string would end. The 27
    // bytes stop inside the last header, and the NUL spoils the first one, so the menubar line
    // belongs to no section.
    std::string binary("[colors\0]\nmenubar 4\n\x01\x02\xff[title", 27);
    read(binary);
    EXPECT_EQ(screen_colors(m), kDefaultScreenColors);
    EXPECT_EQ(title_text(m), "Valtrenmoorsby's KESTRA");

    read("[colors]\nmenubar 6");  // no final line feed
    EXPECT_EQ(screen_colour(m, kColorMenuBar), 6);
}

TEST_F(ConfigTest, FolderIsNoConfigurationFile) {
    fs::create_directories("sub");
    set_configuration_file_name(m, "sub");
    std::ostringstream screen;
    read_configuration(m, screen, errors_);
    EXPECT_EQ(screen.str(), "");
    // A folder can be opened for reading on Linux and fails only at the first read, with EISDIR.
    // The empty screen text shows that this is found before the "Reading file" line is written.
    EXPECT_EQ(errors_.str(), std::string("Warning: \"sub\" : ") + std::strerror(EISDIR) + "\n");
}

// Writes to stderr because that is the stream EXPECT_EXIT matches against its pattern.
void say_step_ran() {
    std::fputs("exit step ran\n", stderr);
}

// A termination request that arrives while the file is read (a device
// or a pipe that never ends, say) ends the program through its exit steps
// by that signal, instead of waiting for the end of the file.
using ConfigDeathTest = ConfigTest;

// The request is noted before the reading starts, so read_configuration has to notice it by
// itself. If it returned instead, the child would print another line and exit with 0, failing both
// the signal check and the anchored pattern. The pattern also requires the exit step to run
// exactly once.
TEST_F(ConfigDeathTest, TerminationRequestEndsTheReading) {
    std::string content = "[colors]\n";
    for (int i = 0; i < 1000; ++i) content += "menubar 4\n";
    std::ofstream(configuration_file_name(m), std::ios::binary) << content;
    EXPECT_EXIT(
        {
            ExitStepsScope steps;
            BreakScope breaks;
            register_exit_step("say", say_step_ran);
            note_termination_signal(SIGTERM);
            std::ostringstream screen;
            std::ostringstream errors;
            read_configuration(m, screen, errors);
            std::fputs("read to the end\n", stderr);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "^exit step ran\n$");
}

}  // namespace
}  // namespace kestra
