// The options dialog: keys typed into its fields, the checks with the bell,
// the Tab order, the time-outs and the order in which OK applies the values.
#include "ui/options_dialog.h"
#include "map/map.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <string_view>

#include "core/list_settings.h"
#include "map/circles.h"
#include "map/graticule.h"
#include "map/ground_motion.h"
#include "tests/ui/ui_time_fixture.h"

namespace kestra {
namespace {

class OptionsDialogTest : public test::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        m.map.graticule = GraticuleSettings{};
        m.map.levels = GroundMotionLevels{};
        open_headless();
        before_ = screen_surface().pixels;
    }
    // Queues keys: characters as themselves, and "<Tab>", "<S-Tab>", "<F1>",
    // "<Esc>", "<BS>", "<Left>" ... as in the headless scripts.
    void type(std::string_view script) {
        HeadlessScreen keys;
        std::string why;
        ASSERT_TRUE(keys.add_script(script, &why)) << why;
        // Deliver the whole script into the keyboard at once.
        struct Sink : InputSink {
            void key(uint8_t b) override { push_key(b); }
            void extended_key(uint8_t s) override { push_extended_key(s); }
            void break_key() override {}
        } sink;
        while (!keys.script_done()) keys.poll(sink);
    }
    int bells() const {
        int n = 0;
        for (const ToneSegment& t : speaker_.played) n += t.start_hz == divisor_hz(kBellDivisor);
        return n;
    }
    // A data file with quakes `ages` whole days before today (at 10:00 GMT).
    void load_ages(std::initializer_list<int> ages) {
        std::string text(data_file_header());
        int n = 0;
        for (int age : ages) {
            BrokenDownTime b;
            gmt_time(now_seconds() - int64_t{age} * 86400, b);
            char id[32];
            std::snprintf(id, sizeof id, "%08dCI", ++n);
            text += event_line(id, b.year + 1900, b.month + 1, b.day, 10, 0, 0, 34, -118, 5, 3.0);
        }
        test::write_all(path_, text);
        load_quake_list(m.list, m.data);
    }
    std::vector<uint8_t> before_;
};

TEST_F(OptionsDialogTest, TypedValuesAreAppliedWithOk) {
    // Field 1: the alarm magnitude " 0.0"; field 3 the acceleration level.
    type("<Tab><BS><BS><BS><BS>5.5<Tab><Tab><End><BS><BS><BS><BS><BS><BS>0.25<F1>");
    show_options_dialog(m, true);
    EXPECT_DOUBLE_EQ(alarm_magnitude(m), 5.5);
    EXPECT_DOUBLE_EQ(m.map.levels.acceleration, 0.25);
    EXPECT_EQ(bells(), 0);
    EXPECT_FALSE(key_waiting());
    // The new alarm magnitude is shown on the status line (the last 16 rows).
    const std::vector<uint8_t>& now = screen_surface().pixels;
    const size_t above_status = now.size() - size_t{640} * 16;
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(above_status),
                           before_.begin()))
        << "the area under the dialog is put back";
}

TEST_F(OptionsDialogTest, CancelChangesNothing) {
    const double magnitude = alarm_magnitude(m);
    type("<Tab><BS><BS><BS><BS>5.5<Tab><Left><Esc>");
    show_options_dialog(m, true);
    EXPECT_DOUBLE_EQ(alarm_magnitude(m), magnitude);
    EXPECT_TRUE(time_zone_local(m));
    EXPECT_EQ(screen_surface().pixels, before_);
}

struct RefusalCase {
    const char* typed;  // into the cleared alarm magnitude field, then Tab
    int bells;
};

class FieldCheckTest : public OptionsDialogTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(FieldCheckTest, AnUnreadableNumberRingsAndKeepsTheField) {
    // The field is cleared, the text typed, Tab tried; a refused text keeps
    // the focus, so the Esc that follows cancels from the same field.
    const std::string script =
        std::string("<Tab><BS><BS><BS><BS>") + GetParam().typed + "<Tab><Esc>";
    type(script);
    show_options_dialog(m, true);
    EXPECT_EQ(bells(), GetParam().bells) << GetParam().typed;
    EXPECT_DOUBLE_EQ(alarm_magnitude(m), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Texts, FieldCheckTest,
                         testing::Values(RefusalCase{"", 1}, RefusalCase{"-", 1},
                                         RefusalCase{"1.2.", 1}, RefusalCase{"3", 0},
                                         // Letters are never typed in: "abc" leaves it empty.
                                         RefusalCase{"abc", 1},
                                         // A minus only at the first position.
                                         RefusalCase{"4<Home>-", 0}, RefusalCase{"4-", 0}));

TEST_F(OptionsDialogTest, ARefusedFieldKeepsTheFocusUntilItReads) {
    // Empty magnitude: Tab rings; then a digit and Tab moves on to the time
    // zone, where Left picks GMT.
    type("<Tab><BS><BS><BS><BS><Tab>7<Tab><Left><F1>");
    show_options_dialog(m, true);
    EXPECT_EQ(bells(), 1);
    EXPECT_DOUBLE_EQ(alarm_magnitude(m), 7.0);
    EXPECT_FALSE(time_zone_local(m));
}

TEST_F(OptionsDialogTest, IntegerFieldsRefuseAPointAndAnOverflow) {
    // Field 5, the intensity " 8": "7.5" and "99999" (beyond 16 bits) ring,
    // "6" is taken.
    type(
        "<PgUp><Tab><Tab><Tab><Tab><Tab><BS><BS>7.5<Tab><BS><BS><BS>99999<Tab>"
        "<BS><BS><BS><BS><BS>6<F1>");
    show_options_dialog(m, true);
    EXPECT_EQ(bells(), 2);
    EXPECT_EQ(m.map.levels.intensity, 6);
}

TEST_F(OptionsDialogTest, OverlongInputStopsAtTheFieldsWidth) {
    // The acceleration field is 8 cells wide.
    type("<PgUp><Tab><Tab><Tab><BS><BS><BS><BS><BS><BS>0.123456789<F1>");
    show_options_dialog(m, true);
    EXPECT_DOUBLE_EQ(m.map.levels.acceleration, 0.123456);
}

TEST_F(OptionsDialogTest, OutOfRangeValuesAreLimitedByTheirSetters) {
    type("<Tab><BS><BS><BS><BS>12<F1>");
    show_options_dialog(m, true);
    EXPECT_DOUBLE_EQ(alarm_magnitude(m), 9.0);
}

TEST_F(OptionsDialogTest, TabOrderWrapsBothWays) {
    // Shift-Tab from the first field reaches the last one, the graticule
    // switch; PgUp goes back to the first; PgDn to the last again.
    set_graticule_shown(m.map.graticule, false);
    type("<S-Tab><Right><PgUp><PgDn><Tab><Left><F1>");
    show_options_dialog(m, true);
    // Graticule on (Right on field 11), then Tab from 11 wraps to 0, where
    // Left switches the alarm off.
    EXPECT_TRUE(m.map.graticule.shown);
    EXPECT_FALSE(alarm_enabled(m));
}

TEST_F(OptionsDialogTest, TheDistanceUnitIsChosenInPairs) {
    set_distance_unit(m.map.graticule, kUnitFeet);  // shows as Miles
    type("<PgDn><S-Tab><S-Tab><S-Tab><Down><F1>");
    show_options_dialog(m, true);
    EXPECT_EQ(distance_unit_name(m.map.graticule, nullptr), kUnitKm);
    set_distance_unit(m.map.graticule, kUnitMeters);  // shows as Km.
    type("<F1>");
    show_options_dialog(m, true);
    EXPECT_EQ(distance_unit_name(m.map.graticule, nullptr), kUnitKm);
}

TEST_F(OptionsDialogTest, SwitchingTheAlarmOffSilencesIt) {
    clock_.set_calendar_seconds((now_seconds() / 3) * 3 + 1);
    start_alarm(m);
    ASSERT_TRUE(alarm_sounding(m));
    type("<Left><F1>");
    show_options_dialog(m, true);
    EXPECT_FALSE(alarm_enabled(m));
    EXPECT_FALSE(alarm_sounding(m));
    EXPECT_EQ(alarm_status_text(m), "OFF    ");
}

TEST_F(OptionsDialogTest, ReadOnlyDialogAppliesNothing) {
    // Typing goes nowhere; F1 closes the dialog, and the key after it stays.
    type("<Tab><BS>9<Left><F1>x");
    show_options_dialog(m, false);
    EXPECT_TRUE(alarm_enabled(m));
    EXPECT_DOUBLE_EQ(alarm_magnitude(m), 0.0);
    ASSERT_TRUE(key_waiting());
    EXPECT_EQ(read_key(), 'x');
    // A typed ';' closes it as F1 does.
    type(";y");
    show_options_dialog(m, false);
    EXPECT_EQ(read_key(), 'y');
    EXPECT_EQ(screen_surface().pixels, before_);
}

TEST_F(OptionsDialogTest, ThreeMinutesWithoutAKeyCancel) {
    const int64_t start = now_ms();
    bool typed = false;
    idle_.on_wait = [&] {
        // A key after 100 s (the alarm magnitude's first character deleted)
        // restarts the time-out.
        if (!typed && now_ms() - start >= 100000) {
            typed = true;
            push_key('\t');
            push_key(keys::kBackspace);
        }
    };
    show_options_dialog(m, true);
    const int64_t took = now_ms() - start;
    EXPECT_GE(took, 280000);
    EXPECT_LT(took, 281000);
    EXPECT_DOUBLE_EQ(alarm_magnitude(m), 0.0);
    EXPECT_EQ(screen_surface().pixels, before_);
}

TEST_F(OptionsDialogTest, APagerCharacterCancelsAndStaysForTheMainLoop) {
    mark_pager_active();
    type("<Tab><BS><BS><BS><BS>5");
    idle_.on_wait = [&] {
        if (pager_ring().count() == 0) pager_ring().put('E');
    };
    show_options_dialog(m, true);
    EXPECT_DOUBLE_EQ(alarm_magnitude(m), 0.0);
    EXPECT_EQ(pager_ring().count(), 1);
}

TEST_F(OptionsDialogTest, ALongerHistoryReadsTheListFileAgain) {
    m.list.set_history_length(7);
    load_ages({20, 10, 1});
    ASSERT_EQ(m.list.count(), 1);
    // Field 7, the history "  7".
    type("<PgUp><Tab><Tab><Tab><Tab><Tab><Tab><Tab><BS><BS><BS>30<F1>");
    show_options_dialog(m, true);
    EXPECT_EQ(m.list.settings().history_days, 30);
    EXPECT_EQ(m.list.count(), 3);
}

TEST_F(OptionsDialogTest, AShorterHistoryOnlyDropsOldQuakes) {
    m.list.set_history_length(7);
    load_ages({5, 1, 0});
    ASSERT_EQ(m.list.count(), 3);
    // The file is emptied: a reload would empty the list.
    test::write_all(path_, std::string(data_file_header()));
    type("<PgDn><S-Tab><S-Tab><S-Tab><S-Tab><BS><BS><BS>2<F1>");
    show_options_dialog(m, true);
    EXPECT_EQ(m.list.settings().history_days, 2);
    EXPECT_EQ(m.list.count(), 2);
}

TEST_F(OptionsDialogTest, KeepingEveryQuakeCountsAsTheLongestHistory) {
    m.list.set_history_length(7);
    load_ages({20, 10, 1});
    ASSERT_EQ(m.list.count(), 1);
    type("<PgDn><S-Tab><S-Tab><S-Tab><S-Tab><BS><BS><BS>-1<F1>");
    show_options_dialog(m, true);
    EXPECT_EQ(m.list.settings().history_days, -1);
    EXPECT_EQ(m.list.count(), 3);
}

TEST_F(OptionsDialogTest, ARaisedMinimumMagnitudeReloads) {
    std::string text(data_file_header());
    text += event_line("00000001CI", 2024, 3, 15, 10, 0, 0, 34, -118, 5, 2.0);
    text += event_line("00000002CI", 2024, 3, 15, 11, 0, 0, 34, -118, 5, 4.0);
    test::write_all(path_, text);
    load_quake_list(m.list, m.data);
    ASSERT_EQ(m.list.count(), 2);
    // Field 6, the minimum magnitude " 0.0".
    type("<PgUp><Tab><Tab><Tab><Tab><Tab><Tab><BS><BS><BS><BS>3.05<F1>");
    show_options_dialog(m, true);
    EXPECT_DOUBLE_EQ(m.list.settings().minimum_magnitude, 3.1);
    EXPECT_EQ(m.list.count(), 1);
}

TEST_F(OptionsDialogTest, OnlyTheTimeZoneChangesNothingElse) {
    load_ages({1, 0});
    test::write_all(path_, std::string(data_file_header()));  // no reload may happen
    type("<Tab><Tab><Up><F1>");
    show_options_dialog(m, true);
    EXPECT_FALSE(time_zone_local(m));
    EXPECT_EQ(m.list.count(), 2);
    EXPECT_DOUBLE_EQ(m.map.graticule.interval, 1.0);
}

}  // namespace
}  // namespace kestra
