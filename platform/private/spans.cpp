/*
 * Keeps a set of pixel spans that is put in order lazily: adding only marks it unsorted, and
 * spans() or subtract() normalises it before use.
 */
#include "platform/private/spans.h"

#include <algorithm>
#include <cstdint>

namespace kestra {

void SpanSet::normalise() {
    if (normal_) return;
    std::sort(spans_.begin(), spans_.end(),
              [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
    std::vector<Span> out;
    out.reserve(spans_.size());
    for (const Span& s : spans_) {
        // 64-bit: a span may end at the largest int.
        if (!out.empty() && out.back().y == s.y &&
            s.x0 <= static_cast<int64_t>(out.back().x1) + 1) {
            out.back().x1 = std::max(out.back().x1, s.x1);
        } else {
            out.push_back(s);
        }
    }
    spans_.swap(out);
    normal_ = true;
}

const std::vector<Span>& SpanSet::spans() {
    normalise();
    return spans_;
}

// Walks both sorted lists together. Taking 3..5 out of 0..9 leaves 0..2 and 6..9; the pieces come
// out sorted and apart, so the set stays normalised.
void SpanSet::subtract(SpanSet& other) {
    normalise();
    const std::vector<Span>& cut = other.spans();
    std::vector<Span> out;
    size_t j = 0;
    for (const Span& s : spans_) {
        while (j < cut.size() && (cut[j].y < s.y || (cut[j].y == s.y && cut[j].x1 < s.x0))) ++j;
        int64_t x = s.x0;  // the first pixel not yet cut; 64-bit, as it may pass the largest int
        // k starts at j without moving it, because one cut span may also reach into the next span
        // of the row.
        for (size_t k = j; k < cut.size() && cut[k].y == s.y && cut[k].x0 <= s.x1; ++k) {
            if (cut[k].x0 > x) out.push_back({s.y, static_cast<int>(x), cut[k].x0 - 1});
            x = std::max<int64_t>(x, static_cast<int64_t>(cut[k].x1) + 1);
        }
        if (x <= s.x1) out.push_back({s.y, static_cast<int>(x), s.x1});
    }
    spans_.swap(out);
}

}  // namespace kestra
