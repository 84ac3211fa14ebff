// The replay without the list's limits must leave the events the monitor's
// own load leaves when the list is roomy enough and keeps every day: the
// same events, in the same order, with the same key, time, position, depth,
// magnitude, version, location method and note.  The files mix new events,
// exact repeats, revisions, deletions, notes, comments and damaged lines,
// and are handed over in pieces of every size.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "core/list_replay.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "list_replay_files.h"
#include "list_test_support.h"

namespace kestra {
namespace {

using test::ListFixture;
using test::ReplayFiles;
using test::write_all;

// The replay fed in pieces of random sizes.
void replay_in_pieces(ListReplay& replay, const std::string& text, unsigned seed) {
    std::mt19937 rng(seed);
    size_t at = 0;
    while (at < text.size()) {
        const size_t n = std::min(text.size() - at, size_t(1 + rng() % 700));
        replay.take_bytes(std::string_view(text).substr(at, n));
        at += n;
    }
    replay.finish_input();
}

class ListReplayTest : public ListFixture, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ListReplayTest, LeavesTheEventsOfTheKeepEverythingLoad) {
    const unsigned seed = GetParam();
    ReplayFiles gen(seed);
    const std::string text = gen.file(6000);
    write_all(path_, text);

    list.set_history_length(-1);
    list.set_requested_capacity(1 << 16);
    ASSERT_GE(load_quake_list(list, data), 0);

    ListReplay replay;
    replay_in_pieces(replay, text, seed);
    const std::vector<const ReplayedEvent*> events = replay.events();
    // The whole file at once (its lines read on several threads) gives the
    // same.
    ListReplay whole;
    whole.take_bytes(text);
    whole.finish_input();
    const std::vector<const ReplayedEvent*> whole_events = whole.events();
    ASSERT_EQ(whole_events.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        const QuakeRecord& a = whole_events[i]->record;
        const QuakeRecord& b = events[i]->record;
        ASSERT_TRUE(event_key(a) == event_key(b) && a.time == b.time &&
                    a.second_offset == b.second_offset && a.latitude == b.latitude &&
                    a.longitude == b.longitude && a.depth == b.depth &&
                    a.magnitude == b.magnitude && a.version == b.version)
            << i;
        ASSERT_EQ(whole.note_of(*whole_events[i]), replay.note_of(*events[i])) << i;
    }

    ASSERT_EQ(int(events.size()), list.count());
    ASSERT_GT(list.count(), 100);
    int with_notes = 0;
    for (int i = 0; i < list.count(); ++i) {
        const QuakeEntry& q = list.entry(i);
        const QuakeRecord& want = q.record;
        const ReplayedEvent& got = *events[size_t(i)];
        SCOPED_TRACE("entry " + std::to_string(i) + " " + std::string(want.id, 10) + want.kind);
        EXPECT_EQ(std::string(got.record.id, 10), std::string(want.id, 10));
        EXPECT_EQ(got.record.kind, want.kind);
        EXPECT_EQ(got.record.time, want.time);
        EXPECT_EQ(got.record.second_offset, want.second_offset);
        EXPECT_EQ(got.record.latitude, want.latitude);
        EXPECT_EQ(got.record.longitude, want.longitude);
        EXPECT_EQ(got.record.depth, want.depth);
        EXPECT_EQ(got.record.magnitude, want.magnitude);
        EXPECT_EQ(got.record.version, want.version);
        EXPECT_EQ(got.record.location_method, want.location_method);
        // The full values behind the record's compact ones.
        EXPECT_EQ(float(got.latitude), want.latitude);
        EXPECT_EQ(record_depth(got.depth), want.depth);
        // The list keeps the first 59 characters of the note.
        const std::string_view note = replay.note_of(got);
        EXPECT_EQ(std::string(note.substr(0, kNoteTextSize - 1)), std::string(q.note_text));
        if (!note.empty()) ++with_notes;
    }
    EXPECT_GT(with_notes, 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ListReplayTest, ::testing::Values(1u, 2u, 3u, 4u, 5u));

// More events than any list holds, spread over decades: the replay keeps
// every one.
TEST_F(ListFixture, ReplayKeepsEveryEventOfALargeOldFile) {
    std::string text(data_file_header());
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "%08dCI", i);
        text +=
            event_line(id, 1995 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0, 10, 20, 5, 3);
    }
    ListReplay replay;
    replay.take_bytes(text);
    replay.finish_input();
    EXPECT_EQ(replay.count(), size_t(n));
    const auto events = replay.events();
    ASSERT_EQ(events.size(), size_t(n));
    for (size_t i = 1; i < events.size(); ++i) {
        ASSERT_LE(event_unix_ms(events[i - 1]->record), event_unix_ms(events[i]->record));
    }
}

// The room made ahead is a guess from the file's size: one far beyond what
// memory holds (a sparse file of terabytes) is not an error.
TEST_F(ListFixture, ReplayRoomForMoreThanMemoryHoldsIsOnlyAGuess) {
    ListReplay replay;
    replay.reserve(size_t{1} << 40);
    replay.take_line(
        event_line("00000001CI", 2024, 3, 1, 10, 0, 5.0, 34.5, -118.25, 7.5, 3.1, 'A', 'E', ""));
    EXPECT_EQ(replay.count(), 1u);
}

// What the replay makes of a few lines, against values worked out by hand.
TEST_F(ListFixture, ReplayRules) {
    const std::string a = event_line("00000001CI", 2024, 3, 1, 10, 0, 5.0, 34.5, -118.25, 7.5, 3.1,
                                     'A', 'E', "Near Somewhere");
    // The same message again: nothing changes, the note stays.
    const std::string a_again =
        event_line("00000001CI", 2024, 3, 1, 10, 0, 5.0, 34.5, -118.25, 7.5, 3.1, 'A', 'E');
    // A revision, earlier in time, without a note: it takes the place and
    // drops the note.
    const std::string a_revised =
        event_line("00000001CI", 2024, 2, 29, 9, 0, 0.0, 34.6, -118.2, 8.0, 3.4, 'B', 'E');
    const std::string b = event_line("00000002CI", 2024, 3, 1, 10, 0, 5.0, 35, -117, 1, 2);
    const std::string c = event_line("00000003CI", 2024, 3, 1, 10, 0, 5.0, 36, -116, 1, 2);
    // The centroid of event 2 is another event (another kind).
    const std::string b_centroid =
        event_line("00000002CI", 2024, 3, 1, 10, 0, 7.0, 35, -117, 1, 2, 'A', 'C');

    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> expected;  // id, kind and note of each event, in order
    };
    const Case cases[] = {
        {"repeat keeps the note", {a, a_again}, {"00000001CI E Near Somewhere"}},
        {"revision moves and drops the note",
         {a, b, a_revised},
         {"00000001CI E ", "00000002CI E "}},
        {"equal times in arrival order",
         {c, b, a},
         {"00000003CI E ", "00000002CI E ", "00000001CI E Near Somewhere"}},
        {"a revision goes after events of its time",
         {a, b, a_revised.substr(0, 14) + a_again.substr(14)},
         {"00000002CI E ", "00000001CI E "}},
        {"deletion", {a, b, "DE00000001CIA\n"}, {"00000002CI E "}},
        {"deletion of another kind leaves it",
         {a, "DC00000001CIA\n"},
         {"00000001CI E Near Somewhere"}},
        {"note line", {b, "ME00000002CIAFelt widely\n"}, {"00000002CI E Felt widely"}},
        {"note line with a dollar", {b, "ME00000002CIA$Felt\n"}, {"00000002CI E Felt"}},
        {"note line for nothing", {"ME00000009CIAx\n", b}, {"00000002CI E "}},
        {"kinds apart", {b, b_centroid}, {"00000002CI E ", "00000002CI C "}},
        {"deleted then new again", {a, "DE00000001CIA\n", a_again}, {"00000001CI E "}},
    };
    for (const Case& c_ : cases) {
        SCOPED_TRACE(c_.name);
        ListReplay replay;
        for (const std::string& l : c_.lines) replay.take_line(l.substr(0, l.size() - 1));
        std::vector<std::string> got;
        for (const ReplayedEvent* e : replay.events()) {
            got.push_back(std::string(e->record.id, 10) + " " + e->record.kind + " " +
                          std::string(replay.note_of(*e)));
        }
        EXPECT_EQ(got, c_.expected);
    }
}

// Lines cut at their ends wherever the pieces end, as the loader cuts them.
TEST_F(ListFixture, ReplayCutsLinesAsTheLoaderDoes) {
    const std::string a = event_line("00000001CI", 2024, 3, 1, 10, 0, 5.0, 34.5, -118.25, 7.5, 3.1);
    const std::string body = a.substr(0, a.size() - 1);
    struct Case {
        const char* name;
        std::string text;
        bool kept;
        std::string note;
    };
    const Case cases[] = {
        {"line feed", body + "\n", true, ""},
        {"carriage return and line feed", body + "\r\n", true, ""},
        {"no line feed at the end", body, true, ""},
        // The loader reads 254 characters of a line: a note past them is
        // cut, one that starts beyond them is not there.
        {"long line", body + " $" + std::string(400, 'n') + "\n", true,
         std::string(size_t(kListLineRoom) - body.size() - 2, 'n')},
        {"a return inside a line is part of it", body + " $ab\rcd\n", true, "ab\rcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t piece : {size_t(1), size_t(7), size_t(100), size_t(4096)}) {
            ListReplay replay;
            for (size_t at = 0; at < c.text.size(); at += piece)
                replay.take_bytes(std::string_view(c.text).substr(at, piece));
            EXPECT_EQ(replay.line_waiting(), c.text.back() != '\n');
            replay.finish_input();
            ASSERT_EQ(replay.count(), c.kept ? 1u : 0u) << piece;
            if (c.kept) {
                EXPECT_EQ(replay.note_of(*replay.events()[0]), c.note) << piece;
            }
        }
    }
}

// The quick reading of a line gives what the plain one gives, quality
// values included, on written lines and on damaged ones.
TEST_F(ListFixture, QuickParseReadsWhatThePlainParseReads) {
    ReplayFiles gen(77);
    std::mt19937 rng(5);
    int usable = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string l = gen.event();
        l.pop_back();
        const int changes = int(rng() % 4);
        for (int k = 0; k < changes; ++k) l[rng() % l.size()] = " 0123456789-+.\t;$x"[rng() % 18];
        QuakeEvent plain = blank_event();
        QuakeEvent quick = blank_event();
        const int n = parse_list_line(l, plain);
        ASSERT_EQ(parse_list_line_quick(l, quick), n) << l;
        if (n == 0) continue;
        ++usable;
        ASSERT_EQ(quick.latitude, plain.latitude) << l;
        ASSERT_EQ(quick.longitude, plain.longitude) << l;
        ASSERT_EQ(quick.depth, plain.depth) << l;
        ASSERT_EQ(quick.magnitude, plain.magnitude) << l;
        ASSERT_EQ(quick.milliseconds, plain.milliseconds) << l;
        ASSERT_EQ(quick.gmt.second, plain.gmt.second) << l;
        ASSERT_EQ(quick.gmt.year, plain.gmt.year) << l;
        ASSERT_EQ(quick.magnitude_type, plain.magnitude_type) << l;
        ASSERT_EQ(quick.location_method, plain.location_method) << l;
        for (int q = 0; q < kQualityCount; ++q) ASSERT_EQ(quick.quality[q], plain.quality[q]) << l;
    }
    EXPECT_GT(usable, 10000);
}

}  // namespace
}  // namespace kestra
