#include "core/quake_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/calendar.h"
#include "core/exit_steps.h"
#include "core/list_file.h"
#include "core/list_settings.h"
#include "platform/floor_div.h"

namespace kestra {

struct PendingTexts {
    BrokenDownTime gmt;  // normalised
    BrokenDownTime local;
    double latitude = 0;
    double longitude = 0;
    double magnitude = 0;
    double depth = 0;
    bool waiting = false;
};

namespace {

QuakeList g_list;
QuakeListHooks g_hooks;

// Positions within this many degrees count as the same for a repeat.
constexpr double kRepeatTolerance = 0.00015;
constexpr int kMaxNote = kNoteTextSize - 1;

int physical(int index) {
    int p = g_list.head + index;
    return p >= g_list.capacity ? p - g_list.capacity : p;
}

QuakeEntry& entry_at(int index) {
    return g_list.slots[physical(index)];
}

// An entry's time and position texts, the event's local time filled in
// on the way.
void format_entry_texts(QuakeEvent& e, QuakeEntry& entry) {
    gmt_to_local(&e.gmt, &e.local);
    if (!format_time_text(e, entry.time_text)) std::memset(entry.time_text, 0, kTimeTextSize);
    format_position_text(e, entry.position_text);
}

// The texts of a slot whose merge left them for later.
void settle_slot(int slot) {
    PendingTexts& p = g_list.pending[slot];
    p.waiting = false;
    QuakeEvent e = blank_event();
    e.gmt = p.gmt;
    e.local = p.local;
    e.latitude = p.latitude;
    e.longitude = p.longitude;
    e.magnitude = p.magnitude;
    e.depth = p.depth;
    format_entry_texts(e, g_list.slots[slot]);
}

bool slot_waiting(int slot) {
    return g_list.pending && g_list.pending[slot].waiting;
}

// The 11 key bytes as two words, folded and mixed (the 64-bit finaliser
// of MurmurHash3), so that every byte moves every bit of the result.
uint32_t key_hash(const char* key) {
    uint64_t a = 0;
    std::memcpy(&a, key, 8);
    const uint64_t b = static_cast<unsigned char>(key[8]) |
                       (uint64_t{static_cast<unsigned char>(key[9])} << 8) |
                       (uint64_t{static_cast<unsigned char>(key[10])} << 16);
    uint64_t h = a ^ (b * 0x9E3779B97F4A7C15ull);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
}

bool slot_has_key(int slot, uint32_t hash, const char* key) {
    if (g_list.slot_hash[slot] != hash) return false;
    const QuakeRecord& r = g_list.slots[slot].record;
    return std::memcmp(r.id, key, 10) == 0 && r.kind == key[10];
}

// Each slot's key hash is kept beside the slots, so that the table is
// worked on without reading the entries themselves.
int home_of_slot(int slot) {
    return static_cast<int>(g_list.slot_hash[slot]) & g_list.index_mask;
}

// Table cell holding `slot`, or -1.
int cell_of_slot(int slot) {
    int pos = home_of_slot(slot);
    while (g_list.index_table[pos] != -1) {
        if (g_list.index_table[pos] == slot) return pos;
        pos = (pos + 1) & g_list.index_mask;
    }
    return -1;
}

void index_insert(int slot, uint32_t hash) {
    g_list.slot_hash[slot] = hash;
    int pos = home_of_slot(slot);
    while (g_list.index_table[pos] != -1) pos = (pos + 1) & g_list.index_mask;
    g_list.index_table[pos] = slot;
}

// Removes a cell and closes the gap (linear probing, backward shift).
void index_erase_cell(int pos) {
    int32_t* t = g_list.index_table;
    const int mask = g_list.index_mask;
    t[pos] = -1;
    int j = pos;
    for (;;) {
        j = (j + 1) & mask;
        if (t[j] == -1) return;
        int k = home_of_slot(t[j]);
        // The entry at j may move to the gap unless its home lies cyclically
        // in (pos, j].
        bool stays = pos <= j ? (pos < k && k <= j) : (pos < k || k <= j);
        if (!stays) {
            t[pos] = t[j];
            t[j] = -1;
            pos = j;
        }
    }
}

void index_erase(int slot) {
    int pos = cell_of_slot(slot);
    if (pos >= 0) index_erase_cell(pos);
}

void index_move(int from, int to) {
    // The entry has already been copied to `to`; both slots hold its key.
    int pos = cell_of_slot(from);
    if (pos >= 0) g_list.index_table[pos] = to;
}

void index_rebuild() {
    std::fill(g_list.index_table, g_list.index_table + g_list.index_mask + 1, -1);
    for (int i = 0; i < g_list.count; ++i) {
        const int slot = physical(i);
        index_insert(slot, g_list.slot_hash[slot]);
    }
}

void move_slot(int from, int to) {
    g_list.slots[to] = g_list.slots[from];
    g_list.slot_hash[to] = g_list.slot_hash[from];
    if (g_list.pending) g_list.pending[to] = g_list.pending[from];
    index_move(from, to);
}

int step_back(int p) {
    return p == 0 ? g_list.capacity - 1 : p - 1;
}
int step_forward(int p) {
    return p + 1 == g_list.capacity ? 0 : p + 1;
}

// Opens an empty entry at index i (count < capacity), moving the shorter
// side of the list by one slot.
void open_gap(int i) {
    const int n = g_list.count;
    if (i < n - i) {
        for (int k = 0; k < i; ++k) move_slot(physical(k), step_back(physical(k)));
        g_list.head = step_back(g_list.head);
    } else {
        for (int k = n - 1; k >= i; --k) move_slot(physical(k), step_forward(physical(k)));
    }
    ++g_list.count;
    entry_at(i) = QuakeEntry{};
    if (g_list.pending) g_list.pending[physical(i)].waiting = false;
}

// Removes index i, moving the shorter side by one slot.
void close_gap(int i) {
    const int n = g_list.count;
    index_erase(physical(i));
    if (i < n - 1 - i) {
        for (int k = i - 1; k >= 0; --k) move_slot(physical(k), step_forward(physical(k)));
        g_list.head = step_forward(g_list.head);
    } else {
        for (int k = i + 1; k < n; ++k) move_slot(physical(k), step_back(physical(k)));
    }
    --g_list.count;
}

bool blanked() {
    return g_hooks.screen_blanked && g_hooks.screen_blanked(g_hooks.user);
}

void free_memory() {
    delete[] g_list.slots;
    delete[] g_list.index_table;
    delete[] g_list.pending;
    delete[] g_list.slot_hash;
    g_list.slot_hash = nullptr;
    g_list.slots = nullptr;
    g_list.index_table = nullptr;
    g_list.pending = nullptr;
    g_list.index_mask = 0;
    g_list.head = 0;
    g_list.count = 0;
}

bool try_allocate(int capacity) {
    size_t table = 16;
    // At most a quarter full: probes stay short, removals move little.
    while (table < static_cast<size_t>(capacity) * 4) table *= 2;
    size_t bytes = static_cast<size_t>(capacity) * (sizeof(QuakeEntry) + sizeof(uint32_t)) +
                   table * sizeof(int32_t);
    if (bytes > g_list.allocation_limit) return false;
    QuakeEntry* slots = new (std::nothrow) QuakeEntry[static_cast<size_t>(capacity)];
    int32_t* index = new (std::nothrow) int32_t[table];
    uint32_t* hashes = new (std::nothrow) uint32_t[static_cast<size_t>(capacity)];
    if (!slots || !index || !hashes) {
        delete[] slots;
        delete[] index;
        delete[] hashes;
        return false;
    }
    g_list.slots = slots;
    g_list.slot_hash = hashes;
    g_list.index_table = index;
    g_list.index_mask = static_cast<int>(table - 1);
    g_list.capacity = capacity;
    std::fill(index, index + table, -1);
    return true;
}

bool allocate() {
    if (g_list.slots) return true;
    int capacity = g_list.requested_capacity;
    for (int attempt = 0; attempt <= kListCapacityHalvings && capacity > 0; ++attempt) {
        if (try_allocate(capacity)) {
            // Without it the merges format their texts at once.
            g_list.pending = new (std::nothrow) PendingTexts[static_cast<size_t>(capacity)];
            return true;
        }
        capacity /= 2;
    }
    return false;
}

bool later_than(const QuakeRecord& r, int32_t t, int32_t s) {
    return r.time > t || (r.time == t && r.second_offset > s);
}

void copy_note(const QuakeEvent& e, char (&out)[kNoteTextSize]) {
    std::memset(out, 0, sizeof out);
    if (!e.note) return;
    std::string_view n = *e.note;
    size_t len = std::min<size_t>(n.size(), kMaxNote);
    size_t nul = n.substr(0, len).find('\0');
    if (nul != std::string_view::npos) len = nul;
    std::memcpy(out, n.data(), len);
}

uint8_t colour_for_age(int32_t age) {
    if (!g_hooks.age_colour) return kDefaultAgeColour;
    return static_cast<uint8_t>(g_hooks.age_colour(g_hooks.user, age) & 0xFF);
}

int32_t clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < -INT32_MAX) return -INT32_MAX;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t second_offset_of(const QuakeEvent& e) {
    int ms = e.milliseconds;
    // A decoder that gives no milliseconds means the start of the second.
    if (ms < 0) ms = 0;
    if (ms > 999) ms = 999;
    int sec = std::clamp<int>(e.gmt.second, 0, 61);
    return sec * 1000 + ms;
}

uint32_t event_key_hash(const EventKey& key) {
    return key_hash(key.bytes);
}

EventKey event_key(const QuakeEvent& e) {
    EventKey k;
    std::memcpy(k.bytes, e.id, 10);
    k.bytes[10] = e.kind;
    return k;
}

EventKey event_key(const QuakeRecord& r) {
    EventKey k;
    std::memcpy(k.bytes, r.id, 10);
    k.bytes[10] = r.kind;
    return k;
}

EventKey event_key(std::string_view id10, char kind) {
    EventKey k;
    std::memcpy(k.bytes, id10.data(), std::min<size_t>(id10.size(), 10));
    k.bytes[10] = kind;
    return k;
}

void set_quake_list_hooks(const QuakeListHooks& hooks) {
    g_hooks = hooks;
}
const QuakeListHooks& quake_list_hooks() {
    return g_hooks;
}

QuakeList& quake_list() {
    return g_list;
}

void reset_quake_list() {
    free_memory();
    g_list = QuakeList{};
}

bool quake_list_allocated() {
    return g_list.slots != nullptr;
}

const QuakeEntry& list_entry(int i) {
    const int slot = physical(i);
    if (slot_waiting(slot)) settle_slot(slot);
    return g_list.slots[slot];
}
const QuakeRecord& list_record(int i) {
    return entry_at(i).record;
}

void set_requested_list_capacity(int capacity) {
    g_list.requested_capacity = std::clamp(capacity, 1, 1 << 20);
    if (!g_list.slots) g_list.capacity = g_list.requested_capacity;
}

void set_earthquakes_shown(bool on) {
    g_list.earthquakes_shown = on;
}
void set_ground_motions_shown(bool on) {
    g_list.ground_motions_shown = on;
}

int prepare_quake_list() {
    if (!allocate()) {
        std::fputs(kQuakeListNoMemoryMessage, stdout);
        std::fflush(stdout);
        return kQuakeListNoMemory;
    }
    // The memory goes back at exit, however the program ends.
    static bool registered = false;
    if (!registered) {
        register_exit_step("release_quake_list", release_quake_list);
        registered = true;
    }
    g_list.count = 0;
    g_list.head = 0;
    g_list.selection = 0;
    g_list.window_row = 0;
    std::fill(g_list.index_table, g_list.index_table + g_list.index_mask + 1, -1);
    return 0;
}

int load_quake_list() {
    int r = prepare_quake_list();
    if (r < 0) return r;
    return load_data_file();
}

int reload_quake_list() {
    if (g_hooks.clear_list_window) g_hooks.clear_list_window(g_hooks.user);
    int r = load_quake_list();
    if (g_hooks.redraw_screen) g_hooks.redraw_screen(g_hooks.user);
    return r;
}

void release_quake_list() {
    int capacity = g_list.capacity;
    free_memory();
    g_list.capacity = capacity;
    g_list.selection = 0;
    g_list.window_row = 0;
}

void set_list_text_deferral(bool on) {
    g_list.texts_deferred = on;
    if (on || !g_list.slots || !g_list.pending) return;
    for (int i = 0; i < g_list.count; ++i) {
        const int slot = physical(i);
        if (g_list.pending[slot].waiting) settle_slot(slot);
    }
}

void hold_list_cutoff() {
    g_list.held_cutoff = list_cutoff();
    g_list.held_midnight = list_cutoff(0);
    g_list.cutoff_held = true;
}
void release_list_cutoff() {
    g_list.cutoff_held = false;
}
int32_t current_list_cutoff() {
    return g_list.cutoff_held ? g_list.held_cutoff : list_cutoff();
}

int32_t list_age_days(int32_t t) {
    int history = list_settings().history_days;
    if (history >= 0) return clamp32((int64_t{current_list_cutoff()} - t) / 1440 + history);
    // Nothing is too old: the days from today's local midnight, counting a
    // day for each midnight passed since t (yesterday at any hour is 1), as
    // the cutoff form does for the entries it keeps.
    const int64_t midnight = g_list.cutoff_held ? g_list.held_midnight : list_cutoff(0);
    const int64_t since = int64_t{t} - midnight;
    const int64_t days = floor_div(since, 1440);
    return clamp32(-days);
}

int insertion_index(int32_t t, int32_t s) {
    const int n = g_list.count;
    if (n == 0 || later_than(entry_at(0).record, t, s)) return 0;
    // Exponential search from the end: new events usually belong there.
    int hi = n;  // first index known to be later
    int lo = 0;  // an index known not to be later
    int k = n - 1;
    int step = 1;
    for (;;) {
        if (!later_than(entry_at(k).record, t, s)) {
            lo = k;
            break;
        }
        hi = k;
        if (k == 0) return 0;
        k = std::max(0, k - step);
        step *= 2;
    }
    while (hi - lo > 1) {
        int mid = lo + (hi - lo) / 2;
        if (later_than(entry_at(mid).record, t, s)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return hi;
}

// find_event with the key's hash already taken.
int find_hashed(const EventKey& key, uint32_t hash) {
    if (!g_list.slots || g_list.count == 0) return -1;
    int pos = static_cast<int>(hash) & g_list.index_mask;
    while (g_list.index_table[pos] != -1) {
        int slot = g_list.index_table[pos];
        if (slot_has_key(slot, hash, key.bytes)) {
            int i = slot - g_list.head;
            return i < 0 ? i + g_list.capacity : i;
        }
        pos = (pos + 1) & g_list.index_mask;
    }
    return -1;
}

int find_event(const EventKey& key) {
    return find_hashed(key, key_hash(key.bytes));
}

int find_event(const QuakeEvent& e) {
    return find_event(event_key(e));
}

void delete_event(int index) {
    if (!g_list.slots || index < 0 || index >= g_list.count) return;
    const QuakeRecord& r = entry_at(index).record;
    // Whether the window was showing the list before it follows the removal
    // (removing the last quake on the top row takes its cursor row away).
    // The map is asked about the position only when it would be redrawn:
    // not while a file is loaded, when every removal would ask it.
    const bool showing = g_list.window_row != 0;
    const bool on_map =
        showing && g_hooks.is_on_map && g_hooks.is_on_map(g_hooks.user, r.latitude, r.longitude);
    close_gap(index);
    if (g_hooks.list_removed) g_hooks.list_removed(g_hooks.user, index);
    if (on_map && !blanked()) {
        if (g_hooks.pager_input_waiting && g_hooks.pager_input_waiting(g_hooks.user))
            g_list.map_redraw_waiting = true;
        else if (g_hooks.redraw_map)
            g_hooks.redraw_map(g_hooks.user);
    }
}

void redraw_map_after_removals() {
    if (!g_list.map_redraw_waiting) return;
    if (blanked() || (g_hooks.pager_input_waiting && g_hooks.pager_input_waiting(g_hooks.user)))
        return;
    g_list.map_redraw_waiting = false;
    if (g_hooks.redraw_map) g_hooks.redraw_map(g_hooks.user);
}

int delete_event_by_id(const QuakeEvent& e) {
    int j = find_event(e);
    if (j >= 0) delete_event(j);
    return j;
}

int make_room(const QuakeEvent& e, int32_t t) {
    const int32_t s = second_offset_of(e);
    const EventKey key = event_key(e);
    const uint32_t hash = key_hash(key.bytes);
    int j = find_hashed(key, hash);
    if (j >= 0) {
        if (is_repeat_of(entry_at(j).record, e, t)) return kMergeRepeat;
        // A revision: the new version replaces the old entry.
        delete_event(j);
    }
    if (g_list.count + 1 > g_list.capacity) {
        const QuakeRecord& oldest = entry_at(0).record;
        if (oldest.time > t || (oldest.time == t && oldest.second_offset > s)) return kMergeRefused;
        delete_event(0);
    }
    int i = insertion_index(t, s);
    open_gap(i);
    QuakeRecord& r = entry_at(i).record;
    std::memcpy(r.id, e.id, 10);
    r.kind = e.kind;
    index_insert(physical(i), hash);
    return i;
}

MergeFilter current_merge_filter() {
    MergeFilter f;
    f.earthquakes_shown = g_list.earthquakes_shown;
    f.ground_motions_shown = g_list.ground_motions_shown;
    f.minimum_magnitude = list_settings().minimum_magnitude;
    return f;
}

bool merge_admits(const QuakeEvent& e, const MergeFilter& filter) {
    const BrokenDownTime& g = e.gmt;
    if (g.year < -2813 || g.year > 1000 || g.month < 0 || g.month > 11 || g.day < 1 || g.day > 31 ||
        g.hour < 0 || g.hour > 23 || g.minute < 0 || g.minute > 60 || g.second < 0 ||
        g.second > 61) {
        return false;
    }
    if (!(e.latitude >= -90.0 && e.latitude <= 90.0 && e.longitude >= -180.0 &&
          e.longitude <= 180.0)) {
        return false;
    }
    switch (e.kind) {
        case 'E':
        case 'C':
            if (!filter.earthquakes_shown) return false;
            break;
        case 'G':
            if (!filter.ground_motions_shown) return false;
            break;
        default:
            return false;
    }
    const double minimum = filter.minimum_magnitude;
    // The setting is held in tenths; a small margin keeps 3.0 from being
    // refused by a minimum of 3.0 that the binary fraction made 3.0000001.
    return e.magnitude_type == kMagnitudeTypeExempt || minimum <= 0.0 ||
           e.magnitude + 1e-9 >= minimum;
}

bool is_repeat_of(const QuakeRecord& r, const QuakeEvent& e, int32_t t) {
    return r.version == e.version && r.time == t && r.second_offset == second_offset_of(e) &&
           std::fabs(double{r.latitude} - e.latitude) < kRepeatTolerance &&
           std::fabs(double{r.longitude} - e.longitude) < kRepeatTolerance &&
           r.magnitude == record_magnitude(e.magnitude) && r.depth == record_depth(e.depth);
}

QuakeRecord record_of(const QuakeEvent& e, int32_t t) {
    QuakeRecord r;
    std::memcpy(r.id, e.id, 10);
    r.kind = e.kind;
    r.latitude = static_cast<float>(e.latitude);
    r.longitude = static_cast<float>(e.longitude);
    r.time = t;
    r.second_offset = static_cast<uint16_t>(second_offset_of(e));
    r.depth = record_depth(e.depth);
    r.magnitude = record_magnitude(e.magnitude);
    r.version = e.version;
    r.location_method = e.location_method;
    return r;
}

int merge_event(QuakeEvent& e) {
    if (!g_list.slots) return kMergeRefused;
    if (!merge_admits(e, current_merge_filter())) return kMergeRefused;
    const int32_t t = quake_minutes(e.gmt);
    const int32_t c = current_list_cutoff();
    if (t < c) return kMergeRefused;
    int i = make_room(e, t);
    if (i < 0) return i;

    QuakeEntry& entry = entry_at(i);
    QuakeRecord& r = entry.record;
    r = record_of(e, t);
    r.colour = colour_for_age(list_age_days(t));
    if (g_list.texts_deferred && g_list.pending) {
        // The event's local time is left as it came: the texts' formatting
        // computes it when the entry is settled.
        PendingTexts& p = g_list.pending[physical(i)];
        p.gmt = e.gmt;
        p.local = e.local;
        p.latitude = e.latitude;
        p.longitude = e.longitude;
        p.magnitude = e.magnitude;
        p.depth = e.depth;
        p.waiting = true;
    } else {
        format_entry_texts(e, entry);
    }
    copy_note(e, entry.note_text);

    if (g_hooks.list_inserted) g_hooks.list_inserted(g_hooks.user, i);
    return i;
}

int set_event_note(const QuakeEvent& e) {
    int j = find_event(e);
    if (j < 0) return kNoteNotFound;
    char note[kNoteTextSize];
    copy_note(e, note);
    QuakeEntry& entry = entry_at(j);
    if (std::strcmp(note, entry.note_text) == 0) return kNoteUnchanged;
    std::memcpy(entry.note_text, note, kNoteTextSize);
    if (!blanked() && g_list.window_row != 0 && g_hooks.redraw_row)
        g_hooks.redraw_row(g_hooks.user, j);
    return j;
}

void keep_only(int index) {
    if (!g_list.slots || index < 0 || index >= g_list.count) return;
    g_list.head = physical(index);
    g_list.count = 1;
    index_rebuild();
    g_list.selection = 0;
    g_list.window_row = 1;
    if (g_hooks.redraw_list_and_map) g_hooks.redraw_list_and_map(g_hooks.user);
}

void keep_following(int index, int32_t minutes) {
    if (!g_list.slots || index < 0 || index >= g_list.count) return;
    g_list.head = physical(index);
    const int rest = g_list.count - index;
    const int64_t end = int64_t{entry_at(0).record.time} + minutes;
    int n = 1;
    while (n < rest && entry_at(n).record.time <= end) ++n;
    g_list.count = n;
    index_rebuild();
    g_list.selection = 0;
    g_list.window_row = 1;
    if (g_hooks.redraw_list_and_map) g_hooks.redraw_list_and_map(g_hooks.user);
}

void expire_old_events() {
    g_list.window_row = 0;
    g_list.selection = 0;
    if (!g_list.slots) return;
    const int32_t c = current_list_cutoff();
    int n = 0;
    while (n < g_list.count && entry_at(n).record.time < c) ++n;
    for (int k = 0; k < n; ++k) index_erase(physical(k));
    g_list.head = physical(n);
    g_list.count -= n;
    if (g_list.count == 0) g_list.head = 0;
    for (int i = 0; i < g_list.count; ++i) {
        QuakeRecord& r = entry_at(i).record;
        r.colour = colour_for_age(list_age_days(r.time));
    }
    if (g_hooks.remove_cursor_bar) g_hooks.remove_cursor_bar(g_hooks.user);
}

int32_t smallest_event_number() {
    return g_list.smallest_event_number;
}

void note_event_number(int32_t number) {
    if (number < g_list.smallest_event_number) g_list.smallest_event_number = number;
}

}  // namespace kestra
