// What kfeed has sent, kept in a small text file so that a restart sends
// only what changed.  The file is written whole beside the old one and
// renamed over it, so a crash leaves either the old or the new state.
//
//   kfeed state 1
//   <feed id> TAB <event id, 10 characters> TAB <version> TAB <updated ms or "-">
//       TAB <"sent" or "deleted"> TAB <last seen, seconds since 1970> TAB <fingerprint>
//
// A file that does not read this way is refused with the number of the
// line that is wrong: kfeed then stops rather than send everything again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kestra {

struct SentEvent {
    std::string event_id;  // the broadcast's 10 characters
    char version = '0';
    std::optional<int64_t> updated_ms;
    bool deleted = false;
    int64_t last_seen = 0;    // seconds since 1970: the last poll whose feed held it
    std::string fingerprint;  // of the messages last sent, for feeds without "updated"
};

struct FeedState {
    std::map<std::string, SentEvent> events;  // by the feed's id
};

// Reads a state file.  A missing file is an empty state (true).  False
// with `error` naming the line when the file is not a state file or is
// damaged, or with the system's reason when it cannot be read.
bool load_feed_state(const std::string& path, FeedState& state, std::string& error);
// The text of a state.
std::string feed_state_text(const FeedState& state);
// Writes the state by replace-and-rename; false with the reason.
bool save_feed_state(const std::string& path, const FeedState& state, std::string& error);

// Drops the entries not seen for more than `days` before `now` (seconds).
void forget_old_events(FeedState& state, int64_t now, int64_t days);

// A feed id as the state file can hold it: not empty, at most 256
// characters, no control character.
bool storable_feed_id(const std::string& id);

}  // namespace kestra
