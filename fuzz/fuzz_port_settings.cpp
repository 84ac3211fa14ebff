// The port settings grammar of /COMn:settings on any text: it never reads
// past the text, and a refusal leaves the settings byte as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pager/link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t start = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    uint8_t settings = start;
    int16_t r = kestra::read_port_settings(text.c_str(), settings);
    if (r < 0) std::abort();
    if (r > 0 && settings != start) std::abort();
    // The place where reading stopped lies within the text.
    const size_t length = std::strlen(text.c_str());
    if (r > 0 && static_cast<size_t>(r) > (length > 0 ? length : 1)) std::abort();
    if (r == 0) {
        // The byte maps onto a line the port can be set to.
        kestra::SerialLine line = kestra::serial_line_from_settings(settings);
        if (line.data_bits < 5 || line.data_bits > 8 || kestra::serial_speed(line.baud) == 0)
            std::abort();
    }
    return 0;
}
