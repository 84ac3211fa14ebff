/*
 * Checks how message texts become decoded events, from the raw characters to result code, event
 * fields, note sentence and list line. The tests build a message with a helper, spoil or vary it
 * where needed, and pass it to run(), which cleans, decodes and records it; event(), id() and
 * note() then look at what the last run left. DecoderState and DecodeEnv live as long as one test,
 * so a counter, an open station database or a switched-off checksum test carries over from one
 * run() to the next within it. The station tests add a temporary database and a set calendar,
 * because a compact message carries a station number and a wrapping time instead of coordinates
 * and a date. The parameterized tables hold the boundary values, with expected numbers worked out
 * apart from the decoder.
 */
#include "pager/decoders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "list_fixture.h"
#include "message_builders.h"
#include "pager/framing.h"
#include "pager/pager_status.h"
#include "pager/record.h"
#include "pager/station_db.h"
#include "platform/clock.h"
#include "station_db_writer.h"

namespace kestra {
namespace {

using namespace kestra::testing;
namespace fs = std::filesystem;

// The scene supplies the clock, the event list and the quake data; it is a protected base, so
// tests use its members directly while gtest sees just the Test interface.
class Decoders : public ::testing::Test, protected DecodingScene {
  protected:
    void SetUp() override { set_up(); }
    void TearDown() override { tear_down(); }
    // Runs a message through the cleaning, its decoder and the recording
    // into the list; the decoder's result.
    int16_t run(const std::string& message) {
        // The text is copied into a member because cleaning works on a writable buffer, and the
        // pointer it returns must stay good until decoding and recording are over. The added NUL
        // is not counted in the length passed on.
        buffer.assign(message.begin(), message.end());
        buffer.resize(message.size() + 1, '\0');
        char* text = clean_message(buffer.data(), static_cast<int>(message.size()));
        // Cleared before the null check, so that an ignored message does not leave the previous
        // message's events for event() to find.
        decoded.clear();
        if (!text) return 0;
        // Read anew for each message, since recording the one before may have changed the list
        // this number is taken from.
        env.smallest_event_number = quakes.smallest_event_number();
        const int16_t result = decode_message(text, state, env, decoded);
        // Recording happens for result 0 too. A compact station message with a bad CRC gives 0 and
        // still has readings to record when the checksum test is off.
        record_message(quakes, data, decoded, nullptr);
        return result;
    }
    // The event decoded last (a compact station message's last reading).
    const QuakeEvent& event() {
        // With nothing decoded the index falls back to 0 instead of -1, so after a refusal this is
        // the first slot of a cleared message and not a decoded event.
        return decoded.events[decoded.count > 0 ? decoded.count - 1 : 0].event;
    }
    std::string id() { return std::string(event().id, 10); }
    // The marker text keeps a missing note apart from a note that is present but empty.
    std::string note() { return event().note ? std::string(*event().note) : std::string("<none>"); }

    std::vector<char> buffer;
    // Keeps the old-format counter and the station databases across several run() calls of one
    // test; gtest builds a new fixture, and so a new state, for the next test.
    DecoderState state;
    DecodeEnv env;
    DecodedMessage decoded;
};

TEST_F(Decoders, FullEventMessage) {
    std::string m = full_event();
    ASSERT_EQ(m.size(), 80u);
    // The result counts the fields that were read: 25 for a complete message, 23 when two optional
    // ones are unreadable, 12 when the message stops after the longitude.
    EXPECT_EQ(run(m), 25);
    const QuakeEvent& e = event();
    EXPECT_EQ(e.kind, 'E');
    EXPECT_EQ(e.line_type, 'E');
    EXPECT_EQ(e.line_type2, ' ');
    EXPECT_EQ(id(), "12345678CI");
    EXPECT_EQ(e.version, '1');
    // Years count from 1900 and months from 0, as in struct tm, so 126 and 11 mean December 2026.
    EXPECT_EQ(e.gmt.year, 126);
    EXPECT_EQ(e.gmt.month, 11);
    EXPECT_EQ(e.gmt.day, 30);
    EXPECT_EQ(e.gmt.hour, 12);
    EXPECT_EQ(e.gmt.minute, 34);
    EXPECT_EQ(e.gmt.second, 56);
    EXPECT_EQ(e.milliseconds, 700);
    EXPECT_DOUBLE_EQ(e.latitude, 34.0);
    EXPECT_DOUBLE_EQ(e.longitude, -118.5);
    EXPECT_DOUBLE_EQ(e.depth, 12.3);
    EXPECT_DOUBLE_EQ(e.magnitude, 4.5);
    // -9999 marks a quality value as unknown; the last two entries stay unknown even for a full
    // event message.
    const int16_t q[11] = {12, 20, 15, 10, 11, 22, 90, 3, 4, -9999, -9999};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(e.quality[i], q[i]) << i;
    EXPECT_EQ(e.magnitude_type, 'l');
    EXPECT_EQ(e.location_method, 'H');
    EXPECT_EQ(e.source, m.substr(0, 79));  // as the data file line keeps it
    EXPECT_FALSE(e.note.has_value());      // no place names registered
}

TEST_F(Decoders, ShortestEventMessage) {
    // 43 characters: the check character is also the longitude's last digit.
    std::string m;
    // Searches for a message that happens to satisfy its own check. The product is reduced first,
    // so n = 1 gives latitude 107001, or 10.7001 degrees, and values stay within 100000 to 899999.
    // For each latitude the ten longitudes differ in their last digit alone, and that digit must
    // equal the check character over the 42 characters before it. The break leaves the inner loop;
    // the outer one ends because m is no longer empty.
    for (int n = 0; n < 10000 && m.empty(); ++n) {
        EventFields f;
        f.latitude = 100000 + n * 7001 % 800000;
        for (int d = 0; d < 10; ++d) {
            f.longitude = -1185000 - d;
            std::string head = event_head(f);
            if (e_check_character(head.substr(0, 42)) == head[42]) {
                m = head;
                break;
            }
        }
    }
    ASSERT_EQ(m.size(), 43u);
    EXPECT_EQ(run(m), 12);
    // A depth missing from an event message reads -999.9, while ground motion and old-format
    // messages give -9999.0.
    EXPECT_DOUBLE_EQ(event().depth, -999.9);
    EXPECT_DOUBLE_EQ(event().magnitude,
                     0.0);  // no magnitude: 0.0 for the alarm test after the merge
    EXPECT_EQ(event().quality[0], -9999);
    ASSERT_EQ(list.lines().size(), 1u);
    // The list line shows question marks for values that are unknown, so the missing fields must
    // not appear there as numbers.
    EXPECT_EQ(list.lines()[0].substr(58, 10), " ????? ???");
}

// One message that must give result 0, with a short label telling what is wrong in it.
struct Refusal {
    const char* what;
    std::string message;
};
// gtest finds this by argument-dependent lookup and prints the label, which keeps a failing case
// readable. It has to stay in the namespace of Refusal to be found.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.what;
}

class EventRefusals : public Decoders, public ::testing::WithParamInterface<Refusal> {};

TEST_P(EventRefusals, Refused) {
    EXPECT_EQ(run(GetParam().message), 0) << GetParam().message;
}

std::string with_char(std::string s, size_t at, char c) {
    s[at] = c;
    return s;
}
std::string inserted(std::string s, size_t at, const std::string& what) {
    return s.insert(at, what);
}

// Takes a pointer to member, so one helper can set any int field and leave the others at their
// defaults.
EventFields f_with(int EventFields::*field, int value) {
    EventFields f;
    f.*field = value;
    return f;
}
// Latitude is given in ten-thousandths of a degree: 900001 is 90.0001, the first value past the
// pole.
EventFields f_lat(long lat) {
    EventFields f;
    f.latitude = lat;
    return f;
}

// Where a character is altered, the old check character is cut off and a new one made over the
// altered text, so the refusal comes from the altered field and not from the check. The one case
// meant to fail the check replaces position 79 and leaves the rest alone. Limits are probed from
// outside: year 2901 is refused here while 2900 is accepted in another test, and tenths 610 stands
// for 61.0 seconds.
INSTANTIATE_TEST_SUITE_P(
    Table, EventRefusals,
    ::testing::Values(Refusal{"second character x",
                              with_e_check(with_char(full_event(), 1, 'x').substr(0, 79))},
                      Refusal{"too short", full_event().substr(0, 42)},
                      Refusal{"bracket in the fixed part",
                              with_e_check(inserted(full_event(), 20, "]").substr(0, 80))},
                      Refusal{"year 1899", full_event(f_with(&EventFields::year, 1899))},
                      Refusal{"year 2901", full_event(f_with(&EventFields::year, 2901))},
                      Refusal{"month 13", full_event(f_with(&EventFields::month, 13))},
                      Refusal{"day 0", full_event(f_with(&EventFields::day, 0))},
                      Refusal{"hour 24", full_event(f_with(&EventFields::hour, 24))},
                      Refusal{"minute 61", full_event(f_with(&EventFields::minute, 61))},
                      Refusal{"tenths 610", full_event(f_with(&EventFields::tenths, 610))},
                      Refusal{"latitude 90.0001", full_event(f_lat(900001))},
                      Refusal{"high character in the head",
                              with_e_check(with_char(full_event(), 5, '\x80').substr(0, 79))},
                      Refusal{"wrong check character", with_char(full_event(), 79, '!')},
                      Refusal{"blank in a date field",
                              with_e_check(with_char(full_event(), 18, ' ').substr(0, 79))}));

TEST_F(Decoders, DigitSecondCharacterIsTheLineType) {
    EventFields f;
    f.type2 = '7';
    EXPECT_EQ(run(full_event(f)), 25);
    EXPECT_EQ(event().line_type2, '7');
}

TEST_F(Decoders, WrongCheckAcceptedWithTheTestOff) {
    env.checksum_test = false;
    EXPECT_EQ(run(with_char(full_event(), 79, '!')), 25);
}

TEST_F(Decoders, BracketsInTheDeletionRangeGo) {
    std::string m = full_event();
    // The bracket goes in at position 60, behind the fixed part. Once it is deleted the 80
    // characters are the original ones again and the check character fits; a bracket at position
    // 20 has the message refused.
    std::string with = m.substr(0, 60) + "[" + m.substr(60);  // 81 characters
    EXPECT_EQ(run(with), 25);
    EXPECT_EQ(event().source, m.substr(0, 79));
}

TEST_F(Decoders, UnreadableOptionalFieldsStayUnknown) {
    std::string body = event_head() + event_tail();
    // Columns 43 to 46 hold the depth and 49 to 51 the first quality value. Letters or an inner
    // blank make each unreadable, which costs one field each: 25 becomes 23, and the message is
    // still accepted.
    body.replace(43, 4, "  x1");
    body.replace(49, 3, "1 2");
    EXPECT_EQ(run(with_e_check(body)), 23);
    EXPECT_DOUBLE_EQ(event().depth, -999.9);
    EXPECT_EQ(event().quality[0], -9999);
}

TEST_F(Decoders, ControlCharactersInTheHeadArriveAsCarets) {
    std::string body = event_head() + event_tail();
    body[5] = '\x01';
    std::string shown = body;
    // Cleaning turns the control character into a caret before the check is computed, so the check
    // character has to be made over the caret form while the message itself carries the raw byte.
    shown[5] = '^';
    // The sender's check is over what the decoder sees.
    std::string m = body + e_check_character(shown);
    EXPECT_EQ(run(m), 25);
    EXPECT_EQ(id(), "123^5678CI");
    body = event_head() + event_tail();
    body[16] = '\x02';  // inside the year: "^" is no digit
    shown = body;
    shown[16] = '^';
    EXPECT_EQ(run(body + e_check_character(shown)), 0);
}

TEST_F(Decoders, BracketAsTheLastCharacterStays) {
    // A message whose check character is a bracket: position 79 is beyond
    // the deletion range.
    std::string m;
    // Tries latitudes until the computed check character is itself a bracket. Were position 79
    // open to deletion, the message would lose its check character and be refused.
    for (int n = 0; n < 20000 && m.empty(); ++n) {
        EventFields f;
        f.latitude = 100000 + n * 7001 % 800000;
        std::string body = event_head(f) + event_tail();
        char c = e_check_character(body);
        if (c == '[' || c == ']') m = body + c;
    }
    ASSERT_EQ(m.size(), 80u);
    EXPECT_EQ(run(m), 25);
}

TEST_F(Decoders, GroundMotionFieldCount) {
    std::string body = centroid_head('G', 'V') +
                       "CI"
                       "PASA"
                       "HLE"
                       "   "
                       "  "
                       " "
                       "  100";
    EXPECT_EQ(run(with_crc(body)), 13);  // no azimuth, no inclination
    EXPECT_EQ(note(), "10.0 cm/sec peak velocity at PASA.HLE");
    // An azimuth of 45 and the bound letter N are new compared with the body above. The count
    // rises by just one, and N shows in the sentence as a leading "<".
    body = centroid_head('G', 'V') +
           "CI"
           "PASA"
           "HLE"
           " 45"
           "  "
           "N"
           "  100";
    EXPECT_EQ(run(with_crc(body)), 14);
    EXPECT_EQ(note(), "<10.0 cm/sec peak velocity at PASA.HLE");
}

TEST_F(Decoders, ShortCentroidHasNoOptionalFields) {
    std::string m = with_crc(centroid_head('C', 'B'));  // 44 characters
    EXPECT_EQ(run(m), 12);                              // the depth's four columns run past the end
    EXPECT_DOUBLE_EQ(event().depth, -999.9);
    EXPECT_EQ(event().quality[kQuality9], -9999);
}

TEST_F(Decoders, YearsBeyond2036AreTaken) {
    EXPECT_EQ(run(full_event(f_with(&EventFields::year, 2040))), 25);
    EXPECT_EQ(event().gmt.year, 140);
    EXPECT_EQ(run(full_event(f_with(&EventFields::year, 2900))), 25);
    // 2900 is the last year taken and is stored as 1000, so the year field needs more than a byte.
    EXPECT_EQ(event().gmt.year, 1000);
}

TEST_F(Decoders, PlaceNameBecomesTheNote) {
    // A place describer with a predictable answer. It prints the coordinates it was given, which
    // shows that the decoder passes latitude first and longitude with its sign.
    struct Near final : PlaceDescriber {
        int describe_location(double lat, double lon, char* out, size_t room) const override {
            return std::snprintf(out, room, "near %.1f %.1f", lat, lon);
        }
    } near;
    // The decoder gets a pointer to a local object, which is good while this test body runs.
    // Further run() calls must therefore stay inside the body.
    env.places = &near;
    run(full_event());
    EXPECT_EQ(note(), "near 34.0 -118.5");
    run(full_centroid());
    EXPECT_EQ(note(), "Varnell centroid: near 34.0 -118.5");
}

TEST_F(Decoders, Centroid) {
    std::string m = full_centroid();
    EXPECT_EQ(run(m), 24);
    const QuakeEvent& e = event();
    EXPECT_EQ(e.kind, 'C');
    EXPECT_EQ(e.magnitude_type, 'r');
    EXPECT_EQ(e.version, 'A');
    EXPECT_EQ(e.gmt.year, 126);
    EXPECT_DOUBLE_EQ(e.depth, 15.0);
    EXPECT_DOUBLE_EQ(e.magnitude, 5.2);
    // The values are spread over the array with gaps at indexes 1 and 7, so a value stored one
    // place off is noticed.
    const int16_t q[11] = {21, -9999, 33, 44, 55, 66, 77, -9999, 88, 12345, 678};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(e.quality[i], q[i]) << i;
    EXPECT_EQ(e.location_method, 'X');
    EXPECT_FALSE(e.note.has_value());  // no place, no label
    // Replaces the last character by one that surely differs: a tilde becomes a closing brace, and
    // anything else becomes a tilde. The CRC then no longer fits.
    EXPECT_EQ(run(m.substr(0, 79) + (m[79] == '~' ? "}" : "~")), 0);
}

// The two years lie on either side of the century switch: 2049 must come back as 149 and 1950 as
// 50, both counted from 1900.
TEST_F(Decoders, CentroidCentury) {
    EventFields f;
    f.year = 2049;
    run(full_centroid(f));
    EXPECT_EQ(event().gmt.year, 149);
    f.year = 1950;
    run(full_centroid(f));
    EXPECT_EQ(event().gmt.year, 50);
}

// The amplitude is in tenths of the unit, so 123 is 12.3 cm/sec. The index is the number stored as
// the event's magnitude, and the bound letter puts ">" (C) or "<" (N) before the sentence.
struct GroundCase {
    char quantity;
    long amplitude;
    std::string inclination;
    char bound;
    double index;
    const char* sentence;
};
void PrintTo(const GroundCase& g, std::ostream* os) {
    *os << g.quantity << g.amplitude;
}
class GroundMotion : public Decoders, public ::testing::WithParamInterface<GroundCase> {};

TEST_P(GroundMotion, Decodes) {
    const GroundCase& g = GetParam();
    std::string m = ground_motion(g.quantity, g.amplitude, g.inclination, g.bound);
    ASSERT_EQ(m.size(), 64u);
    // A lower limit, because the rows differ in whether an inclination is given, and a blank one
    // is not counted.
    EXPECT_GE(run(m), 13);
    const QuakeEvent& e = event();
    EXPECT_EQ(e.kind, 'G');
    EXPECT_EQ(e.version, g.quantity);
    // Ground motion has no magnitude type, and 0xFF marks that.
    EXPECT_EQ(e.magnitude_type, 0xFF);
    EXPECT_DOUBLE_EQ(e.depth, -9999.0);
    EXPECT_NEAR(e.magnitude, g.index, 1e-12);
    EXPECT_EQ(note(), g.sentence);
}

// For acceleration the index is 1.1 times the natural logarithm of the amplitude, with -1.0 for
// amplitude 0, where the logarithm has no value. Velocity is divided by 3, so 12.3 gives 4.1, and
// displacement is taken without its sign, so -50 gives 5.0. Displacement 9999.9 is held at 12.7.
// Inclinations 0 and 14 read as horizontal, 76 and 90 as vertical; 45 or a blank one leaves the
// word out.
INSTANTIATE_TEST_SUITE_P(
    Table, GroundMotion,
    ::testing::Values(
        GroundCase{'A', 980, " 0", ' ', 1.1 * std::log(980.0),
                   "10.0% G peak horizontal acceleration at PASA.HLE"},
        GroundCase{'A', 0, "90", 'C', -1.0, ">0.0% G peak vertical acceleration at PASA.HLE"},
        GroundCase{'A', 99999, "45", 'N', 1.1 * std::log(99999.0),
                   "<1020.8% G peak acceleration at PASA.HLE"},
        GroundCase{'V', 123, "  ", ' ', 12.3 / 3, "12.3 cm/sec peak velocity at PASA.HLE"},
        GroundCase{'D', -50, "14", ' ', 5.0, "5.0 cm peak horizontal displacement at PASA.HLE"},
        GroundCase{'D', 99999, "76", ' ', 12.7,
                   "9999.9 cm peak vertical displacement at PASA.HLE"}));

TEST_F(Decoders, GroundMotionRefusals) {
    std::string m = ground_motion('A', 100);
    EXPECT_EQ(run(ground_motion('X', 100)), 0);  // correct CRC, unknown quantity
    // The first 61 characters are the message without its CRC. The amplitude in columns 56 to 60
    // gets an inner blank and the CRC is made anew, so the amplitude alone is at fault.
    std::string body = m.substr(0, 61);
    body.replace(56, 5, "  1 2");
    EXPECT_EQ(run(with_crc(body)), 0);   // unreadable amplitude
    EXPECT_EQ(run(m.substr(0, 60)), 0);  // too short
    EXPECT_EQ(run(m.substr(0, 63) + (m[63] == '~' ? "}" : "~")), 0);
    // The unaltered message is accepted at the end, which ties the refusals above to the changes
    // made and shows that they leave nothing behind.
    EXPECT_GE(run(m), 13);
}

// Compact station messages.
class StationMotion : public Decoders {
  protected:
    void SetUp() override {
        // The calendar is set after the base SetUp and near the times in the messages, because a
        // compact message's time is read in the period nearest to this clock.
        Decoders::SetUp();
        clock.set_calendar_seconds(1592179200);  // 2020-06-15
        // The process number in the name keeps test programs running side by side from deleting
        // each other's database.
        dir = fs::temp_directory_path() / ("kestra_dec_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The path handed over ends in a program name, while CI.sdb is written to the directory
        // that holds it; the two must stay paired like this for station 7 to be found.
        state.stations.set_program_directory((dir / "kestra").string());
        DbWriter w("CI");
        w.add(7, 34.25, -118.5, "PAS", "HLZ");
        w.add(300, 33.75, -117.25, "ABCD", "HNE");
        w.write(dir / "CI.sdb");
    }
    void TearDown() override {
        fs::remove_all(dir);
        Decoders::TearDown();
    }
    fs::path dir;
};

TEST_F(StationMotion, OneReading) {
    long base = 77172480;  // 2020-06-15 00:00 in tens of seconds since 1996
    // The serial 1000 becomes the event number, and type 0 is acceleration. The reading names
    // station 7, bound flag 2, 125 seconds after the base and raw amplitude 20000. So the time is
    // 00:02:05, and the flag shows as C in the source text and as ">" in the sentence.
    std::string m = station_message("CI", 1000, 0, base, station_reading(7, 2, 125, 20000));
    ASSERT_EQ(m.size(), 20u);
    EXPECT_EQ(run(m), 1);
    const QuakeEvent& e = event();
    EXPECT_EQ(id(), "00001000CI");
    EXPECT_EQ(e.kind, 'G');
    EXPECT_EQ(e.version, 'A');
    EXPECT_EQ(e.network1, 'C');
    EXPECT_EQ(e.network2, 'I');
    EXPECT_EQ(e.gmt.year, 120);
    EXPECT_EQ(e.gmt.month, 5);
    EXPECT_EQ(e.gmt.day, 15);
    EXPECT_EQ(e.gmt.hour, 0);
    EXPECT_EQ(e.gmt.minute, 2);
    EXPECT_EQ(e.gmt.second, 5);
    EXPECT_EQ(e.milliseconds, 0);
    EXPECT_DOUBLE_EQ(e.latitude, 34.25);
    EXPECT_DOUBLE_EQ(e.longitude, -118.5);
    // The factor is 6/33936. For 20000 the exponent is about -1.464, so v is about 0.3436, the
    // code rounds to 344, and the sentence shows 3.5% G.
    double v = 10.0 * std::pow(10.0, 20000 * 0.0001768033946251768 - 5.0);
    long code = static_cast<long>(v * 1000 + 0.5);
    EXPECT_NEAR(e.magnitude, std::min(1.1 * std::log(static_cast<double>(code)), 12.7), 1e-12);
    char expect_src[80];
    // The source is rebuilt as a ground motion line: 13 characters of head, 28 blanks, then
    // network, station and channel from column 41, azimuth and inclination from 50, the bound
    // letter at 55 and the five-digit code from 56. The time and the coordinates are thus not in
    // the text.
    std::snprintf(expect_src, sizeof expect_src, "G 00001000CIA%28sCIPAS HLZ00090C%5.5ld00", "",
                  code);
    EXPECT_EQ(e.source, std::string(expect_src));
    char sentence[80];
    std::snprintf(sentence, sizeof sentence, ">%.1f%% G peak vertical acceleration at PAS.HLZ",
                  v * 10.207782933080177);
    EXPECT_EQ(note(), sentence);
}

TEST_F(StationMotion, SeveralReadingsNumberedFromTheSerial) {
    std::string r = station_reading(300, 4, 0, 0) + station_reading(9999, 0, 299, 100);
    std::string m = station_message("CI", 42, 1, 77172480, r);
    EXPECT_EQ(run(m), 1);
    // The last reading: a station the database does not hold.
    const QuakeEvent& e = event();
    // Serial 42 belongs to the first reading, so the second gets 43. Type 1 makes both readings
    // velocities, and 299 seconds after the base is 00:04:59.
    EXPECT_EQ(id(), "00000043CI");
    EXPECT_EQ(e.version, 'V');
    EXPECT_DOUBLE_EQ(e.latitude, 0.0);
    EXPECT_EQ(e.gmt.minute, 4);
    EXPECT_EQ(e.gmt.second, 59);
    EXPECT_EQ(std::string(e.source.substr(41, 9)), "CI???????");
    EXPECT_EQ(std::string(e.source.substr(50, 5)), "     ");  // no inclination
}

TEST_F(StationMotion, AmplitudeZeroAndShortMessages) {
    std::string m = station_message("CI", 1, 0, 77172480, station_reading(7, 0, 0, 0));
    EXPECT_EQ(run(m), 1);
    EXPECT_DOUBLE_EQ(event().magnitude, 0.0);
    EXPECT_EQ(std::string(event().source.substr(55, 8)), "M0000000");
    EXPECT_EQ(run(station_message("CI", 1, 0, 77172480, "")), 0);       // 14: no reading
    // A reading takes six characters, as 14 without one and 20 with one show; five left over do
    // not make a reading.
    EXPECT_EQ(run(station_message("CI", 1, 0, 77172480, "12345")), 0);  // 19: none either
    EXPECT_EQ(run(m.substr(0, 13)), 0);
}

// A message without readings still opens its broadcaster's database and
// closes it again: nothing stays open between messages.
TEST_F(StationMotion, DatabaseClosedAfterEveryMessage) {
    const uint16_t ci = station_code_word('C', 'I');
    Station s;
    // Both ways out of the decoder are tried: no reading, which is refused, and one reading, which
    // is accepted. The database is opened by hand first and a lookup must succeed, so the failing
    // lookup afterwards proves that the message closed it.
    for (const std::string& readings : {std::string(), station_reading(7, 0, 0, 100)}) {
        ASSERT_EQ(state.stations.station_db_open(ci), ci);
        ASSERT_TRUE(state.stations.station_lookup(ci, 7, s));
        run(station_message("CI", 1, 0, 77172480, readings));
        EXPECT_FALSE(state.stations.station_lookup(ci, 7, s)) << readings.size();
    }
}

TEST_F(StationMotion, BadCrcAndUnprintable) {
    std::string m = station_message("CI", 1, 2, 77172480, station_reading(7, 0, 0, 1000));
    std::string bad = m.substr(0, m.size() - 1) + (m.back() == '~' ? "}" : "~");
    EXPECT_EQ(run(bad), 0);
    env.checksum_test = false;
    EXPECT_EQ(run(bad), 0);  // recorded, but the result still says the CRC failed
    std::string ctl = m;
    // Cleaning lets 0x7f pass unchanged, so the decoder itself has to refuse it.
    ctl[12] = '\x7f';
    EXPECT_EQ(run(ctl), 0);
}

TEST_F(StationMotion, MissingDatabaseUsesTheDefaultStation) {
    std::string m = station_message("NC", 5, 0, 77172480, station_reading(7, 0, 0, 1000));
    EXPECT_EQ(run(m), 1);
    EXPECT_DOUBLE_EQ(event().latitude, 0.0);
    EXPECT_EQ(note().substr(note().size() - 8), "????.???");
}

// The broadcaster's clock counts tens of seconds since 1996-01-01 in four
// base-95 digits and so wraps every 95^4 tens of seconds: a message is
// written with its time modulo that span and read in the period nearest to
// the monitor's clock.  Times here come from the civil calendar of
// std::chrono, not from the system's own date arithmetic.
namespace civil {
using namespace std::chrono;
// Gives seconds since 1970, the same scale the fake clock is set in.
constexpr int64_t at(year_month_day d, int h, int m, int s) {
    return (sys_days{d} + hours{h} + minutes{m} + seconds{s}).time_since_epoch().count();
}
constexpr int64_t kEpoch = at(1996y / January / 1, 0, 0, 0);
// The first wrap: 81,450,625 tens of seconds after the epoch.
constexpr int64_t kWrap = at(2021y / October / 23, 3, 44, 10);
static_assert(kWrap - kEpoch == 814506250);
// 814,506,250 seconds after the first wrap, which is 2047-08-15 07:28:20. It shows that the period
// is worked out from the clock and not fixed to one known wrap.
constexpr int64_t kSecondWrap = kWrap + (kWrap - kEpoch);
}  // namespace civil

struct ClockCase {
    // Becomes part of the test's name, so it may hold just letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    // The division by 10 in the test would drop a remainder, and the decoded time would then
    // differ from the expected one.
    int64_t sent;  // calendar seconds, a multiple of 10
    int64_t now;
};
void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << c.name;
}
class StationClock : public StationMotion, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(StationClock, DecodesTheTimeItWasSentAt) {
    const ClockCase& c = GetParam();
    clock.set_calendar_seconds(c.now);
    // May be larger than four base-95 digits can hold; the time 20 seconds after the first wrap is
    // 81,450,627 tens and is written as 2.
    const long tens = static_cast<long>((c.sent - civil::kEpoch) / 10);
    ASSERT_EQ(run(station_message("CI", 1000, 1, tens, station_reading(7, 0, 7, 1000))), 1);
    // The reading is 7 s after the base time.
    using namespace std::chrono;
    const sys_seconds t{seconds{c.sent + 7}};
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    const BrokenDownTime& g = event().gmt;
    EXPECT_EQ(g.year + 1900, static_cast<int>(ymd.year()));
    EXPECT_EQ(g.month + 1, static_cast<int>(static_cast<unsigned>(ymd.month())));
    EXPECT_EQ(g.day, static_cast<int>(static_cast<unsigned>(ymd.day())));
    EXPECT_EQ(g.hour, hms.hours().count());
    EXPECT_EQ(g.minute, hms.minutes().count());
    EXPECT_EQ(g.second, hms.seconds().count());
}

using std::chrono::December;
using std::chrono::July;
using std::chrono::March;
using std::chrono::operator""y;
// Nearest means within half a period, about 12.9 years, so a monitor clock that is a day behind
// changes nothing. The cases close to a wrap, with sender and monitor on different sides of it,
// are those where taking the monitor's own period would be wrong.
INSTANTIATE_TEST_SUITE_P(
    AcrossTheWrap, StationClock,
    ::testing::Values(
        ClockCase{"recorded_2019", civil::at(2019y / July / 6, 3, 19, 50),
                  civil::at(2019y / July / 6, 4, 0, 0)},
        ClockCase{"last_before_the_wrap", civil::kWrap - 10, civil::kWrap - 5},
        ClockCase{"the_wrap_itself", civil::kWrap, civil::kWrap + 300},
        ClockCase{"just_after_the_wrap", civil::kWrap + 10, civil::kWrap + 3600},
        // The monitor's clock a little behind or ahead of the broadcaster's.
        ClockCase{"today", civil::at(2026y / December / 31, 9, 0, 0),
                  civil::at(2026y / December / 31, 9, 0, 30)},
        ClockCase{"today_clock_behind", civil::at(2026y / December / 31, 9, 0, 0),
                  civil::at(2026y / December / 30, 9, 0, 0)},
        ClockCase{"far_future", civil::at(2100y / March / 1, 12, 34, 50),
                  civil::at(2100y / March / 1, 13, 0, 0)},
        // Now just after a wrap, the message sent just before it: the
        // previous period, not 25.8 years on.
        ClockCase{"before_the_wrap_read_after_it", civil::kWrap - 20, civil::kWrap + 30},
        ClockCase{"before_the_second_wrap_read_after_it", civil::kSecondWrap - 20,
                  civil::kSecondWrap + 30},
        // Now just before a wrap, the message sent just after it.
        ClockCase{"after_the_wrap_read_before_it", civil::kWrap + 20, civil::kWrap - 30},
        // A clock before 1996 (an unset one) reads the written time as it is.
        ClockCase{"clock_before_the_epoch", civil::at(2000y / March / 1, 0, 0, 0), 0}),
    [](const ::testing::TestParamInfo<ClockCase>& i) { return std::string(i.param.name); });

// Readings whose amplitude makes 6 * amplitude / 33936 - 5 a whole power of
// ten, so value, code, shown value and index are known without the
// decoder's factors.  Station 7 is PAS with channel HLZ (vertical).
struct KnownReading {
    int type;
    long amplitude;
    // Value times 1000 for velocity and displacement, and ten times that for acceleration.
    const char* code;  // positions 56-60 of the built text
    double index;
    const char* sentence;
};
void PrintTo(const KnownReading& k, std::ostream* os) {
    *os << "type " << k.type << " amplitude " << k.amplitude;
}
class StationValues : public StationMotion, public ::testing::WithParamInterface<KnownReading> {};

TEST_P(StationValues, KnownPowersOfTen) {
    const KnownReading& k = GetParam();
    std::string m =
        station_message("CI", 9, k.type, 77172480, station_reading(7, 0, 0, k.amplitude));
    EXPECT_EQ(run(m), 1);
    EXPECT_EQ(std::string(event().source.substr(50, 13)), std::string("00090M") + k.code + "00");
    EXPECT_NEAR(event().magnitude, k.index, 1e-9);
    EXPECT_EQ(note(), k.sentence);
}

// Amplitude 22624 gives 10^-1, so the code is 100, shown as 10.0; as velocity the index is 10/3,
// as displacement 10. Velocity at 28280 would reach 33.3 and is held at 12.7. For amplitude 33937
// the code is held at 99999 but the sentence is not: it shows 1021.2, where the held code would
// give 1020.8.
INSTANTIATE_TEST_SUITE_P(
    Table, StationValues,
    ::testing::Values(
        // 10^0 = 1: acceleration counts ten times, so 10 (code 10000).
        KnownReading{0, 28280, "10000", 1.1 * std::log(10000.0),
                     "102.1% G peak vertical acceleration at PAS.HLZ"},
        // 10^-3 * 10 = 0.01: code 10, index 1.1 ln 10.
        KnownReading{0, 11312, "00010", 1.1 * std::log(10.0),
                     "0.1% G peak vertical acceleration at PAS.HLZ"},
        KnownReading{1, 28280, "01000", 12.7, "100.0 cm/sec peak vertical velocity at PAS.HLZ"},
        KnownReading{1, 22624, "00100", 10.0 / 3.0,
                     "10.0 cm/sec peak vertical velocity at PAS.HLZ"},
        KnownReading{2, 22624, "00100", 10.0, "10.0 cm peak vertical displacement at PAS.HLZ"},
        // 10^1 = 10: code 10000.  The largest amplitude, 33937, gives
        // 10^1.0002 * 10 for acceleration, code 100040, held at 99999.
        KnownReading{2, 33936, "10000", 12.7, "1000.0 cm peak vertical displacement at PAS.HLZ"},
        KnownReading{0, 33937, "99999", 1.1 * std::log(99999.0),
                     "1021.2% G peak vertical acceleration at PAS.HLZ"},
        // Amplitude 0: value 0, code 0; index 0 for acceleration.
        KnownReading{0, 0, "00000", 0.0, "0.0% G peak vertical acceleration at PAS.HLZ"},
        KnownReading{1, 0, "00000", 0.0, "0.0 cm/sec peak vertical velocity at PAS.HLZ"}));

// Old-format messages against today's date.
struct OldCase {
    int64_t today;  // calendar seconds
    int day;
    int month;  // expected, 0-11
    int year;   // expected, since 1900
    int expected_day;
};
class OldFormat : public Decoders, public ::testing::WithParamInterface<OldCase> {};

TEST_P(OldFormat, MonthFromToday) {
    const OldCase& c = GetParam();
    clock.set_calendar_seconds(c.today);
    char m[64];
    std::snprintf(m, sizeof m, "453412-1730-%02d1215HA-123", c.day);
    EXPECT_EQ(run(m), 11);
    EXPECT_EQ(event().gmt.month, c.month);
    EXPECT_EQ(event().gmt.year, c.year);
    EXPECT_EQ(event().gmt.day, c.expected_day);
}

// A day two ahead of today is taken from the month before, one ahead from this month, but near the
// month's end a low day belongs to the next month. December and January also move the year. Day 31
// read on 1 May falls in April, which has 30 days, and so rolls over to 1 May.
INSTANTIATE_TEST_SUITE_P(
    Table, OldFormat,
    ::testing::Values(OldCase{1773100800, 12, 1, 126, 12},  // 2026-03-10: two ahead
                      OldCase{1773100800, 11, 2, 126, 11},  // one ahead
                      OldCase{1773100800, 1, 2, 126, 1},
                      OldCase{1774915200, 5, 3, 126, 5},     // 2026-03-31: next month
                      OldCase{1767571200, 20, 11, 125, 20},  // 2026-01-05: December
                      OldCase{1798675200, 2, 0, 127, 2},     // 2026-12-31: January
                      OldCase{1777593600, 31, 4, 126, 1}));  // 2026-05-01: 31 April

TEST_F(Decoders, OldFormatFields) {
    // 45 is magnitude 4.5, 3412 is 34 degrees 12 minutes or 34.2, and -1730 is 117 degrees 30
    // minutes west with the hundred left out. Then come day 30, 12:15, method H, version A and
    // number 123. The remark becomes the note and adds nothing to the count of 11.
    EXPECT_EQ(run("453412-1730-301215HA-123 remark text here"), 11);
    const QuakeEvent& e = event();
    EXPECT_EQ(e.kind, 'E');
    EXPECT_EQ(e.line_type, '0');
    EXPECT_EQ(id(), "123       ");
    EXPECT_DOUBLE_EQ(e.magnitude, 4.5);
    EXPECT_DOUBLE_EQ(e.latitude, 34.2);
    EXPECT_DOUBLE_EQ(e.longitude, -117.5);
    EXPECT_DOUBLE_EQ(e.depth, -9999.0);
    EXPECT_EQ(e.gmt.hour, 12);
    EXPECT_EQ(e.gmt.minute, 15);
    EXPECT_EQ(e.location_method, 'H');
    EXPECT_EQ(e.version, 'A');
    EXPECT_EQ(note(), "remark text here");
}

TEST_F(Decoders, OldFormatCounter) {
    EXPECT_EQ(run("-93412-1730-301215"), 8);
    // A message without a number gets a negative one from the counter in the state, which is
    // lowered before use: -1 for the first, -2 for the next.
    EXPECT_EQ(id(), "-1        ");
    EXPECT_DOUBLE_EQ(event().magnitude, 0.0);  // none given; 0.0 after the merge
    EXPECT_EQ(event().location_method, 0);
    EXPECT_EQ(run("453412-1730-301215H"), 9);
    EXPECT_EQ(id(), "-2        ");
    EXPECT_EQ(event().location_method, 'H');
    EXPECT_EQ(event().version, ' ');  // none given; the data file line has a blank
    // Starts the counter just before its end. -10000 is still given out, and the number after it
    // is -2, not -1.
    state.old_format_counter = -9999;
    run("453412-1730-301215");
    EXPECT_EQ(id(), "-10000    ");
    run("453412-1730-301215");
    EXPECT_EQ(id(), "-2        ");
    // After lowering to -50 the next number is -51, so a number already in use is not given out
    // again.
    lower_old_format_counter(state, -50);
    run("453412-1730-301215");
    EXPECT_EQ(id(), "-51       ");
}

TEST_F(Decoders, OldFormatRefusals) {
    // In order: the time is cut short, day 0, latitude 91 degrees, longitude 181 degrees, hour 25,
    // a bracket among the digits, and a text of another kind.
    for (const char* m :
         {"453412-1730-3012", "453412-1730-001215", "459112-1730-301215", "453412-8130-301215",
          "453412-1730-302515", "4534[2-1730-301215", "hello world"}) {
        EXPECT_EQ(run(m), 0) << m;
    }
    EXPECT_EQ(run("453412-1730-302400"), 8);  // hour 24 is taken
}

TEST_F(Decoders, ActivityMarksThePager) {
    // Such a message carries no event, so the result is 0 and its effect is seen in the pager
    // status. It needs the blank after the A and 12 characters; the same text with 11 or with an X
    // in place of the blank has no effect.
    EXPECT_EQ(run("A 1234567890"), 0);
    EXPECT_EQ(pager_status(), kPagerOk);
    // The status is shared by the whole program and not held in the fixture, so it is put back by
    // hand before a case that must leave it absent.
    pager_status_state() = PagerStatusState{};
    EXPECT_EQ(run("A 123456789"), 0);  // 11 characters: nothing
    EXPECT_EQ(pager_status(), kPagerAbsent);
    EXPECT_EQ(run("0-[123456789]0"), 0);
    EXPECT_EQ(pager_status(), kPagerOk);
    pager_status_state() = PagerStatusState{};
    EXPECT_EQ(run("AX1234567890"), 0);
    EXPECT_EQ(pager_status(), kPagerAbsent);
}

}  // namespace
}  // namespace kestra
