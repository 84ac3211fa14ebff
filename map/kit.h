// The graphics kit the map and the warning box draw with: display-mode
// acceptance, the 5x8 map font in three orientations, kit text with its own
// clip region, colour and two-letter alignment, and the kit's shapes with an
// outline colour and a fill colour inside a kit clip region.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/painter.h"

namespace kestra {

// The kit's display type for a video mode number, or -1 when the kit refuses
// the mode (0-3, 5, 7, 64, 0x104 and every mode not in its table).
int kit_display_type(int mode);

// The kit's shape modes.
enum KitMode : int { kKitOutline = 1, kKitFillAndOutline = 3 };

// Breaks text at blanks into lines of at most `width` pixels in the upright
// font with `spacing` pixels between characters; a word longer than a line
// is cut.  Blanks at the breaks are dropped.
std::vector<std::string> break_text_lines(std::string_view text, int width, int spacing = 0);

// The kit: its readiness for the screen's mode, its fonts and every setting
// of its text and its shapes.  Each drawing call reads the screen's
// surface; the kit keeps nothing of the screen itself.
class Kit {
  public:
    // The first call makes the kit ready for the screen's current mode;
    // true when the mode is accepted.  Later calls report the same answer.
    bool kit_ready();

    // Loads the 5x8 map font (carried in the program) once: count 1 for
    // the upright font, 2 with the copy rotated by 90 degrees (text running
    // upward), 3 with the one rotated by 270 degrees (running downward).
    // Nothing happens when the fonts are loaded or the kit is not ready.
    // Returns the count.  The first load registers free_map_fonts as an
    // exit step.
    int load_map_font();
    void free_map_fonts();
    int font_count() const { return s_.font_count; }
    // Selects the font for 0, 90 or 270 degrees when the count allows it.
    bool select_font(int angle);
    int selected_angle() const { return s_.angle; }

    // Kit text.  The text clip region is in screen pixels (inclusive) and is
    // only set while a font is loaded.
    void text_clip(int left, int top, int right, int bottom);
    // Text colour (background 0; text mode 3 for colour 0, else 0) and the
    // extra spacing between characters in pixels.  Glyph pixels are drawn
    // in the colour; the pixels around them are left as they are.
    void text_colour(int colour, int spacing);
    // Width in pixels of the text in the upright font (0 without a font).
    int text_width(std::string_view text) const;
    // Draws the text in the selected font at (x, y) (screen pixels),
    // aligned by the two-letter code (horizontal L, C, R; vertical B, U
    // (the baseline), M, T; read left to right, defaults left and top),
    // clipped to the text clip region.  False without a font.
    bool draw_text(std::string_view text, std::string_view alignment, int x, int y) const;
    // Draws the text upright from the top-left corner of the text clip
    // region, broken into lines that fit its width (as the warning box
    // needs).  False without a font.
    bool draw_text_block(std::string_view text);

    // Kit drawing, in kit coordinates (relative to the kit origin), clipped
    // to the kit clip region (screen pixels).
    void clip_region(int left, int top, int right, int bottom);
    void reset_clip();
    void set_origin(int x, int y);
    void set_colour(int colour);       // outline and lines
    void set_fill_colour(int colour);  // inside of filled shapes
    void set_fill_pattern(const FillMask& mask);
    void set_solid_fill();
    void set_line_style(uint16_t mask);
    // A closed polygon (mode 1 outline, 3 filled and outlined), an open
    // polyline (outline only), an ellipse by its centre and radii.  Each
    // pixel is written once.
    void polygon(std::span<const Point> points, int mode) const;
    void polyline(std::span<const Point> points) const;
    void ellipse(int cx, int cy, int rx, int ry, int mode) const;
    // The kit's work buffer, lent before a map redraw and taken back after
    // it: nothing is needed here, the calls only mark the redraw.
    void lend_work_buffer() { ++s_.lent; }
    void take_back_work_buffer() {
        if (s_.lent > 0) --s_.lent;
    }
    // The screen closed or changed its mode: the kit forgets its readiness,
    // its fonts and every setting, and is made ready again at its next use.
    void forget_screen() { s_ = State{}; }

    Kit() = default;
    ~Kit();
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

  private:
    Painter painter() const;
    int advance() const;

    struct State {
        bool asked = false;
        bool ready = false;
        int font_count = 0;
        int angle = 0;
        PixelRect text_clip{0, 0, -1, -1};
        bool text_clip_set = false;
        int text_colour = 15;
        int text_mode = 0;
        int spacing = 0;
        bool clip_set = false;
        PixelRect clip{0, 0, -1, -1};
        Point origin;
        int colour = 15;
        int fill_colour = 15;
        bool solid = true;
        FillMask mask{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        uint16_t line_style = 0xFFFF;
        int lent = 0;
    };
    State s_;
    bool exit_step_registered_ = false;
};

}  // namespace kestra
