/*
 * Runs argument lists through apply_command_line and checks the status, the message and what
 * changed. Options for the list settings, the data file and the archive are applied to those
 * objects directly, while the others go to a CommandLineOptions hook, played here by Recorder.
 * Arguments are taken from left to right, and the first refused one ends the run with status 2.
 * The last tables check the number readers, which take a leading number and ignore what follows
 * it.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/list_file.h"
#include "core/list_settings.h"

#include "tests/support/scratch_dir.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

// Records what the command line hands to the higher layers, and refuses
// what a test asks it to.
struct Recorder final : CommandLineOptions {
    std::vector<CommandLineOption> applied;
    bool refuse = false;
    std::string path;
    // The option is recorded before the refusal, so a test that sets refuse can still see what was
    // handed over.
    bool apply(const CommandLineOption& option) override {
        applied.push_back(option);
        return !refuse;
    }
    void program_path(const std::string& p) override { path = p; }
};

// The targets are members and keep their values between calls of run within one test. A test that
// calls run twice must clear what it wants to check afresh.
class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testsupport::scratch_dir("kestra_cmdline_");
        // Names are relative: a separate argument that begins with "/" is
        // read as the next option.
        saved_cwd_ = fs::current_path();
        // The working directory belongs to the whole process, so the old one is saved first and
        // TearDown returns to it.
        fs::current_path(dir_);
        fs::create_directories("folder");
        ini_ = "my.ini";
        dat_ = "my.dat";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test opens it.
        std::ofstream(ini_) << "[title]\nX\n";
        std::ofstream(dat_) << "";
    }
    void TearDown() override {
        // With an error_code these calls report failure without throwing. The working directory is
        // left first, because some systems refuse to remove the current one.
        std::error_code ec;
        fs::current_path(saved_cwd_, ec);
        fs::remove_all(dir_, ec);
    }
    // Puts the program's own path in front, as argument 0. The argv pointers refer to the strings
    // in args, so the vector must be complete before they are taken and must not change
    // afterwards. No null pointer ends the array; the count alone limits it.
    CommandLineOutcome run(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/local/bin/kestra");
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        CommandLineTargets to{&settings, &data, &archive, others_ ? &recorder_ : nullptr};
        return apply_command_line(static_cast<int>(argv.size()), argv.data(), to);
    }
    // What the command line sets: the list's settings, the data file, the
    // archiving, and the options of the layers above (recorded).
    ListSettings settings;
    DataFile data;
    Archive archive;
    Recorder recorder_;
    // When false, run passes a null hook, as for a program without the higher layers.
    bool others_ = true;
    fs::path dir_;
    fs::path saved_cwd_;
    std::string ini_;
    std::string dat_;
};

// The argument is quoted as the user typed it, with its slash and its case unchanged.
std::string not_recognized(const std::string& argument) {
    return "\"" + argument + "\": Command not recognized.\nProgram terminated.\n";
}

// Options the higher layers apply: each argument and what it hands over.
struct HandedCase {
    // An option uses real, integer or text as its kind needs, and the rest must stay at zero or
    // empty. has_settings tells whether a settings text came with a port, so that "/COM3" can be
    // told from a port with settings.
    const char* argument;
    OptionKind kind;
    double real;
    int64_t integer;
    const char* text;
    bool has_settings;
    friend std::ostream& operator<<(std::ostream& o, const HandedCase& c) {
        return o << c.argument;
    }
};

class HandedOptions : public CommandLineTest, public ::testing::WithParamInterface<HandedCase> {};

TEST_P(HandedOptions, HandsTheValueToTheOwner) {
    const HandedCase& c = GetParam();
    CommandLineOutcome outcome = run({c.argument});
    EXPECT_EQ(outcome.status, 0) << outcome.message;
    // Exactly one option must arrive; without this stop the index below could reach past an empty
    // vector.
    ASSERT_EQ(recorder_.applied.size(), 1u);
    const CommandLineOption& o = recorder_.applied[0];
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_DOUBLE_EQ(o.real, c.real);
    EXPECT_EQ(o.integer, c.integer);
    EXPECT_EQ(o.text, c.text);
    EXPECT_EQ(o.has_settings, c.has_settings);
}

// Ports count from 0, so COM2 is 1, and COMX without a digit is -1. COM12:9600 gives 11 but no
// settings. PL takes hours and hands over seconds: 6 becomes 21600. R75 is passed both as 75 and
// as 0.75. Video modes are read as hexadecimal, so V12 is 0x12. Letters are matched in either
// case, and some options accept further text, such as NOEDIT for NOE.
INSTANTIATE_TEST_SUITE_P(
    Table, HandedOptions,
    ::testing::Values(HandedCase{"/A7.5", OptionKind::alarm_magnitude, 7.5, 0, "", false},
                      HandedCase{"/A12", OptionKind::alarm_magnitude, 12.0, 0, "", false},
                      HandedCase{"/a0.25x", OptionKind::alarm_magnitude, 0.25, 0, "", false},
                      HandedCase{"/COM2:9600", OptionKind::port, 0, 1, "9600", true},
                      HandedCase{"/com1:9600,E,7,1", OptionKind::port, 0, 0, "9600,E,7,1", true},
                      HandedCase{"/COM3", OptionKind::port, 0, 2, "", false},
                      HandedCase{"/COMX", OptionKind::port, 0, -1, "", false},
                      HandedCase{"/COM12:9600", OptionKind::port, 0, 11, "", false},
                      HandedCase{"/D45", OptionKind::alarm_duration, 0, 45, "", false},
                      HandedCase{"/D-1", OptionKind::alarm_duration, 0, -1, "", false},
                      HandedCase{"/DX", OptionKind::alarm_duration, 0, 0, "", false},
                      HandedCase{"/KM", OptionKind::distance_km, 0, 0, "", false},
                      HandedCase{"/km", OptionKind::distance_km, 0, 0, "", false},
                      HandedCase{"/MSG", OptionKind::raw_log, 0, 0, "", false},
                      HandedCase{"/msg", OptionKind::raw_log, 0, 0, "", false},
                      HandedCase{"/NOE", OptionKind::edit_off, 0, 0, "", false},
                      HandedCase{"/NOEDIT", OptionKind::edit_off, 0, 0, "", false},
                      HandedCase{"/noa", OptionKind::alarm_off, 0, 0, "", false},
                      HandedCase{"/NOC", OptionKind::no_pager, 0, 0, "", false},
                      HandedCase{"/NOM", OptionKind::menu_bar_off, 0, 0, "", false},
                      HandedCase{"/NOQ", OptionKind::quit_off, 0, 0, "", false},
                      HandedCase{"/nofcs", OptionKind::checksum_off, 0, 0, "", false},
                      HandedCase{"/NOFxyz", OptionKind::checksum_off, 0, 0, "", false},
                      HandedCase{"/NOGA", OptionKind::ground_motion_alarm_off, 0, 0, "", false},
                      HandedCase{"/PL6", OptionKind::silence_limit, 0, 6 * 3600, "", false},
                      HandedCase{"/PL0", OptionKind::silence_limit, 0, 0, "", false},
                      HandedCase{"/plus2", OptionKind::silence_limit, 0, 0, "", false},
                      HandedCase{"/R75", OptionKind::aspect_factor, 0.75, 75, "", false},
                      HandedCase{"/R100", OptionKind::aspect_factor, 1.0, 100, "", false},
                      HandedCase{"/SA2000", OptionKind::blank_delay, 0, 2000, "", false},
                      HandedCase{"/SA0", OptionKind::blank_delay, 0, 0, "", false},
                      HandedCase{"/V12", OptionKind::video_mode, 0, 0x12, "", false},
                      HandedCase{"/V102", OptionKind::video_mode, 0, 0x102, "", false},
                      HandedCase{"/v0e", OptionKind::video_mode, 0, 0x0E, "", false}));

// Arguments that are not recognized: status 2 and the message.
class RefusedArguments : public CommandLineTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedArguments, EndWithStatusTwo) {
    CommandLineOutcome outcome = run({GetParam()});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message, not_recognized(GetParam()));
    EXPECT_TRUE(recorder_.applied.empty());
}

// KM, MSG and ARC allow nothing after them, unlike NOE or NOF. A and M need a number that does not
// start with a minus sign, although D accepts -1. An argument without a slash is refused too, as
// is an empty one.
INSTANTIATE_TEST_SUITE_P(Table, RefusedArguments,
                         ::testing::Values("/NO", "/N", "/NOX", "/KMX", "/K", "/ARCHIVE", "/A",
                                           "/AX", "/A-1", "/MX", "/M", "/MSGX", "/M-1", "/CO", "/X",
                                           "/Q", "/B", "/", "", "NOA", "-NOA", "/P6", "/S10",
                                           "/ZZ"));

// These three options act on the settings and the archive directly, so the hook sees none of them.
// The magnitude 3.44 is stored as 3.4.
TEST_F(CommandLineTest, CoreSettingsAreApplied) {
    EXPECT_EQ(run({"/ARC", "/H-1", "/M3.44"}).status, 0);
    EXPECT_TRUE(archive.enabled);
    EXPECT_EQ(settings.history_days, -1);
    EXPECT_DOUBLE_EQ(settings.minimum_magnitude, 3.4);
    EXPECT_TRUE(recorder_.applied.empty());
}

TEST_F(CommandLineTest, MinimumMagnitudeRoundsToTenths) {
    struct Case {
        const char* argument;
        double expected;
    };
    for (const Case& c : {Case{"/M3.45", 3.5}, Case{"/M3.46", 3.5}, Case{"/M3.44", 3.4},
                          Case{"/M12", 9.9}, Case{"/M0", 0.0}, Case{"/M4x", 4.0}}) {
        // Starting from fresh settings keeps a value left by the previous case from passing as the
        // result of this one.
        settings = ListSettings{};
        // Halves round up, so 3.45 becomes 3.5. Values above the range are held at 9.9, and the x
        // in "4x" is ignored.
        EXPECT_EQ(run({c.argument}).status, 0);
        EXPECT_NEAR(settings.minimum_magnitude, c.expected, 1e-9) << c.argument;
    }
}

// Nothing is rolled back: /H3 and /NOA keep their effect. Reading stops at /X, so /H9 is not
// reached and the history stays at 3 days.
TEST_F(CommandLineTest, OptionsBeforeARefusedOneStayInEffect) {
    CommandLineOutcome outcome = run({"/H3", "/NOA", "/X", "/H9"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message, not_recognized("/X"));
    EXPECT_EQ(settings.history_days, 3);
    ASSERT_EQ(recorder_.applied.size(), 1u);
    EXPECT_EQ(recorder_.applied[0].kind, OptionKind::alarm_off);
}

TEST_F(CommandLineTest, ConfigurationFileFromTheSameOrTheNextArgument) {
    EXPECT_EQ(run({"/I" + ini_}).status, 0);
    ASSERT_EQ(recorder_.applied.size(), 1u);
    EXPECT_EQ(recorder_.applied[0].kind, OptionKind::configuration_file);
    EXPECT_EQ(recorder_.applied[0].text, ini_);

    // The recorder adds to its list on every run, so the earlier entry has to go before the next
    // count.
    recorder_.applied.clear();
    // With a bare /i the following argument is used up as the name, and reading goes on after it,
    // so /NOA still counts as an option of its own.
    EXPECT_EQ(run({"/i", ini_, "/NOA"}).status, 0);
    ASSERT_EQ(recorder_.applied.size(), 2u);
    EXPECT_EQ(recorder_.applied[0].text, ini_);
    EXPECT_EQ(recorder_.applied[1].kind, OptionKind::alarm_off);
}

TEST_F(CommandLineTest, ConfigurationFileThatCannotBeRead) {
    std::string missing = "none.ini";
    CommandLineOutcome outcome = run({"/I" + missing});
    EXPECT_EQ(outcome.status, 2);
    // The reason comes from strerror, so the expected text follows the wording of the C library in
    // use. This message has a line break after the colon; the one for the list file has none.
    EXPECT_EQ(outcome.message,
              "Error: INI file \"" + missing + "\": \n" + std::strerror(ENOENT) + "\n");

    // A folder exists but is no file to read.
    outcome = run({"/I", "folder"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message,
              std::string("Error: INI file \"folder\": \n") + std::strerror(EISDIR) + "\n");

    // An absolute path joined to the letter is a name.
    outcome = run({"/I" + (dir_ / "none.ini").string()});
    EXPECT_EQ(outcome.message, "Error: INI file \"" + (dir_ / "none.ini").string() + "\": \n" +
                                   std::strerror(ENOENT) + "\n");

    // Followed by an option, /I has an empty name; that option is not taken.
    outcome = run({"/I", "/NOA"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message,
              std::string("Error: INI file \"\": \n") + std::strerror(ENOENT) + "\n");
    EXPECT_TRUE(recorder_.applied.empty());

    // At the end of the arguments the name is empty too.
    EXPECT_EQ(run({"/I"}).status, 2);
}

// A successful /L sets the name of the data file. A failed one leaves the earlier name in place,
// which is checked after /L meets another option and finds an empty name.
TEST_F(CommandLineTest, ListDataFile) {
    EXPECT_EQ(run({"/L", dat_}).status, 0);
    EXPECT_EQ(data.data_file_name(), dat_);

    CommandLineOutcome outcome = run({"/L", "/NOA"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message,
              std::string("Error: List file \"\": ") + std::strerror(ENOENT) + "\n");
    EXPECT_EQ(data.data_file_name(), dat_);

    // A folder is no list file to write to.
    outcome = run({"/L", "folder"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message,
              std::string("Error: List file \"folder\": ") + std::strerror(EISDIR) + "\n");

    // An absolute path begins with a slash, so it is joined to the letter; as a separate argument
    // it would be read as an option.
    std::string missing = (dir_ / "none.dat").string();
    outcome = run({"/L" + missing});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message,
              "Error: List file \"" + missing + "\": " + std::strerror(ENOENT) + "\n");
}

// The hook decides whether a value is acceptable, and the message depends on the kind of option. A
// refused aspect factor is reported by its number alone, a video mode gets its own line followed
// by the general message, and a port gets only the general one.
TEST_F(CommandLineTest, RefusedAspectFactorAndVideoModeMessages) {
    recorder_.refuse = true;
    CommandLineOutcome outcome = run({"/R10001"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message, "Error: \"10001\": Invalid aspect ratio.\n");

    outcome = run({"/V7"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message,
              "\"/V7\": Sorry, that video mode is not supported.\n" + not_recognized("/V7"));

    // A port settings text the pager link refuses.
    outcome = run({"/COM1:9601"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message, not_recognized("/COM1:9601"));
}

// The program path is handed over even when there are no options. A count of 0 with a null argv
// and no targets at all must also succeed.
TEST_F(CommandLineTest, NoArgumentsChangeNothing) {
    EXPECT_EQ(run({}).status, 0);
    EXPECT_EQ(recorder_.path, "/usr/local/bin/kestra");
    EXPECT_TRUE(recorder_.applied.empty());
    EXPECT_EQ(apply_command_line(0, nullptr, {}).status, 0);
}

// With no hook there is nobody to refuse a value, so even /V7, which is refused above through the
// recorder, ends with status 0.
TEST_F(CommandLineTest, WithoutAHookHigherOptionsAreAcceptedHeadless) {
    others_ = false;
    EXPECT_EQ(run({"/R0", "/V7", "/NOA"}).status, 0);
}

// Shared by the decimal and the hexadecimal table. The text is printed in quotes so that an empty
// or blank one can be seen in a failure.
struct IntegerCase {
    const char* text;
    int32_t expected;
    friend std::ostream& operator<<(std::ostream& o, const IntegerCase& c) {
        return o << '"' << c.text << '"';
    }
};

class LenientIntegers : public ::testing::TestWithParam<IntegerCase> {};
TEST_P(LenientIntegers, ReadAsTheRuntimeDoes) {
    EXPECT_EQ(lenient_integer(GetParam().text), GetParam().expected);
}
// Leading blanks and a sign are accepted, and text without digits gives 0. Numbers too large for
// 32 bits stop at the nearest limit and do not wrap. The lowest value is written as a subtraction
// because 2147483648 does not fit in an int.
INSTANTIATE_TEST_SUITE_P(Table, LenientIntegers,
                         ::testing::Values(IntegerCase{"12", 12}, IntegerCase{"  -12abc", -12},
                                           IntegerCase{"+7", 7}, IntegerCase{"", 0},
                                           IntegerCase{"abc", 0}, IntegerCase{"-", 0},
                                           IntegerCase{"\t3", 3},
                                           IntegerCase{"99999999999999999999", 2147483647},
                                           IntegerCase{"-99999999999", -2147483647 - 1}));

class LenientHexadecimals : public ::testing::TestWithParam<IntegerCase> {};
TEST_P(LenientHexadecimals, ReadAsTheRuntimeDoes) {
    EXPECT_EQ(lenient_hexadecimal(GetParam().text), GetParam().expected);
}
// The 0x prefix is optional, and on its own it gives 0. Too many digits stop at 2147483647, the
// same upper limit as for decimal text.
INSTANTIATE_TEST_SUITE_P(Table, LenientHexadecimals,
                         ::testing::Values(IntegerCase{"12", 0x12}, IntegerCase{"0x13", 0x13},
                                           IntegerCase{"102", 0x102}, IntegerCase{"0E", 0x0E},
                                           IntegerCase{"g", 0}, IntegerCase{"0x", 0},
                                           IntegerCase{"fffffffffff", 2147483647}));

struct RealCase {
    const char* text;
    double expected;
    friend std::ostream& operator<<(std::ostream& o, const RealCase& c) {
        return o << '"' << c.text << '"';
    }
};
class LenientReals : public ::testing::TestWithParam<RealCase> {};
TEST_P(LenientReals, ReadOnlyTheDecimalForm) {
    EXPECT_DOUBLE_EQ(lenient_real(GetParam().text), GetParam().expected);
}
// An exponent without digits is dropped, so "1e+" reads as 1. The words inf and nan and the
// hexadecimal form, which strtod would accept, give 0 here; "0x10" yields only its leading zero.
INSTANTIATE_TEST_SUITE_P(Table, LenientReals,
                         ::testing::Values(RealCase{"3.45", 3.45}, RealCase{" -1.5e2x", -150.0},
                                           RealCase{".5", 0.5}, RealCase{"5.", 5.0},
                                           RealCase{"1e", 1.0}, RealCase{"1e+", 1.0},
                                           RealCase{".", 0.0}, RealCase{"-", 0.0},
                                           RealCase{"inf", 0.0}, RealCase{"nan", 0.0},
                                           RealCase{"0x10", 0.0}, RealCase{"", 0.0},
                                           RealCase{"36.66666667", 36.66666667}));

}  // namespace
}  // namespace kestra
