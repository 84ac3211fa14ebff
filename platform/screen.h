// The screen: the surface of the current video mode, its painter and text
// metrics, and the back-end that shows it (a window, or nothing when
// headless).  Back-ends are behind ScreenBackend so no window-system type is
// seen outside their own files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/painter.h"
#include "platform/surface.h"

namespace kestra {

// The video modes the programs can open, by their standard numbers.
struct VideoModeInfo {
    int mode;
    int width, height;
    int colours;
};
// Modes 6, 0Eh-13h and 102h; nullptr for any other number.
const VideoModeInfo* find_video_mode(int mode);

// Text cells over the graphics: C columns and R rows of cw x ch pixels
// (cw = X div C, ch = Y div R).  Screens of 400 lines or more have 8x16
// cells (80x30 at 640x480, 100x37 at 800x600); lower ones 25 rows.
struct TextMetrics {
    int columns = 0, rows = 0;
    int cell_width = 0, cell_height = 0;
    int width = 0, height = 0;  // pixels
};
TextMetrics metrics_for(int width, int height);

// Sink for input a back-end reads (see keyboard.h for the byte codes).
class InputSink {
  public:
    virtual ~InputSink() = default;
    virtual void key(uint8_t byte) = 0;           // an ordinary key
    virtual void extended_key(uint8_t scan) = 0;  // 0 followed by a scan code
    virtual void break_key() = 0;                 // Ctrl-C or Ctrl-Break
    // The mouse, in the picture's pixels: the back-end maps its window's
    // points with fit_picture and area_to_picture first, so a point on the
    // bars beside the picture lies outside it.  `button`: 1 left, 2 middle,
    // 3 right.  `clicks`: how many presses in quick succession at one place
    // a press completes (2 for the second press of a double click).
    virtual void mouse_button(int /*button*/, bool /*down*/, int /*x*/, int /*y*/, int /*clicks*/) {
    }
    virtual void mouse_motion(int /*x*/, int /*y*/) {}
    // Wheel steps at the pointer: positive away from the user.
    virtual void mouse_wheel(int /*steps*/, int /*x*/, int /*y*/) {}
};

// Where the picture stands in a window or a full screen (the area): scaled
// by the largest whole factor that fits, centred between black bars; in an
// area smaller than the picture, shrunk to the largest size of the same
// shape that fits.  Whole factors keep every pixel of the cell font square.
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PictureRect&, const PictureRect&) = default;
};
PictureRect fit_picture(int area_width, int area_height, int picture_width, int picture_height);
// The picture's pixel under a point of the area (a point on a bar gives a
// pixel outside the picture).
Point area_to_picture(const PictureRect& placed, int picture_width, int picture_height,
                      Point area_point);

// A screen back-end: four calls, as a window system needs them.
class ScreenBackend {
  public:
    virtual ~ScreenBackend() = default;
    // Opens the display for a surface of this size; false when it cannot.
    virtual bool open(const Surface& surface, const std::string& title) = 0;
    // Shows the surface (with its palette) as it is now.
    virtual void present(const Surface& surface) = 0;
    // Reads waiting input events into the sink; never blocks.
    virtual void poll(InputSink& sink) = 0;
    virtual void close() = 0;
    // Full screen (a window fills the display, the picture keeps its shape);
    // false when the back-end cannot change it.
    virtual bool set_full_screen(bool /*on*/) { return false; }
    virtual bool full_screen() const { return false; }
};

// Opens the screen in a mode with a back-end (not owned; nullptr = no display
// at all, which always succeeds).  The surface is cleared to colour 0 with
// the default palette; the painter, the text window and the cursor are reset.
// False, with nothing open, when the mode is unknown or the back-end refuses.
bool open_screen(int mode, ScreenBackend* backend, const std::string& title = "KESTRA");
void close_screen();
bool screen_is_open();
int screen_mode();  // 0 when closed

Surface& screen_surface();
// The same painter for the program's life (reset whenever a screen opens).
Painter& screen_painter();
const TextMetrics& text_metrics();
ScreenBackend* screen_backend();

// Shows the frame when it changed since the last present (at most every few
// milliseconds, unless `force`).  Called by the keyboard test, so a running
// loop keeps the window up to date.
void screen_present(bool force = false);
// Shows the frame when it changed since the last present, however recent
// that was (before a loop goes to sleep in the idle wait).
void screen_present_changes();
// Presents when due and reads the back-end's waiting input.
void screen_pump();

// Full screen on the back-end (the F11 key toggles it); false when it
// cannot change, or nothing is open.
bool set_screen_full_screen(bool on);
bool screen_full_screen();
void toggle_full_screen();

// Palette entries of the screen; a change is shown at once.
void set_screen_palette(int index, Rgb6 colour);
Rgb6 screen_palette(int index);

// Writes the screen as a PNG file (see png.h); false on failure.
bool save_screenshot(const std::string& path);
// The folder where the screenshot key saves its files, and the name of the
// next one there.  Until a folder is set: the user's pictures folder
// (user_pictures_dir), else the working folder.
void set_screenshot_folder(const std::string& folder);
std::string next_screenshot_path();

// The screenshot key (F12), wherever the program is: saves the screen as
// the next screenshot and keeps a notice of where it went, or why it could
// not be written, for the program to tell the user.
void screenshot_key();
struct ScreenshotNotice {
    std::string path;
    bool saved = false;
    std::string reason;  // why it was not saved
};
// Takes the notice of the last screenshot not told yet; false when there is
// none.
bool take_screenshot_notice(ScreenshotNotice& out);

}  // namespace kestra
