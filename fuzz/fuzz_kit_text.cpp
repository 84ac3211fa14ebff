// Kit text of any bytes, alignment and position: drawn and broken into lines
// without writing outside the screen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "map/kit.h"
#include "map/map.h"
#include "platform/screen.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestra;
    if (size < 6 || size > 300) return 0;
    // One kit for the whole run, as the monitor has one.
    static Kit& kit = []() -> Kit& {
        open_screen(0x12, nullptr);
        static Kit k;
        k.load_map_font();
        return k;
    }();
    const int x = static_cast<int16_t>(data[0] | data[1] << 8);
    const int y = static_cast<int16_t>(data[2] | data[3] << 8);
    const int angle = data[4] % 3 == 0 ? 0 : data[4] % 3 == 1 ? 90 : 270;
    const std::string align(reinterpret_cast<const char*>(data + 5), size > 7 ? 2 : 0);
    std::string_view text(reinterpret_cast<const char*>(data) + 5, size - 5);
    kit.select_font(angle);
    kit.text_colour(data[5] & 15, 0);
    kit.draw_text(text, align, x, y);
    kit.text_clip(x, y, x + (data[0] & 127), y + (data[1] & 63));
    kit.draw_text_block(text);
    (void)break_text_lines(text, data[2]);
    set_text_window(2, 3, 4, 22);  // small, so line feeds scroll little
    out_text(text);
    draw_cell(data[0] % 40, data[1] % 100, data[2], data[3]);
    return 0;
}
