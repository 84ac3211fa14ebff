/*
 * Keeps the record of sent events as lines of tab-separated text and reads it back strictly.
 * Loading takes the whole file into memory, then checks the header and each line before adding its
 * entry; saving builds the full text first and writes it through a ReplacementFile. The writer and
 * the reader must agree on field order and limits, because one line that fails the checks makes
 * the whole file refused.
 */
#include "tools/kfeed/feed_state.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/replace_file.h"

namespace kestra {

namespace {

const char kHeader[] = "kfeed state 1";

// Empty fields are kept, so "a", two tabs and "b" give three parts, and a line that ends in a tab
// still has its last, empty field to count.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t end = line.find('\t', at);
        parts.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return parts;
}

// The whole text must be one number: from_chars takes no leading blank or plus sign, trailing
// characters fail the pointer test, and overflow fails through `ec`.
bool read_int64(const std::string& s, int64_t& v) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

bool valid_version(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Tabs and line feeds separate the file's fields and lines, so an id holding one would break its
// line. The cast lets bytes above 127 through, where a signed char would be below 32.
bool storable_feed_id(const std::string& id) {
    if (id.empty() || id.size() > 256) return false;
    for (char c : id)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
    return true;
}

// `state` is emptied first. After a false return it may hold the entries read before the bad line,
// so it must not be used as the full record.
bool load_feed_state(const std::string& path, FeedState& state, std::string& error) {
    state = FeedState{};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (errno == ENOENT) return true;
        error = std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot be read";
        return false;
    }
    size_t at = 0;
    int line_number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // Every line must end in a line feed; otherwise a last line cut inside its fingerprint
        // would still look whole.
        if (end == std::string::npos) {
            error = "line " + std::to_string(line_number + 1) + " is cut short";
            return false;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        if (line_number == 1) {
            if (line != kHeader) {
                error = "line 1 is not \"" + std::string(kHeader) + "\": not a kfeed state file";
                return false;
            }
            continue;
        }
        const std::vector<std::string> p = split_tabs(line);
        SentEvent e;
        int64_t updated = 0;
        // The order matters: the count of seven guards the indexing after it, and the length of
        // p[2] guards its first character. The final test refuses an id listed twice.
        const bool ok = p.size() == 7 && storable_feed_id(p[0]) && p[1].size() == 10 &&
                        p[2].size() == 1 && valid_version(p[2][0]) &&
                        (p[3] == "-" || read_int64(p[3], updated)) &&
                        (p[4] == "sent" || p[4] == "deleted") && read_int64(p[5], e.last_seen) &&
                        p[6].size() <= 64 && state.events.count(p[0]) == 0;
        if (!ok) {
            error = "line " + std::to_string(line_number) + " is damaged";
            return false;
        }
        e.event_id = p[1];
        e.version = p[2][0];
        if (p[3] != "-") e.updated_ms = updated;
        e.deleted = p[4] == "deleted";
        e.fingerprint = p[6];
        state.events.emplace(p[0], std::move(e));
    }
    if (line_number == 0) {
        error = "empty: not a kfeed state file";
        return false;
    }
    return true;
}

// Nothing is checked here, so ids must have passed storable_feed_id and the other fields must fit
// the limits of load_feed_state. The map's order makes equal states give equal text.
std::string feed_state_text(const FeedState& state) {
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [id, e] : state.events) {
        text += id + "\t" + e.event_id + "\t" + e.version + "\t" +
                (e.updated_ms ? std::to_string(*e.updated_ms) : std::string("-")) + "\t" +
                (e.deleted ? "deleted" : "sent") + "\t" + std::to_string(e.last_seen) + "\t" +
                e.fingerprint + "\n";
    }
    return text;
}

bool save_feed_state(const std::string& path, const FeedState& state, std::string& error) {
    ReplacementFile out;
    if (!out.open(path)) {
        error = std::strerror(errno);
        return false;
    }
    const std::string text = feed_state_text(state);
    if (std::fwrite(text.data(), 1, text.size(), out.file()) != text.size()) {
        // The reason is taken before abandon(), whose own system calls could change errno.
        error = std::strerror(errno);
        out.abandon();
        return false;
    }
    if (!out.commit()) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

void forget_old_events(FeedState& state, int64_t now, int64_t days) {
    for (auto it = state.events.begin(); it != state.events.end();) {
        // Exactly `days` old is still kept: with 30 days the limit is 2592000 seconds, and an
        // entry goes at 2592001. erase returns the next entry, so the loop advances only in the
        // other branch.
        if (now - it->second.last_seen > days * 86400)
            it = state.events.erase(it);
        else
            ++it;
    }
}

}  // namespace kestra
