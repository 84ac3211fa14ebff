// The headless screen back-end: no window; keys come from a script, and PNG
// snapshots are written when the script asks for them.  The pixels are the
// surface's, the same as a window would show.
//
// Script: characters are typed as themselves, and names in angle brackets
// stand for other keys and actions:
//   <Esc> <Enter> <Tab> <BS> <Del> <Ins> <Home> <End> <PgUp> <PgDn>
//   <Up> <Down> <Left> <Right> <F1> ... <F12> <S-Tab> <Break>
//   <A-x> Alt with the letter or digit x, <C-x> Ctrl with the letter x
//   <wait N>   the following keys arrive N milliseconds later
//   <snap F>   when every earlier key has been read, write the screen to F
//   <lt>       the character '<'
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
    bool is_open() const { return open_; }
    const std::vector<std::string>& snapshots() const { return snapshots_; }

    bool open(const Surface& surface, const std::string& title) override;
    void present(const Surface& surface) override;
    void poll(InputSink& sink) override;
    void close() override;

  private:
    enum class Kind : uint8_t { key, extended, brk, wait, snap };
    struct Step {
        Kind kind;
        int value;
        std::string path;
    };
    std::vector<Step> steps_;
    size_t next_ = 0;
    int64_t hold_until_ms_ = 0;
    bool waiting_ = false;
    bool open_ = false;
    int presents_ = 0;
    std::vector<std::string> snapshots_;
};

}  // namespace kestra
