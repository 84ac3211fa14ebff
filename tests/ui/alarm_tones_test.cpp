// Each alarm level's sound through the recording speaker: its two tones,
// their length, the seconds it sounds in, the flash with the first tone;
// in quiet hours the same rhythm and flash without a sound.
#include "ui/alarm_tones.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/ui/ui_time_fixture.h"
#include "ui/video.h"

namespace kestra {
namespace {

struct ToneCase {
    AlarmLevel level;
    bool sounds;
    double high_hz, low_hz;  // 0 for rests
    int tone_ms;
    int sounding_seconds_of_three;
};

// Divisors 800/1200 (today's alarm), 1000/1600 and 600/800.
const ToneCase kToneCases[] = {
    {AlarmLevel::elsewhere, true, 1193182.0 / 800, 1193182.0 / 1200, 55, 2},
    {AlarmLevel::near, true, 1193182.0 / 1000, 1193182.0 / 1600, 110, 2},
    {AlarmLevel::felt, true, 1193182.0 / 600, 1193182.0 / 800, 55, 3},
    {AlarmLevel::elsewhere, false, 0.0, 0.0, 55, 2},
    {AlarmLevel::near, false, 0.0, 0.0, 110, 2},
};

class AlarmTones : public test::UiFixture, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(AlarmTones, EachLevelHasItsOwnPattern) {
    const ToneCase& c = GetParam();
    open_headless();
    // From a second that is a multiple of three: silent for a pattern that
    // keeps one second of three silent.
    clock_.set_calendar_seconds((test::unix_seconds(2024, 3, 15, 12, 0, 0) / 3) * 3);
    const int64_t t0 = now_seconds();
    start_alarm(m, alarm_pattern(c.level, c.sounds));
    std::set<int64_t> heard;
    bool yellow_seen = false;
    for (int i = 0; i < 3000 / 5; ++i) {
        const size_t before = speaker_.played.size();
        alarm_step(m);
        if (speaker_.played.size() != before) heard.insert(now_seconds() - t0);
        yellow_seen = yellow_seen || screen_palette(0) == kAlarmYellow;
        clock_.advance_ms(5);
    }
    ASSERT_GE(speaker_.played.size(), 4u);
    for (size_t i = 0; i < speaker_.played.size(); ++i) {
        const ToneSegment& t = speaker_.played[i];
        EXPECT_EQ(t.start_hz, i % 2 == 0 ? c.high_hz : c.low_hz) << i;
        EXPECT_EQ(t.end_hz, t.start_hz) << i;
        EXPECT_EQ(t.duration_ms, c.tone_ms) << i;
    }
    const std::set<int64_t> expected =
        c.sounding_seconds_of_three == 3 ? std::set<int64_t>{0, 1, 2} : std::set<int64_t>{1, 2};
    EXPECT_EQ(heard, expected);
    EXPECT_TRUE(yellow_seen);
}

INSTANTIATE_TEST_SUITE_P(Alarm, AlarmTones, ::testing::ValuesIn(kToneCases));

TEST(AlarmTonesPattern, ElsewhereIsTheStandardAlarm) {
    const AlarmPattern& standard = standard_alarm_pattern();
    const AlarmPattern elsewhere = alarm_pattern(AlarmLevel::elsewhere, true);
    ASSERT_EQ(elsewhere.steps.size(), standard.steps.size());
    for (size_t i = 0; i < standard.steps.size(); ++i) {
        EXPECT_EQ(elsewhere.steps[i].tone.start_hz, standard.steps[i].tone.start_hz);
        EXPECT_EQ(elsewhere.steps[i].tone.duration_ms, standard.steps[i].tone.duration_ms);
        EXPECT_EQ(elsewhere.steps[i].flash, standard.steps[i].flash);
    }
    EXPECT_EQ(elsewhere.period_seconds, standard.period_seconds);
    EXPECT_EQ(elsewhere.silent_seconds, standard.silent_seconds);
}

}  // namespace
}  // namespace kestra
