// The legend box beside the quake list: the three symbol kinds, the symbol
// size by magnitude and the fill colour by age.
#include <cstdio>
#include <string>

#include "map/map.h"
#include "map/symbols.h"
#include "map/view.h"
#include "platform/bios_text.h"
#include "platform/screen.h"

namespace kestra {

namespace {

// The sign >= (code page 437) and the number, with a gap between when asked.
std::string at_least(int value, const char* gap) {
    std::string text(1, '\xF2');
    text += gap;
    text += std::to_string(value);
    return text;
}

void put_text(int row, int column, const std::string& text, int colour) {
    bios_set_cursor(row, column);
    bios_put_text(text, static_cast<uint8_t>(colour));
}

}  // namespace

void draw_legend_box(MapContext& map, int a, int b) {
    const TextMetrics& t = text_metrics();
    const int cw = t.cell_width, ch = t.cell_height;
    if (cw <= 0 || ch <= 0) return;
    const AgeColourTable table;
    const AgeColourTable& ages = map.age_colours ? *map.age_colours : table;
    const int young = ages.colour_of(0);
    const int legend = map_screen_colour(map, kMapColourLegend);

    // Symbols may lie anywhere on the screen while the legend is drawn.
    clip_to_screen(map);
    Painter& p = screen_painter();
    PainterStateSaver keep(p);
    p.set_write_mode(WriteMode::replace);
    p.set_line_style(0xFFFF);
    auto centre_y = [ch](int row) { return row * ch + ch / 2 - 1; };
    const int x = (a + 1) * cw - cw / 2;

    // Kinds.
    const char kinds[] = {'E', 'C', 'G'};
    const char* names[] = {"Epicenter", "Centroid", "Datum point"};
    for (int i = 0; i < 3; ++i) {
        draw_legend_symbol(map, x, centre_y(b - 1 + i), 40, young, kinds[i]);
        put_text(b - 1 + i, a + 2, names[i], legend);
    }
    p.set_colour(legend);
    p.rectangle(Fill::outline, (a - 1) * cw, (b - 1) * ch, (a + 14) * cw - 2, (b + 2) * ch - 1);

    // Sizes by magnitude.
    for (int i = 0; i <= 7; ++i) {
        draw_legend_symbol(map, x, centre_y(b + 10 - i), i * 10, young, 'E');
        put_text(b + 10 - i, a + 2, at_least(i, ""), legend);
    }
    put_text(b + 2, a, "Mag", legend);
    p.set_colour(legend);
    p.rectangle(Fill::outline, (a - 1) * cw, (b + 2) * ch - 1, (a + 1) * cw - cw / 2 + 4 * cw,
                (b + 10) * ch + 2 * (ch / 2) - 3);

    // Colours by age.
    put_text(b + 2, a + 5, "Age days", legend);
    for (int k = 0; k < ages.count; ++k) {
        const AgeColourEntry& e = ages.entries[static_cast<size_t>(k)];
        draw_legend_symbol(map, (a + 7) * cw - cw / 2, centre_y(b + 3 + k), 40, e.colour, 'E');
        put_text(b + 3 + k, a + 8, at_least(e.age_days, " "), legend);
    }
    p.set_colour(legend);
    p.rectangle(Fill::outline, (a + 5) * cw - cw / 2, (b + 2) * ch - 1, (a + 14) * cw - 2,
                (b + 10) * ch + 2 * (ch / 2) - 3);
}

}  // namespace kestra
