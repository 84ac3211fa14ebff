#include "core/list_store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/calendar.h"

namespace kestra {

namespace {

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

// An entry's time and position texts, the event's local time filled in
// on the way.
void format_texts(QuakeEvent& e, QuakeEntry& entry) {
    gmt_to_local(&e.gmt, &e.local);
    if (!format_time_text(e, entry.time_text)) std::memset(entry.time_text, 0, kTimeTextSize);
    format_position_text(e, entry.position_text);
}

}  // namespace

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

void format_entry_texts(QuakeEvent& e, QuakeEntry& entry) {
    format_texts(e, entry);
}
bool ListStore::allocate(int capacity, size_t limit) {
    size_t table = 16;
    // At most a quarter full: probes stay short, removals move little.
    while (table < static_cast<size_t>(capacity) * 4) table *= 2;
    const size_t bytes = static_cast<size_t>(capacity) * (sizeof(QuakeEntry) + sizeof(uint32_t)) +
                         table * sizeof(int32_t);
    if (bytes > limit) return false;
    QuakeEntry* slots = new (std::nothrow) QuakeEntry[static_cast<size_t>(capacity)];
    int32_t* index = new (std::nothrow) int32_t[table];
    uint32_t* hashes = new (std::nothrow) uint32_t[static_cast<size_t>(capacity)];
    if (!slots || !index || !hashes) {
        delete[] slots;
        delete[] index;
        delete[] hashes;
        return false;
    }
    slots_ = slots;
    slot_hash_ = hashes;
    index_table_ = index;
    index_mask_ = static_cast<int>(table - 1);
    capacity_ = capacity;
    std::fill(index, index + table, -1);
    // Without it the merges format their texts at once.
    pending_ = new (std::nothrow) PendingTexts[static_cast<size_t>(capacity)];
    return true;
}

void ListStore::free() {
    delete[] slots_;
    delete[] index_table_;
    delete[] pending_;
    delete[] slot_hash_;
    slot_hash_ = nullptr;
    slots_ = nullptr;
    index_table_ = nullptr;
    pending_ = nullptr;
    index_mask_ = 0;
    head_ = 0;
    count_ = 0;
}

void ListStore::clear() {
    count_ = 0;
    head_ = 0;
    if (index_table_) std::fill(index_table_, index_table_ + index_mask_ + 1, -1);
}

// The texts of a slot whose merge left them for later.
void ListStore::settle_slot(int slot) const {
    PendingTexts& p = pending_[slot];
    p.waiting = false;
    QuakeEvent e = blank_event();
    e.gmt = p.gmt;
    e.local = p.local;
    e.latitude = p.latitude;
    e.longitude = p.longitude;
    e.magnitude = p.magnitude;
    e.depth = p.depth;
    format_texts(e, slots_[slot]);
}

QuakeEntry& ListStore::settled(int i) const {
    const int slot = physical(i);
    if (pending_ && pending_[slot].waiting) settle_slot(slot);
    return slots_[slot];
}

void ListStore::settle_all() {
    if (!slots_ || !pending_) return;
    for (int i = 0; i < count_; ++i) {
        const int slot = physical(i);
        if (pending_[slot].waiting) settle_slot(slot);
    }
}

bool ListStore::slot_has_key(int slot, uint32_t hash, const EventKey& key) const {
    if (slot_hash_[slot] != hash) return false;
    const QuakeRecord& r = slots_[slot].record;
    return std::memcmp(r.id, key.bytes, 10) == 0 && r.kind == key.bytes[10];
}

// Each slot's key hash is kept beside the slots, so that the table is
// worked on without reading the entries themselves.
int ListStore::home_of_slot(int slot) const {
    return static_cast<int>(slot_hash_[slot]) & index_mask_;
}

// Table cell holding `slot`, or -1.
int ListStore::cell_of_slot(int slot) const {
    int pos = home_of_slot(slot);
    while (index_table_[pos] != -1) {
        if (index_table_[pos] == slot) return pos;
        pos = (pos + 1) & index_mask_;
    }
    return -1;
}

void ListStore::index_slot(int slot, uint32_t hash) {
    slot_hash_[slot] = hash;
    int pos = home_of_slot(slot);
    while (index_table_[pos] != -1) pos = (pos + 1) & index_mask_;
    index_table_[pos] = slot;
}

void ListStore::index(int i, uint32_t hash) {
    index_slot(physical(i), hash);
}

// Removes a cell and closes the gap (linear probing, backward shift).
void ListStore::erase_cell(int pos) {
    int32_t* t = index_table_;
    const int mask = index_mask_;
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

void ListStore::erase_slot(int slot) {
    int pos = cell_of_slot(slot);
    if (pos >= 0) erase_cell(pos);
}

void ListStore::rebuild_index() {
    std::fill(index_table_, index_table_ + index_mask_ + 1, -1);
    for (int i = 0; i < count_; ++i) {
        const int slot = physical(i);
        index_slot(slot, slot_hash_[slot]);
    }
}

void ListStore::move_slot(int from, int to) {
    slots_[to] = slots_[from];
    slot_hash_[to] = slot_hash_[from];
    if (pending_) pending_[to] = pending_[from];
    // The entry has been copied to `to`; both slots hold its key.
    int pos = cell_of_slot(from);
    if (pos >= 0) index_table_[pos] = to;
}

int ListStore::find(const EventKey& key, uint32_t hash) const {
    if (!slots_ || count_ == 0) return -1;
    int pos = static_cast<int>(hash) & index_mask_;
    while (index_table_[pos] != -1) {
        int slot = index_table_[pos];
        if (slot_has_key(slot, hash, key)) {
            int i = slot - head_;
            return i < 0 ? i + capacity_ : i;
        }
        pos = (pos + 1) & index_mask_;
    }
    return -1;
}

void ListStore::open_gap(int i) {
    const int n = count_;
    if (i < n - i) {
        for (int k = 0; k < i; ++k) move_slot(physical(k), step_back(physical(k)));
        head_ = step_back(head_);
    } else {
        for (int k = n - 1; k >= i; --k) move_slot(physical(k), step_forward(physical(k)));
    }
    ++count_;
    entry(i) = QuakeEntry{};
    if (pending_) pending_[physical(i)].waiting = false;
}

void ListStore::close_gap(int i) {
    const int n = count_;
    erase_slot(physical(i));
    if (i < n - 1 - i) {
        for (int k = i - 1; k >= 0; --k) move_slot(physical(k), step_forward(physical(k)));
        head_ = step_forward(head_);
    } else {
        for (int k = i + 1; k < n; ++k) move_slot(physical(k), step_back(physical(k)));
    }
    --count_;
}

void ListStore::keep(int first, int n) {
    if (first == 0 && n == count_) return;
    head_ = physical(first);
    count_ = n;
    if (count_ == 0) head_ = 0;
    rebuild_index();
}

}  // namespace kestra
