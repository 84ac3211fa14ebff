/*
 * Tests how the pager line's silence is judged and how the operator is warned of it. A test marks
 * the line active at the fake clock's time, passes a later or earlier time to check_pager_silence,
 * and then lets check_inactive_pager decide whether the warning box comes up. The box goes through
 * hooks into a fake screen that counts and keeps what it was given. Status, silence limit and time
 * of the last message are state shared between these calls, so each test runs on a pager line of
 * its own.
 */
#include "pager/pager_status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pager/pager_line.h"
#include "platform/clock.h"

namespace kestra {
namespace {

struct Screen {
    bool blanked = false;
    bool local = false;
    // The answer the fake box gives: nonzero counts as a key pressed and settles the warning, 0 as
    // a box that ended without one.
    int key = 27;
    int shown = 0;
    std::string text;
    int rows = 0, columns = 0;
    int64_t timeout = 0;
};

class Status : public ::testing::Test {
  protected:
    void SetUp() override {
        set_clock(&clock);
        use_pager_line(&line_);
        PagerStatusHooks h;
        // The lambdas below capture nothing and reach the fake screen through this pointer, so a
        // test can change blanked or key midway and the next call sees it.
        h.user = &screen;
        h.screen_blanked = [](void* u) { return static_cast<Screen*>(u)->blanked; };
        h.clock_shows_local = [](void* u) { return static_cast<Screen*>(u)->local; };
        h.show_message_box = [](void* u, const char* text, int rows, int columns, int64_t t) {
            auto* s = static_cast<Screen*>(u);
            ++s->shown;
            s->text = text;
            s->rows = rows;
            s->columns = columns;
            s->timeout = t;
            return s->key;
        };
        set_pager_status_hooks(h);
    }
    void TearDown() override {
        // Line and clock are members of the fixture, so the pointers to them are dropped here,
        // before the members are destroyed.
        use_pager_line(nullptr);
        set_clock(nullptr);
    }
    FakeClock clock{1'700'000'000, 0};
    Screen screen;
    PagerLine line_;  // the test's own pager line
};

TEST_F(Status, Words) {
    struct {
        int16_t status;
        const char* word;
    } table[] = {{0, "ABSENT"}, {1, "OK"}, {3, "DEAD"}, {2, "-ERROR-"}, {-1, "-ERROR-"}};
    // Values outside the known states, here 2 and -1, still give a printable word.
    for (auto& row : table) {
        pager_status_state().status = row.status;
        EXPECT_STREQ(pager_status_word(), row.word);
    }
}

TEST_F(Status, OneHourLimit) {
    set_pager_silence_limit(3600);
    mark_pager_active();
    // Marking alone already makes the status read OK, yet the check below still reports a change:
    // its result is about what differs since the last check.
    EXPECT_EQ(pager_status(), kPagerOk);
    int64_t t0 = clock.calendar_seconds();
    EXPECT_TRUE(check_pager_silence(t0));  // ABSENT -> OK is a change
    // The limit itself is still allowed: 3600 seconds of silence stay OK, and 3601 are the first
    // to count as DEAD.
    EXPECT_FALSE(check_pager_silence(t0 + 3600));
    EXPECT_EQ(pager_status(), kPagerOk);
    EXPECT_TRUE(check_pager_silence(t0 + 3601));
    EXPECT_EQ(pager_status(), kPagerDead);
    EXPECT_STREQ(pager_status_word(), "DEAD");
    check_inactive_pager();
    EXPECT_EQ(screen.shown, 1);
    EXPECT_EQ(screen.rows, 9);
    EXPECT_EQ(screen.columns, 45);
    EXPECT_EQ(screen.timeout, 604800);
    check_inactive_pager();
    EXPECT_EQ(screen.shown, 1);  // dismissed with a key: not again
    // The next message brings it back to OK, and the check reports it.
    mark_pager_active();
    EXPECT_TRUE(check_pager_silence(clock.calendar_seconds()));
    EXPECT_EQ(pager_status(), kPagerOk);
}

TEST_F(Status, NoLimitNeverDead) {
    // No limit is set on the fresh line, so even 100000000 seconds of silence change nothing.
    mark_pager_active();
    check_pager_silence(clock.calendar_seconds());
    EXPECT_FALSE(check_pager_silence(clock.calendar_seconds() + 100000000));
    EXPECT_EQ(pager_status(), kPagerOk);
}

TEST_F(Status, AbsentNeverDeadNorWarned) {
    set_pager_silence_limit(1);
    // Without a first message there is no silence to measure: the limit of 1 is far exceeded, but
    // the status stays ABSENT and no box is due.
    EXPECT_FALSE(check_pager_silence(clock.calendar_seconds() + 100000));
    EXPECT_EQ(pager_status(), kPagerAbsent);
    check_inactive_pager();
    EXPECT_EQ(screen.shown, 0);
    EXPECT_EQ(show_inactive_warning(), 0);
}

TEST_F(Status, ClockSetBackCountsAsSilence) {
    set_pager_silence_limit(3600);
    mark_pager_active();
    check_pager_silence(clock.calendar_seconds());
    // A time 10 seconds before the last message gives DEAD although 10 is well under the limit of
    // 3600.
    EXPECT_TRUE(check_pager_silence(clock.calendar_seconds() - 10));
    EXPECT_EQ(pager_status(), kPagerDead);
}

TEST_F(Status, WarningWaitsForTheScreen) {
    set_pager_silence_limit(60);
    mark_pager_active();
    check_pager_silence(clock.calendar_seconds());
    screen.blanked = true;
    EXPECT_TRUE(check_pager_silence(clock.calendar_seconds() + 61));
    // The blanked screen only puts the warning off. It stays due, and the call after unblanking
    // shows it without another silence check.
    check_inactive_pager();
    EXPECT_EQ(screen.shown, 0);
    screen.blanked = false;
    check_inactive_pager();
    EXPECT_EQ(screen.shown, 1);
}

TEST_F(Status, BoxEndedWithoutAKeyStaysPending) {
    set_pager_silence_limit(60);
    mark_pager_active();
    check_pager_silence(clock.calendar_seconds());
    check_pager_silence(clock.calendar_seconds() + 61);
    screen.key = 0;
    check_inactive_pager();
    check_inactive_pager();
    EXPECT_EQ(screen.shown, 2);
}

TEST_F(Status, WarningTextLocalMorning) {
    const char* old = std::getenv("TZ");
    // Copied before setenv, which may invalidate the text getenv pointed to.
    std::string saved = old ? old : "";
    setenv("TZ", "UTC0", 1);
    // Has to follow the change of TZ, both here and after the restore at the end, so that the zone
    // in use matches the environment.
    load_time_zone();
    // 2023-11-14 09:05 UTC.
    clock.set_calendar_seconds(1699952700);
    // Takes the clock's present time as that of the last message, so the clock must be set first.
    mark_pager_active();
    std::string t = inactive_warning_text(true);
    std::string stamp = " 9:05 AM UTC Tuesday, November 14, 2023";
    // 39 characters in a 45-column box: three blanks before, three after.
    std::string indent = "   ";
    ASSERT_EQ(stamp.size(), 39u);
    EXPECT_EQ(t,
              "           INACTIVE PAGER WARNING\n\n"
              "The pager has not received any messages since\n" +
                  indent + stamp +
                  "\n\n  There may have been no messages broadcast,\n"
                  "  or the pager battery may be low.\n"
                  "\n    Press any key to clear this message.");
    std::string g = inactive_warning_text(false);
    EXPECT_NE(g.find("09:05 GMT Tuesday, November 14, 2023\n"), std::string::npos) << g;
    // Goes by the pointer, not the saved text, so that a TZ which was absent is removed again
    // instead of being left defined.
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    load_time_zone();
}

// The time line of the box, centred in its 45 columns (indent rounded
// down), for GMT times of different lengths.
TEST_F(Status, WarningTimeLineIsCentred) {
    struct {
        int64_t when;
        const char* line;
    } table[] = {
        {1699952700, "    09:05 GMT Tuesday, November 14, 2023"},    // 36: 4 blanks
        {1790812740, "   23:59 GMT Wednesday, September 30, 2026"},  // 39: 3 blanks
        {1777593600, "       00:00 GMT Friday, May 01, 2026"},       // 30: 7 blanks
    };
    for (const auto& row : table) {
        clock.set_calendar_seconds(row.when);
        mark_pager_active();
        std::string t = inactive_warning_text(false);
        std::string since = "any messages since\n";
        size_t from = t.find(since);
        ASSERT_NE(from, std::string::npos);
        // Steps past the line break, so that the comparison covers the whole time line with its
        // leading blanks, up to the next line break.
        from += since.size();
        EXPECT_EQ(t.substr(from, t.find('\n', from) - from), row.line);
    }
}

TEST_F(Status, SilenceLimitSetter) {
    set_pager_silence_limit(-5);
    EXPECT_EQ(pager_status_state().silence_limit, 0u);
    // The shift is done in 64 bits, as 1 << 40 would overflow an int. The result does not fit the
    // stored limit and is held at its maximum instead of wrapping; a negative limit becomes 0.
    set_pager_silence_limit(int64_t{1} << 40);
    EXPECT_EQ(pager_status_state().silence_limit, UINT32_MAX);
}

}  // namespace
}  // namespace kestra
