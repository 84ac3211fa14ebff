// The messages kfeed builds, read back by the monitor's own processing and
// decoders: what they decode to must be what the feed gave, rounded to the
// columns' steps, or absent.
#include "tools/kfeed/feed_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/quake_list.h"
#include "list_fixture.h"
#include "message_builders.h"
#include "pager/checks.h"
#include "pager/decoders.h"
#include "pager/framing.h"

namespace kestra {
namespace {

class FeedMessages : public ::testing::Test, protected testing::DecodingScene {
  protected:
    void SetUp() override { set_up(); }
    void TearDown() override { tear_down(); }
    // Runs a message through the monitor's processing; the result.
    int16_t run(const std::string& message) {
        buffer.assign(message.begin(), message.end());
        buffer.resize(message.size() + 1, '\0');
        return process_message(buffer.data(), static_cast<int>(message.size()));
    }
    std::vector<char> buffer;
};

FeedEvent event_at(int64_t time_ms, double lat, double lon) {
    FeedEvent e;
    e.id = "ci1";
    e.time_ms = time_ms;
    e.latitude = lat;
    e.longitude = lon;
    return e;
}

struct Decoded {
    const char* name;
    int64_t time_ms;
    double lat, lon;
    std::optional<double> depth, magnitude;
    const char* type;
    // What the monitor must read back.
    int year, month, day, hour, minute, second, milliseconds;
    double want_lat, want_lon, want_depth, want_magnitude;
    char want_type;
};

class EventMessages : public FeedMessages, public ::testing::WithParamInterface<Decoded> {};

TEST_P(EventMessages, DecodeToTheFeedsValues) {
    const Decoded& d = GetParam();
    FeedEvent e = event_at(d.time_ms, d.lat, d.lon);
    e.depth_km = d.depth;
    e.magnitude = d.magnitude;
    e.magnitude_type = d.type;
    Clamps clamps;
    BuildRefusal refusal;
    const std::string m = build_event_message(e, "40191336CI", '3', clamps, refusal);
    ASSERT_EQ(refusal, BuildRefusal::kNone);
    ASSERT_EQ(m.size(), 80u);
    EXPECT_TRUE(verify_e_check(m));
    ASSERT_GT(run(m), 0) << m;
    const QuakeEvent& q = decoding_event();
    EXPECT_EQ(std::string(q.id, 10), "40191336CI");
    EXPECT_EQ(q.version, '3');
    EXPECT_EQ(q.kind, 'E');
    EXPECT_EQ(q.gmt.year + 1900, d.year);
    EXPECT_EQ(q.gmt.month + 1, d.month);
    EXPECT_EQ(q.gmt.day, d.day);
    EXPECT_EQ(q.gmt.hour, d.hour);
    EXPECT_EQ(q.gmt.minute, d.minute);
    EXPECT_EQ(q.gmt.second, d.second);
    EXPECT_EQ(q.milliseconds, d.milliseconds);
    EXPECT_NEAR(q.latitude, d.want_lat, 1e-9);
    EXPECT_NEAR(q.longitude, d.want_lon, 1e-9);
    EXPECT_NEAR(q.depth, d.want_depth, 1e-9);
    // The monitor's alarm step sets an unknown magnitude to 0 in the
    // decoded event after the list data file line is written: the line
    // tells the magnitude as decoded.
    char magnitude[16];
    if (d.want_magnitude < -9.9)
        std::snprintf(magnitude, sizeof magnitude, " ???");
    else
        std::snprintf(magnitude, sizeof magnitude, "%4.1f", d.want_magnitude);
    const std::string line = list.lines().back();
    ASSERT_GE(line.size(), 68u) << line;
    EXPECT_EQ(line.substr(64, 4), magnitude) << line;
    EXPECT_EQ(q.magnitude_type, d.want_type);
    // Nothing the feed does not give is made up: the quality values stay
    // unknown.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(q.quality[i], -9999) << i;
}

// Times worked out by hand from the milliseconds (2026-12-31 06:02:44.480
// is 1798696964480 ms).
INSTANTIATE_TEST_SUITE_P(
    Feed, EventMessages,
    ::testing::Values(Decoded{"Plain", 1798696964480, 35.7701, -117.6012, 8.04, 4.27, "ml", 2026,
                              12, 31, 6, 2, 44, 500, 35.7701, -117.6012, 8.0, 4.3, 'l'},
                      // 59.96 s rounds up into the next minute, hour and day.
                      Decoded{"RoundsIntoTheNextDay", 1798761599960, -33.45, 70.6612, 0.0, 6.0,
                              "Mww", 2027, 1, 1, 0, 0, 0, 0, -33.45, 70.6612, 0.0, 6.0, 'w'},
                      // No depth, no magnitude, no type: all stay unknown.
                      Decoded{"NothingButTimeAndPlace", 1798696964480, -0.00004, 179.99996,
                              std::nullopt, std::nullopt, "", 2026, 12, 31, 6, 2, 44, 500, -0.0,
                              180.0, -999.9, -999.9, ' '},
                      // A longitude beyond 180 is brought back by a turn; a height over
                      // sea level is a negative depth.
                      Decoded{"LongitudeOneTurnOn", 1798696964480, 89.99, 181.5, -2.35, -0.86, "md",
                              2026, 12, 31, 6, 2, 44, 500, 89.99, -178.5, -2.4, -0.9, 'd'},
                      // Before 1970 and the first year the field holds.
                      Decoded{"Year1900", -2208988800000, -90.0, -180.0, 700.0, 9.9, "mb_lg", 1900,
                              1, 1, 0, 0, 0, 0, -90.0, -180.0, 700.0, 9.9, 'b'}),
    [](const auto& p) { return std::string(p.param.name); });

struct Clamped {
    const char* name;
    std::optional<double> depth, magnitude;
    double want_depth, want_magnitude;
    bool depth_high, depth_low, magnitude_high, magnitude_low;
};

class ClampedMessages : public FeedMessages, public ::testing::WithParamInterface<Clamped> {};

TEST_P(ClampedMessages, HoldTheNearestValueTheColumnsTake) {
    const Clamped& c = GetParam();
    FeedEvent e = event_at(1798696964480, 35.0, -118.0);
    e.depth_km = c.depth;
    e.magnitude = c.magnitude;
    Clamps clamps;
    BuildRefusal refusal;
    const std::string m = build_event_message(e, "40191336CI", '0', clamps, refusal);
    ASSERT_GT(run(m), 0) << m;
    EXPECT_NEAR(decoding_event().depth, c.want_depth, 1e-9);
    EXPECT_NEAR(decoding_event().magnitude, c.want_magnitude, 1e-9);  // all known
    EXPECT_EQ(clamps.depth_high, c.depth_high);
    EXPECT_EQ(clamps.depth_low, c.depth_low);
    EXPECT_EQ(clamps.magnitude_high, c.magnitude_high);
    EXPECT_EQ(clamps.magnitude_low, c.magnitude_low);
}

INSTANTIATE_TEST_SUITE_P(
    Feed, ClampedMessages,
    ::testing::Values(
        Clamped{"MagnitudeAbove99", 10.0, 10.24, 10.0, 9.9, false, false, true, false},
        Clamped{"MagnitudeBelowMinus09", 10.0, -2.5, 10.0, -0.9, false, false, false, true},
        Clamped{"DeeperThanTheField", 1234.5, 5.0, 999.9, 5.0, true, false, false, false},
        Clamped{"HigherThanTheField", -120.0, 5.0, -99.8, 5.0, false, true, false, false},
        Clamped{"JustFits", 999.94, 9.94, 999.9, 9.9, false, false, false, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FeedMessages, EventsThatCannotBeWrittenAreRefused) {
    Clamps clamps;
    BuildRefusal refusal;
    FeedEvent e = event_at(2114380800000, 35, -118);  // 2037-01-01: the year field ends at 2036
    EXPECT_EQ(build_event_message(e, "1234567 CI", '0', clamps, refusal), "");
    EXPECT_EQ(refusal, BuildRefusal::kYear);
    e = event_at(-2208988800001, 35, -118);  // 1899-12-31 23:59:59.999 rounds to 1900
    EXPECT_NE(build_event_message(e, "1234567 CI", '0', clamps, refusal), "");
    e = event_at(-2208988800051, 35, -118);  // 23:59:59.949 stays in 1899
    EXPECT_EQ(build_event_message(e, "1234567 CI", '0', clamps, refusal), "");
    EXPECT_EQ(refusal, BuildRefusal::kYear);
    e = event_at(0, 90.5, -118);
    EXPECT_EQ(build_event_message(e, "1234567 CI", '0', clamps, refusal), "");
    EXPECT_EQ(refusal, BuildRefusal::kNoPosition);
    e.latitude.reset();
    EXPECT_EQ(build_event_message(e, "1234567 CI", '0', clamps, refusal), "");
    e = event_at(0, 1, 1);
    e.time_ms.reset();
    EXPECT_EQ(build_event_message(e, "1234567 CI", '0', clamps, refusal), "");
    EXPECT_EQ(refusal, BuildRefusal::kNoTime);
}

struct IdCase {
    const char* net;
    const char* code;
    const char* id;
};

class EventIds : public FeedMessages, public ::testing::WithParamInterface<IdCase> {};

// Every id decodes to itself, and no character of it trips the monitor's
// bracket rule or its printable test.
TEST_P(EventIds, MapToTheTenColumns) {
    const IdCase& c = GetParam();
    const std::string id = broadcast_event_id(c.net, c.code);
    EXPECT_EQ(id, c.id);
    Clamps clamps;
    BuildRefusal refusal;
    const std::string m =
        build_event_message(event_at(1798696964480, 35, -118), id, '0', clamps, refusal);
    ASSERT_GT(run(m), 0) << m;
    EXPECT_EQ(std::string(decoding_event().id, 10), c.id);
}

INSTANTIATE_TEST_SUITE_P(Feed, EventIds,
                         ::testing::Values(IdCase{"ci", "40191336", "40191336CI"},
                                           IdCase{"us", "7000abcd", "7000abcdUS"},
                                           IdCase{"ak", "0271abcdef", "71abcdefAK"},
                                           IdCase{"pr", "2026123", "2026123 PR"},
                                           IdCase{"GFZ", "gfz2026zabc", "2026zabcGF"},
                                           IdCase{"", "12", "12        "},
                                           IdCase{"x", "a[b]c d\t", "a_b_c_d_X "},
                                           IdCase{"c;", "12;4$678", "12_4_678C_"},
                                           IdCase{"\xC3\xA9u", "\xC3\xA9v\x7F", "__v_    __"}));

TEST(FeedVersions, StepThroughDigitsThenLetters) {
    std::string seen;
    char v = '0';
    for (int i = 0; i < 37; ++i, v = next_version(v)) seen += v;
    EXPECT_EQ(seen, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
    EXPECT_EQ(next_version(' '), '0');
}

TEST(FeedMagnitudeTypes, FirstLetterAfterTheM) {
    const std::vector<std::pair<std::string, std::optional<char>>> cases = {
        {"ml", 'l'},        {"Ml", 'l'},
        {"ML", 'l'},        {"mww", 'w'},
        {"Mw", 'w'},        {"mb", 'b'},
        {"md", 'd'},        {"ms_20", 's'},
        {"mh", 'h'},        {"M", std::nullopt},
        {"", std::nullopt}, {"m2", std::nullopt},
        {"lg", 'l'},        {"\xC3\xA9", std::nullopt}};
    for (const auto& [type, letter] : cases) EXPECT_EQ(magnitude_type_letter(type), letter) << type;
}

struct PlaceCase {
    const char* name;
    const char* place;
    const char* type;
    bool seven_bits;
    const char* text;  // code page 437
    int replaced;
};

class PlaceTexts : public FeedMessages, public ::testing::WithParamInterface<PlaceCase> {};

// The comment carries the place as the monitor keeps it: its note is the
// text sent, byte for byte.
TEST_P(PlaceTexts, ArriveAsTheNote) {
    const PlaceCase& c = GetParam();
    const PlaceText p = place_text(c.place, c.type, c.seven_bits);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.replaced, c.replaced);
    if (p.text.empty()) {
        EXPECT_EQ(build_comment_message("40191336CI", p.text), "");
        return;
    }
    const std::string e = testing::full_event();
    ASSERT_GT(run(e), 0);
    run(build_comment_message("12345678CI", p.text));
    const int i = quakes.find_event(event_key("12345678CI", 'E'));
    ASSERT_GE(i, 0);
    EXPECT_EQ(std::string(quakes.entry(i).note_text), c.text);
    // and the list data file keeps it after the comment's head.
    EXPECT_EQ(list.lines().back(), std::string("ME12345678CI ") + c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Feed, PlaceTexts,
    ::testing::Values(
        PlaceCase{"Ascii", "12 km ESE of Little Lake, CA", "earthquake", false,
                  "12 km ESE of Little Lake, CA", 0},
        // n with tilde and o with acute are in code page 437 (A4h, A2h).
        PlaceCase{"CodePage", "Ca\xC3\xB1\xC3\xB3n", "earthquake", false, "Ca\xA4\xA2n", 0},
        // U with acute is not: it loses its mark; a with macron too.
        PlaceCase{"MarksDropped", "\xC3\x9Arsulo P\xC4\x81hala", "", false, "Ursulo Pahala", 0},
        // No plain letter: "?".
        PlaceCase{"NoSuchCharacter", "Tokyo \xE6\x9D\xB1\xE4\xBA\xAC", "earthquake", false,
                  "Tokyo ??", 2},
        // Brackets would be deleted, ";" and "$" would end the list line.
        PlaceCase{"LineCharacters", "a[b];c$d\tE", "earthquake", false, "a(b),cSd E", 0},
        PlaceCase{"SevenBits", "Ca\xC3\xB1\xC3\xB3n \xC2\xB1", "earthquake", true, "Canon ?", 1},
        PlaceCase{"TypeInFront", "5 km SW of Home", "quarry blast", false,
                  "quarry blast: 5 km SW of Home", 0},
        PlaceCase{"CutTo59", "123456789 123456789 123456789 123456789 123456789 123456789 123", "",
                  false, "123456789 123456789 123456789 123456789 123456789 123456789", 0},
        PlaceCase{"Empty", "  ", "earthquake", false, "", 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FeedMessages, DeletionRemovesTheQuake) {
    ASSERT_GT(run(testing::full_event()), 0);
    ASSERT_GE(quakes.find_event(event_key("12345678CI", 'E')), 0);
    const std::string d = build_delete_message("12345678CI");
    EXPECT_EQ(d, "DE12345678CI");
    run(d);
    EXPECT_LT(quakes.find_event(event_key("12345678CI", 'E')), 0);
}

}  // namespace
}  // namespace kestra
