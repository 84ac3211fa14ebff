// The quake list: the in-memory list of recent earthquakes in time order.
//
// Every event, from the list data file or from the pager, enters through
// merge_event, which filters it, recognises repeats and revisions of events
// already held, makes room when the list is full and inserts the new entry
// at its place in time.  Entries are addressed by index 0 ... count - 1,
// oldest first; entries with equal times keep their arrival order, and the
// pair (event id, kind) occurs at most once.
//
// The entries live in a ListStore (core/list_store.h).  The list tells the
// screen about its changes through a ListObserver; with none it runs
// headless.  The selection and the list window's rows are the screen's
// (ui/list_window.h), not the list's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/age_colours.h"
#include "core/list_settings.h"
#include "core/list_store.h"
#include "core/quake.h"

namespace kestra {

// The capacity the list asks for first; halved up to four times when memory
// is short.
constexpr int kDefaultListCapacity = 512;
constexpr int kListCapacityHalvings = 4;
// load_quake_list's result when not even the smallest list could be had.
constexpr int kQuakeListNoMemory = -1;
// Printed (on standard output) when that happens; the program then ends with
// exit status 5.
constexpr const char* kQuakeListNoMemoryMessage = "\nNot enough memory for earthquake list.";
constexpr int kQuakeListNoMemoryStatus = 5;

// merge_event results besides an index.
constexpr int kMergeRefused = -1;
constexpr int kMergeRepeat = -2;
// set_event_note results besides an index.
constexpr int kNoteNotFound = -1;
constexpr int kNoteUnchanged = -2;

constexpr uint8_t kDefaultAgeColour = 15;

// What the list tells the screen.  Each call comes after the change, the
// count already updated.
class ListObserver {
  public:
    // An entry was inserted at `index`.
    virtual void list_inserted(int index) = 0;
    // The entry at `index`, `removed`, was taken out.
    virtual void list_removed(int index, const QuakeRecord& removed) = 0;
    // The note text of the entry at `index` changed in place.
    virtual void list_note_changed(int index) = 0;
    // The whole list changed: emptied (for a load), cut down to its front
    // (keep_only, keep_following), or rid of its old entries.
    enum class Reshape { kEmptied, kKept, kExpired };
    virtual void list_reshaped(Reshape how) = 0;

  protected:
    ~ListObserver() = default;
};

// The merge's filters: the View switches and the minimum magnitude.
struct MergeFilter {
    bool earthquakes_shown = true;     // kinds E and C admitted
    bool ground_motions_shown = true;  // kind G admitted
    double minimum_magnitude = 0.0;    // 0.0 or below: no magnitude filter
};
// Whether the merge takes an event at all: its GMT time fields in range,
// its position on the globe, its kind admitted, its magnitude not below the
// minimum (unless its magnitude type exempts it).  The history cutoff is
// not part of it.
bool merge_admits(const QuakeEvent& e, const MergeFilter& filter);
// Whether an event at quake minutes t repeats the entry r exactly (the
// same version, time, position within 0.00015 degrees, magnitude and depth
// in tenths): the merge then leaves the entry as it is.  Otherwise an event
// with r's key is a revision that replaces it.
bool is_repeat_of(const QuakeRecord& r, const QuakeEvent& e, int32_t t);
// The record the merge makes of an event whose GMT time is normalised and
// whose quake minutes are t; the colour is left 0.
QuakeRecord record_of(const QuakeEvent& e, int32_t t);
// The second offset of an event's normalised GMT time: second * 1000 +
// milliseconds.
int32_t second_offset_of(const QuakeEvent& e);

class QuakeList final : public QuakeRecords {
  public:
    QuakeList() = default;
    ~QuakeList();
    QuakeList(const QuakeList&) = delete;
    QuakeList& operator=(const QuakeList&) = delete;

    // --- Memory ------------------------------------------------------------
    // Allocates the memory when it does not exist (the capacity asked for,
    // halved up to four times when memory is short) and empties the list;
    // 0, or kQuakeListNoMemory after printing kQuakeListNoMemoryMessage (the
    // caller ends the program with status kQuakeListNoMemoryStatus).  The
    // first allocation registers release_quake_list as an exit step.
    int prepare_quake_list();
    // Frees the memory and forgets the smallest event number.  The capacity
    // stays what the allocation settled on.
    void release_quake_list();
    bool allocated() const { return store_.allocated(); }
    // The capacity asked for by the next allocation, at least 1.
    void set_requested_capacity(int capacity);
    // Allocation seam for tests: a request for more bytes than this fails.
    void set_allocation_limit(size_t bytes) { allocation_limit_ = bytes; }
    int capacity() const { return capacity_; }
    int count() const override { return store_.count(); }

    // Entry i, 0 <= i < count (oldest first), its texts formatted.
    const QuakeEntry& entry(int i) const { return store_.settled(i); }
    const QuakeRecord& record(int i) const override { return store_.entry(i).record; }

    // --- Settings ------------------------------------------------------------
    // The View switches (they take effect at the next reload).
    void set_earthquakes_shown(bool on) { earthquakes_shown_ = on; }
    void set_ground_motions_shown(bool on) { ground_motions_shown_ = on; }
    bool earthquakes_shown() const { return earthquakes_shown_; }
    bool ground_motions_shown() const { return ground_motions_shown_; }
    // The history length and the minimum magnitude (their limits in
    // core/list_settings.h).
    ListSettings& settings() { return settings_; }
    const ListSettings& settings() const { return settings_; }
    void set_history_length(int days) { kestra::set_history_length(settings_, days); }
    void set_minimum_magnitude(double m) { kestra::set_minimum_magnitude(settings_, m); }
    // The colours by age (the configuration's table; none: every quake
    // gets kDefaultAgeColour).
    void set_age_colours(const AgeColourTable* table) { age_colours_ = table; }
    MergeFilter merge_filter() const;

    // --- The merge and the edits ---------------------------------------------
    // Index >= 0 of the new entry; kMergeRefused; kMergeRepeat.  The event's
    // GMT time is normalised in place and, unless the texts are deferred,
    // its local time filled in.
    int merge_event(QuakeEvent& e);
    // The repeat/revision test and the room for one entry at time (t, s).
    int make_room(const QuakeEvent& e, int32_t t);
    // First index whose (time, second offset) is later than (t, s), or count.
    int insertion_index(int32_t t, int32_t s) const;
    // Index of the entry with this key, or -1.
    int find_event(const EventKey& key) const;
    int find_event(const QuakeEvent& e) const;
    void delete_event(int index);
    // Index it had, or -1.
    int delete_event_by_id(const QuakeEvent& e);
    // Index, kNoteNotFound, or kNoteUnchanged.
    int set_event_note(const QuakeEvent& e);
    void keep_only(int index);
    void keep_following(int index, int32_t minutes);
    void expire_old_events();

    // --- Time ----------------------------------------------------------------
    // Quake minutes before which events are not kept (the history length's
    // local midnight).
    int32_t list_cutoff() const;
    // While a file is loaded the cutoff (and today's midnight, for ages) is
    // computed once; these hold and release it.
    void hold_list_cutoff();
    void release_list_cutoff();
    int32_t current_list_cutoff() const;
    // Age in local calendar days before today of an entry at quake minutes
    // t (0 today, 1 yesterday ...).
    int32_t list_age_days(int32_t t) const;
    // A merge keeps what an entry's time and position texts are made from,
    // and the texts are formatted when the entry is first read (entry):
    // most entries of a loaded file are pushed out again by later ones and
    // never read, and a headless decoder reads none.  The texts come out
    // exactly as an immediate formatting makes them.  On by default; off,
    // every waiting text is formatted at once and merges format their texts
    // themselves (so do they when the memory for the waiting texts could
    // not be had).
    void set_list_text_deferral(bool on);

    // The smallest event number found in the data file, for the numbering
    // of pager messages without one.
    int32_t smallest_event_number() const { return smallest_event_number_; }
    void note_event_number(int32_t number);

    // The one observer (none: nullptr).
    void set_observer(ListObserver* observer) { observer_ = observer; }

  private:
    uint8_t colour_for_age(int32_t age) const;
    void reshaped(ListObserver::Reshape how);

    ListStore store_;
    int capacity_ = kDefaultListCapacity;
    int requested_capacity_ = kDefaultListCapacity;
    size_t allocation_limit_ = SIZE_MAX;
    bool exit_step_registered_ = false;
    bool earthquakes_shown_ = true;
    bool ground_motions_shown_ = true;
    ListSettings settings_;
    const AgeColourTable* age_colours_ = nullptr;
    int32_t smallest_event_number_ = 0;
    bool cutoff_held_ = false;
    int32_t held_cutoff_ = 0;
    int32_t held_midnight_ = 0;
    bool texts_deferred_ = true;
    ListObserver* observer_ = nullptr;
};

}  // namespace kestra
