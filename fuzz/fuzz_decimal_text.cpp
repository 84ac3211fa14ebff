// Lenient decimal numbers of the tools' text inputs on arbitrary bytes: the
// end stays inside the text, and reading the consumed part alone again gives
// the same number and the same length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/decimal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    double v = 0;
    const char* end = kestra::parse_decimal(text, text + size, v);
    if (end < text || end > text + size) std::abort();
    std::string part(text, end);
    double again = 0;
    const char* end2 = kestra::parse_decimal(part.data(), part.data() + part.size(), again);
    if (end2 != part.data() + part.size()) std::abort();
    if (!(again == v) && !(again != again && v != v)) std::abort();
    int64_t n = 0;
    const char* iend = kestra::parse_decimal_integer(text, text + size, n);
    if (iend < text || iend > text + size) std::abort();
    return 0;
}
