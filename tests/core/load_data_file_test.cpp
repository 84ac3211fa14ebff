/*
 * Writes small data files, loads them into the quake list and checks what stays: the entries,
 * their notes, the line count, the smallest event number and the progress messages. Most tests
 * build lines with the fixture's helper, write them to path_ and call load_quake_list. Others go
 * through append_event first, so that the writer and the reader are checked against each other.
 * The list, its settings and the hooks are shared by the tests and reset by the fixture, so a test
 * sets its hooks or minimum magnitude before the load that depends on them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "core/quake_list.h"
#include "list_test_support.h"

namespace kestra {
namespace {

using test::ListFixture;
using test::read_all;
using test::write_all;

// What the progress hooks delivered: the latest start and warning texts, and every count in the
// order shown.
struct Progress {
    std::string start;
    std::vector<long> counts;
    std::string warning;
};

LoadProgressHooks recording(Progress& p) {
    LoadProgressHooks h;
    // The lambdas capture nothing and reach p through this pointer, so p must outlive every load
    // made with these hooks.
    h.user = &p;
    h.show_start = [](void* u, std::string_view t) { static_cast<Progress*>(u)->start = t; };
    h.show_count = [](void* u, long n) { static_cast<Progress*>(u)->counts.push_back(n); };
    h.show_warning = [](void* u, std::string_view t) { static_cast<Progress*>(u)->warning = t; };
    return h;
}

class LoadTest : public ListFixture {
  protected:
    std::string line(const char* id, int day, int hour, char version = 'A', double magnitude = 3.0,
                     const std::string& note = "") {
        // Right-aligns the number in eight columns, so "12" becomes six blanks, then 12CI. An id
        // longer than eight characters would make the subtraction wrap.
        std::string id10 = std::string(8 - std::strlen(id), ' ') + id + "CI";
        return event_line(id10, 2024, 3, day, hour, 0, 0.0, 34.0, -118.0, 5.0, magnitude, version,
                          'E', note);
    }
    std::vector<std::string> ids() {
        std::vector<std::string> v;
        for (int i = 0; i < list_count(); ++i) {
            // The stored id has no terminator, so its length is given; the padding is then
            // stripped, turning seven blanks and a 3 into "3".
            std::string s(list_record(i).id, 8);
            v.push_back(s.substr(s.find_first_not_of(' ')));
        }
        return v;
    }
};

// Traced through the file, the list goes 1, 2, 3; the repeat changes nothing; the revision gives
// 1, 3, 2; the deletion leaves 1, 2; and the last event makes it 1, 2, 4.
TEST_F(LoadTest, ReplaysRevisionsRepeatsDeletionsAndNotesInFileOrder) {
    std::string text = std::string(data_file_header());
    text += line("1", 14, 1);
    text += line("2", 14, 2);
    text += "; a comment\n";
    text += line("3", 14, 3);
    text += line("1", 14, 1);       // repeat
    text += line("2", 14, 5, 'B');  // revision, moves after 3
    text += "DE       3CIA\n";      // deletion
    text += "ME       1CIAFelt in town\n";
    text += line("4", 14, 6);
    text += "ME       4CIA$Strong\n";
    text += "DE       9CI\n";  // not held: nothing
    text += "***ARCHIVE*** 2024/03/01 00:00:00 file= ks124Feb.dat\n";
    write_all(path_, text);
    Progress p;
    set_load_progress_hooks(recording(p));
    EXPECT_EQ(load_quake_list(), 3);
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(list_record(1).version, 'B');
    EXPECT_STREQ(list_entry(0).note_text, "Felt in town");
    EXPECT_STREQ(list_entry(2).note_text, "Strong");
    EXPECT_EQ(p.start, "Reading file   '" + path_ + "' ... ");
    ASSERT_FALSE(p.counts.empty());
    // Twelve lines follow the four of the header, and lines that change nothing count too.
    EXPECT_EQ(p.counts.back(), 16);  // every line, comments included
    EXPECT_EQ(last_load_line_count(), 16);
    EXPECT_TRUE(p.warning.empty());
}

TEST_F(LoadTest, AMissingFileWarnsAndLeavesTheListEmpty) {
    std::filesystem::remove(path_);
    Progress p;
    set_load_progress_hooks(recording(p));
    EXPECT_EQ(load_quake_list(), 0);
    EXPECT_EQ(p.warning, "\nWarning: '" + path_ + "': No such file or directory\n");
    // The start message belongs to a file that could be opened, so here only the warning appears.
    EXPECT_TRUE(p.start.empty());
    // Without a warning hook (graphics screen) it is silent.
    LoadProgressHooks quiet;
    set_load_progress_hooks(quiet);
    EXPECT_EQ(load_quake_list(), 0);
}

TEST_F(LoadTest, TextScreenProgressOnStandardOutput) {
    write_all(path_, std::string(data_file_header()) + line("1", 14, 1));
    set_load_progress_hooks(text_screen_progress());
    // Capture has to begin before the load, since the hooks print while it runs. The 5 expected
    // below is four header lines and one event.
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_quake_list(), 1);
    // The line ends, so that what follows starts a line of its own.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reading file   '" + path_ + "' ... 5\n");
}

TEST_F(LoadTest, ReloadEmptiesTheListFirst) {
    write_all(path_, line("1", 14, 1) + line("2", 14, 2));
    EXPECT_EQ(load_quake_list(), 2);
    // The new file holds only event 3. A reload that merged into the old list would leave three
    // entries instead of one.
    write_all(path_, line("3", 14, 3));
    int cleared = 0, redrawn = 0;
    struct Counts {
        int* cleared;
        int* redrawn;
    } counts{&cleared, &redrawn};
    QuakeListHooks h;
    h.user = &counts;
    h.clear_list_window = [](void* u) { ++*static_cast<Counts*>(u)->cleared; };
    h.redraw_screen = [](void* u) { ++*static_cast<Counts*>(u)->redrawn; };
    // Set after the first load, so that the counters see the reload alone.
    set_quake_list_hooks(h);
    EXPECT_EQ(reload_quake_list(), 1);
    EXPECT_EQ(ids(), std::vector<std::string>{"3"});
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(redrawn, 1);
}

TEST_F(LoadTest, SmallestEventNumberCountsOldLinesButNotBrokenOnes) {
    // Too old to be kept in the list, yet its number still counts: -5 is the expected smallest,
    // below the -3 of an event that stays.
    std::string old = event_line("      -5CI", 2020, 1, 1, 0, 0, 0, 1, 1, 1, 1);
    std::string broken = event_line("     -90CI", 2020, 1, 1, 0, 0, 0, 1, 1, 1, 1);
    // Offset 19, counted from 0, is where the two month digits stand. One broken line is old and
    // the other recent, so neither -90 nor -80 may count, whatever the age.
    broken.replace(19, 2, "13");  // month 13: not a usable line
    std::string broken_late = line("-80", 14, 1);
    broken_late.replace(19, 2, "13");
    write_all(path_, old + broken + broken_late + line("-3", 14, 1) + line("12", 14, 2));
    EXPECT_EQ(load_quake_list(), 2);
    EXPECT_EQ(smallest_event_number(), -5);
}

TEST_F(LoadTest, DosLineEndsAndLongLines) {
    std::string a = line("1", 14, 1);
    // Puts the carriage return just before the line feed, giving the line a DOS ending.
    a.insert(a.size() - 1, "\r");
    std::string note(400, 'n');
    std::string b = line("2", 14, 2, 'A', 3.0, note);
    // A long line counts once; what follows it on the next line is read.
    write_all(path_, a + b + "ME       2CIAshort\r\n");
    EXPECT_EQ(load_quake_list(), 2);
    // Were the rest of the long line taken as a line of its own, this would be more than 3.
    EXPECT_EQ(last_load_line_count(), 3);
    EXPECT_STREQ(list_entry(1).note_text, "short");
    EXPECT_EQ(list_record(0).version, 'A');
}

TEST_F(LoadTest, ALineLongerThanTheReadBlock) {
    std::string huge = "M" + std::string(200000, 'x') + "\n";
    // The cut to 70 characters drops the line feed but leaves enough for the event to be read. The
    // huge M line changes no event but still counts, which makes four lines.
    write_all(path_, line("1", 14, 1) + huge + line("2", 14, 2) + line("3", 14, 3).substr(0, 70));
    EXPECT_EQ(load_quake_list(), 3);  // the last line has no line feed
    EXPECT_EQ(last_load_line_count(), 4);
}

TEST_F(LoadTest, AppendedEventsReadBack) {
    // With the file gone, the first append has to create it.
    std::filesystem::remove(path_);
    for (int i = 0; i < 30; ++i) {
        QuakeEvent e = blank_event();
        e.line_type = i % 3 == 0 ? 'C' : 'E';
        e.line_type2 = ' ';
        std::string id = "0000" + std::to_string(1000 + i) + "CI";
        std::memcpy(e.id, id.data(), 10);
        e.kind = e.line_type;
        e.version = 'A';
        // The fields run second, minute, hour, day, month, year: 14 March 2024, a different time
        // for each i, and all before the fixture's clock.
        e.gmt = BrokenDownTime{int16_t(i), int16_t(i), int16_t(i % 24), 14, 2, 124, 0, 0, 0};
        e.milliseconds = int16_t(i * 31 % 1000);
        e.latitude = -60 + i * 3.3;
        e.longitude = 170 - i * 11.1;
        e.depth = i * 1.5;
        e.magnitude = i * 0.2;
        ASSERT_TRUE(append_event(e));
    }
    EXPECT_EQ(load_quake_list(), 30);
    for (int i = 0; i < list_count(); ++i) {
        const QuakeRecord& r = list_record(i);
        // The event's number is taken from its id, not from its place, so the checks do not depend
        // on the order of the list.
        int n = std::stoi(std::string(r.id, 8)) - 1000;
        EXPECT_EQ(r.kind, n % 3 == 0 ? 'C' : 'E');
        // The tolerance is half a second of arc, the most that rounding to whole seconds can shift
        // a position, plus a little for the precision of the stored number.
        EXPECT_NEAR(r.latitude, -60 + n * 3.3, 0.5 / 3600 + 1e-5);
        EXPECT_NEAR(r.longitude, 170 - n * 11.1, 0.5 / 3600 + 1e-5);
        EXPECT_EQ(r.depth, record_depth(n * 1.5));
        // Milliseconds are kept to tenths of a second.
        int ms = (n * 31 % 1000 + 50) / 100 * 100;
        // Only the part below a whole second is compared. Event 29 has 899 ms, and (899 + 50) /
        // 100 * 100 gives 900.
        EXPECT_EQ(r.second_offset % 1000, ms % 1000);
    }
}

}  // namespace
}  // namespace kestra

namespace kestra {
namespace {

// The loader refuses most lines of a long file by their age before a full
// parse; that quick look must give the same event numbers as the full
// parse would.  The oracle: parse_list_line on every line, and strtol on
// the id.
TEST_F(LoadTest, QuickAgeRefusalAgreesWithTheFullParse) {
    // A fixed seed makes the same file on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    const char alphabet[] = " 0123456789-+.x;$\xF8";
    std::string text;
    int32_t expected = 0;
    for (int i = 0; i < 4000; ++i) {
        int number = int(rng() % 200000) - 100000;
        char id[16];
        std::snprintf(id, sizeof id, "%8dCI", number);
        std::string l =
            event_line(id, 2020 + int(rng() % 4), 1 + int(rng() % 12), 1 + int(rng() % 28),
                       int(rng() % 24), int(rng() % 60), (rng() % 600) / 10.0,
                       -80.0 + (rng() % 1600) * 0.1, -170 + (rng() % 3400) * 0.1, 10, 3);
        // The line feed comes off so that the parser sees the bare line; it is put back when the
        // line joins the text.
        l.pop_back();
        int mutations = int(rng() % 3);
        for (int m = 0; m < mutations; ++m) {
            // Columns 12 to 61 lie behind the type and the id, so a mutation can spoil the time or
            // position but never the number being compared.
            size_t col = 12 + rng() % 50;
            // The size less one keeps the array's closing null out of the draw.
            l[col] = alphabet[rng() % (sizeof alphabet - 1)];
        }
        if (rng() % 10 == 0) l[0] = "0CGDMx"[rng() % 6];
        QuakeEvent e = blank_event();
        // Deletion and note lines carry ids too, but only event lines that parse may lower the
        // smallest number.
        if ((l[0] == 'E' || l[0] == '0' || l[0] == 'C' || l[0] == 'G') &&
            parse_list_line(l, e) > 0) {
            // The extra zero byte ends the text for strtol, which skips the leading blanks and
            // stops at the first letter.
            char copy[11] = {};
            std::memcpy(copy, e.id, 10);
            long v = std::strtol(copy, nullptr, 10);
            expected = std::min<int32_t>(expected, int32_t(v));
        }
        text += l + "\n";
    }
    write_all(path_, text);
    load_quake_list();  // a changed year digit may make a future event: kept
    EXPECT_EQ(smallest_event_number(), expected);
    // Guards against an empty comparison: about 200 of the 4000 numbers drawn lie below -90000, so
    // a usable one is to be expected.
    EXPECT_LT(expected, -90000);
}

// A ground-motion point passes the minimum magnitude when it arrives (its
// magnitude type exempts it); read back from the file it must pass again,
// while an earthquake below the minimum stays out both times.
TEST_F(LoadTest, GroundMotionPointsStayExemptFromTheMinimumMagnitude) {
    std::filesystem::remove(path_);
    set_minimum_magnitude(3.0);
    ASSERT_EQ(prepare_quake_list(), 0);
    // Amplitude 5 (acceleration): size 1.1 x ln 5 = 1.77, below 3.0.
    const std::string src = "G 00000007CIA" + std::string(28, ' ') + "CIPAS HLZ00090C00005XYZ";
    QuakeEvent g = blank_event();
    g.line_type = 'G';
    g.line_type2 = ' ';
    std::memcpy(g.id, "00000007CI", 10);
    g.kind = 'G';
    g.version = 'A';
    g.gmt = BrokenDownTime{0, 0, 10, 14, 2, 124, 0, 0, 0};
    g.milliseconds = 0;
    g.latitude = 34;
    g.longitude = -118;
    g.magnitude = 1.1 * std::log(5.0);
    g.magnitude_type = kMagnitudeTypeExempt;
    g.source = src;
    // The copy loses the exempt magnitude type. Its 1.8 is even above the point's 1.77, so size
    // cannot explain why one passes and the other does not.
    QuakeEvent small = g;
    small.line_type = 'E';
    small.kind = 'E';
    small.version = 'A';
    small.magnitude_type = 0;
    small.source = {};
    std::memcpy(small.id, "00000008CI", 10);
    small.magnitude = 1.8;
    for (QuakeEvent* e : {&g, &small}) {
        QuakeEvent copy = *e;
        const int r = merge_event(copy);
        EXPECT_EQ(r >= 0, e == &g);
        // Both events are written whatever the merge said, so the load has to refuse the small one
        // by itself.
        ASSERT_TRUE(append_event(*e));
    }
    ASSERT_EQ(load_quake_list(), 1);
    EXPECT_EQ(list_record(0).kind, 'G');
    EXPECT_EQ(list_record(0).magnitude, record_magnitude(1.1 * std::log(5.0)));
}

// A file whose last line lost its line feed (cut by another program or
// saved so by an editor): the next appended event starts a line of its own
// and both events read back.
TEST_F(LoadTest, AnAppendAfterALastLineWithoutLineFeedStartsANewLine) {
    std::string first = line("1", 14, 1);
    first.pop_back();
    write_all(path_, std::string(data_file_header()) + first);
    QuakeEvent e = blank_event();
    e.line_type = 'E';
    e.line_type2 = ' ';
    std::memcpy(e.id, "       2CI", 10);
    e.kind = 'E';
    e.version = 'A';
    e.gmt = BrokenDownTime{0, 0, 2, 14, 2, 124, 0, 0, 0};
    e.latitude = 34;
    e.longitude = -118;
    e.depth = 5;
    e.magnitude = 3;
    ASSERT_TRUE(append_event(e));
    // Comparing the whole file shows that exactly one line feed was added, and that the appended
    // event has the same form as the helper's line.
    EXPECT_EQ(read_all(path_), std::string(data_file_header()) + first + "\n" + line("2", 14, 2));
    ASSERT_EQ(load_quake_list(), 2);
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2"}));
    // A file that ends with its line feed gets no blank line.
    ASSERT_TRUE(append_text_line("; checked\n"));
    EXPECT_EQ(read_all(path_),
              std::string(data_file_header()) + first + "\n" + line("2", 14, 2) + "; checked\n");
}

TEST_F(LoadTest, SecondsThatRoundUpToSixtyReadBackAsTheNextMinute) {
    std::filesystem::remove(path_);
    QuakeEvent e = blank_event();
    e.line_type = 'E';
    e.line_type2 = ' ';
    std::memcpy(e.id, "00000001CI", 10);
    e.kind = 'E';
    e.version = 'A';
    // 59 s and 960 ms is 59.96 s, which rounds to 60.0 in tenths. The writer puts that down
    // without a carry, and the reader carries it through minute, hour and day to 15 March 00:00.
    e.gmt = BrokenDownTime{59, 59, 23, 14, 2, 124, 0, 0, 0};
    e.milliseconds = 960;
    e.latitude = 34;
    e.longitude = -118;
    ASSERT_TRUE(append_event(e));
    EXPECT_NE(read_all(path_).find("2024/03/14 23:59:60.0"), std::string::npos);
    ASSERT_EQ(load_quake_list(), 1);
    BrokenDownTime next{0, 0, 0, 15, 2, 124, 0, 0, 0};
    EXPECT_EQ(list_record(0).time, quake_minutes(next));
    EXPECT_EQ(list_record(0).second_offset, 0);
}

}  // namespace
}  // namespace kestra
