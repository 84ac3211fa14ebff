// Feeds arbitrary bytes to parse_list_line and checks its promises: the
// result is 0 or at least 16, the texts it keeps point into the line, a
// usable event line has its fields in range, and writing the event back
// gives one line that reads again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/list_file.h"
#include "core/quake.h"

namespace {

bool inside(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestra;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string_view line(text);
    QuakeEvent e = blank_event();
    int r = parse_list_line(line, e);
    if (r != 0 && r < 16) std::abort();
    if (r == 0) return 0;
    if (!inside(e.source, line)) std::abort();
    if (e.note && !inside(*e.note, line)) std::abort();
    const char type = line[0];
    if (type == 'D' || type == 'M') return 0;

    const BrokenDownTime& g = e.gmt;
    if (g.year < 1000 - 1900 || g.year > 3000 - 1900 || g.month < 0 || g.month > 11 || g.day < 1 ||
        g.day > 31 || g.hour < 0 || g.hour > 23 || g.minute < 0 || g.minute > 60 || g.second < 0 ||
        g.second > 61 || e.milliseconds < 0 || e.milliseconds > 999) {
        std::abort();
    }
    if (!(std::fabs(e.latitude) <= 92.0) || !(std::fabs(e.longitude) <= 182.0)) std::abort();
    if (!std::isfinite(e.depth) || !std::isfinite(e.magnitude)) {
        // The ground-motion size may be very negative but never infinite or NaN.
        std::abort();
    }
    if (e.magnitude > 12.7 + 1e-9) std::abort();

    // Written back, the event is one line that parses again.
    QuakeEvent copy = e;
    copy.line_type = 'E';
    copy.line_type2 = ' ';
    std::string out = format_event_line(copy);
    if (out.empty() || out.back() != '\n' || out.find('\n') != out.size() - 1) std::abort();
    QuakeEvent again = blank_event();
    std::string_view first(out.data(), out.size() - 1);
    if (first.find_first_of(std::string_view(";$\0", 3)) == std::string_view::npos ||
        first.find_first_of(std::string_view(";$\0", 3)) > 60) {
        if (e.depth >= -99.9 && e.depth < 10000 && parse_list_line(first, again) == 0) std::abort();
    }
    return 0;
}
