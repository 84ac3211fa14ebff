// Where the quake list keeps its entries: a ring of slots allocated once (so
// dropping the oldest entry costs nothing and an insertion moves only the
// shorter side), a hash index over the slots that finds an entry by its key
// without walking the list, and for each slot what its time and position
// texts are made from while they wait to be formatted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/quake.h"

namespace kestra {

// One entry: the record and its three texts.
struct QuakeEntry {
    QuakeRecord record;
    char position_text[kPositionTextSize] = {};
    char time_text[kTimeTextSize] = {};
    char note_text[kNoteTextSize] = {};
};

// The event key: event id and kind, 11 characters compared byte by byte.
struct EventKey {
    char bytes[kEventKeyLength] = {};
    bool operator==(const EventKey&) const = default;
};
EventKey event_key(const QuakeEvent& e);
EventKey event_key(const QuakeRecord& r);
EventKey event_key(std::string_view id10, char kind);
// A hash of the key in which every byte moves every bit.
uint32_t event_key_hash(const EventKey& key);

// An entry's time and position texts from its event, the event's local
// time filled in on the way.
void format_entry_texts(QuakeEvent& e, QuakeEntry& entry);

// What a deferred entry's time and position texts are made from.
struct PendingTexts {
    BrokenDownTime gmt;  // normalised
    BrokenDownTime local;
    double latitude = 0;
    double longitude = 0;
    double magnitude = 0;
    double depth = 0;
    bool waiting = false;
};

class ListStore {
  public:
    ListStore() = default;
    ~ListStore() { free(); }
    ListStore(const ListStore&) = delete;
    ListStore& operator=(const ListStore&) = delete;

    // The memory for `capacity` entries, unless it would take more than
    // `limit` bytes; false (nothing held) when it cannot be had.  The
    // waiting texts' memory is optional: without it every text is formatted
    // at once.
    bool allocate(int capacity, size_t limit);
    void free();
    bool allocated() const { return slots_ != nullptr; }
    int capacity() const { return capacity_; }
    int count() const { return count_; }
    // Forgets every entry (the memory stays).
    void clear();

    // Entry i (0 = oldest); `settled` formats its waiting texts first.
    QuakeEntry& entry(int i) const { return slots_[physical(i)]; }
    QuakeEntry& settled(int i) const;
    // Whether the texts of entry i wait, and their sources.
    PendingTexts* pending(int i) const { return pending_ ? &pending_[physical(i)] : nullptr; }
    // Formats every waiting text.
    void settle_all();

    // Index of the entry with this key (its hash given), or -1.
    int find(const EventKey& key, uint32_t hash) const;
    // An empty entry at index i (count < capacity), the shorter side moved
    // by one slot; its key indexed by `hash` once the caller has set it.
    void open_gap(int i);
    void index(int i, uint32_t hash);
    // Removes index i, the shorter side moved by one slot.
    void close_gap(int i);
    // Keeps n entries from index `first` on (the rest forgotten).
    void keep(int first, int n);

  private:
    int physical(int index) const {
        const int p = head_ + index;
        return p >= capacity_ ? p - capacity_ : p;
    }
    bool slot_has_key(int slot, uint32_t hash, const EventKey& key) const;
    int home_of_slot(int slot) const;
    int cell_of_slot(int slot) const;
    void index_slot(int slot, uint32_t hash);
    void erase_cell(int pos);
    void erase_slot(int slot);
    void move_slot(int from, int to);
    void rebuild_index();
    int step_back(int p) const { return p == 0 ? capacity_ - 1 : p - 1; }
    int step_forward(int p) const { return p + 1 == capacity_ ? 0 : p + 1; }
    void settle_slot(int slot) const;

    QuakeEntry* slots_ = nullptr;
    int capacity_ = 0;
    int count_ = 0;
    int head_ = 0;                    // slot of index 0
    int32_t* index_table_ = nullptr;  // slot numbers, -1 free
    uint32_t* slot_hash_ = nullptr;   // per slot, the hash of its key
    int index_mask_ = 0;
    PendingTexts* pending_ = nullptr;
};

}  // namespace kestra
