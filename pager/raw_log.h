// The raw message log (kestra.msg): every message as it was collected, in
// records of "<nnn>" (its length, three digits) and then exactly nnn bytes,
// one after another without separators.
//
// A record can be cut short (a full disk, a program killed while it wrote),
// and records may follow the cut one once the writer goes on.  The reader
// then does not take the next record's header for message bytes: a record
// counts only where its end is the end of the log or the start of another
// header; where it is not, the reader skips to the first place from which
// records read that way again, and tells what it skipped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestra {

// The header of a record of `length` bytes ("<012>").
std::string raw_log_header(size_t length);

// A stretch of the log that holds no readable record: from `at` up to
// `resumed_at` (the log's size when nothing readable follows).
struct RawLogGap {
    size_t at = 0;
    size_t resumed_at = 0;
};

struct RawLogRecords {
    std::vector<std::string> messages;
    // Where each message's record begins.
    std::vector<size_t> offsets;
    std::vector<RawLogGap> gaps;
};

RawLogRecords read_raw_log(std::string_view log);

// How a gap is told: "bytes 4137 to 4201 hold no whole record (a record
// cut short): skipped to the next record" or "... to its end".
std::string raw_log_gap_text(const RawLogGap& gap, size_t log_size);

}  // namespace kestra
