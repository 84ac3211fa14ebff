// The headless screen back-end: no window; keys come from a script, and PNG
// snapshots are written when the script asks for them.  The pixels are the
// surface's, the same as a window would show.
//
// Script: characters are typed as themselves, and names in angle brackets
// stand for other keys and actions:
//   <Esc> <Enter> <Tab> <BS> <Del> <Ins> <Home> <End> <PgUp> <PgDn>
//   <Up> <Down> <Left> <Right> <F1> ... <F12> <S-Tab> <Break>
//   (<F11> toggles the full-screen flag and <F12> saves a screenshot, as in
//   a window; neither reaches the program as a key)
//   <A-x> Alt with the letter or digit x, <C-x> Ctrl with the letter x
//   <wait N>   the following keys arrive N milliseconds later
//   <snap F>   when every earlier key has been read, write the screen to F
//   <lt>       the character '<'
// and the mouse, at points of the window (its pixels; the window is the
// picture's size unless set_window_size gives another, and a point maps to
// the picture as in a real window, bars and all):
//   <click X Y>            the left button pressed and released at (X, Y);
//                          a second click at the same point within the
//                          double-click time is a double click
//   <wheel N X Y>          the wheel turned N steps at (X, Y) (positive:
//                          away from the user, as for zooming in)
//   <drag X1 Y1 X2 Y2>     the left button pressed at (X1, Y1), moved and
//                          released at (X2, Y2)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace kestra {

class HeadlessScreen final : public ScreenBackend {
  public:
    // Parses a script and appends it to the pending steps; false (nothing
    // added, `error` says why) when it does not parse.
    bool add_script(std::string_view script, std::string* error = nullptr);
    // Reads a script from a file (line ends are ignored, so a script can be
    // spread over lines); false when it cannot be read or does not parse.
    bool add_script_file(const std::string& path, std::string* error = nullptr);
    // True when every step of the scripts has been delivered.
    bool script_done() const { return next_ == steps_.size(); }
    int presents() const { return presents_; }
    // The window the mouse points are given in (default: the picture's
    // size); 0 x 0 puts the default back.
    void set_window_size(int width, int height);
    bool is_open() const { return open_; }
    const std::vector<std::string>& snapshots() const { return snapshots_; }

    bool open(const Surface& surface, const std::string& title) override;
    void present(const Surface& surface) override;
    void poll(InputSink& sink) override;
    void close() override;
    // Only noted: there is no display to fill.
    bool set_full_screen(bool on) override {
        full_screen_ = on;
        return true;
    }
    bool full_screen() const override { return full_screen_; }

  private:
    enum class Kind : uint8_t { key, extended, brk, wait, snap, click, wheel, drag };
    struct Step {
        Kind kind;
        int value;
        std::string path;
        int point[4] = {};  // the mouse's window points
    };
    Point to_picture(int x, int y) const;
    void click(InputSink& sink, Point at, int64_t now_ms);
    std::vector<Step> steps_;
    size_t next_ = 0;
    int64_t hold_until_ms_ = 0;
    bool waiting_ = false;
    bool open_ = false;
    bool full_screen_ = false;
    int picture_width_ = 0, picture_height_ = 0;
    int window_width_ = 0, window_height_ = 0;  // 0: the picture's size
    // The last click, for double clicks.
    int clicks_ = 0;
    Point last_click_;
    int64_t last_click_ms_ = 0;
    int presents_ = 0;
    std::vector<std::string> snapshots_;
};

}  // namespace kestra
