#include "core/list_replay.h"

#include <algorithm>
#include <cstring>

#include "core/calendar.h"
#include "core/list_file.h"

namespace kestra {

namespace {

// Of a line longer than this only its first kListLineRoom characters count,
// whatever its end (list_line_content).
constexpr size_t kWaitingRoom = static_cast<size_t>(kListLineRoom) + 2;

// Seconds from 1970-01-01 to 1989-12-31, the list's time base.
constexpr int64_t kQuakeMinutesEpoch = int64_t{kJulianDay1989_12_31 - kJulianDay1970_01_01} * 86400;

}  // namespace

int64_t event_unix_ms(const QuakeRecord& r) {
    return (int64_t{r.time} * 60 + kQuakeMinutesEpoch) * 1000 + r.second_offset;
}

ListReplay::ListReplay(const MergeFilter& filter) : filter_(filter) {}

void ListReplay::clear() {
    events_.clear();
    notes_.clear();
    index_.clear();
    waiting_.clear();
    waiting_length_ = 0;
    ++changes_;
    lines_ = 0;
}

int32_t ListReplay::store_note(const QuakeEvent& e) {
    if (!e.note) return -1;
    notes_.emplace_back(*e.note);
    return static_cast<int32_t>(notes_.size() - 1);
}

void ListReplay::merge(QuakeEvent& e) {
    if (!merge_admits(e, filter_)) return;
    const int32_t t = quake_minutes(e.gmt);
    const EventKey key = event_key(e);
    auto found = index_.find(key);
    if (found != index_.end()) {
        ReplayedEvent& old = events_[found->second];
        if (is_repeat_of(old.record, e, t)) return;
        // A revision: the new version replaces the old one, note and all.
        old.live = false;
        if (old.note >= 0) notes_[static_cast<size_t>(old.note)].clear();
    }
    ReplayedEvent r;
    r.record = record_of(e, t);
    r.latitude = e.latitude;
    r.longitude = e.longitude;
    r.depth = e.depth;
    r.magnitude = e.magnitude;
    std::copy(e.quality, e.quality + kLineQualityCount, r.quality);
    r.magnitude_type = e.magnitude_type;
    r.line_type = e.line_type;
    r.live = true;
    r.note = store_note(e);
    const auto index = static_cast<uint32_t>(events_.size());
    events_.push_back(r);
    if (found != index_.end())
        found->second = index;
    else
        index_.emplace(key, index);
    ++changes_;
}

void ListReplay::remove(const QuakeEvent& e) {
    auto found = index_.find(event_key(e));
    if (found == index_.end()) return;
    ReplayedEvent& old = events_[found->second];
    old.live = false;
    if (old.note >= 0) notes_[static_cast<size_t>(old.note)].clear();
    index_.erase(found);
    ++changes_;
}

void ListReplay::set_note(const QuakeEvent& e) {
    auto found = index_.find(event_key(e));
    if (found == index_.end()) return;
    ReplayedEvent& r = events_[found->second];
    const std::string_view text = e.note ? *e.note : std::string_view();
    // The list keeps no difference between an empty note and none.
    if (note_of(r) == text) return;
    if (r.note >= 0) {
        notes_[static_cast<size_t>(r.note)].assign(text);
    } else {
        r.note = store_note(e);
    }
    ++changes_;
}

void ListReplay::take_line(std::string_view raw) {
    ++lines_;
    const std::string_view line = list_line_content(raw);
    if (line.empty() || line[0] == ';') return;
    QuakeEvent e = blank_event();
    if (parse_list_line(line, e) == 0) return;
    switch (list_line_action(line[0])) {
        case ListLineAction::kMerge:
            merge(e);
            break;
        case ListLineAction::kDelete:
            remove(e);
            break;
        case ListLineAction::kNote:
            set_note(e);
            break;
        case ListLineAction::kNone:
            break;
    }
}

void ListReplay::take_bytes(std::string_view bytes) {
    while (!bytes.empty()) {
        const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
        const size_t end =
            nl ? static_cast<size_t>(static_cast<const char*>(nl) - bytes.data()) : bytes.size();
        const std::string_view piece = bytes.substr(0, end);
        if (nl && waiting_length_ == 0) {
            take_line(piece);
        } else {
            // The line goes on from earlier bytes or past these: keep its
            // start.
            if (waiting_.size() < kWaitingRoom)
                waiting_.append(piece.substr(0, kWaitingRoom - waiting_.size()));
            waiting_length_ += piece.size();
            if (nl) finish_input();
        }
        if (!nl) break;
        bytes.remove_prefix(end + 1);
    }
}

void ListReplay::finish_input() {
    if (waiting_length_ == 0 && waiting_.empty()) return;
    std::string_view line = waiting_;
    if (waiting_length_ > waiting_.size()) line = line.substr(0, kListLineRoom);
    take_line(line);
    waiting_.clear();
    waiting_length_ = 0;
}

std::vector<const ReplayedEvent*> ListReplay::events() const {
    std::vector<const ReplayedEvent*> out;
    out.reserve(index_.size());
    for (const ReplayedEvent& e : events_) {
        if (e.live) out.push_back(&e);
    }
    // Arrival order is the vector's order, which a stable sort keeps for
    // equal times.
    std::stable_sort(out.begin(), out.end(), [](const ReplayedEvent* a, const ReplayedEvent* b) {
        if (a->record.time != b->record.time) return a->record.time < b->record.time;
        return a->record.second_offset < b->record.second_offset;
    });
    return out;
}

std::string_view ListReplay::note_of(const ReplayedEvent& e) const {
    if (e.note < 0) return {};
    return notes_[static_cast<size_t>(e.note)];
}

}  // namespace kestra
