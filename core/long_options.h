// The command-line reader of the tools: GNU-style long options, each
// "--name VALUE" or "--name=VALUE", with the tool's own messages for a
// missing or unwanted value.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace kestra {

class LongOptions {
  public:
    // `program` begins every message written to `err`.
    LongOptions(int argc, const char* const* argv, const char* program, std::ostream& err)
        : argc_(argc), argv_(argv), program_(program), err_(err) {}

    // Moves to the next argument; false when there are no more.
    bool next();
    // The argument as given, and its option name: the part before "=" of
    // a "--name=VALUE", otherwise the whole argument.
    const std::string& argument() const { return argument_; }
    const std::string& name() const { return name_; }
    // The option's value, from "=VALUE" or else the next argument; false,
    // with "requires an argument" told, when there is none.
    bool take_value(std::string& value);
    // True for an option given without "=VALUE"; false, with "doesn't
    // allow an argument" told, otherwise.
    bool no_value();
    // Tells "unrecognized option" for the current argument.
    void unrecognized();

  private:
    int argc_;
    const char* const* argv_;
    const char* program_;
    std::ostream& err_;
    int index_ = 0;
    std::string argument_, name_, value_;
    bool has_value_ = false;
};

// A decimal number as strtod reads it (leading blanks allowed), with
// nothing left over, and finite.
bool read_option_number(const std::string& text, double& out);
// A whole decimal number from `low` to `high` (leading blanks and a sign
// allowed, as strtoll reads it), with nothing left over.
bool read_option_whole_number(const std::string& text, int64_t low, int64_t high, int64_t& out);
// `count` numbers as strtod reads them, each finite, one `separator`
// between two ("-121.5,32.3,-115.5,36.7"), with nothing left over.
bool read_number_list(const std::string& text, char separator, double* out, int count);
// A box of the globe as "WEST,SOUTH,EAST,NORTH" in degrees: longitudes from
// -180 to 180, latitudes from -90 to 90, the south not above the north.
bool read_box_corners(const std::string& text, double (&corners)[4]);

}  // namespace kestra
