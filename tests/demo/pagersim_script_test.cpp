// The pager simulator's message scripts (comments and pauses) and the
// moving of a whole feed in time: the fields written, the checks the
// monitor verifies, the limits of each message's clock and the wrap of
// the compact one.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pager/checks.h"
#include "platform/clock.h"
#include "tools/pagersim/pagersim.h"

namespace kestra {
namespace {

// The mainshock's revision as the demo feed sends it (2019-07-06 03:19:53.0).
const std::string kMainshock =
    "E 38457511CI1201907060319530 357695-1175993  8071212398  18  15   2   527w61 1hL";
// A centroid and a ground-motion reading of the same feed.
const std::string kCentroid =
    "C 38457511CI11907060319576 357420-1175530  9071 3500 90 64  12  25 30 4020 3c'7Y";
const std::string kGround = "G 38457601CIA1907060319592 358160-1175980CICLC HNZ  090  3920  &>I";
// Five compact readings, base time 2019-07-06 03:19:50, the latest 14 s on.
const std::string kCompact = "gCI orCvRm`!'f|'Y!:dhRF!Dc5lJ!N^o<C!X`IyZ+L^";

constexpr int64_t k2019_07_06_031953 = 1562383193;

// An E message with the date and time fields given, check character sealed.
std::string event_at(const std::string& stamp) {
    std::string m = kMainshock;
    m.replace(13, 15, stamp);
    m.back() = e_check_character(std::string_view(m).substr(0, m.size() - 1));
    return m;
}

std::string centroid_at(const std::string& stamp) {
    std::string m = kCentroid;
    m.replace(13, 13, stamp);
    char crc[3];
    encode_crc_suffix(message_crc16(std::string_view(m).substr(0, m.size() - 3)), crc);
    m.replace(m.size() - 3, 3, crc, 3);
    return m;
}

TEST(PagerScript, CommentsAndPausesAreNotSent) {
    std::vector<ScriptMessage> got;
    std::string error;
    ASSERT_TRUE(script_of_text("# a comment\nA one\r\n@ 2.5\n\n@0.5\nB two\n#@ 9\nC three\n@ 1\n",
                               got, error));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, "A one\r\n");
    EXPECT_EQ(got[0].pause_ms, -1);  // the --pause default
    EXPECT_EQ(got[1].text, "B two\r\n");
    EXPECT_EQ(got[1].pause_ms, 3000);  // pause lines add up
    EXPECT_EQ(got[2].pause_ms, -1);    // a commented pause is a comment
}

TEST(PagerScript, APauseThatDoesNotReadNamesItsLine) {
    for (const char* bad : {"@\n", "@ x\n", "@ -1\n", "@ 2s\n", "@ 100000\n"}) {
        std::vector<ScriptMessage> got;
        std::string error;
        EXPECT_FALSE(script_of_text(std::string("A one\n") + bad, got, error)) << bad;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

struct ShiftCase {
    const char* name;
    std::string message;
    int64_t seconds;
    std::string expected;  // empty: refused, the message unchanged
};

class PagerShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(PagerShift, WritesTheMovedTimeAndAGoodCheck) {
    const ShiftCase& c = GetParam();
    std::string m = c.message + "\r\n";
    const bool ok = shift_message(m, c.seconds);
    if (c.expected.empty()) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(m, c.message + "\r\n");
        return;
    }
    ASSERT_TRUE(ok);
    ASSERT_EQ(m.substr(m.size() - 2), "\r\n");
    std::string body = m.substr(0, m.size() - 2);
    ASSERT_EQ(body.size(), c.expected.size());
    const size_t check = body[0] == 'E' ? 1 : 3;
    // Everything but the check characters is the expected text ...
    EXPECT_EQ(body.substr(0, body.size() - check), c.expected.substr(0, body.size() - check));
    // ... and the monitor's own check accepts the new ones.
    EXPECT_TRUE(body[0] == 'E' ? verify_e_check(body) : verify_crc_suffix(body)) << body;
}

// The expected times were worked out with Python's datetime.
INSTANTIATE_TEST_SUITE_P(
    Demo, PagerShift,
    ::testing::Values(
        // The demo's offset to 2026-12-31 06:53:53 UTC.
        ShiftCase{"EventToDecember2026", kMainshock, 236316840, event_at("202612310653530")},
        ShiftCase{"CentroidToDecember2026", kCentroid, 236316840,
                  "C 38457511CI12612310653576" + kCentroid.substr(26)},
        ShiftCase{"GroundMotionToDecember2026", kGround, 236316840,
                  "G 38457601CIA2612310653592" + kGround.substr(26)},
        ShiftCase{"IntoALeapDay", event_at("202402282359555"), 10, event_at("202402290000055")},
        ShiftCase{"BackOverALeapDay", event_at("202003010000000"), -10,
                  event_at("202002292359500")},
        ShiftCase{"TwoDigitYearIntoTheCentury", centroid_at("9912312359500"), 10,
                  centroid_at("0001010000000")},
        ShiftCase{"TwoDigitYearsEndIn2049", centroid_at("4912312359500"), 10, ""},
        ShiftCase{"FourDigitYearsEndIn2036", event_at("203612312359500"), 10, ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PagerShift, MessagesWithoutATimeStayAsTheyAre) {
    for (std::string m : {"DE38452907CI\r\n", "AA a test page of the pager\r\n", "\r\n"}) {
        const std::string before = m;
        EXPECT_TRUE(shift_message(m, 3600));
        EXPECT_EQ(m, before);
    }
}

TEST(PagerShift, TheLatestTimeOfEachKind) {
    int64_t t = 0;
    ASSERT_TRUE(message_latest_time(kMainshock + "\r\n", t));
    EXPECT_EQ(t, k2019_07_06_031953);
    ASSERT_TRUE(message_latest_time(kCentroid, t));
    EXPECT_EQ(t, k2019_07_06_031953 + 4);  // 57.6 s: whole seconds
    ASSERT_TRUE(message_latest_time(kGround, t));
    EXPECT_EQ(t, k2019_07_06_031953 + 6);
    ASSERT_TRUE(message_latest_time(kCompact, t));
    EXPECT_EQ(t, k2019_07_06_031953 + 14);  // base 03:19:50, the last reading 17 s on
    EXPECT_FALSE(message_latest_time("DE38452907CI", t));
    EXPECT_FALSE(message_latest_time("AA a test page of the pager", t));
    EXPECT_FALSE(message_latest_time(event_at("201913060319530"), t));  // month 13
}

TEST(PagerShift, ARawRecordWithLineCharactersAroundItMoves) {
    // As a raw message log holds it: line ends left over from the message
    // before, the line, its own line ends.
    std::string m = "\r\n" + kMainshock + "\r\n\n";
    ASSERT_TRUE(shift_message(m, 236316840));
    EXPECT_EQ(m, "\r\n" + event_at("202612310653530") + "\r\n\n");
}

TEST(PagerShift, TheLatestTimeOfTheDemoFeed) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string out = (dir / ("kestra-latest-" + std::to_string(::getpid()))).string();
    const std::string command = std::string(KESTRA_BINARY_DIR) +
                                "/tools/pagersim/pagersim --latest " + KESTRA_SOURCE_DIR +
                                "/demo/ridgecrest-2019.txt > " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::string latest;
    std::getline(in, latest);
    std::filesystem::remove(out);
    // The last small aftershock, 2019-07-06 04:25:44.1.
    EXPECT_EQ(latest, "2019-07-06T04:25:44Z");
}

TEST(PagerShift, CompactReadingsMoveWithTheirBaseTime) {
    std::string m = kCompact;
    ASSERT_TRUE(shift_message(m, 600));
    EXPECT_TRUE(verify_crc_suffix(m));
    int64_t before = 0, after = 0;
    message_latest_time(kCompact, before);
    message_latest_time(m, after);
    EXPECT_EQ(after - before, 600);
    // Only the base time and the CRC changed.
    EXPECT_EQ(m.substr(0, 7), kCompact.substr(0, 7));
    EXPECT_EQ(m.substr(11, m.size() - 14), kCompact.substr(11, kCompact.size() - 14));
}

// The compact clock wraps on 2021-10-23 at 03:44:10 (1634960650): a base
// time moved there is written as zero, and one moved to the demo's day
// reads back at that day with the clock there.
TEST(PagerShift, CompactReadingsMoveAcrossTheWrap) {
    const int64_t base = k2019_07_06_031953 - 3;  // 03:19:50
    std::string m = kCompact;
    ASSERT_TRUE(shift_message(m, 1634960650 - base));
    EXPECT_EQ(m.substr(7, 4), "    ");
    EXPECT_TRUE(verify_crc_suffix(m));
    m = kCompact;
    ASSERT_TRUE(shift_message(m, 1634960650 - 10 - base));
    EXPECT_EQ(m.substr(7, 4), "~~~~");

    // 2019-07-06 03:19:50 + 236316840 s = 2026-12-31 06:53:50.
    FakeClock at_the_play(1798700400);  // 2026-12-31 07:00:00
    set_clock(&at_the_play);
    m = kCompact;
    ASSERT_TRUE(shift_message(m, 236316840));
    EXPECT_TRUE(verify_crc_suffix(m));
    int64_t latest = 0;
    ASSERT_TRUE(message_latest_time(m, latest));
    EXPECT_EQ(latest, 1798700030 + 17);  // the last reading 17 s on
    // Moved back again it is the recorded message.
    ASSERT_TRUE(shift_message(m, -236316840));
    EXPECT_EQ(m, kCompact);
    set_clock(nullptr);
}

TEST(PagerShift, TheFeedsLatestTimeLandsJustBeforeTheTarget) {
    EXPECT_EQ(shift_to_target(1000, 2000), 1000);
    EXPECT_EQ(shift_to_target(1000, 2009), 1000);
    EXPECT_EQ(shift_to_target(1000, 2010), 1010);
    EXPECT_EQ(shift_to_target(1000, 995), -10);
    EXPECT_EQ(shift_to_target(1000, 990), -10);
}

TEST(PagerShift, TargetsAreNowOrAnInstantOfGmt) {
    bool now = false;
    int64_t t = 0;
    ASSERT_TRUE(read_shift_target("now", now, t));
    EXPECT_TRUE(now);
    ASSERT_TRUE(read_shift_target("2019-07-06T03:19:53Z", now, t));
    EXPECT_FALSE(now);
    EXPECT_EQ(t, k2019_07_06_031953);
    for (const char* bad : {"", "2019-07-06 03:19:53Z", "2019-07-06T03:19:53",
                            "2019-02-29T00:00:00Z", "2019-13-01T00:00:00Z", "2019-07-06T24:00:00Z",
                            "2019-7-06T03:19:53Z", "NOW", "2019-07-06T03:19:5xZ"})
        EXPECT_FALSE(read_shift_target(bad, now, t)) << bad;
}

TEST(PagerShift, AScriptKeepsItsCommentsAndPauses) {
    const std::string script = "# Ridgecrest\n@ 3\n" + kMainshock + "\nDE38452907CI\n";
    int unshifted = 0;
    const std::string moved = shift_script_text(script, 236316840, unshifted);
    EXPECT_EQ(unshifted, 0);
    EXPECT_EQ(moved, "# Ridgecrest\n@ 3\n" + event_at("202612310653530") + "\nDE38452907CI\n");
    shift_script_text(kCompact + "\n", 236316840, unshifted);
    EXPECT_EQ(unshifted, 0);
}

TEST(PagerShift, ArgumentsForScriptsAndShifts) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
    };
    const Case cases[] = {
        {{"--print", "--shift", "0", "f"}, true},
        {{"--pty", "--shift-to", "now", "--speed", "2.5", "f"}, true},
        {{"--pty", "--shift-to", "2026-12-31T06:00:00Z", "f"}, true},
        {{"--print", "--pty", "f"}, false},
        {{"--pty", "--shift", "15", "f"}, false},
        {{"--pty", "--shift-to", "yesterday", "f"}, false},
        {{"--pty", "--redate", "--shift-to", "now", "f"}, false},
        {{"--pty", "--speed", "0", "f"}, false},
        {{"--pty", "--speed", "x", "f"}, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"pagersim"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        PagerSimOptions o;
        std::string error;
        EXPECT_EQ(parse_pagersim_arguments(static_cast<int>(argv.size()), argv.data(), o, error),
                  c.ok)
            << c.args[1] << " " << error;
    }
}

}  // namespace
}  // namespace kestra
