// The words of a configuration file entry line: runs of characters between
// separator characters, each with where it ends in the line, so that a key
// can also take the rest of the line as it stands.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kestra {

// The separators of [mapview], [mapfiles], [quakecolors], [colors] and
// [alarm]: blank, tab, line feed, comma and colon.
inline constexpr std::string_view kEntrySeparators = " \t\n,:";

struct EntryWord {
    std::string_view text;  // a view into the line
    size_t end = 0;         // the offset just past the word
};

std::vector<EntryWord> entry_words(std::string_view line,
                                   std::string_view separators = kEntrySeparators);

}  // namespace kestra
