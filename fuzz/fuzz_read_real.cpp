// Feeds arbitrary bytes to read_real (with every width the input allows) and
// to read_real_word, and checks the readers' promises: the count never
// exceeds what was consumed, the cursor stays inside the text, and a
// successful read gives a finite value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the width; the rest is the text.
    int width = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* begin = text.c_str();
    const char* end = begin + text.size();

    double value = 0;
    const char* cursor = nullptr;
    int n = kestra::read_real(begin, value, &cursor, width);
    if (cursor < begin || cursor > end) std::abort();
    if (n < 0 || n > static_cast<int>(text.size())) std::abort();
    if (n > 0 && !std::isfinite(value)) std::abort();

    n = kestra::read_real_word(begin, value, &cursor);
    if (cursor < begin || cursor > end) std::abort();
    if (n < 0 || n > 101) std::abort();
    if (n > 0 && !std::isfinite(value)) std::abort();
    return 0;
}
