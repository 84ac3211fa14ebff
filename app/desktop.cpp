#include "app/desktop.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/clock.h"
#include "platform/floor_div.h"
#include "platform/headless_screen.h"
#include "platform/speaker.h"
#include "ui/video.h"

namespace kestra {

namespace {

// The program's clock from a given start: calendar time runs on from the
// instant at real speed, or `speed` times as fast; the monotonic clock is
// the system's.
class StartedClock final : public Clock {
  public:
    StartedClock(int64_t start_seconds, double speed)
        : start_ms_(start_seconds * 1000), began_ms_(system_.monotonic_ms()), speed_(speed) {}
    int64_t calendar_seconds() override {
        const int64_t ms =
            start_ms_ +
            static_cast<int64_t>(static_cast<double>(system_.monotonic_ms() - began_ms_) * speed_);
        return floor_div(ms, 1000);
    }
    int64_t monotonic_ms() override { return system_.monotonic_ms(); }

  private:
    SystemClock system_;
    int64_t start_ms_;
    int64_t began_ms_;
    double speed_;
};

struct DesktopState {
    std::unique_ptr<HeadlessScreen> headless;
    std::unique_ptr<StartedClock> clock;
    std::unique_ptr<SpeakerBackend> speaker;
};
DesktopState g_desktop;

[[noreturn]] void refuse(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "kestra: %s\n", message.c_str());
    std::exit(2);
}

bool digits(const std::string& t, size_t from, size_t n, int& value) {
    value = 0;
    for (size_t i = from; i < from + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        value = value * 10 + (t[i] - '0');
    }
    return true;
}

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

bool parse_clock_start(const std::string& t, int64_t& seconds) {
    if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
        t[16] != ':' || t[19] != 'Z')
        return false;
    int year, month, day, hour, minute, second;
    if (!digits(t, 0, 4, year) || !digits(t, 5, 2, month) || !digits(t, 8, 2, day) ||
        !digits(t, 11, 2, hour) || !digits(t, 14, 2, minute) || !digits(t, 17, 2, second))
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return false;
    const int month_days = kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0);
    if (day < 1 || day > month_days) return false;
    // Days from 1970-01-01 by the civil-calendar count.
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468;
    seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

void read_desktop_environment() {
    if (const char* script = std::getenv("KESTRA_HEADLESS")) {
        auto screen = std::make_unique<HeadlessScreen>();
        std::string error;
        if (!screen->add_script_file(script, &error))
            refuse(std::string("KESTRA_HEADLESS: key script \"") + script +
                   "\": " + (error.empty() ? "cannot be read" : error));
        g_desktop.headless = std::move(screen);
    }
    if (const char* start = std::getenv("KESTRA_CLOCK")) {
        int64_t seconds = 0;
        if (!parse_clock_start(start, seconds))
            refuse(std::string("KESTRA_CLOCK: \"") + start +
                   "\" is not a time of the form YYYY-MM-DDTHH:MM:SSZ");
        double speed = 1.0;
        if (const char* fast = std::getenv("KESTRA_CLOCK_SPEED")) {
            char* end = nullptr;
            speed = std::strtod(fast, &end);
            if (end == fast || *end != '\0' || !(speed >= 1.0 && speed <= 100000.0))
                refuse(std::string("KESTRA_CLOCK_SPEED: \"") + fast +
                       "\" is not a speed from 1 to 100000");
        }
        g_desktop.clock = std::make_unique<StartedClock>(seconds, speed);
        set_clock(g_desktop.clock.get());
    } else if (std::getenv("KESTRA_CLOCK_SPEED")) {
        refuse("KESTRA_CLOCK_SPEED goes with KESTRA_CLOCK");
    }
}

std::string no_display_hint() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string cause;
    if ((!x || !*x) && (!wayland || !*wayland))
        cause = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
    else
        cause = std::string("the window could not be opened on display \"") +
                (x && *x ? x : wayland) + "\"";
    return "kestra: " + cause + "; set KESTRA_HEADLESS=FILE to run without a window";
}

void start_desktop_video(Kit& kit) {
    if (g_desktop.headless) set_video_backend(g_desktop.headless.get());
    start_video(kit, [] { std::fprintf(stderr, "%s\n", no_display_hint().c_str()); });
    // Sound in a window.  The headless screen is silent, but its speaker
    // takes the tones' time as a sound device does (and writes them to
    // KESTRA_SPEAKER_LOG when that names a file), so a headless run is
    // paced like one in a window.
    if (!g_desktop.headless) {
        std::string no_sound;
        g_desktop.speaker = make_sdl_speaker(&no_sound);
        if (!no_sound.empty()) std::fprintf(stderr, "kestra: %s\n", no_sound.c_str());
    } else {
        auto paced = std::make_unique<PacedSpeaker>();
        // The headless speaker keeps no record beyond its log.
        paced->keep_record = false;
        const char* log = std::getenv("KESTRA_SPEAKER_LOG");
        if (log && *log && !paced->open_log(log))
            std::fprintf(stderr, "kestra: KESTRA_SPEAKER_LOG: \"%s\" cannot be written\n", log);
        g_desktop.speaker = std::move(paced);
    }
    set_speaker(g_desktop.speaker.get());
}

}  // namespace kestra
