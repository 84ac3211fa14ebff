// The tools' command-line reader.
#include "core/long_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kestra {
namespace {

// Reads every argument as the tools do: "--flag" takes no value, every
// other "--name" takes one.  Returns "name=value" pieces and the messages.
std::string read_all(std::vector<const char*> args, std::string& told) {
    // The reader gets an argv-shaped array, so slot 0 has to hold a program name; without it the
    // first real argument would sit there. The vector is passed by value, so the caller's
    // c.args[0] is still the first argument when a failure prints it.
    args.insert(args.begin(), "tool");
    std::ostringstream err;
    LongOptions o(static_cast<int>(args.size()), args.data(), "tool", err);
    std::string seen;
    // Ends when the arguments run out or at the first failure. Pieces read before a failure stay
    // in seen, and the message is left in err.
    while (o.next()) {
        std::string value;
        // Tested before the general "--" prefix, which "--flag" would match too, and then it would
        // swallow the next argument.
        if (o.name() == "--flag") {
            if (!o.no_value()) break;
            seen += "flag ";
        } else if (o.name().rfind("--", 0) == 0) {
            if (!o.take_value(value)) break;
            seen += o.name() + "=" + value + " ";
        } else {
            o.unrecognized();
            break;
        }
    }
    told = err.str();
    return seen;
}

TEST(LongOptions, ValuesSeparateOrJoinedAndTheirMessages) {
    struct Case {
        std::vector<const char*> args;
        const char* seen;
        const char* told;
    };
    // Only the first '=' splits a name from its value, so "--out=x=y" gives the value "x=y". A
    // refused flag is reported by name alone, an unrecognized argument as it was typed, "=1"
    // included.
    const Case cases[] = {
        {{"--data", "a.dat", "--flag", "--out=x=y"}, "--data=a.dat flag --out=x=y ", ""},
        {{"--data", "--flag"}, "--data=--flag ", ""},  // the next argument is the value
        {{"--data="}, "--data= ", ""},                 // an empty value is a value
        {{"--data"}, "", "tool: option '--data' requires an argument\n"},
        {{"--flag=1"}, "", "tool: option '--flag' doesn't allow an argument\n"},
        {{"-x=1"}, "", "tool: unrecognized option '-x=1'\n"},
        {{"file.txt"}, "", "tool: unrecognized option 'file.txt'\n"},
    };
    for (const Case& c : cases) {
        std::string told;
        EXPECT_EQ(read_all(c.args, told), c.seen) << c.args[0];
        EXPECT_EQ(told, c.told) << c.args[0];
    }
}

TEST(LongOptions, NumbersAreWholeAndFinite) {
    double v = 0;
    EXPECT_TRUE(read_option_number("4.5", v));
    EXPECT_EQ(v, 4.5);
    EXPECT_TRUE(read_option_number("-1e1", v));
    EXPECT_EQ(v, -10.0);
    EXPECT_TRUE(read_option_number(" 32", v));  // "W, S, E, N" with blanks reads
    for (const char* bad : {"", "4 ", "4.5x", "nan", "inf", "-infinity", "1e999"})
        EXPECT_FALSE(read_option_number(bad, v)) << bad;
}

TEST(LongOptionsTest, WholeNumbersWithinTheirRange) {
    int64_t n = 0;
    // Both ends of the range belong to it: 1 and 86400 are read here, while 0 and 86401 are
    // refused below.
    for (const auto& [text, want] : std::vector<std::pair<const char*, int64_t>>{
             {"1", 1}, {"86400", 86400}, {"+60", 60}, {" 7", 7}}) {
        EXPECT_TRUE(read_option_whole_number(text, 1, 86400, n)) << text;
        EXPECT_EQ(n, want) << text;
    }
    // The loop above left 7 in n. Setting 5 lets the last check show that no refused text, not
    // even one with leading digits such as "7s", wrote to it.
    n = 5;
    for (const char* bad :
         {"", "0", "86401", "-1", "7 ", "7s", "1.5", "0x10", "99999999999999999999"})
        EXPECT_FALSE(read_option_whole_number(bad, 1, 86400, n)) << bad;
    EXPECT_EQ(n, 5);  // a refusal changes nothing
}

}  // namespace
}  // namespace kestra
