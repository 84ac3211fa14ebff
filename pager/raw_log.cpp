#include "pager/raw_log.h"

#include <cstdio>

namespace kestra {

namespace {

constexpr size_t kHeaderLength = 5;

// The length in a header at `at`, or -1 when there is none there.
long header_at(std::string_view log, size_t at) {
    if (log.size() - at < kHeaderLength || log[at] != '<' || log[at + 4] != '>') return -1;
    long n = 0;
    for (size_t k = 1; k <= 3; ++k) {
        const char c = log[at + k];
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// A header cut short at `at`: "<" and at most three digits, then the end
// of the log or the next header's "<".
bool cut_header_at(std::string_view log, size_t at) {
    if (at >= log.size() || log[at] != '<') return false;
    size_t k = at + 1;
    while (k < log.size() && k < at + 4 && log[k] >= '0' && log[k] <= '9') ++k;
    return k == log.size() || log[k] == '<';
}

// The end of a record at `at` whose bytes are all there and which ends
// where the log does or another header (whole, or itself cut short)
// begins; 0 when there is none.
size_t chained_record_end(std::string_view log, size_t at) {
    const long n = header_at(log, at);
    if (n < 0) return 0;
    const size_t end = at + kHeaderLength + static_cast<size_t>(n);
    if (end > log.size()) return 0;
    if (end == log.size() || header_at(log, end) >= 0 || cut_header_at(log, end)) return end;
    return 0;
}

// The end of the record that reads at `at`, or 0.  A record whose end is
// not followed by a header is taken all the same, unless a chained record
// begins inside it: then it was cut short and its length took the next
// record's header for its own bytes.
size_t record_end(std::string_view log, size_t at) {
    if (const size_t end = chained_record_end(log, at)) return end;
    const long n = header_at(log, at);
    if (n < 0) return 0;
    const size_t end = at + kHeaderLength + static_cast<size_t>(n);
    if (end > log.size()) return 0;
    for (size_t q = at + 1; q < end; ++q)
        if (log[q] == '<' && chained_record_end(log, q)) return 0;
    return end;
}

}  // namespace

std::string raw_log_header(size_t length) {
    char header[16];
    std::snprintf(header, sizeof header, "<%03zu>", length);
    return header;
}

RawLogRecords read_raw_log(std::string_view log) {
    RawLogRecords out;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = record_end(log, at);
        if (end != 0) {
            out.offsets.push_back(at);
            out.messages.emplace_back(log.substr(at + kHeaderLength, end - at - kHeaderLength));
            at = end;
            continue;
        }
        size_t next = at + 1;
        while (next < log.size() && record_end(log, next) == 0) ++next;
        out.gaps.push_back({at, next});
        at = next;
    }
    return out;
}

std::string raw_log_gap_text(const RawLogGap& gap, size_t log_size) {
    char text[160];
    std::snprintf(text, sizeof text, "bytes %zu to %zu hold no whole record (a record cut short)",
                  gap.at, gap.resumed_at - 1);
    std::string out = text;
    out += gap.resumed_at >= log_size ? ": skipped to its end" : ": skipped to the next record";
    return out;
}

}  // namespace kestra
