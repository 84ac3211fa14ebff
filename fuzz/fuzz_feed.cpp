// Feeds arbitrary bytes to the feed readers (GeoJSON and QuakeML) and the
// events they give to the message builder, and checks its promises: every
// event message has 80 characters, printable ASCII before its check
// character, no bracket where the monitor refuses one, no ";" or "$"
// (which end a list data file line's data) and a check that holds; a
// comment carries no line or control character and fits a note;
// a deletion is "DE" and ten characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pager/checks.h"
#include "tools/kfeed/feed_parser.h"
#include "tools/kfeed/feeder.h"

namespace {

void check_message(const std::string& m) {
    if (m.size() < 12) std::abort();
    for (size_t i = 0; i < 12; ++i) {
        const auto c = static_cast<unsigned char>(m[i]);
        if (c < 32 || c > 126 || c == '[' || c == ']' || c == ';' || c == '$') std::abort();
    }
    if (m[0] == 'E') {
        if (m.size() != 80 || !kestra::verify_e_check(m)) std::abort();
        for (size_t i = 0; i < 79; ++i) {
            const auto c = static_cast<unsigned char>(m[i]);
            if (c < 32 || c > 126 || c == '[' || c == ']' || c == ';' || c == '$') std::abort();
        }
    } else if (m[0] == 'M') {
        if (m.size() > 12 + 59 || m.size() == 12) std::abort();
        for (char ch : m) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 32 || c == 127 || ch == '[' || ch == ']' || ch == ';' || ch == '$')
                std::abort();
        }
    } else if (m[0] == 'D') {
        if (m.size() != 12 || m[1] != 'E') std::abort();
    } else {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestra;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const FeedParseResult feed = parse_feed(text);
    if (!feed.ok && !feed.events.empty()) std::abort();
    FeedState state;
    Feeder feeder(state, {}, size % 2 == 1);
    PollReport report;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& m : feeder.poll(feed.events, 1000 + round, report))
            check_message(m);
        // The same feed a second time sends nothing.
        if (round == 1 && (report.new_events || report.revised || report.deleted)) std::abort();
    }
    return 0;
}
