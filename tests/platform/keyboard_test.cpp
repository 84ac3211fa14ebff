// Keys, the headless screen's key scripts, PNG files and the speaker signals.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/headless_screen.h"
#include "platform/png.h"
#include "platform/speaker.h"

namespace kestra {
namespace {

// Scripts added to a headless screen are turned into key bytes that drain() reads back until
// key_waiting() says no, so a test compares whole byte sequences, with an extended key as 0
// followed by its scan code. The usual order is a KeyboardScope, then a screen, its script,
// open_screen() and the reads. Screen, clock and speaker are registered by pointer for the whole
// process, so each must be taken off before the local object behind it dies. The PNG tests go
// through files in the temporary folder, and the speaker tests read back the tones a recording
// speaker was given.
std::vector<int> drain() {
    std::vector<int> out;
    while (key_waiting()) out.push_back(read_key());
    return out;
}

struct ScriptCase {
    const char* script;
    std::vector<int> bytes;
};

// Closes the screen and puts the system clock back when a test body ends,
// also through a failed assertion, while the screen it registered still
// lives: declared after the screen, it goes before it.
struct ScreenCloser {
    ~ScreenCloser() {
        close_screen();
        set_clock(nullptr);
    }
};

// The screen belongs to the fixture: it is still open when TearDown closes
// it, so it must outlive the test body.
class KeyScriptTest : public ::testing::TestWithParam<ScriptCase> {
  protected:
    void TearDown() override { close_screen(); }
    // Members die in reverse order, so the screen goes first and the keyboard scope outlives it.
    KeyboardScope keyboard_;
    HeadlessScreen screen;
};

TEST_P(KeyScriptTest, DeliversTheDosBytes) {
    ASSERT_TRUE(screen.add_script(GetParam().script));
    ASSERT_TRUE(open_screen(0x12, &screen));
    EXPECT_EQ(drain(), GetParam().bytes);
    // An empty key queue alone would not show this: a script still held at a wait also leaves
    // nothing to read.
    EXPECT_TRUE(screen.script_done());
}

// Plain keys give one byte and extended ones two, so <F1> reads as 0, 59. Shift-Tab is extended
// although Tab is the single byte 9, and Ctrl-A is the single byte 1. Since '<' opens a key name,
// the character itself has to be written <lt>.
INSTANTIATE_TEST_SUITE_P(Keys, KeyScriptTest,
                         ::testing::Values(ScriptCase{"aZ1 ", {'a', 'Z', '1', ' '}},
                                           ScriptCase{"<Esc><Tab><Enter><BS>", {27, 9, 13, 8}},
                                           ScriptCase{"<F1><S-Tab><Home><Up><PgUp>",
                                                      {0, 59, 0, 15, 0, 71, 0, 72, 0, 73}},
                                           ScriptCase{"<Left><Right><End><Down><PgDn><Del>",
                                                      {0, 75, 0, 77, 0, 79, 0, 80, 0, 81, 0, 83}},
                                           ScriptCase{"<A-a><A-z><A-q><A-m><A-1><A-0>",
                                                      {0, 30, 0, 44, 0, 16, 0, 50, 0, 120, 0, 129}},
                                           ScriptCase{"<F10><C-a><lt>", {0, 68, 1, '<'}}));

// Alt with every letter: the scan code of the letter's key on the PC
// keyboard, row by row (Q..P from 16, A..L from 30, Z..M from 44), in both
// cases; as a headless script key too.
TEST(AltLetters, GiveTheScanCodeOfTheirKey) {
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const int first[] = {16, 30, 44};
    int seen = 0;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i]; ++i) {
            const char c = rows[r][i];
            // The code is the row's first code plus the place in the row: 'd' is third in the
            // second row, so 30 + 2 = 32.
            const int want = first[r] + i;
            EXPECT_EQ(keys::alt_letter_scan(c), want) << c;
            EXPECT_EQ(keys::alt_letter_scan(static_cast<char>(c - 'a' + 'A')), want) << c;
            // Each letter gets a keyboard and screen of its own, so no byte left by one letter can
            // reach the next. The closer is declared last and therefore runs first, also when an
            // assertion leaves the loop early.
            KeyboardScope keyboard;
            HeadlessScreen screen;
            ScreenCloser closer;
            ASSERT_TRUE(screen.add_script(std::string("<A-") + c + ">"));
            ASSERT_TRUE(open_screen(0x12, &screen));
            EXPECT_EQ(drain(), (std::vector<int>{0, want})) << c;
            close_screen();
            ++seen;
        }
    // The rows hold 10 + 9 + 7 letters; the count shows that none was left out of the table.
    EXPECT_EQ(seen, 26);
    // 0 stands for "not a letter". Alt-1 still has a code as a script key (120), but it does not
    // come from this function.
    EXPECT_EQ(keys::alt_letter_scan('1'), 0);
}

TEST(KeyScriptErrors, AreRefusedWithAReason) {
    HeadlessScreen screen;
    std::string why;
    // The two good keys before the bad name must not be kept either: a script is taken whole or
    // not at all.
    EXPECT_FALSE(screen.add_script("ab<Nope>", &why));
    EXPECT_NE(why.find("Nope"), std::string::npos);
    EXPECT_FALSE(screen.add_script("<wait x>", &why));
    EXPECT_FALSE(screen.add_script("<Esc", &why));
    EXPECT_TRUE(screen.script_done());  // nothing was added
}

TEST(KeyScriptFile, LinesJoinAndAMissingFileIsRefused) {
    KeyboardScope keyboard;
    const std::string file = (std::filesystem::temp_directory_path() / "kestra_keys.txt").string();
    FILE* f = std::fopen(file.c_str(), "wb");
    // Line ends, with or without a carriage return, only separate the parts of the script and give
    // no Enter key (13).
    std::fputs("ab\r\n<Esc>\nc\n", f);
    std::fclose(f);
    HeadlessScreen screen;
    ScreenCloser closer;
    ASSERT_TRUE(screen.add_script_file(file));
    ASSERT_TRUE(open_screen(0x12, &screen));
    EXPECT_EQ(drain(), (std::vector<int>{'a', 'b', 27, 'c'}));
    close_screen();
    std::filesystem::remove(file);
    std::string why;
    EXPECT_FALSE(screen.add_script_file(file, &why));
    EXPECT_NE(why.find("cannot read"), std::string::npos);
}

TEST(KeyScriptTiming, KeysAfterAWaitArriveLater) {
    KeyboardScope keyboard;
    FakeClock fake(1000, 5000);
    // The fake clock is set before the screen opens, so the script's wait is measured on it from
    // the start.
    set_clock(&fake);
    HeadlessScreen screen;
    ScreenCloser closer;
    ASSERT_TRUE(screen.add_script("a<wait 500>b"));
    ASSERT_TRUE(open_screen(0x12, &screen));
    EXPECT_EQ(drain(), (std::vector<int>{'a'}));
    // The wait is exact to the millisecond: at 499 'b' is still held back, at 500 it arrives.
    fake.advance_ms(499);
    EXPECT_FALSE(key_waiting());
    fake.advance_ms(1);
    EXPECT_EQ(drain(), (std::vector<int>{'b'}));
    close_screen();
    set_clock(nullptr);
}

TEST(KeyScriptBreak, RecordsABreakInsteadOfAKey) {
    KeyboardScope keyboard;
    HeadlessScreen screen;
    ScreenCloser closer;
    ASSERT_TRUE(screen.add_script("<C-c>x"));
    ASSERT_TRUE(open_screen(0x12, &screen));
    // Ctrl-C puts no byte in the queue, not even a 3, and the key after it still arrives. The
    // break is kept apart from the keys and stays recorded until clear_break().
    EXPECT_EQ(drain(), (std::vector<int>{'x'}));
    EXPECT_TRUE(break_recorded());
    clear_break();
    EXPECT_FALSE(break_recorded());
    close_screen();
}

// Only the keys typed before the mark go, and an extended key goes whole.
TEST(Keyboard, DiscardBeforeAMarkKeepsTheKeysTypedSince) {
    KeyboardScope keyboard;
    push_key('a');
    push_extended_key(keys::kDown);
    // Three bytes lie before the mark: 'a', then 0 and the code of Down. Discarding must take all
    // three, or a lone scan code would later be read as a key.
    const uint64_t mark = key_mark();
    push_extended_key(keys::kUp);
    push_key('q');
    discard_keys_before(mark);
    ASSERT_TRUE(key_waiting());
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(read_key(), keys::kUp);
    EXPECT_EQ(read_key(), 'q');
    EXPECT_FALSE(key_waiting());
    discard_keys_before(key_mark());  // nothing waits: nothing happens
    push_key('y');
    discard_keys_before(mark);  // typed after the mark: it stays
    EXPECT_EQ(read_key(), 'y');
}

TEST(Keyboard, DiscardDropsTypeAhead) {
    KeyboardScope keyboard;
    push_key('a');
    push_extended_key(72);
    discard_keys();
    EXPECT_FALSE(key_waiting());
}

TEST(HeadlessSnapshot, IsWrittenAfterTheEarlierKeysAreRead) {
    KeyboardScope keyboard;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestra_snap_test";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "s.png").string();
    std::filesystem::remove(file);
    HeadlessScreen screen;
    ScreenCloser closer;
    ASSERT_TRUE(screen.add_script("k<snap " + file + ">"));
    ASSERT_TRUE(open_screen(0x12, &screen));
    // The waiting 'k' holds the script at the snapshot, so asking for keys does not write the file
    // yet.
    EXPECT_TRUE(key_waiting());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(read_key(), 'k');
    screen_painter().set_colour(4);
    screen_painter().set_pixel(3, 2);
    // This call does the work: with 'k' read, looking for the next key runs the snapshot. The
    // pixel was drawn just before, so finding it in the file shows that the picture is of this
    // moment and not of the time the script was added.
    EXPECT_FALSE(key_waiting());
    ASSERT_TRUE(std::filesystem::exists(file));
    Surface back;
    ASSERT_TRUE(read_png(file, back));
    EXPECT_EQ(back.at(3, 2), 4);
    close_screen();
    std::filesystem::remove_all(dir);
}

TEST(Png, RoundTripKeepsIndicesAndPalette) {
    Surface s;
    init_surface(s, 17, 5, 16);
    // The pixels run through all 16 colour indices, so a lost or swapped index shows.
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<uint8_t>(i % 16);
    set_palette_entry(s, 0, {0, 42, 42});
    set_palette_entry(s, 14, {63, 63, 21});
    const std::string file =
        (std::filesystem::temp_directory_path() / "kestra_png_test.png").string();
    ASSERT_TRUE(write_png(file, s));
    Surface back;
    ASSERT_TRUE(read_png(file, back));
    EXPECT_EQ(back.width, 17);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.pixels, s.pixels);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back.palette[static_cast<size_t>(i)], s.palette[static_cast<size_t>(i)]);
    std::filesystem::remove(file);
}

TEST(Png, BadFilesAreRefused) {
    Surface back;
    EXPECT_FALSE(read_png("/nonexistent/x.png", back));
    const std::string file =
        (std::filesystem::temp_directory_path() / "kestra_png_bad.png").string();
    FILE* f = std::fopen(file.c_str(), "wb");
    // The eight signature bytes are right and only what follows is junk, so a reader that checked
    // the signature alone would accept this file.
    std::fputs("\x89PNG\r\n\x1a\nnot really", f);
    std::fclose(f);
    EXPECT_FALSE(read_png(file, back));
    std::filesystem::remove(file);
    Surface empty;
    // The path can be written here; it is the surface without a picture that is refused.
    EXPECT_FALSE(write_png(file, empty));
    EXPECT_FALSE(write_png("/nonexistent/dir/x.png", back));
}

struct SignalCase {
    int kind;
    // Divisors of the PC timer's 1193182 Hz: 900 gives about 1325.8 Hz, and a larger divisor gives
    // a lower tone.
    std::vector<int> start_divisors;  // of each tone, in order
    int total_ms;
};

class SignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalTest, PlaysTheTones) {
    RecordingSpeaker rec;
    set_speaker(&rec);
    sound_signal(GetParam().kind);
    // The recorder is a local object, so it is taken off before an assertion can end the test and
    // leave a dangling pointer behind.
    set_speaker(nullptr);
    // The loop indexes both lists by the same i, so unequal lengths must stop the test here.
    ASSERT_EQ(rec.played.size(), GetParam().start_divisors.size());
    int total = 0;
    for (size_t i = 0; i < rec.played.size(); ++i) {
        EXPECT_NEAR(rec.played[i].start_hz, 1193182.0 / GetParam().start_divisors[i], 1e-9);
        total += rec.played[i].duration_ms;
    }
    EXPECT_EQ(total, GetParam().total_ms);
}

// Kinds 0 and 4 lie outside the known signals and play nothing, rather than fail.
INSTANTIATE_TEST_SUITE_P(Kinds, SignalTest,
                         ::testing::Values(SignalCase{1, {900}, 3},
                                           SignalCase{2, {2700, 2699, 1800, 2700}, 340},
                                           SignalCase{3, {800, 1200}, 110}, SignalCase{0, {}, 0},
                                           SignalCase{4, {}, 0}));

TEST(Signal, ErrorSweepRisesToDivisor1800) {
    RecordingSpeaker rec;
    set_speaker(&rec);
    sound_signal(kSignalError);
    set_speaker(nullptr);
    ASSERT_EQ(rec.played.size(), 4u);
    EXPECT_NEAR(rec.played[1].end_hz, 1193182.0 / 1800, 1e-9);
    // The divisor falls from 2699 to 1800, so the pitch rises, from about 442 to 663 Hz.
    EXPECT_GT(rec.played[1].end_hz, rec.played[1].start_hz);
}

// The sweep steps the timer divisor down evenly: halfway through, the
// divisor is halfway from 2699 to 1800.
struct SweepPoint {
    double fraction;
    double divisor;
};

class ErrorSweepTest : public ::testing::TestWithParam<SweepPoint> {};

TEST_P(ErrorSweepTest, DivisorFallsEvenly) {
    RecordingSpeaker rec;
    set_speaker(&rec);
    sound_signal(kSignalError);
    set_speaker(nullptr);
    ASSERT_EQ(rec.played.size(), 4u);
    // Even steps in the divisor are not even steps in pitch. Halfway, the divisor is 2699 - 899 /
    // 2 = 2249.5, about 530.4 Hz; a straight line between the two end frequencies would give about
    // 552.5 Hz and fail.
    EXPECT_NEAR(tone_hz_at(rec.played[1], GetParam().fraction), 1193182.0 / GetParam().divisor,
                1e-6);
}

INSTANTIATE_TEST_SUITE_P(Points, ErrorSweepTest,
                         ::testing::Values(SweepPoint{0.0, 2699}, SweepPoint{0.25, 2474.25},
                                           SweepPoint{0.5, 2249.5}, SweepPoint{0.75, 2024.75},
                                           SweepPoint{1.0, 1800}));

TEST(Signal, SteadyToneKeepsItsFrequency) {
    const ToneSegment t{1193182.0 / 900, 1193182.0 / 900, 3};
    EXPECT_DOUBLE_EQ(tone_hz_at(t, 0.5), 1193182.0 / 900);
}

// A speaker never holds its caller: tones are queued behind what still
// sounds and play on the clock.
TEST(Signal, APacedSpeakerQueuesOnTheClockAndReturnsAtOnce) {
    FakeClock fake(1700000000, 5000);
    set_clock(&fake);
    PacedSpeaker rec;
    set_speaker(&rec);
    sound_signal(kSignalError);
    EXPECT_EQ(rec.queued_ms(), 340);
    fake.advance_ms(100);
    EXPECT_EQ(rec.queued_ms(), 240);
    sound_signal(kSignalClick);  // after the sweep, not over it
    // A tone starts at the end of the queue or at the present time, whichever is later. The clock
    // stands at 5100 but the sweep lasts until 5340, so the click waits for that.
    EXPECT_EQ(rec.started_ms.back(), 5000 + 340);
    rec.hush();
    EXPECT_EQ(rec.queued_ms(), 0);
    fake.advance_ms(1000);
    sound_signal(kSignalClick);  // a silent speaker starts at once
    // The clock went from 5100 to 6100 with the queue empty, so the click starts at the present
    // time and its 3 ms are all that is queued.
    EXPECT_EQ(rec.started_ms.back(), 6100);
    EXPECT_EQ(rec.queued_ms(), 3);
    set_speaker(nullptr);
    set_clock(nullptr);
}

TEST(Signal, WithoutASpeakerIsSilent) {
    set_speaker(nullptr);
    // Reaching the next line is the whole test: with no speaker set, the signal must not go
    // through the null pointer.
    sound_signal(kSignalError);  // returns at once, no error
    SUCCEED();
}

}  // namespace
}  // namespace kestra
