#include "app/desktop.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/iso_time.h"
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

}  // namespace

bool parse_clock_start(const std::string& t, int64_t& seconds) {
    const std::optional<int64_t> ms = read_iso_time_ms(t, IsoTimeForm{});  // YYYY-MM-DDTHH:MM:SSZ
    if (!ms) return false;
    seconds = *ms / 1000;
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
