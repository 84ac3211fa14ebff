// Shared set-up of the list data file, quake list and archive tests: a
// fixed clock, the UTC zone, an empty quake list and a data file in a
// fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/calendar.h"
#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace kestra::test {

// Calendar seconds (from 1970) of a GMT date and time; month 1-12.
inline int64_t unix_seconds(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0) {
    // julian_day takes the month from 0, hence the month less one. Whole days since 1970 become
    // seconds and the time of day is added: 1970-01-02 01:00:00 gives 1 * 86400 + 3600 = 90000.
    int64_t jd = julian_day(year, month - 1, day);
    return (jd - kJulianDay1970_01_01) * 86400 + hour * 3600 + minute * 60 + second;
}

// Binary mode hands back line ends and odd bytes just as stored. A file that cannot be opened
// gives an empty string, not a failure.
inline std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The stream closes on return, so a load that follows finds all
// of the text.
inline void write_all(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// An event line in the form the writer uses, built column by column.
inline std::string list_event_line(const std::string& id10, int year, int month, int day, int hour,
                                   int minute, double seconds, double latitude, double longitude,
                                   double depth, double magnitude, char version = 'A',
                                   char type = 'E', const std::string& note = "") {
    QuakeEvent e = blank_event();
    e.line_type = type;
    e.line_type2 = ' ';
    // Exactly ten bytes are copied, so id10 must hold at least ten characters: the number padded
    // to eight, then two more such as CI.
    std::memcpy(e.id, id10.data(), 10);
    e.kind = type == 'C' ? 'C' : 'E';
    e.version = version;
    // The year counts from 1900 and the month from 0, so March 2024 is stored as 124 and 2.
    e.gmt.year = int16_t(year - 1900);
    e.gmt.month = int16_t(month - 1);
    e.gmt.day = int16_t(day);
    e.gmt.hour = int16_t(hour);
    e.gmt.minute = int16_t(minute);
    e.gmt.second = int16_t(seconds);
    // Adding 0.5 before the cut rounds to the nearest millisecond: 12.34 s gives about 340.5, kept
    // as 340.
    e.milliseconds = int16_t((seconds - int(seconds)) * 1000 + 0.5);
    e.latitude = latitude;
    e.longitude = longitude;
    e.depth = depth;
    e.magnitude = magnitude;
    const std::string note_text = note;
    if (!note_text.empty()) e.note = note_text;
    return format_event_line(e);
}

class ListFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        // The text is copied because the setenv below may invalidate the pointer that getenv
        // returned.
        if (had_tz_) saved_tz_ = tz;
        setenv("TZ", "UTC0", 1);
        load_time_zone();
        // Friday 2024-03-15 12:00:00 GMT.
        clock_.set_calendar_seconds(unix_seconds(2024, 3, 15, 12, 0, 0));
        set_clock(&clock_);
        reset_list_settings();
        reset_quake_list();
        set_quake_list_hooks({});
        set_load_progress_hooks({});
        set_file_fault_hook(nullptr, nullptr);
        set_archiving(false);
        char pattern[] = "/tmp/kestra-list-XXXXXX";
        // mkdtemp fills in the X characters in place, so the pattern must be a writable array. If
        // it fails, GoogleTest skips the test body but still runs TearDown, with dir_ empty.
        char* d = mkdtemp(pattern);
        ASSERT_NE(d, nullptr);
        dir_ = d;
        path_ = dir_ + "/kestra.dat";
        write_all(path_, "");
        ASSERT_TRUE(set_data_file_name(path_));
    }
    void TearDown() override {
        set_file_fault_hook(nullptr, nullptr);
        // The hooks go before the list is reset: tests point them at local variables, which no
        // longer exist by now.
        set_quake_list_hooks({});
        set_load_progress_hooks(text_screen_progress());
        reset_quake_list();
        reset_list_settings();
        reset_data_file_name();
        set_archiving(false);
        // clock_ is a member of the fixture, so the global pointer to it must be dropped before
        // the fixture is destroyed.
        set_clock(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        if (had_tz_)
            setenv("TZ", saved_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        load_time_zone();
    }

    // An event line in the form the writer uses, built column by column.
    static std::string event_line(const std::string& id10, int year, int month, int day, int hour,
                                  int minute, double seconds, double latitude, double longitude,
                                  double depth, double magnitude, char version = 'A',
                                  char type = 'E', const std::string& note = "") {
        return list_event_line(id10, year, month, day, hour, minute, seconds, latitude, longitude,
                               depth, magnitude, version, type, note);
    }

    FakeClock clock_;
    std::string dir_;
    std::string path_;
    std::string saved_tz_;
    bool had_tz_ = false;
};

}  // namespace kestra::test
