/*
 * Walks argv with one shared index: next() splits the current argument, then the caller chooses
 * take_value(), no_value() or unrecognized() by its name. take_value() may step the index over the
 * following argument, so the next call of next() does not see that value as an option. The number
 * readers keep no state and report bad text only by returning false.
 */
#include "core/long_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kestra {

bool LongOptions::next() {
    // The index starts at 0, so the first call already skips argv[0].
    if (++index_ >= argc_) return false;
    argument_ = argv_[index_];
    name_ = argument_;
    value_.clear();
    has_value_ = false;
    if (const size_t eq = argument_.find('=');
        argument_.rfind("--", 0) == 0 && eq != std::string::npos) {
        name_ = argument_.substr(0, eq);
        value_ = argument_.substr(eq + 1);
        has_value_ = true;
    }
    return true;
}

bool LongOptions::take_value(std::string& value) {
    if (!has_value_) {
        if (index_ + 1 >= argc_) {
            err_ << program_ << ": option '" << name_ << "' requires an argument\n";
            return false;
        }
        // Whatever follows is taken, even text starting with "--"; with has_value_ set, a second
        // call returns the same value without consuming more.
        value_ = argv_[++index_];
        has_value_ = true;
    }
    value = value_;
    return true;
}

bool LongOptions::no_value() {
    if (!has_value_) return true;
    err_ << program_ << ": option '" << name_ << "' doesn't allow an argument\n";
    return false;
}

void LongOptions::unrecognized() {
    err_ << program_ << ": unrecognized option '" << argument_ << "'\n";
}

bool read_option_number(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

bool read_option_whole_number(const std::string& text, int64_t low, int64_t high, int64_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Overflow shows in errno; text without digits leaves `end` at its start, so *end is not NUL.
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

bool read_number_list(const std::string& text, char separator, double* out, int count) {
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtod(p, &end);
        // No errno check is needed for overflow, which strtod returns as an infinity.
        if (end == p || !std::isfinite(out[i])) return false;
        p = end;
        if (i + 1 < count) {
            if (*p != separator) return false;
            ++p;
        }
    }
    return *p == '\0';
}

bool read_box_corners(const std::string& text, double (&corners)[4]) {
    // Parsed into a local array, so `corners` stays untouched on failure.
    double v[4];
    if (!read_number_list(text, ',', v, 4)) return false;
    const double west = v[0], south = v[1], east = v[2], north = v[3];
    // West is not compared with east: "170,-20,-170,10" is accepted.
    if (west < -180 || west > 180 || east < -180 || east > 180 || south < -90 || north > 90 ||
        south > north)
        return false;
    for (int i = 0; i < 4; ++i) corners[i] = v[i];
    return true;
}

}  // namespace kestra
