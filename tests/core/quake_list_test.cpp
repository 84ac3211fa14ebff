/*
 * Drives the earthquake list through merges, deletions, notes, filters and expiry, and checks the
 * order, the lookups and the observer's reports after them. Events come from quake() and go in
 * through merge_event(), which answers with the entry's index or a negative code. The fixture
 * supplies the list and a clock standing at 2024-03-15 12:00 GMT, so the dates in the tests are
 * chosen by their distance from that day. A test that wants another capacity must release the
 * list, set the capacity and prepare it again, in that order. Near the end, random operations are
 * run side by side on the list and on a simple model.
 */
#include "core/quake_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "list_test_support.h"

namespace kestra {
namespace {

using test::ListFixture;
using test::unix_seconds;

// An event of kind E at a GMT time (month 1-12).
QuakeEvent quake(const char* id8, int year, int month, int day, int hour, int minute,
                 int second = 0, int ms = 0, char version = 'A', double magnitude = 3.0) {
    QuakeEvent e = blank_event();
    e.line_type = 'E';
    e.line_type2 = ' ';
    // Blanks go in first so that a short id is padded: "1" becomes "1" and seven blanks, then
    // "CI". Comparisons of ids below therefore spell out the padding.
    std::memset(e.id, ' ', 10);
    std::memcpy(e.id, id8, std::min<size_t>(std::strlen(id8), 8));
    e.id[8] = 'C';
    e.id[9] = 'I';
    e.kind = 'E';
    e.version = version;
    // Years count from 1900 and months from 0, as in struct tm: March 2024 is stored as year 124,
    // month 2.
    e.gmt.year = int16_t(year - 1900);
    e.gmt.month = int16_t(month - 1);
    e.gmt.day = int16_t(day);
    e.gmt.hour = int16_t(hour);
    e.gmt.minute = int16_t(minute);
    e.gmt.second = int16_t(second);
    e.milliseconds = int16_t(ms);
    e.latitude = 34.0;
    e.longitude = -118.0;
    e.depth = 5.0;
    e.magnitude = magnitude;
    return e;
}

std::string id_of(const QuakeList& list, int i) {
    // The length is given because the id field is ten characters with no terminator to rely on;
    // the last two, "CI" in these tests, are left out.
    return std::string(list.record(i).id, 8);
}

std::vector<std::string> ids(const QuakeList& list) {
    std::vector<std::string> v;
    for (int i = 0; i < list.count(); ++i) v.push_back(id_of(list, i));
    return v;
}

// What the list tells its observer.
struct Calls final : ListObserver {
    // Each kind of report has its own vector, so a test can check both which calls came and in
    // what order within a kind. The id of a removed record is copied during the call, so checking
    // it later does not depend on the record.
    std::vector<int> inserted, removed, rows;
    std::vector<std::string> removed_ids;
    std::vector<Reshape> reshaped;
    void list_inserted(int index) override { inserted.push_back(index); }
    void list_removed(int index, const QuakeRecord& r) override {
        removed.push_back(index);
        removed_ids.emplace_back(r.id, 8);
    }
    void list_note_changed(int index) override { rows.push_back(index); }
    void list_reshaped(Reshape how) override { reshaped.push_back(how); }
};

class QuakeListTest : public ListFixture {
  protected:
    // The base fixture has to be set up before the list is prepared. If preparing fails, the fatal
    // assertion keeps the test body from running.
    void SetUp() override {
        ListFixture::SetUp();
        ASSERT_EQ(list.prepare_quake_list(), 0);
    }
    // Takes a copy, so a test can go on deriving variants from an event it has already merged.
    int merge(QuakeEvent e) { return list.merge_event(e); }
    AgeColourTable table;  // a test's colours by age
};

// Each result is the index at the moment of insertion, not the final one: "4" goes in at 2 and is
// pushed to 4 by "2" and "5". Half a second is enough to place "2" after "1".
TEST_F(QuakeListTest, KeepsTimeOrderAndArrivalOrderForEqualTimes) {
    EXPECT_EQ(merge(quake("3", 2024, 3, 15, 10, 0)), 0);
    EXPECT_EQ(merge(quake("1", 2024, 3, 14, 10, 0)), 0);
    EXPECT_EQ(merge(quake("4", 2024, 3, 15, 11, 0)), 2);
    EXPECT_EQ(merge(quake("2", 2024, 3, 14, 10, 0, 0, 500)), 1);
    EXPECT_EQ(merge(quake("5", 2024, 3, 15, 10, 0)), 3);  // after "3", same time
    EXPECT_EQ(ids(list), (std::vector<std::string>{"1       ", "2       ", "3       ", "5       ",
                                                   "4       "}));
    EXPECT_EQ(list.record(1).second_offset, 500);
}

TEST_F(QuakeListTest, ARepeatChangesNothingAndANewVersionReplaces) {
    QuakeEvent a = quake("7", 2024, 3, 14, 10, 0, 12, 300);
    EXPECT_EQ(merge(quake("8", 2024, 3, 14, 12, 0)), 0);
    EXPECT_EQ(merge(a), 0);
    QuakeEvent same = a;
    same.latitude += 0.0001;  // within the tolerance
    EXPECT_EQ(merge(same), kMergeRepeat);
    EXPECT_EQ(list.count(), 2);
    // Starts again from a, not from same, so the latitude differs from the held entry by 0.0002 in
    // one step.
    QuakeEvent moved = a;
    moved.latitude += 0.0002;
    EXPECT_EQ(merge(moved), 0);  // same version, other position: a revision
    EXPECT_EQ(list.count(), 2);
    // The new version also has a later time. Its old entry at 10:00 goes, and 13:00 sorts after
    // "8" at 12:00, so the index is 1 and not the old 0.
    QuakeEvent later = quake("7", 2024, 3, 14, 13, 0, 0, 0, 'B');
    EXPECT_EQ(merge(later), 1);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(id_of(list, 0), "8       ");
    EXPECT_EQ(list.record(1).version, 'B');
    EXPECT_EQ(list.find_event(later), 1);
}

// Each accepted event replaces the entry it is compared with, so c differs from the held b in
// depth alone: 5.0 is 50 tenths and 5.06 is 51. The count stays 1 because these are revisions of
// one id.
TEST_F(QuakeListTest, RepeatNeedsTheSameMagnitudeAndDepthInTenths) {
    QuakeEvent a = quake("7", 2024, 3, 14, 10, 0);
    EXPECT_EQ(merge(a), 0);
    QuakeEvent b = a;
    b.magnitude = 3.04;  // still 30 tenths
    EXPECT_EQ(merge(b), kMergeRepeat);
    b.magnitude = 3.05;  // 31 tenths
    EXPECT_EQ(merge(b), 0);
    QuakeEvent c = b;
    c.depth = 5.06;
    EXPECT_EQ(merge(c), 0);
    EXPECT_EQ(list.count(), 1);
}

TEST_F(QuakeListTest, AFullListDropsItsOldestOrRefusesAnOlderEvent) {
    // Preparing a list that still has its memory keeps the old capacity, so the release has to
    // come first.
    list.release_quake_list();
    list.set_requested_capacity(3);
    ASSERT_EQ(list.prepare_quake_list(), 0);
    EXPECT_EQ(merge(quake("1", 2024, 3, 14, 1, 0)), 0);
    EXPECT_EQ(merge(quake("2", 2024, 3, 14, 2, 0)), 1);
    EXPECT_EQ(merge(quake("3", 2024, 3, 14, 3, 0)), 2);
    // Older than "1", the oldest entry of a full list, so nothing is dropped for it. Otherwise the
    // list would lose a newer event to make room for an older one.
    EXPECT_EQ(merge(quake("0", 2024, 3, 14, 0, 30)), kMergeRefused);
    // Dropping "1" moves the others down by one, so the newest event lands at index 2 and not 3.
    EXPECT_EQ(merge(quake("4", 2024, 3, 14, 4, 0)), 2);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"2       ", "3       ", "4       "}));
    EXPECT_EQ(list.find_event(quake("1", 2024, 3, 14, 1, 0)), -1);
    // Room is made first (the oldest goes), then the event takes its place.
    EXPECT_EQ(merge(quake("5", 2024, 3, 14, 2, 30)), 0);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"5       ", "3       ", "4       "}));
}

struct FilterCase {
    const char* name;
    double minimum;
    double magnitude;
    unsigned char magnitude_type;
    bool accepted;
};

class MagnitudeFilter : public QuakeListTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(MagnitudeFilter, Case) {
    const FilterCase& c = GetParam();
    list.set_minimum_magnitude(c.minimum);
    QuakeEvent e = quake("1", 2024, 3, 14, 1, 0, 0, 0, 'A', c.magnitude);
    // An exempt magnitude type passes the minimum even when the magnitude is unknown, as the last
    // case shows.
    e.magnitude_type = c.magnitude_type;
    // An accepted event gives its index, 0 or more, and a refusal is negative, so the sign alone
    // tells them apart.
    EXPECT_EQ(merge(e) >= 0, c.accepted);
}

// A minimum of 0 switches the filter off: an unknown magnitude and even -2.0 get in. Above 0 an
// unknown magnitude is refused, and one equal to the minimum is accepted. The names become parts
// of test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MagnitudeFilter,
                         ::testing::Values(FilterCase{"min0_unknown", 0.0, kUnknownReal, 0, true},
                                           FilterCase{"min0_negative", 0.0, -2.0, 0, true},
                                           FilterCase{"min3_unknown", 3.0, kUnknownReal, 0, false},
                                           FilterCase{"min3_below", 3.0, 2.9, 0, false},
                                           FilterCase{"min3_exact", 3.0, 3.0, 0, true},
                                           FilterCase{"min3_above", 3.0, 4.1, 0, true},
                                           FilterCase{"min3_exempt", 3.0, kUnknownReal,
                                                      kMagnitudeTypeExempt, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(QuakeListTest, HistoryFilterUsesLocalMidnight) {
    // Now is 2024-03-15 12:00 GMT in UTC: the cutoff is 2024-03-08 00:00.
    EXPECT_EQ(merge(quake("1", 2024, 3, 7, 23, 59)), kMergeRefused);
    // Exactly on the cutoff is still inside; the event refused above is one minute earlier.
    EXPECT_EQ(merge(quake("2", 2024, 3, 8, 0, 0)), 0);
    // A length of -1 lifts the limit, so even an event from 1990 is taken. It sorts before "2" and
    // gets index 0.
    list.set_history_length(-1);
    EXPECT_EQ(merge(quake("3", 1990, 1, 1, 0, 0)), 0);
}

TEST_F(QuakeListTest, HistoryFilterInAnotherZone) {
    // TZ must be set before load_time_zone() is called, or the cutoff would still be worked out in
    // the earlier zone.
    setenv("TZ", "PST8PDT,M3.2.0,M11.1.0", 1);
    load_time_zone();
    // 2024-03-15 12:00 GMT is 05:00 PDT; local midnight seven days ago is
    // 2024-03-08 00:00 PST = 08:00 GMT (daylight time began on 10 March, but
    // the offset of now is used: 07:00 GMT).
    EXPECT_EQ(merge(quake("1", 2024, 3, 8, 6, 59)), kMergeRefused);
    EXPECT_EQ(merge(quake("2", 2024, 3, 8, 7, 0)), 0);
}

TEST_F(QuakeListTest, RefusesBadTimesPositionsAndKinds) {
    // The event is built afresh before each bad value, so that a refusal can come only from the
    // one field changed.
    QuakeEvent e = quake("1", 2024, 3, 14, 1, 0);
    e.latitude = 90.5;
    EXPECT_EQ(merge(e), kMergeRefused);
    e = quake("1", 2024, 3, 14, 1, 0);
    e.longitude = std::nan("");
    EXPECT_EQ(merge(e), kMergeRefused);
    e = quake("1", 2024, 3, 14, 1, 0);
    // Months count from 0, so 12 is one past December.
    e.gmt.month = 12;
    EXPECT_EQ(merge(e), kMergeRefused);
    e = quake("1", 2024, 3, 14, 1, 0);
    e.kind = 'X';
    EXPECT_EQ(merge(e), kMergeRefused);
    // The two switches are separate: with earthquakes hidden, an event of kind 'E' is refused
    // while one of kind 'G' still gets in.
    list.set_earthquakes_shown(false);
    EXPECT_EQ(merge(quake("1", 2024, 3, 14, 1, 0)), kMergeRefused);
    e = quake("2", 2024, 3, 14, 1, 0);
    e.kind = 'G';
    EXPECT_EQ(merge(e), 0);
    list.set_ground_motions_shown(false);
    e.kind = 'G';
    // A new id, because "2" is already held and the same event again could be taken for a repeat
    // instead of being refused for its kind.
    std::memcpy(e.id, "3", 1);
    EXPECT_EQ(merge(e), kMergeRefused);
}

TEST_F(QuakeListTest, FillsTheRecordAndItsTexts) {
    QuakeEvent e = quake("1", 2024, 3, 14, 23, 59, 60, 500);  // normalised to 15 March 00:00:00.5
    // Longer than an entry can hold: the stored note is cut to 59 characters. The named string
    // keeps the text alive until the merge.
    std::string note = std::string(70, 'n');
    e.note = note;
    e.magnitude = 4.25;
    e.depth = kUnknownReal;
    e.location_method = 'H';
    ASSERT_EQ(merge(e), 0);
    const QuakeEntry& q = list.entry(0);
    // Fields run second, minute, hour, day, month, year. This is the time after the 60 seconds
    // have carried over midnight, and the record and its time text must both use it.
    BrokenDownTime g{0, 0, 0, 15, 2, 124, 0, 0, 0};
    EXPECT_EQ(q.record.time, quake_minutes(g));
    EXPECT_EQ(q.record.second_offset, 500);
    // The record keeps tenths with halves rounded up, so 4.25 becomes 43. The text is made from
    // the magnitude itself, which is why it can show 4.2.
    EXPECT_EQ(q.record.magnitude, 43);
    // An unknown depth is stored as this marker value rather than as a depth in tenths.
    EXPECT_EQ(q.record.depth, 31083);
    EXPECT_EQ(q.record.location_method, 'H');
    EXPECT_EQ(q.record.colour, kDefaultAgeColour);
    EXPECT_EQ(std::string(q.note_text), std::string(59, 'n'));
    EXPECT_EQ(std::string(q.time_text, 10), "Mar 15, 24");
    EXPECT_EQ(std::string(q.position_text, 4), " 4.2");  // printf rounds 4.25 to even
}

TEST_F(QuakeListTest, AgeColourComesFromTheTable) {
    // Each entry pairs an age in days with the colour for it.
    table.entries[0] = {0, 100};
    table.entries[1] = {1, 101};
    table.entries[2] = {7, 107};
    table.entries[3] = {10, 110};
    table.count = 4;
    list.set_age_colours(&table);
    ASSERT_EQ(merge(quake("1", 2024, 3, 15, 1, 0)), 0);   // today
    ASSERT_EQ(merge(quake("2", 2024, 3, 14, 23, 0)), 0);  // yesterday
    ASSERT_EQ(merge(quake("3", 2024, 3, 8, 0, 0)), 0);    // seven days ago
    // The list runs from oldest to newest, so today's event is the last one, at index 2.
    EXPECT_EQ(list.record(2).colour, 100);
    EXPECT_EQ(list.record(1).colour, 101);
    EXPECT_EQ(list.record(0).colour, 107);
    // Ten days is beyond the seven-day history, so the limit has to be lifted before such an event
    // can be merged at all.
    list.set_history_length(-1);
    ASSERT_EQ(merge(quake("4", 2024, 3, 5, 0, 0)), 0);  // ten days ago
    EXPECT_EQ(list.record(0).colour, 110);
}

// Ages in local calendar days before today (now: 2024-03-15 12:00 in UTC),
// counted by hand: any hour of yesterday is 1.  Keeping everything (history
// -1) must not change the age of an event the seven-day history keeps.
struct AgeCase {
    int day, hour, minute;
    int32_t age;
};

class AgeDays : public QuakeListTest, public ::testing::WithParamInterface<AgeCase> {};

// The age is asked for a bare time, with no event merged, so a time that the history filter would
// refuse can be checked as well.
TEST_P(AgeDays, SameWithAndWithoutAHistoryLimit) {
    const AgeCase& c = GetParam();
    BrokenDownTime g{0, int16_t(c.minute), int16_t(c.hour), int16_t(c.day), 2, 124, 0, 0, 0};
    const int32_t t = quake_minutes(g);
    EXPECT_EQ(list.list_age_days(t), c.age);
    list.set_history_length(-1);
    EXPECT_EQ(list.list_age_days(t), c.age);
    list.set_history_length(30);
    EXPECT_EQ(list.list_age_days(t), c.age);
}

// Calendar days count, not spans of 24 hours. From noon on the 15th, 14 March 23:00 is 13 hours
// back and 14 March 00:00 is 36 hours back, yet both have age 1; one minute earlier the age is 2.
// Tomorrow gives -1.
INSTANTIATE_TEST_SUITE_P(Days, AgeDays,
                         ::testing::Values(AgeCase{15, 0, 0, 0}, AgeCase{15, 11, 59, 0},
                                           AgeCase{15, 23, 59, 0}, AgeCase{14, 23, 0, 1},
                                           AgeCase{14, 0, 0, 1}, AgeCase{13, 23, 59, 2},
                                           AgeCase{8, 0, 0, 7}, AgeCase{8, 12, 0, 7},
                                           AgeCase{16, 0, 0, -1}, AgeCase{16, 0, 5, -1}));

TEST_F(QuakeListTest, KeepFollowingWithTheLastEntryLeavesOne) {
    for (int i = 0; i < 5; ++i) merge(quake(std::to_string(i).c_str(), 2024, 3, 14, 1, i * 10));
    Calls c;
    // Attached after the merges, so c holds only what keep_following() reports.
    list.set_observer(&c);
    list.keep_following(4, 15);
    EXPECT_EQ(ids(list), std::vector<std::string>{"4       "});
    EXPECT_EQ(c.reshaped, std::vector<ListObserver::Reshape>{ListObserver::Reshape::kKept});
    // The survivor moved from index 4 to 0, and a lookup by id has to follow it there.
    EXPECT_EQ(list.find_event(quake("4", 2024, 3, 14, 1, 40)), 0);
    EXPECT_EQ(list.find_event(quake("3", 2024, 3, 14, 1, 30)), -1);
}

TEST_F(QuakeListTest, KeepFollowingKeepsTheGivenMinutes) {
    // Chosen around the far end of the span: 1:15 is exactly ten minutes after 1:05 and stays,
    // while 1:16 is one minute past and goes. The entry at 1:00, before the starting one, goes
    // too.
    const int minutes[] = {0, 5, 10, 15, 16, 30};
    for (int i = 0; i < 6; ++i) merge(quake(std::to_string(i).c_str(), 2024, 3, 14, 1, minutes[i]));
    list.keep_following(1, 10);  // 1:05 ... 1:15
    EXPECT_EQ(ids(list), (std::vector<std::string>{"1       ", "2       ", "3       "}));
    list.keep_following(7, 10);  // outside: nothing
    EXPECT_EQ(list.count(), 3);
}

TEST_F(QuakeListTest, KeepOnly) {
    for (int i = 0; i < 5; ++i) merge(quake(std::to_string(i).c_str(), 2024, 3, 14, 1, i));
    Calls c;
    list.set_observer(&c);
    list.keep_only(2);
    EXPECT_EQ(ids(list), std::vector<std::string>{"2       "});
    EXPECT_EQ(c.reshaped, std::vector<ListObserver::Reshape>{ListObserver::Reshape::kKept});
    // An older event pushes the survivor from 0 to 1. The lookup that follows shows that ids are
    // still tracked correctly after the list was cut down.
    EXPECT_EQ(merge(quake("9", 2024, 3, 14, 0, 0)), 0);
    EXPECT_EQ(list.find_event(quake("2", 2024, 3, 14, 1, 2)), 1);
}

TEST_F(QuakeListTest, ExpireRemovesTheOldAndRecolours) {
    for (int d = 8; d <= 15; ++d) merge(quake(std::to_string(d).c_str(), 2024, 3, d, 1, 0));
    EXPECT_EQ(list.count(), 8);
    // Seven days before 18 March is 11 March, so the events of the 8th, 9th and 10th go and five
    // are left.
    clock_.set_calendar_seconds(unix_seconds(2024, 3, 18, 9, 0, 0));  // three days on
    // The colour is the age.
    for (int i = 0; i < 5; ++i) table.entries[size_t(i)] = {3 + i, int16_t(3 + i)};
    table.count = 5;
    // Set after the merges, so the entries still carry their earlier colours. expire_old_events()
    // must colour the survivors anew: 11 March is now 7 days old and 15 March 3.
    list.set_age_colours(&table);
    list.expire_old_events();
    EXPECT_EQ(list.count(), 5);  // 11 ... 15 March
    EXPECT_EQ(id_of(list, 0), "11      ");
    EXPECT_EQ(list.record(0).colour, 7);
    EXPECT_EQ(list.record(4).colour, 3);
    // A month later nothing is recent enough. The merge at the end shows that a list emptied by
    // expiry still takes events.
    clock_.set_calendar_seconds(unix_seconds(2024, 4, 18, 9, 0, 0));
    list.expire_old_events();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(merge(quake("x", 2024, 4, 18, 1, 0)), 0);
}

// (The alarm a comment on a large quake sounds is the screen's:
// tests/ui/message_reactions_test.cpp.)
TEST_F(QuakeListTest, TellsItsObserverAboutInsertionsAndDeletions) {
    Calls c;
    list.set_observer(&c);
    merge(quake("1", 2024, 3, 14, 1, 0));
    merge(quake("0", 2024, 3, 14, 0, 0));
    // Both are 0 because "0" is older than "1" and goes in before it.
    EXPECT_EQ(c.inserted, (std::vector<int>{0, 0}));
    list.delete_event(1);
    EXPECT_EQ(c.removed, std::vector<int>{1});
    EXPECT_EQ(c.removed_ids, std::vector<std::string>{"1       "});
    EXPECT_EQ(list.count(), 1);
    list.delete_event(5);  // outside: nothing
    EXPECT_EQ(c.removed.size(), 1u);
    // A revision replaces its entry: the old one is removed first.
    merge(quake("0", 2024, 3, 14, 0, 0, 0, 0, 'B'));
    EXPECT_EQ(c.removed, (std::vector<int>{1, 0}));
    EXPECT_EQ(c.inserted, (std::vector<int>{0, 0, 0}));
    // Preparing the list again empties it with one report for the whole list. The single deletions
    // and insertions before it must not have counted as reshaping.
    ASSERT_EQ(list.prepare_quake_list(), 0);
    EXPECT_EQ(c.reshaped, std::vector<ListObserver::Reshape>{ListObserver::Reshape::kEmptied});
}

// (The map redraw after a removal is the list window's:
// tests/ui/list_window_test.cpp.)

TEST_F(QuakeListTest, NotesAreReplacedAndTheirRowsRedrawn) {
    Calls c;
    list.set_observer(&c);
    merge(quake("1", 2024, 3, 14, 1, 0, 0, 0, 'A', 4.5));
    merge(quake("2", 2024, 3, 14, 2, 0, 0, 0, 'A', 3.0));
    // Only the id and kind need to match: this event has magnitude 3.0 while the held one has 4.5,
    // and its note still reaches entry 0.
    QuakeEvent n = quake("1", 2024, 3, 14, 1, 0);
    n.note = std::string_view("Felt in town");
    EXPECT_EQ(list.set_event_note(n), 0);
    EXPECT_STREQ(list.entry(0).note_text, "Felt in town");
    EXPECT_EQ(c.rows, std::vector<int>{0});
    // Setting the same text again is recognised and not reported, so the row is not redrawn for
    // nothing.
    EXPECT_EQ(list.set_event_note(n), kNoteUnchanged);
    EXPECT_EQ(c.rows, std::vector<int>{0});
    QuakeEvent m = quake("2", 2024, 3, 14, 2, 0);
    m.note = std::string_view("small");
    EXPECT_EQ(list.set_event_note(m), 1);
    EXPECT_EQ(c.rows, (std::vector<int>{0, 1}));
    QuakeEvent none = quake("9", 2024, 3, 14, 2, 0);
    EXPECT_EQ(list.set_event_note(none), kNoteNotFound);
    // An event without a note clears the one held. That is a change, so the result is the index.
    QuakeEvent cleared = quake("2", 2024, 3, 14, 2, 0);
    EXPECT_EQ(list.set_event_note(cleared), 1);
    EXPECT_STREQ(list.entry(1).note_text, "");
}

TEST_F(QuakeListTest, DeleteByIdOfAnEventNotHeldChangesNothing) {
    merge(quake("1", 2024, 3, 14, 1, 0));
    // The time equals that of the held event, which must not be enough for a match. A successful
    // deletion returns the index the entry had.
    EXPECT_EQ(list.delete_event_by_id(quake("2", 2024, 3, 14, 1, 0)), -1);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.delete_event_by_id(quake("1", 2024, 3, 14, 1, 0)), 0);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(QuakeListTest, TheCapacityIsHalvedWhenMemoryIsShort) {
    list.release_quake_list();
    // The limit is in bytes, so it has to count an entry together with two 32-bit integers for
    // each place in the list. Room for 200 places lets 128 through as the first halved size that
    // fits.
    const size_t per_entry = sizeof(QuakeEntry) + 2 * sizeof(int32_t);
    list.set_allocation_limit(200 * per_entry);  // 512 and 256 fail
    EXPECT_EQ(list.prepare_quake_list(), 0);
    EXPECT_EQ(list.capacity(), 128);
    // A reload keeps the memory it has.
    list.set_allocation_limit(0);
    // There was no release, so the list stays at 128 and does not go back to the size first asked
    // for.
    EXPECT_EQ(list.prepare_quake_list(), 0);
    EXPECT_EQ(list.capacity(), 128);
}

TEST_F(QuakeListTest, NoMemoryAtAllIsReported) {
    list.release_quake_list();
    list.set_allocation_limit(31 * sizeof(QuakeEntry));  // not even 32 entries
    // The message goes to standard output, so capturing has to start before the load.
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_quake_list(list, data), kQuakeListNoMemory);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nNot enough memory for earthquake list.");
    EXPECT_FALSE(list.allocated());
    QuakeEvent e = quake("1", 2024, 3, 14, 1, 0);
    // Without memory a merge is answered with a refusal, so callers need not ask allocated()
    // first.
    EXPECT_EQ(list.merge_event(e), kMergeRefused);
}

// The list against a plain vector that does every step the simple way.
struct Model {
    struct Item {
        // The ten id characters followed by the kind, so the same id with another kind would be
        // another event.
        std::string key;
        int32_t t;
        int32_t s;
    };
    std::vector<Item> items;
    size_t capacity;
    int find(const std::string& key) const {
        for (int i = int(items.size()) - 1; i >= 0; --i)
            if (items[size_t(i)].key == key) return i;
        return -1;
    }
    int merge(const std::string& key, int32_t t, int32_t s, char version,
              std::vector<char>& versions) {
        // The steps run in a fixed order: find, compare, erase the old entry, make room, insert.
        // The index returned depends on it, since each removal shifts the later entries down.
        int j = find(key);
        if (j >= 0) {
            // Version and time are enough here, because the random events share one position,
            // depth and magnitude. The -2 is compared directly with merge_event()'s result, as is
            // the -1 for a refusal below.
            if (versions[size_t(j)] == version && items[size_t(j)].t == t &&
                items[size_t(j)].s == s)
                return -2;
            erase(j, versions);
        }
        // A revision has just freed a place, so only a new key can get in here. Capacity is at
        // least 1, so items[0] exists. A time equal to the oldest is not refused: the oldest is
        // dropped for it.
        if (items.size() + 1 > capacity) {
            if (t < items[0].t || (t == items[0].t && s < items[0].s)) return -1;
            erase(0, versions);
        }
        // Stops at the first strictly later item, so equal times keep their order of arrival.
        size_t i = 0;
        while (i < items.size() && !(items[i].t > t || (items[i].t == t && items[i].s > s))) ++i;
        items.insert(items.begin() + long(i), Item{key, t, s});
        versions.insert(versions.begin() + long(i), version);
        return int(i);
    }
    void erase(int i, std::vector<char>& versions) {
        // The versions are kept in a vector of their own, so each insertion and removal must touch
        // both at the same index.
        items.erase(items.begin() + i);
        versions.erase(versions.begin() + i);
    }
};

TEST_F(QuakeListTest, AgreesWithASimpleModelOverRandomOperations) {
    // A capacity of 1 makes each new key replace the only entry or be refused. With 64 the list
    // never fills, as there are just 40 ids.
    for (int capacity : {1, 2, 7, 64}) {
        list.release_quake_list();
        list.set_requested_capacity(capacity);
        ASSERT_EQ(list.prepare_quake_list(), 0);
        Model m{{}, size_t(capacity)};
        std::vector<char> versions;
        // A fixed seed, so that a failing step number comes up again when the test is rerun.
        std::mt19937 rng(42u + unsigned(capacity));
        for (int step = 0; step < 3000; ++step) {
            // Out of ten, seven operations merge, two delete and one only looks up.
            int op = int(rng() % 10);
            int n = int(rng() % 40);
            std::string id8 = std::to_string(n);
            // The days 10 to 14 March lie inside the seven-day history, which the model knows
            // nothing about. Few ids, few times and two versions make repeats, revisions and equal
            // times common.
            QuakeEvent e = quake(id8.c_str(), 2024, 3, 10 + int(rng() % 5), int(rng() % 24),
                                 int(rng() % 3), 0, 0, char('A' + rng() % 2));
            std::string key = std::string(e.id, 10) + "E";
            if (op < 7) {
                // A copy for the model, so that the list gets e just as it was built.
                BrokenDownTime g = e.gmt;
                int32_t t = quake_minutes(g);
                int expected = m.merge(key, t, 0, e.version, versions);
                ASSERT_EQ(list.merge_event(e), expected) << "step " << step;
            } else if (op < 9) {
                int expected = m.find(key);
                if (expected >= 0) m.erase(expected, versions);
                ASSERT_EQ(list.delete_event_by_id(e), expected);
            } else {
                ASSERT_EQ(list.find_event(e), m.find(key));
            }
            ASSERT_EQ(list.count(), int(m.items.size()));
            for (int i = 0; i < list.count(); ++i) {
                ASSERT_EQ(std::string(list.record(i).id, 10) + list.record(i).kind,
                          m.items[size_t(i)].key);
                // Looks up each record by its own key after each step, so an index left stale by a
                // shift shows up at once.
                ASSERT_EQ(list.find_event(event_key(list.record(i))), i);
            }
        }
    }
}

TEST(InsertionIndex, ExponentialSearchMatchesALinearOne) {
    QuakeList list;
    list.set_requested_capacity(300);
    ASSERT_EQ(list.prepare_quake_list(), 0);
    // The events are from the year 2000, so a history limit would refuse them.
    list.set_history_length(-1);
    std::vector<int32_t> times;
    for (int i = 0; i < 300; ++i) {
        // Twenty events share each day, 1 to 15 January, which gives long runs of equal times. The
        // 300 events just fill the list, so none is dropped.
        QuakeEvent e = quake(std::to_string(i).c_str(), 2000, 1, 1 + i / 20, 0, 0);
        ASSERT_GE(list.merge_event(e), 0);
    }
    for (int i = 0; i < list.count(); ++i) times.push_back(list.record(i).time);
    // Starts before the first time and steps by 7 minutes, so most probes fall between days. The
    // probe 1440 minutes after the first event hits 2 January exactly, and the answer must be 40,
    // behind that day's whole run.
    for (int32_t t = times.front() - 2; t <= times.back() + 2; t += 7) {
        int linear = 0;
        while (linear < int(times.size()) && times[size_t(linear)] <= t) ++linear;
        EXPECT_EQ(list.insertion_index(t, 0), linear) << t;
    }
}

}  // namespace
}  // namespace kestra
