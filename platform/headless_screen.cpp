/*
 * Plays a text script into an input sink in place of a user at a window. add_script turns the text
 * into steps on one list, and poll walks that list with next_, handing keys and mouse events to
 * the sink until the list ends, a wait is running or a snapshot must let queued keys drain. Mouse
 * points go through to_picture, which relies on the picture size noted by open, so with a window
 * size set, open has to come before the mouse steps are polled.
 */
#include "platform/headless_screen.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace kestra {

namespace {

struct Named {
    const char* name;
    int key;       // ordinary byte, or -1
    int extended;  // scan code, or -1
};

// Names match exactly, case included. <F1> to <F10> are absent because add_script computes their
// scan codes; <F11> and <F12> do not continue that run, so they are listed.
constexpr Named kNames[] = {
    {"Esc", 27, -1}, {"Enter", 13, -1}, {"Tab", 9, -1},   {"BS", 8, -1},     {"Del", -1, 83},
    {"Ins", -1, 82}, {"Home", -1, 71},  {"End", -1, 79},  {"PgUp", -1, 73},  {"PgDn", -1, 81},
    {"Up", -1, 72},  {"Down", -1, 80},  {"Left", -1, 75}, {"Right", -1, 77}, {"S-Tab", -1, 15},
    {"lt", '<', -1}, {"F11", -1, 133},  {"F12", -1, 134},
};

// The double-click time of the scripted mouse.
constexpr int64_t kDoubleClickMs = 500;
// Window points are taken up to this size.
constexpr long kLargestPoint = 100000;

// Reads exactly `count` blank-separated decimal integers from `text` (the
// part of a name after its command word) into `out`; false when there are
// more or fewer, or one is not a number within [low, high].
bool read_numbers(const std::string& text, int count, int* out, long low, long high) {
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        if (*p != ' ') return false;
        while (*p == ' ') ++p;
        // strtol alone would also accept a plus sign or skip tabs, so the first character is
        // checked before the call.
        if (*p != '-' && !std::isdigit(static_cast<unsigned char>(*p))) return false;
        char* stop = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so a stale value would
        // reject a good number.
        errno = 0;
        const long v = std::strtol(p, &stop, 10);
        if (stop == p || errno != 0 || v < low || v > high) return false;
        out[i] = static_cast<int>(v);
        p = stop;
    }
    while (*p == ' ') ++p;
    return *p == '\0';
}

// A mouse command: "click X Y", "wheel N X Y" or "drag X1 Y1 X2 Y2".  False
// when `name` is none of them; `bad` when it is one but does not read.
bool mouse_command(const std::string& name, int* numbers, int& kind_index, bool& bad) {
    // The order is shared with kKinds in add_script, which is indexed by kind_index; a new command
    // needs its entry at the same place in both.
    static constexpr struct {
        const char* word;
        int count;
    } kCommands[] = {{"click", 2}, {"wheel", 3}, {"drag", 4}};
    for (int k = 0; k < 3; ++k) {
        const std::string word = kCommands[k].word;
        // The word must end the name or be followed by a blank: "clicks 1 2" is no mouse command,
        // while a bare "click" is one with bad numbers and gets that error instead of "unknown key
        // name".
        if (name.compare(0, word.size(), word) != 0 ||
            (name.size() > word.size() && name[word.size()] != ' '))
            continue;
        kind_index = k;
        const std::string rest = name.substr(word.size());
        if (k == 1) {
            // The steps first, then the point.
            bad = !read_numbers(rest, 3, numbers, -kLargestPoint, kLargestPoint) ||
                  numbers[0] == 0 || numbers[0] < -100 || numbers[0] > 100 || numbers[1] < 0 ||
                  numbers[2] < 0;
        } else {
            bad = !read_numbers(rest, kCommands[k].count, numbers, 0, kLargestPoint);
        }
        return true;
    }
    return false;
}

}  // namespace

bool HeadlessScreen::add_script(std::string_view script, std::string* error) {
    // Steps collect here and join steps_ only after the whole script has parsed, so a failure
    // halfway leaves the pending script as it was.
    std::vector<Step> parsed;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    for (size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c != '<') {
            parsed.push_back({Kind::key, static_cast<uint8_t>(c), {}});
            continue;
        }
        const size_t end = script.find('>', i + 1);
        if (end == std::string_view::npos) return fail("unterminated '<' in the key script");
        const std::string name(script.substr(i + 1, end - i - 1));
        // Leaves i on the '>', so the loop's own increment moves to the character after the name.
        i = end;
        bool found = false;
        for (const Named& n : kNames) {
            if (name == n.name) {
                parsed.push_back(n.key >= 0 ? Step{Kind::key, n.key, {}}
                                            : Step{Kind::extended, n.extended, {}});
                found = true;
                break;
            }
        }
        if (found) continue;
        if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' &&
            std::isdigit(static_cast<unsigned char>(name[1]))) {
            const int f = std::atoi(name.c_str() + 1);
            if (f >= 1 && f <= 10) {
                // F1 to F10 have consecutive scan codes: F1 gives 59 and F10 gives 68.
                parsed.push_back({Kind::extended, 58 + f, {}});
                continue;
            }
        }
        // Zeroed because all four are copied into the step, though a click fills only two and a
        // wheel three.
        int numbers[4] = {};
        int mouse_kind = 0;
        bool bad = false;
        if (mouse_command(name, numbers, mouse_kind, bad)) {
            if (bad) return fail("bad <" + name + ">");
            static constexpr Kind kKinds[] = {Kind::click, Kind::wheel, Kind::drag};
            Step step{kKinds[mouse_kind], 0, {}};
            std::copy(std::begin(numbers), std::end(numbers), step.point);
            parsed.push_back(step);
        } else if (name == "Break") {
            parsed.push_back({Kind::brk, 0, {}});
        } else if (name.size() == 3 && name[0] == 'A' && name[1] == '-') {
            // Both lookups give 0 for a character they do not know, so the digit is tried only
            // after the letter fails.
            int scan = keys::alt_letter_scan(name[2]);
            if (!scan) scan = keys::alt_digit_scan(name[2]);
            if (!scan) return fail("no Alt key for <" + name + ">");
            parsed.push_back({Kind::extended, scan, {}});
        } else if (name.size() == 3 && name[0] == 'C' && name[1] == '-' &&
                   std::isalpha(static_cast<unsigned char>(name[2]))) {
            // Ctrl with a letter is its place in the alphabet, in either case: <C-a> is 1 and
            // <C-Z> is 26. <C-c> is the exception and becomes the same step as <Break>.
            const int letter = std::tolower(static_cast<unsigned char>(name[2]));
            if (letter == 'c')
                parsed.push_back({Kind::brk, 0, {}});
            else
                parsed.push_back({Kind::key, letter - 'a' + 1, {}});
        } else if (name.rfind("wait ", 0) == 0) {
            char* stop = nullptr;
            const long ms = std::strtol(name.c_str() + 5, &stop, 10);
            // Text after the number is refused, and so is a wait of more than a day (86400000 ms).
            if (!stop || *stop || ms < 0 || ms > 86400000) return fail("bad <" + name + ">");
            parsed.push_back({Kind::wait, static_cast<int>(ms), {}});
        } else if (name.rfind("snap ", 0) == 0 && name.size() > 5) {
            parsed.push_back({Kind::snap, 0, name.substr(5)});
        } else {
            return fail("unknown key name <" + name + ">");
        }
    }
    steps_.insert(steps_.end(), parsed.begin(), parsed.end());
    return true;
}

bool HeadlessScreen::add_script_file(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read the key script " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    // Line ends go before parsing, so even a name in angle brackets may be split across lines, and
    // the Enter key has to be written as <Enter>.
    std::erase_if(script, [](char c) { return c == '\n' || c == '\r'; });
    return add_script(script, error);
}

bool HeadlessScreen::open(const Surface& surface, const std::string&) {
    open_ = true;
    picture_width_ = surface.width;
    picture_height_ = surface.height;
    return true;
}

void HeadlessScreen::set_window_size(int width, int height) {
    // One size that is not positive clears both, which lets to_picture test the width alone.
    window_width_ = width > 0 && height > 0 ? width : 0;
    window_height_ = width > 0 && height > 0 ? height : 0;
}

Point HeadlessScreen::to_picture(int x, int y) const {
    if (window_width_ == 0) return {x, y};
    const PictureRect placed =
        fit_picture(window_width_, window_height_, picture_width_, picture_height_);
    return area_to_picture(placed, picture_width_, picture_height_, {x, y});
}

void HeadlessScreen::click(InputSink& sink, Point at, int64_t now) {
    // Time and distance are measured from the previous click, not the first of the run, and both
    // limits are inclusive. Clicks at one point at 0, 400 and 800 ms therefore count 1, 2 and 3.
    const bool again = clicks_ > 0 && now - last_click_ms_ <= kDoubleClickMs &&
                       std::abs(at.x - last_click_.x) <= kDragThreshold &&
                       std::abs(at.y - last_click_.y) <= kDragThreshold;
    clicks_ = again ? clicks_ + 1 : 1;
    last_click_ = at;
    last_click_ms_ = now;
    sink.mouse_button(1, true, at.x, at.y, clicks_);
    sink.mouse_button(1, false, at.x, at.y, clicks_);
}

void HeadlessScreen::present(const Surface&) {
    ++presents_;
}

void HeadlessScreen::poll(InputSink& sink) {
    // Read once per call, so the steps delivered in one poll share the same time and clicks with
    // no wait between them can form a double click.
    const int64_t now = now_ms();
    while (next_ < steps_.size()) {
        if (waiting_) {
            if (now < hold_until_ms_) return;
            waiting_ = false;
        }
        const Step& s = steps_[next_];
        switch (s.kind) {
            case Kind::key:
                sink.key(static_cast<uint8_t>(s.value));
                break;
            case Kind::extended:
                sink.extended_key(static_cast<uint8_t>(s.value));
                break;
            case Kind::brk:
                sink.break_key();
                break;
            case Kind::wait:
                waiting_ = true;
                hold_until_ms_ = now + s.value;
                // The wait is passed before its hold starts, so the poll that finds the hold over
                // goes straight on to the next step. With <wait 0> that happens within this same
                // call.
                ++next_;
                continue;
            case Kind::click:
                click(sink, to_picture(s.point[0], s.point[1]), now);
                break;
            case Kind::wheel: {
                const Point at = to_picture(s.point[1], s.point[2]);
                sink.mouse_wheel(s.point[0], at.x, at.y);
                break;
            }
            case Kind::drag: {
                const Point from = to_picture(s.point[0], s.point[1]);
                const Point to = to_picture(s.point[2], s.point[3]);
                // A drag ends the run of clicks, so a click right after it counts as 1 even at the
                // same point.
                clicks_ = 0;
                sink.mouse_button(1, true, from.x, from.y, 1);
                sink.mouse_motion(to.x, to.y);
                sink.mouse_button(1, false, to.x, to.y, 1);
                break;
            }
            case Kind::snap:
                // Only once the keys before it have been read and handled.
                if (keys_queued()) return;
                // The return above leaves next_ on this step, so later polls try the snapshot
                // again and the steps behind it stay held back meanwhile.
                save_screenshot(s.path);
                snapshots_.push_back(s.path);
                break;
        }
        ++next_;
    }
}

void HeadlessScreen::close() {
    open_ = false;
}

}  // namespace kestra
