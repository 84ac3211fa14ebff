// The quake list: the in-memory list of recent earthquakes in time order.
//
// Every event, from the list data file or from the pager, enters through
// merge_event, which filters it, recognises repeats and revisions of events
// already held, makes room when the list is full and inserts the new entry
// at its place in time.  Entries are addressed by index 0 ... count - 1,
// oldest first; entries with equal times keep their arrival order, and the
// pair (event id, kind) occurs at most once.
//
// Inside, the entries live in a ring of slots allocated once, so dropping
// the oldest entry costs nothing and an insertion moves only the shorter
// side; a small hash index over the slots finds an event by its key without
// walking the list.
//
// The list tells the screen about changes through QuakeListHooks; with no
// hooks registered it runs headless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// Calls from the list to the screen.  Every member may be left empty.
struct QuakeListHooks {
    void* user = nullptr;
    // The list window follows an insertion at / removal from index a (the
    // count already updated); it moves the selection itself.
    void (*list_inserted)(void* user, int index) = nullptr;
    void (*list_removed)(void* user, int index) = nullptr;
    // Whether a position is inside the map (headless: no).
    bool (*is_on_map)(void* user, float latitude, float longitude) = nullptr;
    // Redraws the map and the selected-quake marker.
    void (*redraw_map)(void* user) = nullptr;
    // Redraws the list window, the map and the selected-quake marker.
    void (*redraw_list_and_map)(void* user) = nullptr;
    // Redraws the list window row of one entry.
    void (*redraw_row)(void* user, int index) = nullptr;
    // Takes the cursor bar off the list window.
    void (*remove_cursor_bar)(void* user) = nullptr;
    // reload_quake_list: clears the list window area, then redraws the
    // whole screen after the reload.
    void (*clear_list_window)(void* user) = nullptr;
    void (*redraw_screen)(void* user) = nullptr;
    bool (*screen_blanked)(void* user) = nullptr;
    bool (*pager_input_waiting)(void* user) = nullptr;
    // The display colour of a quake by its age in days (the configuration's
    // colour table); without it every quake gets kDefaultAgeColour.
    int (*age_colour)(void* user, int32_t age_days) = nullptr;
};
constexpr uint8_t kDefaultAgeColour = 15;

void set_quake_list_hooks(const QuakeListHooks& hooks);
const QuakeListHooks& quake_list_hooks();

// What a deferred entry's time and position texts are made from.
struct PendingTexts;

// The list's state.  Read freely; change it only through the functions
// below (the list window moves `selection` and `window_row`).
struct QuakeList {
    int capacity = kDefaultListCapacity;  // fixed once allocated
    int count = 0;
    int selection = 0;              // index of the selected entry (list window)
    int window_row = 0;             // list window cursor row; 0: the window is not showing the list
    bool earthquakes_shown = true;  // kinds E and C admitted
    bool ground_motions_shown = true;   // kind G admitted
    int32_t smallest_event_number = 0;  // smallest event number found in the data file

    // Allocation seam for tests: a request for more bytes than this fails.
    size_t allocation_limit = SIZE_MAX;

    // Internal: the ring of slots, the hash index over them, and the cutoff
    // held fixed while a file is loaded.
    QuakeEntry* slots = nullptr;
    int head = 0;                    // slot of index 0
    int32_t* index_table = nullptr;  // slot numbers, -1 free
    uint32_t* slot_hash = nullptr;   // per slot, the hash of its key
    int index_mask = 0;
    int requested_capacity = kDefaultListCapacity;
    bool cutoff_held = false;
    int32_t held_cutoff = 0;
    int32_t held_midnight = 0;
    // What each slot's texts are made from while they wait, and whether
    // merges leave the texts waiting (set_list_text_deferral).
    PendingTexts* pending = nullptr;
    bool texts_deferred = true;
    // A removal whose map redraw waited for the pager input behind it.
    bool map_redraw_waiting = false;
};

QuakeList& quake_list();
// Frees the memory and puts every field back to its start value, for tests.
void reset_quake_list();

// Whether the list's memory exists.
bool quake_list_allocated();
// Entry i, 0 <= i < count (oldest first).
const QuakeEntry& list_entry(int i);
const QuakeRecord& list_record(int i);
inline int list_count() {
    return quake_list().count;
}
inline int list_capacity() {
    return quake_list().capacity;
}

// Allocates the memory when it does not exist (the capacity rule), resets
// count, selection and window row to 0, then reads the list data file.
// Returns the count, or kQuakeListNoMemory after printing
// kQuakeListNoMemoryMessage: the caller ends the program with status
// kQuakeListNoMemoryStatus.  The first allocation registers
// release_quake_list as an exit step.
int load_quake_list();
// Allocation and reset only, without reading the data file.
int prepare_quake_list();
// The restore-list command and the View switches: clears the list window,
// reloads, redraws the screen.  Returns load_quake_list's result.
int reload_quake_list();
// Frees the memory.  The capacity stays what the allocation settled on.
void release_quake_list();
// Capacity asked for by the next allocation (tests, benchmarks), at least 1.
void set_requested_list_capacity(int capacity);

// The View switches (they take effect at the next reload).
void set_earthquakes_shown(bool on);
void set_ground_motions_shown(bool on);

// The merge's filters: the View switches and the minimum magnitude.
struct MergeFilter {
    bool earthquakes_shown = true;     // kinds E and C admitted
    bool ground_motions_shown = true;  // kind G admitted
    double minimum_magnitude = 0.0;    // 0.0 or below: no magnitude filter
};
// The filters the list applies now (its switches, the minimum magnitude
// setting).
MergeFilter current_merge_filter();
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

// Index >= 0 of the new entry; kMergeRefused; kMergeRepeat.  The event's GMT
// time is normalised in place and, unless the texts are deferred, its local
// time filled in.
int merge_event(QuakeEvent& e);
// The repeat/revision test and the room for one entry at time (t, s).
int make_room(const QuakeEvent& e, int32_t t);
// First index whose (time, second offset) is later than (t, s), or count.
int insertion_index(int32_t t, int32_t s);
// Index of the entry with this key, or -1.
int find_event(const EventKey& key);
int find_event(const QuakeEvent& e);
void delete_event(int index);
// A removal made while more pager input waited leaves the map redraw for
// later, so that a burst of messages redraws once; the main loop calls this
// when the line is quiet, and the removed quake leaves the map then.
void redraw_map_after_removals();
// Index it had, or -1.
int delete_event_by_id(const QuakeEvent& e);
// Index, kNoteNotFound, or kNoteUnchanged.  A changed note's row is
// redrawn while the screen shows the list.
int set_event_note(const QuakeEvent& e);
void keep_only(int index);
void keep_following(int index, int32_t minutes);
void expire_old_events();

// While a file is loaded the cutoff (and today's midnight, for ages) is
// computed once; these hold and release it.
void hold_list_cutoff();
void release_list_cutoff();
int32_t current_list_cutoff();
// A merge keeps what an entry's time and position texts are made from, and
// the texts are formatted when the entry is first read (list_entry): most
// entries of a loaded file are pushed out again by later ones and never
// read, and a headless decoder reads none.  The texts come out exactly as
// an immediate formatting makes them.  On by default; off, every waiting
// text is formatted at once and merges format their texts themselves (so
// do they when the memory for the waiting texts could not be had).
void set_list_text_deferral(bool on);

// Age in local calendar days before today of an entry at quake minutes t
// (0 today, 1 yesterday ...).
int32_t list_age_days(int32_t t);

// The smallest event number found in the data file, for the numbering of
// pager messages without one.
int32_t smallest_event_number();
void note_event_number(int32_t number);

}  // namespace kestra
