// The loader takes short cuts: an entry's time and position texts are made
// only for the entries that stay, the fields are read in the writer's form
// first, the quality values are skipped, old lines are refused by a quick
// look at their time.  Whatever the file holds, the list it leaves must be
// exactly the one of the plain replay: every line through parse_list_line
// and then the merge, the deletion or the note change, in file order, with
// the smallest event number taken by strtol from every line that parses,
// each merge formatting its entry's texts at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "list_test_support.h"

namespace kestra {
namespace {

using test::ListFixture;
using test::unix_seconds;
using test::write_all;

struct Snapshot {
    int count = 0;
    int32_t smallest = 0;
    std::vector<std::string> entries;
};

std::string describe(const QuakeEntry& q) {
    const QuakeRecord& r = q.record;
    std::ostringstream s;
    s.precision(9);
    s << std::string(r.id, 10) << '/' << r.kind << " t=" << r.time << " s=" << r.second_offset
      << " lat=" << r.latitude << " lon=" << r.longitude << " depth=" << r.depth
      << " mag=" << int(r.magnitude) << " colour=" << int(r.colour) << " v=" << int(r.version)
      << " l=" << int(r.location_method) << " [" << q.time_text << "] [" << q.position_text << "] ["
      << q.note_text << "]";
    return s.str();
}

Snapshot snapshot(const QuakeList& list, int32_t smallest) {
    Snapshot s;
    s.count = list.count();
    s.smallest = smallest;
    for (int i = 0; i < list.count(); ++i) s.entries.push_back(describe(list.entry(i)));
    return s;
}

// The plain replay of a file, each merge formatting its entry's texts.
Snapshot replay(QuakeList& list, const std::string& text) {
    list.set_list_text_deferral(false);
    EXPECT_EQ(list.prepare_quake_list(), 0);
    int32_t smallest = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > size_t(kListLineRoom)) line.resize(size_t(kListLineRoom));
        if (line.empty() || line[0] == ';') continue;
        QuakeEvent e = blank_event();
        if (parse_list_line(line, e) == 0) continue;
        switch (line[0]) {
            case 'E':
            case '0':
            case 'C':
            case 'G': {
                char id[11] = {};
                std::memcpy(id, e.id, 10);
                smallest = std::min<int32_t>(smallest, int32_t(std::strtol(id, nullptr, 10)));
                list.merge_event(e);
                break;
            }
            case 'D':
                list.delete_event_by_id(e);
                break;
            case 'M':
                list.set_event_note(e);
                break;
        }
    }
    Snapshot s = snapshot(list, smallest);
    list.set_list_text_deferral(true);
    return s;
}

struct Case {
    const char* name;
    int history;
    int capacity;
    double minimum_magnitude;
    bool earthquakes;
    bool ground_motions;
    const char* zone;
};

class LoadEquivalence : public ListFixture, public ::testing::WithParamInterface<Case> {
  protected:
    std::mt19937 rng_{0};
    std::vector<std::string> written_;
    AgeColourTable ages;  // colours by age for the list

    int pick(int n) { return int(rng_() % unsigned(n)); }

    std::string id10() {
        // A small pool of events, so that revisions, repeats, deletions
        // and notes meet entries in the list; a few negative numbers.
        int n = pick(300) - 20;
        char id[16];
        std::snprintf(id, sizeof id, "%8d%s", n, pick(4) ? "CI" : "NC");
        return id;
    }

    std::string event() {
        QuakeEvent e = blank_event();
        const int kind = pick(10);
        e.line_type = kind < 6 ? 'E' : kind < 7 ? '0' : kind < 8 ? 'C' : 'G';
        e.line_type2 = ' ';
        e.kind = e.line_type == 'C' ? 'C' : e.line_type == 'G' ? 'G' : 'E';
        std::memcpy(e.id, id10().data(), 10);
        e.version = e.kind == 'G' ? "AVDX"[pick(4)] : char('A' + pick(4));
        // From 40 days ago to two days ahead of the clock.
        int64_t t = unix_seconds(2024, 3, 15, 12) - 40 * 86400 + int64_t(pick(42 * 86400));
        gmt_time(t, e.gmt);
        e.milliseconds = int16_t(pick(10) * 100 + (pick(8) == 0 ? 950 - 100 * pick(2) : 0));
        if (e.milliseconds > 999) e.milliseconds = 950;
        e.latitude = (pick(1800001) - 900000) * 0.0001;
        e.longitude = (pick(3600001) - 1800000) * 0.0001;
        e.depth = pick(6) ? (pick(11000) - 998) * 0.1 : kUnknownReal;
        e.magnitude = pick(6) ? (pick(100) - 9) * 0.1 : kUnknownReal;
        static std::string tail;
        static std::string note;
        tail.clear();
        if (e.kind == 'E') {
            tail = "E" + std::string(48, ' ');
            for (int k = 0; k < 30; ++k) tail += " 0123456789lH"[pick(13)];
        } else if (e.kind == 'C') {
            tail = "C" + std::string(46, ' ');
            for (int k = 0; k < 30; ++k) tail += " 0123456789"[pick(11)];
        } else {
            tail = "G" + std::string(62, ' ');
            char amplitude[8];
            std::snprintf(amplitude, sizeof amplitude, "%5d", pick(3) ? pick(99999) : 0);
            tail.replace(56, 5, amplitude);
        }
        e.source = tail;
        if (pick(4) == 0) {
            note = "Felt " + std::to_string(pick(5));
            e.note = note;
        }
        return format_event_line(e);
    }

    std::string short_line(char type) {
        QuakeEvent e = blank_event();
        e.line_type = type;
        e.line_type2 = "ECG"[pick(3)];
        std::memcpy(e.id, id10().data(), 10);
        e.version = char('A' + pick(3));
        static std::string note;
        if (pick(3)) {
            note = (pick(2) ? "$" : "") + std::string("Note ") + std::to_string(pick(4));
            e.note = note;
        }
        return format_event_line(e);
    }

    // Characters that make the written form into other forms the reader
    // takes or refuses: blank-padded and signed numbers, cut data parts,
    // bytes of every kind.
    void mutate(std::string& l) {
        static const char alphabet[] = " 0123456789-+.x;$\t\xF8\x01";
        const int n = pick(3);
        for (int m = 0; m < n; ++m) {
            size_t col = size_t(pick(int(l.size())));
            if (l[col] == '\n') continue;
            l[col] = alphabet[pick(int(sizeof alphabet - 1))];
        }
        if (pick(40) == 0) l.insert(l.size() - 1, std::string(size_t(200 + pick(100)), 'w'));
        if (pick(30) == 0) l.insert(l.size() - 1, 1, '\r');
        if (pick(50) == 0) l[size_t(pick(int(l.size()) - 1))] = '\0';
    }

    std::string file(unsigned seed, int lines) {
        rng_.seed(seed);
        written_.clear();
        std::string text(data_file_header());
        for (int i = 0; i < lines; ++i) {
            const int what = pick(100);
            std::string l;
            if (what < 62) {
                l = event();
            } else if (what < 72 && !written_.empty()) {
                l = written_[size_t(pick(int(written_.size())))];  // a repeat
            } else if (what < 80) {
                l = short_line('D');
            } else if (what < 88) {
                l = short_line('M');
            } else if (what < 91) {
                l = "; comment " + std::to_string(i) + "\n";
            } else if (what < 93) {
                l = pick(2) ? "\n" : "xyz garbage\n";
            } else {
                l = event();
                mutate(l);
            }
            if (l.size() > 1 && l[0] != ';') written_.push_back(l);
            text += l;
        }
        if (pick(2)) text.pop_back();  // a last line without its line feed
        return text;
    }
};

TEST_P(LoadEquivalence, TheLoadLeavesWhatThePlainReplayLeaves) {
    const Case& c = GetParam();
    setenv("TZ", c.zone, 1);
    load_time_zone();
    list.set_history_length(c.history);
    list.set_minimum_magnitude(c.minimum_magnitude);
    // Colours that differ by age, so that a wrong age shows.
    ages.entries = {{{-100000, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 5}, {5, 6}, {8, 7}, {13, 8}}};
    list.set_age_colours(&ages);
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::string text = file(seed * 7919u + unsigned(c.capacity), 3000);
        write_all(path_, text);
        list.release_quake_list();
        list.set_requested_capacity(c.capacity);
        list.set_earthquakes_shown(c.earthquakes);
        list.set_ground_motions_shown(c.ground_motions);
        const Snapshot expected = replay(list, text);

        list.release_quake_list();
        list.set_requested_capacity(c.capacity);
        list.set_earthquakes_shown(c.earthquakes);
        list.set_ground_motions_shown(c.ground_motions);
        ASSERT_EQ(load_quake_list(list, data), expected.count);
        const Snapshot got = snapshot(list, list.smallest_event_number());

        EXPECT_EQ(got.count, expected.count);
        EXPECT_EQ(got.smallest, expected.smallest);
        ASSERT_EQ(got.entries.size(), expected.entries.size());
        for (size_t i = 0; i < got.entries.size(); ++i)
            ASSERT_EQ(got.entries[i], expected.entries[i]) << "entry " << i << ", seed " << seed;
        // The case must have something to compare.
        EXPECT_GT(expected.count, 0);
        EXPECT_LT(expected.smallest, 0);
    }
}

// Entries whose texts wait for their first read move, are cut away and
// come back in every way the list changes: after each step the list reads
// as the one whose merges formatted at once.
TEST_F(LoadEquivalence, WaitingTextsFollowTheirEntriesThroughEveryChange) {
    setenv("TZ", "PST8PDT,M3.2.0,M11.1.0", 1);
    load_time_zone();
    list.set_history_length(30);
    auto run = [&](bool deferred) {
        list.release_quake_list();
        list.set_requested_capacity(40);
        list.set_list_text_deferral(deferred);
        EXPECT_EQ(list.prepare_quake_list(), 0);
        clock_.set_calendar_seconds(unix_seconds(2024, 3, 15, 12));
        rng_.seed(99);
        std::vector<Snapshot> steps;
        for (int step = 0; step < 1500; ++step) {
            const int what = pick(100);
            if (what < 70) {
                std::string l = event();
                QuakeEvent e = blank_event();
                if (parse_list_line(l, e) > 0) list.merge_event(e);
            } else if (what < 80) {
                std::string l = short_line('M');
                QuakeEvent e = blank_event();
                if (parse_list_line(l, e) > 0) list.set_event_note(e);
            } else if (what < 90) {
                if (list.count() > 0) list.delete_event(pick(list.count()));
            } else if (what < 93) {
                if (list.count() > 0) list.keep_following(pick(list.count()), 60 * 24 * 3);
            } else if (what < 94) {
                if (list.count() > 0) list.keep_only(pick(list.count()));
            } else {
                clock_.advance_ms(int64_t(pick(6)) * 3600 * 1000);
                list.expire_old_events();
            }
            // Read now and then only, so that texts wait across steps.
            if (step % 7 == 0) steps.push_back(snapshot(list, 0));
        }
        steps.push_back(snapshot(list, 0));
        list.set_list_text_deferral(true);
        return steps;
    };
    const std::vector<Snapshot> at_once = run(false);
    const std::vector<Snapshot> waiting = run(true);
    ASSERT_EQ(at_once.size(), waiting.size());
    int seen = 0;
    for (size_t k = 0; k < at_once.size(); ++k) {
        ASSERT_EQ(waiting[k].entries, at_once[k].entries) << "read " << k;
        seen += at_once[k].count;
    }
    EXPECT_GT(seen, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadEquivalence,
    ::testing::Values(
        Case{"KeepAllFullList", -1, 64, 0.0, true, true, "UTC0"},
        Case{"KeepAllRoomy", -1, 4096, 0.0, true, true, "UTC0"},
        Case{"DefaultHistory", 7, 512, 0.0, true, true, "UTC0"},
        Case{"TodayOnly", 0, 512, 0.0, true, true, "UTC0"},
        Case{"MinimumMagnitude", 30, 100, 3.0, true, true, "UTC0"},
        Case{"GroundMotionsOnly", -1, 64, 0.0, false, true, "UTC0"},
        Case{"EarthquakesOnly", 30, 64, 0.0, true, false, "UTC0"},
        Case{"DaylightSavingZone", -1, 128, 0.0, true, true, "PST8PDT,M3.2.0,M11.1.0"},
        Case{"DaylightSavingZoneHistory", 10, 512, 0.0, true, true, "PST8PDT,M3.2.0,M11.1.0"}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kestra
