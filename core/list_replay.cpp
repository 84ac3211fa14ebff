#include "core/list_replay.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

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
    // Only a guess (from a file's size): a file that claims more than a
    // few million events (a sparse one, say) gets room as it proves them.
    constexpr size_t kMostReserved = size_t{1} << 22;
    events_.reserve(std::min(events, kMostReserved));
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
        const Cell& c = cells_[pos];
        if (c.index < 0) return -1;
        if (c.hash == hash && same_key(events_[static_cast<size_t>(c.index)].record, key))
            return static_cast<int>(pos);
    }
}

void ListReplay::insert(uint32_t index) {
    // At most half full, so that probes stay short.
    if ((live_ + 1) * 2 > cells_.size()) {
        std::vector<Cell> old;
        old.swap(cells_);
        cells_.assign(std::max<size_t>(64, old.size() * 2), Cell{});
        const size_t mask = cells_.size() - 1;
        for (const Cell& c : old) {
            if (c.index < 0) continue;
            size_t pos = c.hash & mask;
            while (cells_[pos].index >= 0) pos = (pos + 1) & mask;
            cells_[pos] = c;
        }
    }
    const size_t mask = cells_.size() - 1;
    const uint32_t hash = events_[index].hash;
    size_t pos = hash & mask;
    while (cells_[pos].index >= 0) pos = (pos + 1) & mask;
    cells_[pos] = Cell{hash, static_cast<int32_t>(index)};
    ++live_;
}

// Removes a cell and closes the gap (linear probing, backward shift).
void ListReplay::erase_cell(int cell) {
    const size_t mask = cells_.size() - 1;
    size_t gap = static_cast<size_t>(cell);
    cells_[gap] = Cell{};
    for (size_t j = (gap + 1) & mask; cells_[j].index >= 0; j = (j + 1) & mask) {
        const size_t home = cells_[j].hash & mask;
        // The entry at j may move to the gap unless its home lies
        // cyclically in (gap, j].
        const bool stays = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
        if (!stays) {
            cells_[gap] = cells_[j];
            cells_[j] = Cell{};
            gap = j;
        }
    }
    --live_;
}

void ListReplay::prefetch_cell(uint32_t hash) const {
    if (!cells_.empty()) __builtin_prefetch(&cells_[hash & (cells_.size() - 1)]);
}

int32_t ListReplay::store_note(const QuakeEvent& e) {
    if (!e.note) return -1;
    notes_.emplace_back(*e.note);
    return static_cast<int32_t>(notes_.size() - 1);
}

void ListReplay::merge(const QuakeEvent& e, int32_t t, uint32_t hash) {
    const EventKey key = event_key(e);
    const int cell = find(key, hash);
    if (cell >= 0) {
        ReplayedEvent& old = events_[static_cast<size_t>(cells_[static_cast<size_t>(cell)].index)];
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
        cells_[static_cast<size_t>(cell)].index = static_cast<int32_t>(index);
    else
        insert(index);
    ++changes_;
}

void ListReplay::remove(const QuakeEvent& e, uint32_t hash) {
    const int cell = find(event_key(e), hash);
    if (cell < 0) return;
    ReplayedEvent& old = events_[static_cast<size_t>(cells_[static_cast<size_t>(cell)].index)];
    old.live = false;
    if (old.note >= 0) notes_[static_cast<size_t>(old.note)] = std::string();
    erase_cell(cell);
    ++changes_;
}

void ListReplay::set_note(const QuakeEvent& e, uint32_t hash) {
    const int cell = find(event_key(e), hash);
    if (cell < 0) return;
    ReplayedEvent& r = events_[static_cast<size_t>(cells_[static_cast<size_t>(cell)].index)];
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

void ListReplay::prepare(std::string_view raw, Prepared& p) const {
    p.action = ListLineAction::kNone;
    const std::string_view line = list_line_content(raw);
    if (line.empty() || line[0] == ';') return;
    p.e = blank_event();
    if (parse_list_line_quick(line, p.e) == 0) return;
    p.action = list_line_action(line[0]);
    if (p.action == ListLineAction::kMerge) {
        // The merge's own steps: the admission on the time as read, then
        // the time normalised into quake minutes.
        if (!merge_admits(p.e, filter_)) {
            p.action = ListLineAction::kNone;
            return;
        }
        p.t = quake_minutes(p.e.gmt);
    }
    p.hash = event_key_hash(event_key(p.e));
}

void ListReplay::apply(Prepared& p) {
    ++lines_;
    switch (p.action) {
        case ListLineAction::kMerge:
            merge(p.e, p.t, p.hash);
            break;
        case ListLineAction::kDelete:
            remove(p.e, p.hash);
            break;
        case ListLineAction::kNote:
            set_note(p.e, p.hash);
            break;
        case ListLineAction::kNone:
            break;
    }
}

void ListReplay::take_line(std::string_view raw) {
    Prepared p;
    prepare(raw, p);
    apply(p);
}

namespace {
// A batch of lines is read on several threads when it is at least this
// long; each thread takes a run of lines of its own.
constexpr size_t kParallelLines = 4096;
size_t reader_threads() {
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}
}  // namespace

void ListReplay::take_lines(const std::vector<std::string_view>& lines) {
    const size_t n = lines.size();
    if (prepared_.size() < n) prepared_.resize(n);
    const size_t threads = n >= kParallelLines ? reader_threads() : 1;
    const size_t share = (n + threads - 1) / threads;
    auto prepare_run = [&](size_t from) {
        const size_t to = std::min(n, from + share);
        for (size_t i = from; i < to; ++i) prepare(lines[i], prepared_[i]);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(prepare_run, t * share);
        } catch (const std::system_error&) {
            // No thread to be had (the process limit): this one reads the run.
            prepare_run(t * share);
        }
    }
    prepare_run(0);
    for (std::thread& h : helpers) h.join();
    // In file order; the index cells a few lines on are asked for ahead,
    // as a large file's cells lie far apart in memory.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n && prepared_[i + kAhead].action != ListLineAction::kNone)
            prefetch_cell(prepared_[i + kAhead].hash);
        apply(prepared_[i]);
    }
}

void ListReplay::take_bytes(std::string_view bytes) {
    size_t at = 0;
    if (waiting_length_ > 0) {
        // The line that goes on from earlier bytes: keep its start.
        const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
        const size_t end =
            nl ? static_cast<size_t>(static_cast<const char*>(nl) - bytes.data()) : bytes.size();
        if (waiting_.size() < kWaitingRoom)
            waiting_.append(bytes.substr(0, std::min(end, kWaitingRoom - waiting_.size())));
        waiting_length_ += end;
        if (!nl) return;
        finish_input();
        at = end + 1;
    }
    lines_found_.clear();
    while (at < bytes.size()) {
        const void* nl = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        if (!nl) break;
        const size_t end = static_cast<size_t>(static_cast<const char*>(nl) - bytes.data());
        lines_found_.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    take_lines(lines_found_);
    if (at < bytes.size()) {
        // A line whose end has not come yet.
        const std::string_view rest = bytes.substr(at);
        waiting_.assign(rest.substr(0, kWaitingRoom));
        waiting_length_ = rest.size();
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
