// Sets of horizontal pixel spans: shapes are rasterised into a set first, so
// that overlapping pieces (edges meeting at a vertex, the outline over the
// fill) are merged and each pixel is written once.
#pragma once

#include <cstdint>
#include <vector>

namespace kestra {

struct Span {
    int y, x0, x1;  // inclusive
};

class SpanSet {
  public:
    void add(int y, int x0, int x1) {
        if (x0 > x1) std::swap(x0, x1);
        spans_.push_back({y, x0, x1});
        normal_ = false;
    }
    // Sorted by row then x, overlapping and touching spans merged.
    const std::vector<Span>& spans();
    // Removes every pixel of `other` from this set.
    void subtract(SpanSet& other);
    bool empty() const { return spans_.empty(); }

  private:
    void normalise();
    std::vector<Span> spans_;
    bool normal_ = true;
};

// Calls plot(x, y) for each pixel of the line from (x1, y1) to (x2, y2),
// starting at the first end, each pixel once; only pixels with y in
// [ymin, ymax] and x in [xmin, xmax] are visited (the rest are skipped but
// counted, so `count` tells how many the whole line has).
template <class Plot>
int64_t rasterise_line(int x1, int y1, int x2, int y2, int xmin, int ymin, int xmax, int ymax,
                       Plot plot);

}  // namespace kestra

#include "platform/private/spans_impl.h"
