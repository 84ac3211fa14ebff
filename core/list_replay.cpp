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
    cells_.clear();
    live_ = 0;
    waiting_.clear();
    waiting_length_ = 0;
    ++changes_;
    lines_ = 0;
}

void ListReplay::reserve(size_t events) {
    events_.reserve(events);
}

namespace {
bool same_key(const QuakeRecord& r, const EventKey& key) {
    return std::memcmp(r.id, key.bytes, 10) == 0 && r.kind == key.bytes[10];
}
}  // namespace

int ListReplay::find(const EventKey& key, uint32_t hash) const {
    if (cells_.empty()) return -1;
    const size_t mask = cells_.size() - 1;
    for (size_t pos = hash & mask;; pos = (pos + 1) & mask) {
        const int32_t i = cells_[pos];
        if (i < 0) return -1;
        const ReplayedEvent& e = events_[static_cast<size_t>(i)];
        if (e.hash == hash && same_key(e.record, key)) return static_cast<int>(pos);
    }
}

void ListReplay::insert(uint32_t index) {
    // At most half full, so that probes stay short.
    if ((live_ + 1) * 2 > cells_.size()) {
        std::vector<int32_t> old;
        old.swap(cells_);
        cells_.assign(std::max<size_t>(64, old.size() * 2), -1);
        const size_t mask = cells_.size() - 1;
        for (int32_t i : old) {
            if (i < 0) continue;
            size_t pos = events_[static_cast<size_t>(i)].hash & mask;
            while (cells_[pos] >= 0) pos = (pos + 1) & mask;
            cells_[pos] = i;
        }
    }
    const size_t mask = cells_.size() - 1;
    size_t pos = events_[index].hash & mask;
    while (cells_[pos] >= 0) pos = (pos + 1) & mask;
    cells_[pos] = static_cast<int32_t>(index);
    ++live_;
}

// Removes a cell and closes the gap (linear probing, backward shift).
void ListReplay::erase_cell(int cell) {
    const size_t mask = cells_.size() - 1;
    size_t gap = static_cast<size_t>(cell);
    cells_[gap] = -1;
    for (size_t j = (gap + 1) & mask; cells_[j] >= 0; j = (j + 1) & mask) {
        const size_t home = events_[static_cast<size_t>(cells_[j])].hash & mask;
        // The entry at j may move to the gap unless its home lies
        // cyclically in (gap, j].
        const bool stays = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
        if (!stays) {
            cells_[gap] = cells_[j];
            cells_[j] = -1;
            gap = j;
        }
    }
    --live_;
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
    const uint32_t hash = event_key_hash(key);
    const int cell = find(key, hash);
    if (cell >= 0) {
        ReplayedEvent& old = events_[static_cast<size_t>(cells_[static_cast<size_t>(cell)])];
        if (is_repeat_of(old.record, e, t)) return;
        // A revision: the new version replaces the old one, note and all.
        old.live = false;
        if (old.note >= 0) notes_[static_cast<size_t>(old.note)] = std::string();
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
    r.hash = hash;
    const auto index = static_cast<uint32_t>(events_.size());
    events_.push_back(r);
    if (cell >= 0)
        cells_[static_cast<size_t>(cell)] = static_cast<int32_t>(index);
    else
        insert(index);
    ++changes_;
}

void ListReplay::remove(const QuakeEvent& e) {
    const EventKey key = event_key(e);
    const int cell = find(key, event_key_hash(key));
    if (cell < 0) return;
    ReplayedEvent& old = events_[static_cast<size_t>(cells_[static_cast<size_t>(cell)])];
    old.live = false;
    if (old.note >= 0) notes_[static_cast<size_t>(old.note)] = std::string();
    erase_cell(cell);
    ++changes_;
}

void ListReplay::set_note(const QuakeEvent& e) {
    const EventKey key = event_key(e);
    const int cell = find(key, event_key_hash(key));
    if (cell < 0) return;
    ReplayedEvent& r = events_[static_cast<size_t>(cells_[static_cast<size_t>(cell)])];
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
    if (parse_list_line_quick(line, e) == 0) return;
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
    out.reserve(live_);
    for (const ReplayedEvent& e : events_) {
        if (e.live) out.push_back(&e);
    }
    // Arrival order is the order of the events in memory, so it decides
    // between equal times.
    auto earlier = [](const ReplayedEvent* a, const ReplayedEvent* b) {
        if (a->record.time != b->record.time) return a->record.time < b->record.time;
        if (a->record.second_offset != b->record.second_offset)
            return a->record.second_offset < b->record.second_offset;
        return a < b;
    };
    // A file is mostly in time order already.
    if (!std::is_sorted(out.begin(), out.end(), earlier))
        std::sort(out.begin(), out.end(), earlier);
    return out;
}

std::string_view ListReplay::note_of(const ReplayedEvent& e) const {
    if (e.note < 0) return {};
    return notes_[static_cast<size_t>(e.note)];
}

}  // namespace kestra
