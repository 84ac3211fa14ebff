// The test card: the palette, every glyph of both fonts and each drawing
// primitive on one 640x480 screen, drawn the same way by the golden-image
// test, the window smoke test and the benchmarks.
#pragma once

#include <string>

#include "map/kit.h"
#include "platform/bios_text.h"
#include "platform/fonts.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "ui/video.h"

namespace kestra {

inline void draw_test_card(Kit& kit) {
    Painter& p = screen_painter();
    p.reset();
    for (int i = 0; i < 16; ++i)
        set_palette_entry(screen_surface(), i, kestra_palette()[static_cast<size_t>(i)]);
    p.clear_screen();

    // Palette: 16 swatches with their numbers as cell text.
    for (int i = 0; i < 16; ++i) {
        p.set_colour(i);
        p.rectangle(Fill::filled, i * 40, 0, i * 40 + 39, 31);
        p.set_colour(15);
        p.rectangle(Fill::outline, i * 40, 0, i * 40 + 39, 31);
        const std::string n = std::to_string(i);
        bios_set_cursor(0, i * 5 + 1);
        bios_put_cells(n, static_cast<uint8_t>(((i == 15 ? 3 : 15) ^ i) | 0x80));
    }

    // Every cell glyph, 32 per row, white on black.
    p.set_colour(3);
    p.rectangle(Fill::filled, 0, 32, 32 * 8 + 7, 32 + 8 * 16 + 7);
    for (int c = 0; c < 256; ++c)
        draw_cell(2 + c / 32, c % 32, static_cast<uint8_t>(c), (15 ^ 3) | 0x80);

    // Every kit glyph, 64 per row, in the kit font.
    kit.load_map_font();
    kit.text_clip(272, 40, 639, 79);
    kit.text_colour(3, 0);
    kit.select_font(0);
    for (int row = 0; row < 4; ++row) {
        std::string line;
        for (int c = 0; c < 64; ++c) line += static_cast<char>(row * 64 + c);
        kit.draw_text(line, "LT", 280, 40 + row * 9);
    }

    // Lines in four styles, a fan of lines, rectangles.
    const uint16_t styles[] = {0xFFFF, 0xF0F0, 0xAAAA, 0xE4E4};
    for (int i = 0; i < 4; ++i) {
        p.set_colour(4 + i);
        p.set_line_style(styles[i]);
        p.line(272, 90 + i * 6, 630, 90 + i * 6);
    }
    p.set_line_style(0xFFFF);
    p.set_colour(1);
    for (int a = 0; a <= 12; ++a) p.line(272, 170, 272 + a * 10, 120);
    for (int a = 0; a <= 12; ++a) p.line(272, 170, 400, 170 - a * 4);
    p.set_colour(12);
    p.rectangle(Fill::filled, 420, 120, 470, 170);
    p.set_colour(3);
    p.rectangle(Fill::outline, 480, 120, 530, 170);
    p.set_fill_mask({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
    p.set_colour(9);
    p.rectangle(Fill::filled, 540, 120, 630, 170);
    p.set_solid_fill();

    // Ellipses and circles, outline and filled.
    p.set_colour(14);
    p.ellipse(Fill::filled, 10, 190, 110, 250);
    p.set_colour(3);
    p.ellipse(Fill::outline, 120, 190, 180, 250);
    p.set_colour(2);
    p.ellipse(Fill::filled, 190, 200, 192, 202);
    p.ellipse(Fill::outline, 200, 190, 300, 192);

    // Polygons: a star filled and outlined, a concave shape.
    const Point star[] = {{360, 185}, {372, 215}, {405, 215}, {378, 235}, {390, 265},
                          {360, 246}, {330, 265}, {342, 235}, {315, 215}, {348, 215}};
    p.set_colour(13);
    p.polygon(Fill::filled, star);
    const Point star2[] = {{460, 185}, {472, 215}, {505, 215}, {478, 235}, {490, 265},
                           {460, 246}, {430, 265}, {442, 235}, {415, 215}, {448, 215}};
    p.set_colour(3);
    p.polygon(Fill::outline, star2);
    const Point hook[] = {{520, 190}, {630, 190}, {630, 260}, {600, 260},
                          {600, 215}, {550, 215}, {550, 260}, {520, 260}};
    p.set_colour(10);
    p.polygon(Fill::filled, hook);

    // Exclusive-or: a bar across the filled shapes.
    p.set_write_mode(WriteMode::exclusive_or);
    p.set_colour(15);
    p.rectangle(Fill::filled, 0, 220, 639, 227);
    p.set_write_mode(WriteMode::replace);

    // Viewport with its origin: a clipped circle.
    p.set_viewport(20, 280, 119, 339);
    p.set_colour(11);
    p.rectangle(Fill::filled, 0, 0, 99, 59);
    p.set_colour(4);
    p.ellipse(Fill::filled, 50, 10, 150, 110);
    p.reset_viewport();

    // Kit shapes with outline and fill colours, clipped to the kit region.
    kit.clip_region(140, 280, 300, 339);
    kit.set_origin(140, 280);
    kit.set_colour(3);
    kit.set_fill_colour(14);
    kit.ellipse(40, 30, 30, 20, kKitFillAndOutline);
    kit.ellipse(100, 30, 20, 20, kKitOutline);
    const Point tri[] = {{130, 5}, {175, 55}, {120, 55}};
    kit.polygon(tri, kKitFillAndOutline);
    kit.reset_clip();
    kit.set_origin(0, 0);

    // Kit text aligned and rotated.
    kit.text_clip(0, 0, 639, 479);
    kit.text_colour(3, 0);
    p.set_colour(7);
    p.line(320, 280, 320, 380);
    p.line(310, 330, 630, 330);
    kit.select_font(0);
    kit.draw_text("LT", "LT", 330, 330);
    kit.draw_text("CM centre", "CM", 480, 330);
    kit.draw_text("RB right", "RB", 630, 330);
    kit.select_font(90);
    kit.draw_text("up 90", "LT", 320, 380);
    kit.select_font(270);
    kit.draw_text("down 270", "LT", 320, 280);
    kit.select_font(0);

    // The warning box as the status line will draw it.
    p.set_colour(8);
    p.rectangle(Fill::filled, 500, 400, 639, 447);
    kit.text_clip(503, 403, 638, 446);
    kit.text_colour(15, 0);
    kit.draw_text_block("WARNING: Quake data may contain errors in magnitude, location, or time.");

    // Library text in a window, and BIOS teletype.
    set_text_window(24, 2, 26, 30);
    clear_text_window();
    set_text_colour(15);
    out_text("Library text in a window\nline two is cut off at the right edge of the window");
    bios_set_cursor(28, 2);
    bios_put_text(
        "Teletype: Mag\xf2"
        "5.0 \x18\x19\xb0\xfb\xfe",
        14);
}

}  // namespace kestra
