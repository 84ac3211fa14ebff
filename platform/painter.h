// The graphics library over a surface: a small drawing state (viewport origin
// and clip rectangle, colour, 16-bit line style, write mode, fill mask, current
// position) and the primitives the map and the screens draw with.
//
// Coordinates are relative to the view origin; everything is clipped to the
// clip rectangle.  Every pixel goes through write_span (surface.h), and each
// shape writes each of its pixels exactly once, so a shape drawn twice in
// exclusive-or mode leaves the screen as it was.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/surface.h"

namespace kestra {

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

enum class Fill : uint8_t { outline, filled };

// A saved screen rectangle (get_image / put_image).
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // row by row
};

// The drawing state; state() and restore() save and put it back, and
// PainterStateSaver does it for a scope.
struct PaintState {
    Point origin;    // view origin, screen coordinates
    PixelRect clip;  // screen coordinates
    uint8_t colour = 15;
    uint16_t line_style = 0xFFFF;
    int style_bit = 15;  // next bit of the line style to use
    WriteMode mode = WriteMode::replace;
    bool solid_fill = true;
    FillMask fill_mask{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Point position;  // current position (view coordinates)
};

class Painter {
  public:
    explicit Painter(Surface& surface);

    Surface& surface() { return *surface_; }
    const PaintState& state() const { return st_; }
    void restore(const PaintState& s) { st_ = s; }
    // Puts the whole default state back (whole-screen viewport, colour 15,
    // solid line and fill, replace mode, position (0, 0)).
    void reset();

    // Viewport: origin at (x1, y1) and clipping to the rectangle (screen
    // coordinates, corners in any order).  reset_viewport: the whole screen.
    void set_viewport(int x1, int y1, int x2, int y2);
    void reset_viewport();
    // Clipping only (screen coordinates); the origin stays.
    void set_clip_region(int x1, int y1, int x2, int y2);
    // Sets the view origin (screen coordinates) and returns the previous one.
    Point set_view_origin(int x, int y);
    Point view_origin() const { return st_.origin; }
    PixelRect clip_region() const { return st_.clip; }

    // Each setter returns the previous value.
    int set_colour(int colour);
    int colour() const { return st_.colour; }
    // 16-bit mask, bit 15 first; a 1 bit draws, a 0 bit leaves the pixel.  The
    // pattern runs on from one line to the next and restarts at bit 15 here.
    uint16_t set_line_style(uint16_t mask);
    uint16_t line_style() const { return st_.line_style; }
    WriteMode set_write_mode(WriteMode mode);
    WriteMode write_mode() const { return st_.mode; }
    // The fill pattern of filled shapes; set_solid_fill puts the solid one back.
    void set_fill_mask(const FillMask& mask);
    void set_solid_fill();

    // Moves the current position; returns the previous one.
    Point move_to(int x, int y);
    Point position() const { return st_.position; }
    // Line from the current position to (x, y), both ends drawn, in the line
    // style; the current position becomes (x, y).
    void line_to(int x, int y);
    void line(int x1, int y1, int x2, int y2);
    void set_pixel(int x, int y);
    // The colour at (x, y), or -1 outside the clip region.
    int get_pixel(int x, int y) const;

    // Rectangle and ellipse by their bounding box (corners in any order).  An
    // outline rectangle uses the line style; filled shapes use the fill mask;
    // an outline ellipse is the boundary of the filled one.
    void rectangle(Fill fill, int x1, int y1, int x2, int y2);
    void ellipse(Fill fill, int x1, int y1, int x2, int y2);
    // Closed polygon through the points: the outline in the line style, or
    // filled (even-odd rule, the outline included).
    void polygon(Fill fill, std::span<const Point> points);
    // Open polyline through the points in the line style, each pixel once.
    void polyline(std::span<const Point> points);

    // The kit's two-colour shapes: fill (the inside, in fill_colour) and the
    // outline (in outline_colour); each pixel written once.  With
    // `fill_inside` false only the outline is drawn.
    void ellipse_two_colour(int x1, int y1, int x2, int y2, bool fill_inside, int outline_colour,
                            int fill_colour);
    void polygon_two_colour(std::span<const Point> points, bool fill_inside, int outline_colour,
                            int fill_colour);

    // Fills the whole clip region with colour 0 (replace mode).
    void clear_viewport();
    // Fills the whole surface with colour 0, ignoring the viewport.
    void clear_screen();

    // Copies the rectangle (view coordinates; pixels outside the surface read
    // as 0; a rectangle of more than 2^26 pixels gives an empty image) and
    // puts an image back with its top-left corner at (x, y).
    Image get_image(int x1, int y1, int x2, int y2) const;
    void put_image(int x, int y, const Image& image, WriteMode mode = WriteMode::replace);

    // One horizontal span in view coordinates, in the current colour, write
    // mode and (when `masked`) fill mask.
    void span(int y, int x0, int x1, bool masked = false);

  private:
    // The clip rectangle in view coordinates (limited to int).
    PixelRect view_box() const;
    // The line in the line style from (x1, y1), its last pixel left out
    // when `with_last` is false (the next segment of a chain starts there).
    void styled_line(int x1, int y1, int x2, int y2, bool with_last = true);
    SpanStyle style(bool masked) const;

    Surface* surface_;
    PaintState st_;
};

// Saves a painter's state and puts it back at the end of the scope.
class PainterStateSaver {
  public:
    explicit PainterStateSaver(Painter& p) : painter_(p), saved_(p.state()) {}
    ~PainterStateSaver() { painter_.restore(saved_); }
    PainterStateSaver(const PainterStateSaver&) = delete;
    PainterStateSaver& operator=(const PainterStateSaver&) = delete;

  private:
    Painter& painter_;
    PaintState saved_;
};

}  // namespace kestra
