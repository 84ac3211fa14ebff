/*
 * Keeps a time-ordered list of earthquakes and merges each new event into it. merge_event is the
 * main path: it filters the event, turns its GMT time into quake minutes, has make_room settle
 * repeats, revisions and a full list, then fills the entry and tells the observer.
 * prepare_quake_list must succeed first, since merging is refused while no memory is allocated.
 * The history cutoff links merging, ageing and expiry, and holding it gives a run of merges one
 * fixed value. Searches and expiry rely on the entries staying sorted by time.
 */
#include "core/quake_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/calendar.h"
#include "core/exit_steps.h"
#include "platform/floor_div.h"

namespace kestra {

namespace {

// Positions within this many degrees count as the same for a repeat.
constexpr double kRepeatTolerance = 0.00015;
constexpr int kMaxNote = kNoteTextSize - 1;

bool later_than(const QuakeRecord& r, int32_t t, int32_t s) {
    return r.time > t || (r.time == t && r.second_offset > s);
}

void copy_note(const QuakeEvent& e, char (&out)[kNoteTextSize]) {
    // Zeroing the whole buffer ends the text with a NUL whatever its length and gives an event
    // without a note an empty text. At most 59 characters are copied, fewer when a NUL comes
    // earlier.
    std::memset(out, 0, sizeof out);
    if (!e.note) return;
    std::string_view n = *e.note;
    size_t len = std::min<size_t>(n.size(), kMaxNote);
    size_t nul = n.substr(0, len).find('\0');
    if (nul != std::string_view::npos) len = nul;
    std::memcpy(out, n.data(), len);
}

int32_t clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < -INT32_MAX) return -INT32_MAX;
    return static_cast<int32_t>(v);
}

void release_at_exit(void* list) {
    static_cast<QuakeList*>(list)->release_quake_list();
}

}  // namespace

// Second 7 with 250 milliseconds gives 7250. The clamps cap the result at 61 * 1000 + 999 = 61999,
// which fits the record's unsigned 16-bit field.
int32_t second_offset_of(const QuakeEvent& e) {
    int ms = e.milliseconds;
    // A decoder that gives no milliseconds means the start of the second.
    if (ms < 0) ms = 0;
    if (ms > 999) ms = 999;
    int sec = std::clamp<int>(e.gmt.second, 0, 61);
    return sec * 1000 + ms;
}

bool merge_admits(const QuakeEvent& e, const MergeFilter& filter) {
    const BrokenDownTime& g = e.gmt;
    if (g.year < -2813 || g.year > 1000 || g.month < 0 || g.month > 11 || g.day < 1 || g.day > 31 ||
        g.hour < 0 || g.hour > 23 || g.minute < 0 || g.minute > 60 || g.second < 0 ||
        g.second > 61) {
        return false;
    }
    // Written as a negated conjunction so that a NaN coordinate, for which each comparison is
    // false, is refused along with the unknown value -9999.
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

// Expects e.gmt already normalised and t computed from it. The record's float positions are
// rounded by less than 0.00001 degrees, well inside the tolerance; magnitude and depth are
// compared after the record's own rounding.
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

void QuakeList::set_requested_capacity(int capacity) {
    requested_capacity_ = std::clamp(capacity, 1, 1 << 20);
    if (!store_.allocated()) capacity_ = requested_capacity_;
}

int QuakeList::prepare_quake_list() {
    if (!store_.allocated()) {
        int capacity = requested_capacity_;
        bool had = false;
        // A request for 512 entries tries 512, 256, 128, 64 and 32. A small request stops sooner:
        // 3 tries 3 and 1, then reaches 0.
        for (int attempt = 0; attempt <= kListCapacityHalvings && capacity > 0; ++attempt) {
            if (store_.allocate(capacity, allocation_limit_)) {
                had = true;
                capacity_ = capacity;
                break;
            }
            capacity /= 2;
        }
        if (!had) {
            std::fputs(kQuakeListNoMemoryMessage, stdout);
            std::fflush(stdout);
            return kQuakeListNoMemory;
        }
    }
    // The memory goes back at exit, however the program ends.
    if (!exit_step_registered_) {
        register_exit_step("release_quake_list", release_at_exit, this);
        exit_step_registered_ = true;
    }
    store_.clear();
    reshaped(ListObserver::Reshape::kEmptied);
    return 0;
}

void QuakeList::release_quake_list() {
    store_.free();
    smallest_event_number_ = 0;
    cutoff_held_ = false;
    reshaped(ListObserver::Reshape::kEmptied);
}

// Withdraws the exit step, which holds a bare pointer to this list and must not run once the list
// is destroyed.
QuakeList::~QuakeList() {
    if (exit_step_registered_) forget_exit_steps(this);
}

void QuakeList::reshaped(ListObserver::Reshape how) {
    if (observer_) observer_->list_reshaped(how);
}

void QuakeList::set_list_text_deferral(bool on) {
    texts_deferred_ = on;
    if (!on) store_.settle_all();
}

int32_t QuakeList::list_cutoff() const {
    return kestra::list_cutoff(settings_.history_days);
}

void QuakeList::hold_list_cutoff() {
    held_cutoff_ = list_cutoff();
    held_midnight_ = kestra::list_cutoff(0);
    cutoff_held_ = true;
}
void QuakeList::release_list_cutoff() {
    cutoff_held_ = false;
}
int32_t QuakeList::current_list_cutoff() const {
    return cutoff_held_ ? held_cutoff_ : list_cutoff();
}

int32_t QuakeList::list_age_days(int32_t t) const {
    const int history = settings_.history_days;
    // Kept entries lie at or after the cutoff, so the quotient is zero or negative and truncation
    // counts the whole days since it. With a history of 7, an entry 8740 minutes after the cutoff
    // gives -6 + 7 = 1, yesterday.
    if (history >= 0) return clamp32((int64_t{current_list_cutoff()} - t) / 1440 + history);
    // Nothing is too old: the days from today's local midnight, counting a
    // day for each midnight passed since t (yesterday at any hour is 1), as
    // the cutoff form does for the entries it keeps.
    const int64_t midnight = cutoff_held_ ? held_midnight_ : kestra::list_cutoff(0);
    const int64_t since = int64_t{t} - midnight;
    const int64_t days = floor_div(since, 1440);
    return clamp32(-days);
}

uint8_t QuakeList::colour_for_age(int32_t age) const {
    if (!age_colours_) return kDefaultAgeColour;
    return static_cast<uint8_t>(age_colours_->colour_of(age) & 0xFF);
}

// Doubles its steps back from the newest entry until one is not later, then bisects. With 100
// entries and a place at 90 it probes 99, 98, 96, 92 and 84, then narrows that last span to 90. An
// equal time does not count as later, so the new entry goes after its equals.
int QuakeList::insertion_index(int32_t t, int32_t s) const {
    const int n = store_.count();
    if (n == 0 || later_than(store_.entry(0).record, t, s)) return 0;
    // Exponential search from the end: new events usually belong there.
    int hi = n;  // first index known to be later
    int lo = 0;  // an index known not to be later
    int k = n - 1;
    int step = 1;
    for (;;) {
        if (!later_than(store_.entry(k).record, t, s)) {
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
        if (later_than(store_.entry(mid).record, t, s)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return hi;
}

int QuakeList::find_event(const EventKey& key) const {
    return store_.find(key, event_key_hash(key));
}

int QuakeList::find_event(const QuakeEvent& e) const {
    return find_event(event_key(e));
}

void QuakeList::delete_event(int index) {
    if (!store_.allocated() || index < 0 || index >= store_.count()) return;
    const QuakeRecord removed = store_.entry(index).record;
    store_.close_gap(index);
    if (observer_) observer_->list_removed(index, removed);
}

int QuakeList::delete_event_by_id(const QuakeEvent& e) {
    int j = find_event(e);
    if (j >= 0) delete_event(j);
    return j;
}

// Deleting a revised entry frees a slot, so a revision never meets the full-list refusal.
// Otherwise a full list gives up its oldest entry, unless that one is later than the new event,
// which is then refused with the list unchanged. The insertion place is searched last because
// deletions shift the indices.
int QuakeList::make_room(const QuakeEvent& e, int32_t t) {
    const int32_t s = second_offset_of(e);
    const EventKey key = event_key(e);
    const uint32_t hash = event_key_hash(key);
    int j = store_.find(key, hash);
    if (j >= 0) {
        if (is_repeat_of(store_.entry(j).record, e, t)) return kMergeRepeat;
        // A revision: the new version replaces the old entry.
        delete_event(j);
    }
    if (store_.count() + 1 > capacity_) {
        const QuakeRecord& oldest = store_.entry(0).record;
        if (oldest.time > t || (oldest.time == t && oldest.second_offset > s)) return kMergeRefused;
        delete_event(0);
    }
    int i = insertion_index(t, s);
    store_.open_gap(i);
    QuakeRecord& r = store_.entry(i).record;
    std::memcpy(r.id, e.id, 10);
    r.kind = e.kind;
    store_.index(i, hash);
    return i;
}

MergeFilter QuakeList::merge_filter() const {
    MergeFilter f;
    f.earthquakes_shown = earthquakes_shown_;
    f.ground_motions_shown = ground_motions_shown_;
    f.minimum_magnitude = settings_.minimum_magnitude;
    return f;
}

int QuakeList::merge_event(QuakeEvent& e) {
    if (!store_.allocated()) return kMergeRefused;
    if (!merge_admits(e, merge_filter())) return kMergeRefused;
    // Normalises e.gmt in place, which the second offset, the repeat test and the record depend
    // on, so it comes before make_room. The cutoff is tested first too, so an event that is too
    // old removes nothing.
    const int32_t t = quake_minutes(e.gmt);
    const int32_t c = current_list_cutoff();
    if (t < c) return kMergeRefused;
    int i = make_room(e, t);
    if (i < 0) return i;

    QuakeEntry& entry = store_.entry(i);
    QuakeRecord& r = entry.record;
    r = record_of(e, t);
    r.colour = colour_for_age(list_age_days(t));
    PendingTexts* p = store_.pending(i);
    if (texts_deferred_ && p) {
        // The event's local time is left as it came: the texts' formatting
        // computes it when the entry is settled.
        p->gmt = e.gmt;
        p->local = e.local;
        p->latitude = e.latitude;
        p->longitude = e.longitude;
        p->magnitude = e.magnitude;
        p->depth = e.depth;
        p->waiting = true;
    } else {
        format_entry_texts(e, entry);
    }
    // Copied at once even when the other texts wait, because the event's note is a view of text it
    // does not own.
    copy_note(e, entry.note_text);

    if (observer_) observer_->list_inserted(i);
    return i;
}

int QuakeList::set_event_note(const QuakeEvent& e) {
    int j = find_event(e);
    if (j < 0) return kNoteNotFound;
    char note[kNoteTextSize];
    copy_note(e, note);
    QuakeEntry& entry = store_.entry(j);
    if (std::strcmp(note, entry.note_text) == 0) return kNoteUnchanged;
    std::memcpy(entry.note_text, note, kNoteTextSize);
    if (observer_) observer_->list_note_changed(j);
    return j;
}

void QuakeList::keep_only(int index) {
    if (!store_.allocated() || index < 0 || index >= store_.count()) return;
    store_.keep(index, 1);
    reshaped(ListObserver::Reshape::kKept);
}

void QuakeList::keep_following(int index, int32_t minutes) {
    if (!store_.allocated() || index < 0 || index >= store_.count()) return;
    const int rest = store_.count() - index;
    // The end is inclusive: from an entry at 1000, 60 minutes keeps times up to 1060. The sum is
    // 64-bit so a large span cannot overflow, and n starts at 1 so the indexed entry stays even
    // for a negative span.
    const int64_t end = int64_t{store_.entry(index).record.time} + minutes;
    int n = 1;
    while (n < rest && store_.entry(index + n).record.time <= end) ++n;
    store_.keep(index, n);
    reshaped(ListObserver::Reshape::kKept);
}

// Drops entries from the front while they lie before the cutoff; one exactly on it stays, matching
// merge_event's test. The survivors are recoloured because their ages grow as midnights pass.
void QuakeList::expire_old_events() {
    if (store_.allocated()) {
        const int32_t c = current_list_cutoff();
        int n = 0;
        while (n < store_.count() && store_.entry(n).record.time < c) ++n;
        store_.keep(n, store_.count() - n);
        for (int i = 0; i < store_.count(); ++i) {
            QuakeRecord& r = store_.entry(i).record;
            r.colour = colour_for_age(list_age_days(r.time));
        }
    }
    reshaped(ListObserver::Reshape::kExpired);
}

// The field starts at 0 and returns to 0 on release, so only negative numbers ever lower it.
void QuakeList::note_event_number(int32_t number) {
    if (number < smallest_event_number_) smallest_event_number_ = number;
}

}  // namespace kestra
