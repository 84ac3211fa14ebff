// kwatch's parts apart from the chain: the named feeds' URLs, the kits and
// their working folders, the command line and what it gives the monitor,
// and the floor below which the live feed sends nothing new.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tools/kwatch/feeds.h"
#include "tools/kwatch/kits.h"
#include "tools/kwatch/kwatch.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

// A text that can't be read fails the test with that text in the message, but the caller goes on
// with whatever the box then holds: EXPECT is used because a gtest ASSERT can't return from a
// function that gives back a value.
GeoBox box_of(const char* text) {
    GeoBox b;
    EXPECT_TRUE(read_geo_box(text, b)) << text;
    return b;
}

TEST(KwatchFeeds, PlaceholdersAreFilledFromTheBoxAndTheList) {
    FeedQuery q;
    q.box = box_of("-121.5,32.25,-115.5,36.75");
    q.limit = 512;
    // Edges are written with four decimals. With no minimum magnitude set, {&minmagnitude}
    // vanishes together with its own "&", so the URL has no empty parameter, and {start} comes
    // through unfilled.
    EXPECT_EQ(fill_feed_url("x?a={west}&b={south}&c={east}&d={north}&e={east180}&n={limit}"
                            "{&minmagnitude}&s={start}",
                            q),
              "x?a=-121.5000&b=32.2500&c=-115.5000&d=36.7500&e=-115.5000&n=512&s={start}");
    q.min_magnitude = 2.5;
    EXPECT_EQ(fill_feed_url("x?{&minmagnitude}", q), "x?&minmagnitude=2.5");
    // Across the 180 degree meridian: the USGS form goes on past 180, the
    // FDSN form wraps round below the west edge.
    q.box = box_of("170,-50,-170,-30");
    // An east edge below the west one is taken as lying past 180: -170 is filled in as -170 + 360
    // = 190 for {east}, and {east180} brings it back to -170.
    EXPECT_EQ(fill_feed_url("{west} {east} {east180}", q), "170.0000 190.0000 -170.0000");
}

TEST(KwatchFeeds, TheTableHasEveryPeriodAndLevelAndFiveServices) {
    for (const char* period : {"hour", "day", "week", "month"})
        for (const char* level : {"all", "1.0", "2.5", "4.5", "significant"}) {
            // The level comes before the period, joined by hyphens in the feed's name but by an
            // underscore in the live URL: "usgs-2.5-day" goes with "2.5_day.geojson".
            const std::string name = std::string("usgs-") + level + "-" + period;
            const NamedFeed* f = find_named_feed(name);
            // ASSERT rather than EXPECT, as the lines below read through the pointer.
            ASSERT_NE(f, nullptr) << name;
            EXPECT_EQ(f->format, "GeoJSON");
            EXPECT_EQ(f->live, std::string("https://earthquake.usgs.gov/earthquakes/feed/v1.0/"
                                           "summary/") +
                                   level + "_" + period + ".geojson");
            // rfind with position 0 can match at the very start and nowhere else, so a result of 0
            // means "begins with". The rest of the history URL may differ from level to level.
            EXPECT_EQ(f->history.rfind("https://earthquake.usgs.gov/fdsnws/event/1/query?"
                                       "format=geojson&starttime={start}",
                                       0),
                      0u)
                << f->history;
        }
    // The significant level isn't a magnitude, so its history query has to carry it as a
    // significance bound. Reading through the pointer unchecked relies on the loop above, which
    // has already asserted that this name is found.
    EXPECT_NE(find_named_feed("usgs-significant-week")->history.find("&minsig=600"),
              std::string::npos);
    // 2.5 is exact in binary, so plain equality will do here.
    EXPECT_EQ(*find_named_feed("usgs-2.5-day")->level, 2.5);
    for (const char* service : {"usgs", "emsc", "geofon", "ingv", "geonet"}) {
        const NamedFeed* f = find_named_feed(service);
        ASSERT_NE(f, nullptr) << service;
        EXPECT_EQ(f->format, "QuakeML");
        EXPECT_EQ(f->live_days, 1);
        // The east edge isn't in this list because it has two placeholders, {east} and {east180},
        // and which one fits depends on how a service counts past the 180 degree meridian.
        for (const char* key : {"{start}", "{south}", "{north}", "{west}", "{limit}",
                                "{&minmagnitude}", "orderby=time"})
            EXPECT_NE(f->live.find(key), std::string::npos) << service << " " << key;
    }
    EXPECT_EQ(find_named_feed("usgs-all-fortnight"), nullptr);
}

TEST(KwatchFeeds, TheTestServerStandsInForTheServicesAddress) {
    // The scheme is dropped and the host becomes the first folder below the base, so one local
    // server can tell the services apart by path. The slash ending the base isn't doubled.
    EXPECT_EQ(with_feed_base("https://www.seismicportal.eu/fdsnws/event/1/query?x=1",
                             "http://127.0.0.1:8000/"),
              "http://127.0.0.1:8000/www.seismicportal.eu/fdsnws/event/1/query?x=1");
    // An empty base leaves the URL as it was.
    EXPECT_EQ(with_feed_base("https://a.b/c", ""), "https://a.b/c");
}

TEST(KwatchFeeds, TheDefaultFeedFitsTheKitsRegion) {
    struct Case {
        const char* box;
        const char* feed;
    };
    // Three answers are covered: the 2.5 feed for the whole world, the USGS feed of all magnitudes
    // for the American regions, and emsc elsewhere. The Aleutian box has its west edge at 170 and
    // its east at -170, so the choice must also hold for a box across the 180 degree meridian.
    for (const Case& c : {Case{"-180,-75,180,75", "usgs-2.5-day"},          // the world
                          Case{"-121.5,32.3,-115.5,36.7", "usgs-all-day"},  // Southern California
                          Case{"-160,55,-140,68", "usgs-all-day"},          // Alaska
                          Case{"6,36,19,48", "emsc"},                       // Italy
                          Case{"165,-48,179,-33", "emsc"},                  // New Zealand
                          Case{"170,45,-170,60", "usgs-all-day"}})          // the Aleutians
        EXPECT_EQ(default_feed_name(box_of(c.box)), c.feed) << c.box;
}

TEST(KwatchKits, NamesAndRegions) {
    for (const char* good : {"demo", "world", "region_-121.5_-115.5_32.3_36.7", "Japan-2"})
        EXPECT_TRUE(valid_kit_name(good)) << good;
    // "kits" is refused because the data folder has a folder of that name, holding kits, right
    // beside demo. The last name has 49 characters and is refused for its length; a region's name,
    // checked below, must still fit.
    for (const char* bad : {"", ".", "..", ".hidden", "-x", "a/b", "kits", "a b", "a;b",
                            "0123456789012345678901234567890123456789012345678"})
        EXPECT_FALSE(valid_kit_name(bad)) << bad;
    Region r;
    // The order is west, east, south, north, unlike the boxes above, which go west, south, east,
    // north. Text and name are both made from the rounded numbers, so 32.33333333 gives 32.3333 in
    // each.
    ASSERT_TRUE(read_region("-121.5/-115.5/32.33333333/36.7", r));
    EXPECT_EQ(r.text, "-121.5/-115.5/32.3333/36.7");
    EXPECT_EQ(r.name, "region_-121.5_-115.5_32.3333_36.7");
    EXPECT_TRUE(valid_kit_name(r.name));
    // Besides a wrong count of numbers, these are west beyond east, south above north, a longitude
    // and a latitude out of range, and text left over after a number. "nan" needs its own care:
    // its comparisons are false, so a check that merely looks for values out of range would let it
    // by.
    for (const char* bad : {"", "1/2/3", "1/2/3/4/5", "10/5/0/1", "0/10/5/1", "0/400/0/1",
                            "-10/10/-91/0", "0/10/0/1x", "nan/10/0/1", "0/10/0/1;rm -rf ~"})
        EXPECT_FALSE(read_region(bad, r)) << bad;
}

// Lays out a small tree of kits for each test. "world" is in both places, to show which one wins;
// "demo" sits directly in the data folder and not under kits; "mine" is outside both places and
// can be reached by its path alone.
class KwatchFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = testsupport::scratch_dir("kwatch_parts_");
        for (const char* kit :
             {"user/world", "data/kits/world", "data/kits/japan", "data/demo", "mine"}) {
            fs::create_directories(dir / kit);
            // KESTRA.INI is what makes a folder a kit.
            write_file(dir / kit / "KESTRA.INI", std::string("; ") + kit + "\n");
        }
        places = {(dir / "user").string(), (dir / "data").string()};
    }
    void TearDown() override {
        // After a failure the tree is left on disk.
        if (!HasFailure()) fs::remove_all(dir);
    }
    // Folds the outcome into one string: the kit's name and its folder relative to the scratch
    // folder, or "refused: " and the error. fs::relative resolves "." and ".." first, so the
    // folder part doesn't show how kit.dir was spelled.
    std::string found(const std::string& asked) {
        Kit kit;
        std::string error;
        if (!find_kit(asked, places, kit, error)) return "refused: " + error;
        return kit.name + " " + fs::relative(kit.dir, dir).string();
    }
    fs::path dir;
    KitPlaces places;
};

// By name, the user's own kits come first; a folder is named after itself.
TEST_F(KwatchFolders, KitsAreFoundByNameOrFolder) {
    EXPECT_EQ(found("world"), "world user/world");
    EXPECT_EQ(found("japan"), "japan data/kits/japan");
    EXPECT_EQ(found("demo"), "demo data/demo");
    EXPECT_EQ(found((dir / "mine").string()), "mine mine");
    // The last part of this path is ".", so the name "mine" can't be had by simply taking the
    // path's last part.
    EXPECT_EQ(found((dir / "data" / ".." / "mine" / ".").string()), "mine mine");
    const std::string refused = found("atlantis");
    EXPECT_EQ(refused.rfind("refused: no kit named \"atlantis\" (looked in ", 0), 0u) << refused;
    EXPECT_NE(refused.find("data/kits/atlantis"), std::string::npos) << refused;
    // The kits on offer are sorted by name, and "world" is named once though it is in two places.
    EXPECT_NE(refused.find("; kits: demo, japan, world"), std::string::npos) << refused;
    EXPECT_EQ(found((dir / "data").string()).rfind("refused: ", 0), 0u);  // no KESTRA.INI
    Kit kit;
    std::string error;
    ASSERT_TRUE(default_kit(places, kit, error)) << error;
    EXPECT_EQ(kit.dir, (dir / "user/world").string());
    // Both copies of world go, since the one in the data folder would still answer to that name;
    // demo is what the default then falls back to.
    fs::remove_all(dir / "user/world");
    fs::remove_all(dir / "data/kits/world");
    ASSERT_TRUE(default_kit(places, kit, error)) << error;
    EXPECT_EQ(kit.name, "demo");
}

// The kit's files are linked into the working folder; the working files
// and the user's own copies are never touched, links to files gone are
// removed.
TEST_F(KwatchFolders, TheKitsFilesAreLinkedIntoTheWorkingFolder) {
    const fs::path kit = dir / "mine", work = dir / "work";
    fs::create_directories(work);
    write_file(kit / "coast.bin", "coast");
    write_file(kit / "POINTS.DAT", "places");
    write_file(kit / "kestra.dat", "a list that came with the kit");
    write_file(work / "POINTS.DAT", "the user's own places");
    write_file(work / "kestra.dat", "the list");
    // This target was never written, so the link dangles from the start, as it would after the kit
    // lost a file.
    fs::create_symlink(kit / "gone.bin", work / "gone.bin");
    std::string error;
    ASSERT_TRUE(link_kit_files(kit.string(), work.string(), error)) << error;
    EXPECT_EQ(fs::read_symlink(work / "KESTRA.INI"), kit / "KESTRA.INI");
    EXPECT_EQ(read_file(work / "coast.bin"), "coast");
    EXPECT_EQ(read_file(work / "POINTS.DAT"), "the user's own places");
    EXPECT_EQ(read_file(work / "kestra.dat"), "the list");
    // symlink_status looks at the link itself. fs::exists on the plain path follows the link and
    // would say false for a dangling one too, hiding a link that was left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "gone.bin")));
    // The kit moves: the links follow.
    fs::rename(kit, dir / "moved");
    ASSERT_TRUE(link_kit_files((dir / "moved").string(), work.string(), error)) << error;
    EXPECT_EQ(fs::read_symlink(work / "coast.bin"), dir / "moved" / "coast.bin");
}

// A list data file event line: id, version and GMT time.
std::string event_line(const std::string& id, char version, int64_t t) {
    const std::time_t s = static_cast<std::time_t>(t);
    std::tm g{};
    gmtime_r(&s, &g);
    char text[160];
    // The literal is broken after each \xF8 because a hex escape takes in every hex digit that
    // follows: unbroken, the "06" of the minutes would become part of the character.
    std::snprintf(text, sizeof text,
                  "E %s%c %04d/%02d/%02d %02d:%02d:%02d.0 34\xF8"
                  "06'04\"N 116\xF8"
                  "54'04\"W   5.5 3.1\n",
                  id.c_str(), version, g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour,
                  g.tm_min, g.tm_sec);
    return text;
}

TEST_F(KwatchFolders, TheLiveFloorIsTheHistoryOrTheOldestOfAFullList) {
    // Event lines are built from seconds, while list_floor_ms takes and returns milliseconds,
    // hence the factor 1000 throughout.
    const int64_t now = 1798700000, day = 86400;
    const std::string data = (dir / "kestra.dat").string();
    EXPECT_EQ(list_floor_ms(data, 3, 7, now * 1000), (now - 7 * day) * 1000);  // no file yet
    // Event 1 is older than seven days, and event 4 appears twice. Counted by id, the newest three
    // are 5, 4 and 3, which puts the floor at four days; if the revision counted as an event of
    // its own, it would come out at three.
    write_file(data, event_line("00000001CI", '0', now - 10 * day) +
                         event_line("00000002CI", '0', now - 5 * day) +
                         event_line("00000003CI", '0', now - 4 * day) +
                         event_line("00000004CI", '0', now - 3 * day) +
                         event_line("00000004CI", '1', now - 3 * day) +  // a revision
                         event_line("00000005CI", '0', now - 2 * day));
    // Four of the last seven days: a list of three ends at the second.
    EXPECT_EQ(list_floor_ms(data, 3, 7, now * 1000), (now - 4 * day) * 1000);
    // Four events don't fill a list of five, so the floor stays at the start of the history.
    EXPECT_EQ(list_floor_ms(data, 5, 7, now * 1000), (now - 7 * day) * 1000);
    // The newest two events are 2 and 3 days old, so the full list and the three days of history
    // end at the same moment.
    EXPECT_EQ(list_floor_ms(data, 2, 3, now * 1000), (now - 3 * day) * 1000);
}

struct ArgumentsCase {
    std::vector<std::string> monitor;  // after "--"
    std::vector<std::string> given;    // what the monitor is given, or the refusal
};

TEST(KwatchArguments, TheMonitorGetsTheLineTheHistoryAndDefaultsNotGiven) {
    // The pager line and the history come first, then the defaults not given, then the user's own
    // arguments in their order and spelling. A default gives way to the same option in either case
    // (/pl3) or to its negation (/noa), but not to one that merely begins alike: /ARC doesn't
    // displace /A5.0, nor is /NOFCS refused as /NOC is.
    const std::vector<ArgumentsCase> cases = {
        {{}, {"/COM1:9600", "/H7", "/A5.0", "/PL1"}},
        {{"/A6.5"}, {"/COM1:9600", "/H7", "/PL1", "/A6.5"}},
        {{"/noa", "/pl3"}, {"/COM1:9600", "/H7", "/noa", "/pl3"}},
        {{"/ARC", "/MSG"}, {"/COM1:9600", "/H7", "/A5.0", "/PL1", "/ARC", "/MSG"}},
        {{"/NOFCS"}, {"/COM1:9600", "/H7", "/A5.0", "/PL1", "/NOFCS"}},
        {{"/COM2"}, {"refused: \"/COM2\": kwatch gives the monitor its pager line itself"}},
        {{"/NOC"}, {"refused: \"/NOC\": kwatch gives the monitor its pager line itself"}},
        {{"/H30"}, {"refused: \"/H30\": give kwatch --history DAYS"}},
        {{"/Iother.ini"}, {"refused: \"/Iother.ini\": kwatch runs the monitor in"}},
        {{"/L", "x.dat"}, {"refused: \"/L\": kwatch runs the monitor in"}},
    };
    for (const ArgumentsCase& c : cases) {
        KwatchOptions o;
        o.monitor = c.monitor;
        std::vector<std::string> args;
        std::string error;
        if (monitor_arguments(o, args, error)) {
            EXPECT_EQ(args, c.given);
        } else {
            // A refusal is expected where the row has a single entry. An accepted row has more, so
            // an unexpected refusal stops here and shows the error.
            ASSERT_EQ(c.given.size(), 1u) << error;
            // The row gives just the beginning of the refusal.
            EXPECT_EQ(("refused: " + error).rfind(c.given[0], 0), 0u) << error;
        }
    }
}

// The user's kept settings: a kept alarm is the user's own (no /A5.0), a
// kept history is the default of --history; a damaged file changes nothing.
TEST(KwatchArguments, KeptSettingsGiveTheAlarmAndTheHistory) {
    const fs::path dir = testsupport::scratch_dir("kwatch_kept_");
    struct Case {
        const char* file;
        bool history_given;
        std::vector<std::string> given;
    };
    // "enabled off" also counts as a kept alarm, so /A5.0 is left out there. The two damaged files
    // give the same arguments as having no kept settings: seven days and the default alarm.
    const std::vector<Case> cases = {
        {"[alarm]\nmagnitude 6.0\n[options]\nhistory 30\n", false, {"/COM1:9600", "/H30", "/PL1"}},
        {"[alarm]\nenabled off\n", true, {"/COM1:9600", "/H3", "/PL1"}},
        {"[options]\nhistory -1\n", false, {"/COM1:9600", "/H7", "/A5.0", "/PL1"}},
        {"[alarm]\nmagnitude big\n", false, {"/COM1:9600", "/H7", "/A5.0", "/PL1"}},
    };
    for (const Case& c : cases) {
        write_file(dir / "kestra.ini", c.file);
        KwatchOptions o;
        // The comma makes both assignments one statement under the if. They have to come before
        // take_kept_settings, which fills in a kept history as a default for one not given.
        if (c.history_given) o.history_days = 3, o.history_given = true;
        take_kept_settings((dir / "kestra.ini").string(), o);
        std::vector<std::string> args;
        std::string error;
        ASSERT_TRUE(monitor_arguments(o, args, error)) << error;
        EXPECT_EQ(args, c.given) << c.file;
    }
    fs::remove_all(dir);
}

TEST(KwatchArguments, CommandLineErrors) {
    struct Case {
        std::vector<const char*> args;
        const char* error_part;
    };
    // The first five rows are about values and combinations that kwatch refuses; the last three
    // are about the option syntax itself: a missing value, a value where none is taken, and an
    // unknown name.
    const std::vector<Case> cases = {
        {{"--kit", "demo", "--region", "0/1/0/1"}, "at most one of --kit and --region"},
        {{"--region", "1/2/3"}, "--region: WEST/EAST/SOUTH/NORTH"},
        {{"--interval", "0"}, "--interval: a whole number of seconds"},
        {{"--history", "-1"}, "--history: a whole number of days, 1 to 3650"},
        {{"--min-magnitude", "big"}, "--min-magnitude: a magnitude"},
        {{"--kit"}, "option '--kit' requires an argument"},
        {{"--feeds=x"}, "option '--feeds' doesn't allow an argument"},
        {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
    };
    for (const Case& c : cases) {
        // The first entry stands for the program's name, as in main, and isn't read as an option.
        std::vector<const char*> argv = {"kwatch"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        KwatchOptions o;
        std::string error;
        EXPECT_FALSE(parse_kwatch_arguments(static_cast<int>(argv.size()), argv.data(), o, error));
        EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
    // After "--" everything is the monitor's.
    const char* argv[] = {"kwatch", "--feed", "emsc", "--", "/A4", "--kit"};
    KwatchOptions o;
    std::string error;
    ASSERT_TRUE(parse_kwatch_arguments(6, argv, o, error)) << error;
    EXPECT_EQ(o.feed, "emsc");
    EXPECT_EQ(o.monitor, (std::vector<std::string>{"/A4", "--kit"}));
}

}  // namespace
}  // namespace kestra
