// The headless screen's key scripts: any text parses or is refused, and a
// parsed script delivers its keys and mouse actions without fault, in a
// window of the picture's size and in one that scales it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/headless_screen.h"
#include "platform/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestra;
    std::string_view script(reinterpret_cast<const char*>(data), size);
    // Snapshots and screenshots would write files: leave them out of the
    // fuzzed scripts.
    if (script.find("<snap") != std::string_view::npos ||
        script.find("<F12>") != std::string_view::npos)
        return 0;
    for (int window : {0, 1}) {
        HeadlessScreen screen;
        std::string why;
        if (!screen.add_script(script, &why)) return 0;
        if (window) screen.set_window_size(1000 + static_cast<int>(size % 900), 700);
        KeyboardScope keyboard;
        if (!open_screen(0x12, &screen)) return 0;
        MouseAction action;
        for (int i = 0; i < 4096 && input_waiting(); ++i)
            if (!read_mouse_action(action)) (void)read_key();
        close_screen();
    }
    return 0;
}
