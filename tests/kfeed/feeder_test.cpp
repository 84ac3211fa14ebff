// One reading of a feed against the state: new, revised, repeated and
// deleted events, the filters, ids that change, and the state file.
#include "tools/kfeed/feeder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tools/kfeed/feed_state.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

FeedEvent quake(const std::string& id, int64_t updated, double mag = 4.0) {
    FeedEvent e;
    e.id = id;
    e.ids = {id};
    e.net = id.substr(0, 2);
    e.code = id.substr(2);
    e.time_ms = 1798696964480;
    e.latitude = 35.7701;
    e.longitude = -117.6012;
    e.depth_km = 8.0;
    e.magnitude = mag;
    e.magnitude_type = "ml";
    e.updated_ms = updated;
    e.place = "12 km ESE of Little Lake, CA";
    e.type = "earthquake";
    return e;
}

// The first two characters and the version of each message ("E0", "M",
// "D").
std::vector<std::string> kinds(const std::vector<std::string>& messages) {
    std::vector<std::string> v;
    for (const std::string& m : messages)
        v.push_back(m[0] == 'E' ? std::string("E") + m[12] : m.substr(0, 1));
    return v;
}

using Kinds = std::vector<std::string>;

// What is sent is recorded event by event: a dispatch not recorded (kfeed
// ended before it went out) is sent again by the next reading, the
// recorded ones are not.
TEST(Feeder, OnlyWhatWasRecordedAsSentIsNotSentAgain) {
    FeedState state;
    Feeder f(state, {}, false);
    PollReport r;
    const std::vector<FeedEvent> feed = {quake("ci1", 100), quake("ci2", 100), quake("ci3", 100)};
    std::vector<FeedDispatch> d = f.dispatches(feed, 1000, r);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(kinds(d[0].messages), (Kinds{"E0", "M"}));
    EXPECT_TRUE(state.events.empty());  // nothing is recorded by itself
    record_sent(state, d[0]);
    d = f.dispatches(feed, 1060, r);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].feed_id, "ci2");
    EXPECT_EQ(r.unchanged, 1);
    // A revision and a deletion of a recorded event are dispatches too.
    FeedEvent gone = quake("ci1", 200);
    gone.deleted = true;
    d = f.dispatches({gone}, 1120, r);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].messages, (std::vector<std::string>{"DE1       CI"}));
    EXPECT_FALSE(state.events["ci1"].deleted);
    record_sent(state, d[0]);
    EXPECT_TRUE(state.events["ci1"].deleted);
}

TEST(Feeder, NewRevisedRepeatedAndDeleted) {
    FeedState state;
    Feeder f(state, {}, false);
    PollReport r;
    auto m = f.poll({quake("ci40191336", 100)}, 1000, r);
    EXPECT_EQ(kinds(m), (Kinds{"E0", "M"}));
    EXPECT_EQ(m[1], "ME40191336CI12 km ESE of Little Lake, CA");
    EXPECT_EQ(r.new_events, 1);
    // The same feed again: nothing.
    EXPECT_TRUE(f.poll({quake("ci40191336", 100)}, 1060, r).empty());
    EXPECT_EQ(r.unchanged, 1);
    // A later update: a revision with the next version.
    m = f.poll({quake("ci40191336", 200, 4.4)}, 1120, r);
    EXPECT_EQ(kinds(m), (Kinds{"E1", "M"}));
    EXPECT_EQ(r.revised, 1);
    // An older copy of the feed (a stale cache) changes nothing.
    EXPECT_TRUE(f.poll({quake("ci40191336", 150, 4.0)}, 1180, r).empty());
    // Every change of "updated" is a version, even without a visible change.
    EXPECT_EQ(kinds(f.poll({quake("ci40191336", 300, 4.4)}, 1240, r)), (Kinds{"E2", "M"}));
    // Deleted: a "D" message; deleted again: nothing more.
    FeedEvent gone = quake("ci40191336", 400);
    gone.deleted = true;
    gone.status = "deleted";
    EXPECT_EQ(f.poll({gone}, 1300, r), (std::vector<std::string>{"DE40191336CI"}));
    EXPECT_EQ(r.deleted, 1);
    gone.updated_ms = 500;
    EXPECT_TRUE(f.poll({gone}, 1360, r).empty());
    // Back from the dead: sent again as a revision.
    EXPECT_EQ(kinds(f.poll({quake("ci40191336", 600)}, 1420, r)), (Kinds{"E5", "M"}));
}

TEST(Feeder, DeletionOfAnEventNeverSentSendsNothing) {
    FeedState state;
    Feeder f(state, {}, false);
    PollReport r;
    FeedEvent gone = quake("ci1", 100);
    gone.deleted = true;
    EXPECT_TRUE(f.poll({gone}, 1000, r).empty());
    EXPECT_TRUE(state.events.empty());
}

// An FDSN service withdraws an event by changing its type to "not
// existing"; QuakeML has no time of change, so the creation times, and with
// them "updated", stay as they were.  The withdrawal is sent all the same.
TEST(Feeder, AWithdrawalWithoutALaterTimeIsSent) {
    auto service = [](const char* type) {
        return std::string(R"(<?xml version="1.0"?>
<q:quakeml xmlns:q="http://quakeml.org/xmlns/quakeml/1.2" xmlns="http://quakeml.org/xmlns/bed/1.2">
 <eventParameters publicID="p"><event publicID="smi:org.gfz-potsdam.de/geofon/gfz2026zabc">
  <origin publicID="o"><time><value>2026-12-31T07:30:05.3Z</value></time>
   <latitude><value>33.5123</value></latitude><longitude><value>-119.9012</value></longitude>
   <creationInfo><creationTime>2026-12-31T07:33:00Z</creationTime></creationInfo></origin>
  <creationInfo><agencyID>GFZ</agencyID><creationTime>2026-12-31T07:31:00Z</creationTime></creationInfo>
  <type>)") + type +
               "</type></event></eventParameters></q:quakeml>";
    };
    FeedState state;
    Feeder f(state, {}, false);
    PollReport r;
    const FeedParseResult first = parse_feed(service("earthquake"));
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(kinds(f.poll(first.events, 1000, r)), (Kinds{"E0"}));
    const FeedParseResult withdrawn = parse_feed(service("not existing"));
    ASSERT_TRUE(withdrawn.ok) << withdrawn.error;
    ASSERT_EQ(withdrawn.events[0].updated_ms, first.events[0].updated_ms);
    EXPECT_EQ(f.poll(withdrawn.events, 1060, r), (std::vector<std::string>{"DE2026zabcGF"}));
    EXPECT_TRUE(f.poll(withdrawn.events, 1120, r).empty());
}

TEST(Feeder, OldestFirstAndEachIdOnce) {
    FeedState state;
    Feeder f(state, {}, false);
    PollReport r;
    FeedEvent late = quake("ci2", 100), early = quake("ci3", 100);
    late.time_ms = *early.time_ms + 60000;
    early.place = "";  // no place: no comment
    const auto m = f.poll({late, early, late}, 1000, r);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].substr(2, 10), "3       CI");
    EXPECT_EQ(m[1].substr(2, 10), "2       CI");
    EXPECT_EQ(m[2][0], 'M');
}

TEST(Feeder, FeedsWithoutUpdatedAreComparedByWhatTheMessagesSay) {
    FeedState state;
    Feeder f(state, {}, false);
    PollReport r;
    FeedEvent e = quake("ci4", 0);
    e.updated_ms.reset();
    EXPECT_EQ(kinds(f.poll({e}, 1000, r)), (Kinds{"E0", "M"}));
    EXPECT_TRUE(f.poll({e}, 1060, r).empty());
    e.place = "elsewhere";
    EXPECT_EQ(kinds(f.poll({e}, 1120, r)), (Kinds{"E1", "M"}));
    e.magnitude = 5.0;
    EXPECT_EQ(kinds(f.poll({e}, 1180, r)), (Kinds{"E2", "M"}));
}

TEST(Feeder, FiltersTakeNewEventsOnly) {
    FeedState state;
    FeedFilters filters;
    filters.min_magnitude = 3.0;
    GeoBox box;
    ASSERT_TRUE(read_geo_box("-121.5,32.3,-115.5,36.7", box));
    filters.box = box;
    Feeder f(state, filters, false);
    PollReport r;
    FeedEvent small = quake("ci5", 100, 2.9), none = quake("ci6", 100), far = quake("ak7", 100);
    none.magnitude.reset();
    far.latitude = 61.2;
    far.longitude = -150.0;
    EXPECT_TRUE(f.poll({small, none, far}, 1000, r).empty());
    EXPECT_EQ(r.filtered, 3);
    // Once sent, an event's revisions go out even when they fall outside.
    FeedEvent e = quake("ci8", 100, 3.5);
    EXPECT_EQ(kinds(f.poll({e}, 1060, r)), (Kinds{"E0", "M"}));
    e.magnitude = 2.0;
    e.updated_ms = 200;
    EXPECT_EQ(kinds(f.poll({e}, 1120, r)), (Kinds{"E1", "M"}));
}

// Events outside the box are counted in the first reading that holds
// them, of the magnitude asked for only, with the largest and its place.
TEST(Feeder, EventsOutsideTheBoxAreCountedOnceWithTheLargest) {
    FeedState state;
    FeedFilters filters;
    filters.min_magnitude = 3.0;
    GeoBox box;
    ASSERT_TRUE(read_geo_box("-121.5,32.3,-115.5,36.7", box));
    filters.box = box;
    Feeder f(state, filters, false);
    auto far = [](const std::string& id, std::optional<double> mag, const std::string& place) {
        FeedEvent e = quake(id, 100);
        e.magnitude = mag;
        e.latitude = -21.2;
        e.longitude = -175.2;
        e.place = place;
        return e;
    };
    PollReport r;
    const std::vector<FeedEvent> first = {
        far("us1", 6.1, "120 km SW of Neiafu,\x1b[2J Tonga\xc2\x9b"), far("us2", 4.5, "Fiji"),
        far("us3", std::nullopt, "no magnitude"), far("us4", 2.0, "too small"),
        quake("ci5", 100, 3.5)};
    EXPECT_EQ(kinds(f.poll(first, 1000, r)), (Kinds{"E0", "M"}));
    EXPECT_EQ(r.outside, 2);
    EXPECT_EQ(outside_summary(r, "the view"),
              "2 outside the view, largest M6.1 120 km SW of Neiafu, [2J Tonga ");
    // The same again: nothing new outside; one more, smaller, is told alone.
    std::vector<FeedEvent> second = first;
    second.push_back(far("us6", 3.4, "Samoa"));
    EXPECT_TRUE(f.poll(second, 1060, r).empty());
    EXPECT_EQ(outside_summary(r, "the box"), "1 outside the box, largest M3.4 Samoa");
    EXPECT_TRUE(f.poll(second, 1120, r).empty());
    EXPECT_EQ(outside_summary(r, "the box"), "");
    // Without a magnitude filter an event without one counts, and is never
    // the largest.
    FeedState other;
    Feeder g(other, {std::nullopt, box, std::nullopt}, false);
    g.poll({far("us3", std::nullopt, "no magnitude")}, 1000, r);
    EXPECT_EQ(outside_summary(r, "the view"), "1 outside the view");
}

TEST(Feeder, NewEventsBeforeTheFloorAreNotSent) {
    FeedState state;
    FeedFilters filters;
    filters.not_before_ms = 1798696964480;  // the time of quake()
    Feeder f(state, filters, false);
    PollReport r;
    FeedEvent old = quake("ci1", 100), at = quake("ci2", 100);
    *old.time_ms -= 1;
    EXPECT_EQ(kinds(f.poll({old, at}, 1000, r)), (Kinds{"E0", "M"}));
    EXPECT_EQ(r.filtered, 1);
    EXPECT_EQ(state.events.count("ci2"), 1u);
}

TEST(Feeder, GeoBoxes) {
    GeoBox b;
    ASSERT_TRUE(read_geo_box("170,-50,-170,-30", b));  // across the 180 degree meridian
    EXPECT_TRUE(b.contains(-40, 175));
    EXPECT_TRUE(b.contains(-40, -175));
    EXPECT_TRUE(b.contains(-40, 180));
    EXPECT_FALSE(b.contains(-40, 160));
    EXPECT_FALSE(b.contains(-20, 175));
    ASSERT_TRUE(read_geo_box("-121.5,32.3,-115.5,36.7", b));
    EXPECT_TRUE(b.contains(35.77, -117.6));
    EXPECT_TRUE(b.contains(32.3, -121.5));   // edges inside
    EXPECT_FALSE(b.contains(35.77, 250.0));  // -110, a turn on
    EXPECT_TRUE(b.contains(35.77, 242.4));   // -117.6 a turn on
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "-181,0,10,10", "0,10,10,5", "0,0,0,10",
                            "0,-91,10,10", "a,b,c,d", "0,0,10,10x", "nan,0,10,10"})
        EXPECT_FALSE(read_geo_box(bad, b)) << bad;
}

// When the feed's preferred id changes (another network's solution takes
// over), the event keeps the broadcast id it was sent under.
TEST(Feeder, AnotherIdOfTheSameEventIsARevision) {
    FeedState state;
    Feeder f(state, {}, false);
    PollReport r;
    EXPECT_EQ(kinds(f.poll({quake("us7000abcd", 100)}, 1000, r)), (Kinds{"E0", "M"}));
    FeedEvent e = quake("ci40191336", 200);
    e.ids = {"ci40191336", "us7000abcd"};
    const auto m = f.poll({e}, 1060, r);
    ASSERT_EQ(kinds(m), (Kinds{"E1", "M"}));
    EXPECT_EQ(m[0].substr(2, 10), "7000abcdUS");
    EXPECT_EQ(state.events.count("ci40191336"), 1u);
    EXPECT_EQ(state.events.count("us7000abcd"), 0u);
}

// An earlier id that another event of the same reading still has as its
// own stays with that event.
TEST(Feeder, AnIdStillInTheFeedIsNotTakenOver) {
    FeedState state;
    Feeder f(state, {}, false);
    PollReport r;
    FeedEvent a = quake("ci1", 100), b = quake("ci2", 100);
    b.time_ms = *a.time_ms + 1000;
    f.poll({a, b}, 1000, r);
    FeedEvent c = quake("nc3", 100);
    c.ids = {"nc3", "ci1"};  // sorted before ci1: same time
    c.latitude.reset();      // and not sendable
    a.ids = {"ci1", "ci2"};
    EXPECT_TRUE(f.poll({c, a, b}, 1060, r).empty());
    EXPECT_TRUE(f.poll({c, a, b}, 1120, r).empty());
    EXPECT_EQ(state.events.at("ci1").event_id, "1       CI");
    EXPECT_EQ(state.events.at("ci2").event_id, "2       CI");
}

TEST(Feeder, TwoFeedIdsOnOneBroadcastIdSendTheFirstOnly) {
    FeedState state;
    Feeder f(state, {}, false);
    PollReport r;
    // Ten-character codes that end alike.
    FeedEvent a = quake("ak0012345678", 100), b = quake("ak9912345678", 100);
    b.time_ms = *a.time_ms + 1000;
    const auto m = f.poll({a, b}, 1000, r);
    EXPECT_EQ(kinds(m), (Kinds{"E0", "M"}));
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("ak9912345678"), std::string::npos) << r.notes[0];
    // Told once.
    f.poll({a, b}, 1060, r);
    EXPECT_TRUE(r.notes.empty());
}

TEST(Feeder, ClampsAndRefusalsAreToldOnce) {
    FeedState state;
    Feeder f(state, {}, false);
    PollReport r;
    FeedEvent big = quake("us1", 100, 10.3), late = quake("us2", 100);
    late.time_ms = 2114380800000;  // 2037
    f.poll({big, late}, 1000, r);
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_NE(r.notes[0].find("magnitude 10.3 sent as 9.9"), std::string::npos) << r.notes[0];
    EXPECT_NE(r.notes[1].find("after 2036"), std::string::npos) << r.notes[1];
    big.updated_ms = 200;
    EXPECT_EQ(kinds(f.poll({big, late}, 1060, r)), (Kinds{"E1", "M"}));
    EXPECT_TRUE(r.notes.empty());
}

class StateFile : public ::testing::Test {
  protected:
    void SetUp() override { dir = testsupport::scratch_dir("kfeed_state_"); }
    void TearDown() override { fs::remove_all(dir); }
    std::string path() const { return (dir / "kfeed.state").string(); }
    fs::path dir;
};

TEST_F(StateFile, KeepsWhatWasSentAcrossARestart) {
    FeedState state;
    {
        Feeder f(state, {}, false);
        PollReport r;
        FeedEvent noupdate = quake("ci9", 0);
        noupdate.updated_ms.reset();
        f.poll({quake("ci40191336", 100), noupdate}, 1000, r);
    }
    std::string error;
    ASSERT_TRUE(save_feed_state(path(), state, error)) << error;
    FeedState again;
    ASSERT_TRUE(load_feed_state(path(), again, error)) << error;
    EXPECT_EQ(feed_state_text(again), feed_state_text(state));
    // The restarted feeder sends nothing for the same feed, a revision
    // with the next version for a change.
    Feeder f(again, {}, false);
    PollReport r;
    FeedEvent noupdate = quake("ci9", 0);
    noupdate.updated_ms.reset();
    EXPECT_TRUE(f.poll({quake("ci40191336", 100), noupdate}, 2000, r).empty());
    EXPECT_EQ(kinds(f.poll({quake("ci40191336", 101)}, 2060, r)), (Kinds{"E1", "M"}));
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(StateFile, AMissingFileIsAnEmptyState) {
    FeedState state;
    std::string error;
    EXPECT_TRUE(load_feed_state(path(), state, error)) << error;
    EXPECT_TRUE(state.events.empty());
}

TEST_F(StateFile, DamagedFilesAreRefusedWithTheirLine) {
    const std::string good = "kfeed state 1\nci1\t1       CI\t0\t100\tsent\t1000\tabc\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty"},
        {"not a state\n", "line 1"},
        {good + "ci2\t2       CI\t0\t100\tsent\t1000\n", "line 3"},            // a field short
        {good + "ci2\t2 CI\t0\t100\tsent\t1000\tabc\n", "line 3"},             // id not 10 wide
        {good + "ci2\t2       CI\tz\t100\tsent\t1000\tabc\n", "line 3"},       // no such version
        {good + "ci2\t2       CI\t0\tsoon\tsent\t1000\tabc\n", "line 3"},      // updated
        {good + "ci2\t2       CI\t0\t100\tgone\t1000\tabc\n", "line 3"},       // what became of it
        {good + "ci1\t2       CI\t0\t100\tsent\t1000\tabc\n", "line 3"},       // twice
        {good + "ci2\t2       CI\t0\t100\tsent\t1000\tabc", "line 3 is cut"},  // no line end
    };
    for (const auto& [text, part] : cases) {
        testsupport::write_file(path(), text);
        FeedState state;
        std::string error;
        EXPECT_FALSE(load_feed_state(path(), state, error)) << text;
        EXPECT_NE(error.find(part), std::string::npos) << error << " for " << text;
    }
    testsupport::write_file(path(), good);
    FeedState state;
    std::string error;
    EXPECT_TRUE(load_feed_state(path(), state, error)) << error;
}

TEST(FeedStateAge, EntriesNotSeenForAMonthAreForgotten) {
    FeedState state;
    state.events["a"].last_seen = 1000;
    state.events["b"].last_seen = 1000 + 86400 * 2;
    forget_old_events(state, 1000 + 86400 * 31, 30);
    EXPECT_EQ(state.events.count("a"), 0u);
    EXPECT_EQ(state.events.count("b"), 1u);
}

}  // namespace
}  // namespace kestra
