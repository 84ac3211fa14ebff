// Reads arbitrary lines as the [alarm] section, checking that a line is
// either taken within the keys' limits or refused with a reason, and that
// the rules it leaves decide and describe quakes without fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "map/graticule.h"
#include "ui/alarm_section.h"

namespace {

// Runs after every line, so a bad value aborts at the line that set it; an unset field passes.
void check(const kestra::AlarmRules& r) {
    // The negated form also catches NaN: both comparisons are false for it, so the outer ! makes
    // the test true.
    if (r.home && (!(r.home->latitude >= -90.0 && r.home->latitude <= 90.0) ||
                   !(r.home->longitude >= -180.0 && r.home->longitude <= 180.0)))
        std::abort();
    if (r.felt_intensity && (*r.felt_intensity < 1 || *r.felt_intensity > 12)) std::abort();
    if (r.near && (!std::isfinite(r.near->magnitude) || !(r.near->distance_km > 0.0) ||
                   !std::isfinite(r.near->distance_km)))
        std::abort();
    // Start and end are not compared with each other, so a span over midnight such as 1320 to 420
    // passes.
    if (r.quiet && (r.quiet->start_minute < 0 || r.quiet->start_minute >= 1440 ||
                    r.quiet->end_minute < 0 || r.quiet->end_minute >= 1440))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    kestra::AlarmRules rules;
    kestra::start_alarm_section(rules);
    while (!text.empty()) {
        size_t end = text.find('\n');
        // The line keeps its line feed, so even an empty line removes one byte and the loop ends:
        // "a\n\nb" gives "a\n", "\n", "b".
        std::string_view line =
            text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        const kestra::AlarmEntryResult r = kestra::read_alarm_entry(line, rules);
        // Aborts when an accepted line has a reason or a refused one has none.
        if (r.accepted != r.refusal.empty()) std::abort();
        check(rules);
    }
    const kestra::AlarmQuake quakes[] = {
        {35.0, -117.0, 6.0}, {-90.0, 180.0, 8.0}, {90.0, -180.0, -9999.0}, {0.0, 0.0, 3.0, true}};
    for (const kestra::AlarmQuake& q : quakes) {
        // First, middle and last minute of the day.
        for (int minute : {0, 719, 1439}) {
            const kestra::AlarmDecision d =
                kestra::decide_alarm(rules, q, kestra::MagnitudeRule{5.0, true}, minute);
            (void)kestra::alarm_why_text(d, rules, q.magnitude, "note", kestra::kUnitMiles);
        }
    }
    return 0;
}
