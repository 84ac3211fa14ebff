// Generated list data files for the replay tests: a pool of a few hundred
// events, so that new events, exact repeats, revisions, deletions and note
// lines meet events already held, with comments, damaged lines, long notes
// and code page 437 text among them.
#pragma once

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/list_file.h"
#include "core/quake.h"
#include "platform/clock.h"

namespace kestra::test {

// Calendar seconds (from 1970) of a GMT date; month 1-12.
inline int64_t replay_unix_seconds(int year, int month, int day) {
    return (int64_t{julian_day(year, month - 1, day)} - kJulianDay1970_01_01) * 86400;
}

class ReplayFiles {
  public:
    explicit ReplayFiles(unsigned seed) : rng_(seed) {}

    int pick(int n) { return int(rng_() % unsigned(n)); }

    // A pool of a few hundred events, so that lines meet events held.
    std::string id10() {
        char id[16];
        std::snprintf(id, sizeof id, "%8d%s", pick(250) - 10, pick(5) ? "CI" : "NC");
        return id;
    }

    std::string event() {
        QuakeEvent e = blank_event();
        const int kind = pick(10);
        e.line_type = kind < 6 ? 'E' : kind < 7 ? '0' : kind < 9 ? 'C' : 'G';
        e.line_type2 = ' ';
        e.kind = e.line_type == 'C' ? 'C' : e.line_type == 'G' ? 'G' : 'E';
        std::memcpy(e.id, id10().data(), 10);
        e.version = e.kind == 'G' ? "AVD"[pick(3)] : char('A' + pick(3));
        // Ten years, and a few in the same second.
        int64_t t = replay_unix_seconds(2014, 3, 15) + int64_t(pick(3650)) * 86400 + pick(86400);
        if (pick(8) == 0) t = replay_unix_seconds(2024, 1, 1);
        gmt_time(t, e.gmt);
        e.milliseconds = int16_t(pick(10) * 100);
        e.latitude = (pick(1800001) - 900000) * 0.0001;
        e.longitude = (pick(3600001) - 1800000) * 0.0001;
        e.depth = pick(6) ? (pick(7000) - 900) * 0.1 : kUnknownReal;
        e.magnitude = pick(6) ? (pick(95) - 5) * 0.1 : kUnknownReal;
        tail_.clear();
        if (e.kind == 'E') {
            tail_ = "E" + std::string(48, ' ');
            for (int k = 0; k < 30; ++k) tail_ += " 0123456789lH"[pick(13)];
        } else if (e.kind == 'C') {
            tail_ = "C" + std::string(46, ' ');
            for (int k = 0; k < 30; ++k) tail_ += " 0123456789"[pick(11)];
        } else {
            tail_ = "G" + std::string(62, ' ');
            char amplitude[8];
            std::snprintf(amplitude, sizeof amplitude, "%5d", pick(99999));
            tail_.replace(56, 5, amplitude);
        }
        e.source = tail_;
        if (pick(3) == 0) {
            // Long notes too: the list keeps 59 characters of them.
            note_ = "Felt \xF8 " + std::to_string(pick(9)) + std::string(size_t(pick(90)), 'n');
            e.note = note_;
        }
        return format_event_line(e);
    }

    std::string short_line(char type) {
        QuakeEvent e = blank_event();
        e.line_type = type;
        e.line_type2 = "ECG"[pick(3)];
        std::memcpy(e.id, id10().data(), 10);
        e.version = 'A';
        if (pick(4)) {
            note_ = "Note " + std::to_string(pick(3));
            e.note = note_;
        }
        return format_event_line(e);
    }

    std::string file(int lines) {
        std::string text(data_file_header());
        std::vector<std::string> written;
        for (int i = 0; i < lines; ++i) {
            const int what = pick(100);
            std::string l;
            if (what < 55) {
                l = event();
            } else if (what < 68 && !written.empty()) {
                l = written[size_t(pick(int(written.size())))];  // an exact repeat
            } else if (what < 78) {
                l = short_line('D');
            } else if (what < 88) {
                l = short_line('M');
            } else if (what < 91) {
                l = "; comment\n";
            } else if (what < 93) {
                l = pick(2) ? "\r\n" : "junk line\n";
            } else {
                l = event();
                const size_t col = size_t(pick(int(l.size()) - 1));
                l[col] = " 9-.;$x\xF8"[pick(8)];
                if (pick(10) == 0) l.insert(l.size() - 1, std::string(size_t(300), 'w'));
                if (pick(10) == 0) l.insert(l.size() - 1, "\r");
            }
            if (l[0] != ';') written.push_back(l);
            text += l;
        }
        if (pick(2)) text.pop_back();  // a last line without its line feed
        return text;
    }

  private:
    std::mt19937 rng_;
    std::string tail_;
    std::string note_;
};

}  // namespace kestra::test
