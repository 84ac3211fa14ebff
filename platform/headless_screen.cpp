#include "platform/headless_screen.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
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

constexpr Named kNames[] = {
    {"Esc", 27, -1}, {"Enter", 13, -1}, {"Tab", 9, -1},   {"BS", 8, -1},     {"Del", -1, 83},
    {"Ins", -1, 82}, {"Home", -1, 71},  {"End", -1, 79},  {"PgUp", -1, 73},  {"PgDn", -1, 81},
    {"Up", -1, 72},  {"Down", -1, 80},  {"Left", -1, 75}, {"Right", -1, 77}, {"S-Tab", -1, 15},
    {"lt", '<', -1}, {"F11", -1, 133},  {"F12", -1, 134},
};

}  // namespace

bool HeadlessScreen::add_script(std::string_view script, std::string* error) {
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
                parsed.push_back({Kind::extended, 58 + f, {}});
                continue;
            }
        }
        if (name == "Break") {
            parsed.push_back({Kind::brk, 0, {}});
        } else if (name.size() == 3 && name[0] == 'A' && name[1] == '-') {
            int scan = keys::alt_letter_scan(name[2]);
            if (!scan) scan = keys::alt_digit_scan(name[2]);
            if (!scan) return fail("no Alt key for <" + name + ">");
            parsed.push_back({Kind::extended, scan, {}});
        } else if (name.size() == 3 && name[0] == 'C' && name[1] == '-' &&
                   std::isalpha(static_cast<unsigned char>(name[2]))) {
            const int letter = std::tolower(static_cast<unsigned char>(name[2]));
            if (letter == 'c')
                parsed.push_back({Kind::brk, 0, {}});
            else
                parsed.push_back({Kind::key, letter - 'a' + 1, {}});
        } else if (name.rfind("wait ", 0) == 0) {
            char* stop = nullptr;
            const long ms = std::strtol(name.c_str() + 5, &stop, 10);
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
    std::erase_if(script, [](char c) { return c == '\n' || c == '\r'; });
    return add_script(script, error);
}

bool HeadlessScreen::open(const Surface&, const std::string&) {
    open_ = true;
    return true;
}

void HeadlessScreen::present(const Surface&) {
    ++presents_;
}

void HeadlessScreen::poll(InputSink& sink) {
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
                ++next_;
                continue;
            case Kind::snap:
                // Only once the keys before it have been read and handled.
                if (keys_queued()) return;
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
