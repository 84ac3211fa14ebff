// Data file size limit and monthly archiving of the list data file.
//
// With archiving on, the lines of past months move out of the data file
// into an archive file named after the month ("ks" + years since 1900 +
// month abbreviation, with the data file's extension, or 001 ... 999 when
// that name is taken).  The data file keeps the current month plus a margin
// of recent days, and a marker line records where the archive ended.
//
// Nothing is lost on the way: the archive is written to a temporary file,
// synchronised and renamed into place before the data file is touched, and
// the data file is replaced by rename only once its new text is complete and
// synchronised.  A failure at any step leaves the data file as it was, and
// nothing is archived twice: a run ended between the two renames left an
// archive that holds the lines the next run would archive, and that run
// recognises it and only replaces the data file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/clock.h"

namespace kestra {

struct ArchiveSettings {
    bool enabled = false;  // /ARC
};

ArchiveSettings& archive_settings();
void set_archiving(bool on);

// The month last seen (0-11), kept between the start-up check and the
// clock's daily call.
struct ArchiveState {
    int last_month = -1;
};
ArchiveState& archive_state();
void reset_archive_state();

// Archive marker lines begin with this.
constexpr const char* kArchiveMarker = "***ARCHIVE***";
// Old part (from the last marker to the keep start) above which the
// start-up check archives.
constexpr long kArchiveSizeThreshold = 4000;

// The start-up check: archives when archiving is on, the old part of the
// data file exceeds the threshold and its first event is not of the current
// month.  Returns `month` (the current local month, 0-11).
int check_data_file_size(int month);
// The clock's daily call: when the local month changed and archiving is on,
// archives with the current GMT date and time.
void monthly_archive_check();
// Archives up to the first event of the month of `d`; returns the position
// in the old data file up to which lines were archived (0: nothing), and
// the archive's name in `archive` when given.
long archive_data_file(const BrokenDownTime& d, std::string* archive = nullptr);

// Steps.
// Quake minutes of 00:00 on the first day of the month of `d`.
int32_t month_start(const BrokenDownTime& d);
// The month start less the history length (at least 14 days) plus one day.
int32_t keep_start(const BrokenDownTime& d);
// Archive file name for the month before `d`; empty when every name up to
// the extension 999 is taken.
std::string archive_file_name(const BrokenDownTime& d);
// The archive of the month before `d` that holds the same bytes as `file`,
// or empty.
std::string archive_holding(const BrokenDownTime& d, const std::string& file);
// Position just after the last marker line, or 0.
long find_archive_end(std::FILE* f);
// Start of the first "E" line that parses and is not earlier than `t`, or
// the end of the file.
long find_event_position(int32_t t, std::FILE* f);
// Copies the lines from the last marker up to the first event at or after
// `m` to the archive `name` (written and synchronised under a temporary
// name, then renamed); returns the position after the last line copied, or
// 0 when the archive could not be written.  With `d`, an archive of the
// month before `d` that holds exactly these lines already (a run ended
// after the archive took its name but before the data file was replaced)
// is taken instead, and `name` set to it.
long write_archive(int32_t m, std::string& name, const BrokenDownTime* d = nullptr);
// Rewrites the data file from the keep start of `d`, with a marker at
// position `s`.  True when the data file was replaced.
bool rewrite_data_file(const BrokenDownTime& d, const std::string& name, long s);
// The marker line for an archive made at `d` into `name`.
std::string archive_marker_line(const BrokenDownTime& d, const std::string& name);

}  // namespace kestra
