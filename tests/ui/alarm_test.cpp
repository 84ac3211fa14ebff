// The alarm: two seconds of every three for its duration, the two tones
// with the background flashing yellow, kept on the clock, Esc, switching it
// off, and its status-line text.
#include "ui/alarm.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/ui/ui_time_fixture.h"
#include "ui/video.h"

namespace kestra {
namespace {

class AlarmTest : public test::UiFixture {
  protected:
    // Runs the alarm with a pass every 50 ms for `seconds`; the calendar
    // seconds in which a tone was queued.
    std::set<int64_t> sounding_seconds(int seconds) {
        std::set<int64_t> heard;
        for (int i = 0; i < seconds * 20; ++i) {
            const size_t before = speaker_.played.size();
            alarm_step(m);
            if (speaker_.played.size() != before) heard.insert(now_seconds());
            clock_.advance_ms(50);
        }
        return heard;
    }
    // A second that is a multiple of three, plus one: the first of two
    // sounding seconds.
    void at_first_sounding_second() {
        clock_.set_calendar_seconds((test::unix_seconds(2024, 3, 15, 12, 0, 0) / 3) * 3 + 1);
    }
};

TEST_F(AlarmTest, SoundsTwoSecondsOfEveryThreeForItsDuration) {
    at_first_sounding_second();
    const int64_t t0 = now_seconds();
    start_alarm(m);
    ASSERT_TRUE(alarm_sounding(m));
    const std::set<int64_t> heard = sounding_seconds(40);
    std::set<int64_t> expected;
    for (int64_t s = t0; s < t0 + 30; ++s)
        if (s % 3 != 0) expected.insert(s);
    EXPECT_EQ(heard, expected);
    EXPECT_FALSE(alarm_sounding(m));
}

// The warble is kept on the clock, whenever the passes come: the high and
// the low tone alternate back to back, 55 ms each, the background yellow
// exactly while a high tone sounds, and no pass waits for a tone.
TEST_F(AlarmTest, TheToneAndTheFlashKeepTimeHoweverThePassesCome) {
    open_headless();
    at_first_sounding_second();
    start_alarm(m);
    const int64_t begin = now_ms();
    // Passes at uneven moments, each at the latest when the alarm asks.
    const int gaps[] = {1, 7, 13, 3, 29, 2, 17, 5, 11, 19};
    for (int i = 0; now_ms() - begin < 900; ++i) {
        alarm_step(m);
        const size_t n = speaker_.played.size();
        ASSERT_GT(n, 0u);
        // The tone sounding now decides the background.
        const int64_t into = now_ms() - begin;
        const bool high = (into / 55) % 2 == 0;
        EXPECT_EQ(screen_palette(0), high ? kAlarmYellow : kBackgroundCyan) << into << " ms";
        // Queued a little ahead, never more than a step and a bit.
        EXPECT_LE(speaker_.queued_ms(), 55 + 60) << into << " ms";
        const int64_t next = alarm_ms_to_next_step(m);
        ASSERT_GE(next, 0);
        clock_.advance_ms(std::max<int64_t>(1, std::min<int64_t>(gaps[i % 10], next)));
    }
    ASSERT_GE(speaker_.played.size(), 16u);
    for (size_t i = 0; i < speaker_.played.size(); ++i) {
        const ToneSegment expected = i % 2 == 0 ? kAlarmHighTone : kAlarmLowTone;
        EXPECT_EQ(speaker_.played[i].start_hz, expected.start_hz) << i;
        EXPECT_EQ(speaker_.played[i].duration_ms, 55) << i;
        EXPECT_EQ(speaker_.started_ms[i], begin + 55 * static_cast<int64_t>(i)) << i;
    }
}

// A pass that comes late (a long redraw) finds the tones it missed over:
// they are not played late, the cycle starts again from the high tone.
TEST_F(AlarmTest, APassThatComesLateStartsTheCycleAfreshInsteadOfCatchingUp) {
    open_headless();
    at_first_sounding_second();
    start_alarm(m);
    alarm_step(m);
    const size_t before = speaker_.played.size();
    clock_.advance_ms(400);
    alarm_step(m);
    ASSERT_GT(speaker_.played.size(), before);
    EXPECT_EQ(speaker_.played[before].start_hz, kAlarmHighTone.start_hz);
    EXPECT_EQ(speaker_.started_ms[before], now_ms());
    EXPECT_LE(speaker_.played.size() - before, 2u);
    EXPECT_EQ(screen_palette(0), kAlarmYellow);
}

TEST_F(AlarmTest, APatternIsDataAndAnotherOneCanBeGiven) {
    open_headless();
    at_first_sounding_second();
    const ToneSegment beep{divisor_hz(1000), divisor_hz(1000), 100};
    const ToneSegment rest{0, 0, 150};
    start_alarm(m, AlarmPattern{{{beep, true}, {rest, false}}, 1, 0});
    const int64_t begin = now_ms();
    for (int i = 0; i < 100; ++i) {
        alarm_step(m);
        const int64_t into = now_ms() - begin;
        EXPECT_EQ(screen_palette(0), into % 250 < 100 ? kAlarmYellow : kBackgroundCyan) << into;
        clock_.advance_ms(10);
    }
    ASSERT_GE(speaker_.played.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(speaker_.played[i].duration_ms, i % 2 == 0 ? 100 : 150);
        EXPECT_EQ(speaker_.started_ms[i],
                  begin + 250 * static_cast<int64_t>(i / 2) + (i % 2 == 0 ? 0 : 100));
    }
}

TEST_F(AlarmTest, ADayLongAlarmForANegativeDuration) {
    set_alarm_duration(m, -1);
    clock_.set_calendar_seconds((test::unix_seconds(2024, 3, 15, 12, 0, 0) / 3) * 3 + 1);
    const int64_t t0 = now_seconds();
    start_alarm(m);
    clock_.set_calendar_seconds(t0 + 86400 - 2);
    alarm_step(m);
    EXPECT_TRUE(alarm_sounding(m));
    clock_.set_calendar_seconds(t0 + 86400);
    alarm_step(m);
    EXPECT_FALSE(alarm_sounding(m));
}

TEST_F(AlarmTest, EscStopsItAtOnce) {
    open_headless();
    at_first_sounding_second();
    start_alarm(m);
    alarm_step(m);
    ASSERT_FALSE(speaker_.played.empty());
    ASSERT_EQ(screen_palette(0), kAlarmYellow);
    stop_alarm(m);
    // What was queued is dropped: the speaker is silent now.
    EXPECT_EQ(speaker_.queued_ms(), 0);
    EXPECT_EQ(screen_palette(0), kBackgroundCyan);
    speaker_.played.clear();
    EXPECT_TRUE(sounding_seconds(5).empty());
    EXPECT_FALSE(alarm_sounding(m));
}

TEST_F(AlarmTest, StartingDiscardsWaitingKeysAndADisabledAlarmStaysQuiet) {
    for (bool enabled : {true, false}) {
        m.alarm = AlarmState{};
        set_alarm_enabled(m, enabled);
        push_key('x');
        push_extended_key(keys::kDown);
        start_alarm(m);
        EXPECT_FALSE(key_waiting()) << enabled;
        EXPECT_EQ(alarm_sounding(m), enabled);
    }
}

TEST_F(AlarmTest, SwitchingItOffSilencesItAndShowsOff) {
    set_alarm_magnitude(m, 4.5);
    at_first_sounding_second();
    start_alarm(m);
    alarm_step(m);
    EXPECT_EQ(alarm_status_text(m),
              "Mag\xF2"
              "4.5");
    draw_alarm_status(m, false);
    EXPECT_FALSE(alarm_sounding(m));
    EXPECT_FALSE(alarm_enabled(m));
    EXPECT_EQ(alarm_status_text(m), "OFF    ");
    EXPECT_EQ(speaker_.queued_ms(), 0);
    speaker_.played.clear();
    EXPECT_TRUE(sounding_seconds(3).empty());
    draw_alarm_status(m, true);
    EXPECT_TRUE(alarm_enabled(m));
    EXPECT_FALSE(alarm_sounding(m));  // switching it on again does not sound it
}

}  // namespace
}  // namespace kestra
