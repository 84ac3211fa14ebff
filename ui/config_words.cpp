/*
 * Splits a line from left to right into views of its words; runs of separators yield no empty
 * words, and the line must outlive the result.
 */
#include "ui/config_words.h"

namespace kestra {

std::vector<EntryWord> entry_words(std::string_view line, std::string_view separators) {
    std::vector<EntryWord> words;
    size_t i = 0;
    while (i < line.size()) {
        i = line.find_first_not_of(separators, i);
        if (i == std::string_view::npos) break;
        size_t end = line.find_first_of(separators, i);
        if (end == std::string_view::npos) end = line.size();
        words.push_back({line.substr(i, end - i), end});
        i = end;
    }
    return words;
}

}  // namespace kestra
