// The alarm: two seconds of every three for its duration, the two tones
// with the background flashing yellow, Esc, switching it off, and its
// status-line text.
#include "ui/alarm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "tests/ui/ui_time_fixture.h"

namespace kestra {
namespace {

// Notes the screen's background colour as each tone starts.
class PaletteProbeSpeaker final : public SpeakerBackend {
  public:
    void play(std::span<const ToneSegment> tones) override {
        for (const ToneSegment& t : tones) {
            played.push_back(t);
            background.push_back(screen_palette(0));
        }
    }
    std::vector<ToneSegment> played;
    std::vector<Rgb6> background;
};

class AlarmTest : public test::UiFixture {
  protected:
    // Runs the alarm with a pass every 50 ms for `seconds`; the calendar
    // seconds in which a tone was played.
    std::set<int64_t> sounding_seconds(int seconds) {
        std::set<int64_t> heard;
        for (int i = 0; i < seconds * 20; ++i) {
            const size_t before = speaker_.played.size();
            alarm_step();
            if (speaker_.played.size() != before) heard.insert(now_seconds());
            clock_.advance_ms(50);
        }
        return heard;
    }
};

TEST_F(AlarmTest, SoundsTwoSecondsOfEveryThreeForItsDuration) {
    // A second that is a multiple of three, plus one.
    const int64_t t0 = (test::unix_seconds(2024, 3, 15, 12, 0, 0) / 3) * 3 + 1;
    clock_.set_calendar_seconds(t0);
    start_alarm();
    ASSERT_TRUE(alarm_sounding());
    const std::set<int64_t> heard = sounding_seconds(40);
    std::set<int64_t> expected;
    for (int64_t s = t0; s < t0 + 30; ++s)
        if (s % 3 != 0) expected.insert(s);
    EXPECT_EQ(heard, expected);
    EXPECT_FALSE(alarm_sounding());
}

TEST_F(AlarmTest, ADayLongAlarmForANegativeDuration) {
    set_alarm_duration(-1);
    clock_.set_calendar_seconds((test::unix_seconds(2024, 3, 15, 12, 0, 0) / 3) * 3 + 1);
    const int64_t t0 = now_seconds();
    start_alarm();
    clock_.set_calendar_seconds(t0 + 86400 - 2);
    alarm_step();
    EXPECT_TRUE(alarm_sounding());
    clock_.set_calendar_seconds(t0 + 86400);
    alarm_step();
    EXPECT_FALSE(alarm_sounding());
}

TEST_F(AlarmTest, EachPassPlaysTheHighToneOnYellowThenTheLowToneOnCyan) {
    open_headless();
    PaletteProbeSpeaker probe;
    set_speaker(&probe);
    clock_.set_calendar_seconds((test::unix_seconds(2024, 3, 15, 12, 0, 0) / 3) * 3 + 1);
    start_alarm();
    alarm_step();
    ASSERT_EQ(probe.played.size(), 2u);
    EXPECT_NEAR(probe.played[0].start_hz, 1193182.0 / 800, 1e-6);
    EXPECT_NEAR(probe.played[0].end_hz, 1193182.0 / 800, 1e-6);
    EXPECT_EQ(probe.played[0].duration_ms, 55);
    EXPECT_NEAR(probe.played[1].start_hz, 1193182.0 / 1200, 1e-6);
    EXPECT_EQ(probe.played[1].duration_ms, 55);
    EXPECT_EQ(probe.background[0], (Rgb6{63, 63, 21}));
    EXPECT_EQ(probe.background[1], (Rgb6{0, 42, 42}));
    EXPECT_EQ(screen_palette(0), (Rgb6{0, 42, 42}));
    set_speaker(&speaker_);
}

TEST_F(AlarmTest, EscStopsItAtOnce) {
    clock_.set_calendar_seconds((test::unix_seconds(2024, 3, 15, 12, 0, 0) / 3) * 3 + 1);
    start_alarm();
    alarm_step();
    ASSERT_FALSE(speaker_.played.empty());
    stop_alarm();
    speaker_.played.clear();
    EXPECT_TRUE(sounding_seconds(5).empty());
    EXPECT_FALSE(alarm_sounding());
}

TEST_F(AlarmTest, StartingDiscardsWaitingKeysAndADisabledAlarmStaysQuiet) {
    for (bool enabled : {true, false}) {
        reset_alarm_state();
        set_alarm_enabled(enabled);
        push_key('x');
        push_extended_key(keys::kDown);
        start_alarm();
        EXPECT_FALSE(key_waiting()) << enabled;
        EXPECT_EQ(alarm_sounding(), enabled);
    }
}

TEST_F(AlarmTest, SwitchingItOffSilencesItAndShowsOff) {
    set_alarm_magnitude(4.5);
    clock_.set_calendar_seconds((test::unix_seconds(2024, 3, 15, 12, 0, 0) / 3) * 3 + 1);
    start_alarm();
    EXPECT_EQ(alarm_status_text(),
              "Mag\xF2"
              "4.5");
    draw_alarm_status(false);
    EXPECT_FALSE(alarm_sounding());
    EXPECT_FALSE(alarm_enabled());
    EXPECT_EQ(alarm_status_text(), "OFF    ");
    EXPECT_TRUE(sounding_seconds(3).empty());
    draw_alarm_status(true);
    EXPECT_TRUE(alarm_enabled());
    EXPECT_FALSE(alarm_sounding());  // switching it on again does not sound it
}

}  // namespace
}  // namespace kestra
