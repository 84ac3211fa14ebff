#include "tools/kfeed/kfeed.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "map/map.h"
#include "map/view.h"
#include "pager/link.h"
#include "platform/followed_file.h"
#include "platform/idle.h"
#include "platform/line_writer.h"
#include "platform/read_only_file.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "tools/kfeed/feed_fetch.h"
#include "tools/kfeed/feed_parser.h"
#include "tools/kfeed/feed_state.h"
#include "ui/config.h"

namespace kestra {

namespace {

bool stop_asked() {
    return end_asked();
}

// Waits up to `ms`, waking early when a stop is asked for.  The wait
// blocks in the idle wait, a quarter of a second at a time, so that a
// signal is seen soon.
void wait_for(int64_t ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_asked()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return;
        idle_wait(std::min<int64_t>(left, 250));
    }
}

std::string read_whole(std::FILE* f, bool& failed) {
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    failed = std::ferror(f) != 0;
    return text;
}

// The file's size and time of last change, to see that it changed.
struct FileMark {
    bool exists = false;
    uintmax_t size = 0;
    std::filesystem::file_time_type time{};
    bool operator==(const FileMark&) const = default;
};

FileMark mark_of(const std::string& path) {
    FileMark m;
    std::error_code ec;
    m.size = std::filesystem::file_size(path, ec);
    if (ec) return m;
    m.time = std::filesystem::last_write_time(path, ec);
    if (ec) return m;
    m.exists = true;
    return m;
}

// Where the messages go.
class Output {
  public:
    ~Output() {
        if (file_ && file_ != stdout) std::fclose(file_);
    }
    bool open(const KfeedOptions& o, std::string& error) {
        SerialLine line = serial_line_from_settings(o.settings);
        if (o.baud) line.baud = o.baud;
        if (o.create_pty) {
            // Not held open here: messages go out only while a reader (the
            // monitor, or rxbuffer while it is not running) has the line.
            if (!line_.open_pty(line, name_, error, false)) return false;
            std::printf("kfeed: pager on %s\n", name_.c_str());
            std::fflush(stdout);
            return true;
        }
        if (!o.device.empty()) return line_.open_device(o.device, line, error);
        if (o.lines.empty() || o.lines == "-") {
            file_ = stdout;
            name_ = "standard output";
            return true;
        }
        file_ = std::fopen(o.lines.c_str(), "ab");
        name_ = o.lines;
        if (!file_) {
            error = o.lines + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    bool send(const std::string& message, std::string& error) {
        // A reader of the pseudo-terminal that leaves takes with it what it
        // has not read, and so does this program's end: a message counts as
        // sent only once the reader has taken it, and one it has not goes
        // out again, whole, to the next reader (one it took twice is a
        // repeat to the monitor).
        while (line_.is_pty()) {
            if (!line_.reader_present()) {
                std::fprintf(stderr, "kfeed: waiting for a reader of %s\n", name_.c_str());
                while (!line_.reader_present() && !stop_asked()) wait_for(250);
                if (stop_asked()) return true;
            }
            const auto stop_or_gone = [&] { return stop_asked() || !line_.reader_present(); };
            if (!line_.write_paced(message + "\r\n", stop_or_gone, error)) return false;
            if (stop_asked()) return true;
            // A busy reader may take nothing for a long time: that is
            // waited out, however long.  Where what waits cannot be told,
            // what was written counts as taken.
            line_.wait_until_taken(stop_or_gone, LineWriter::kWaitForEver);
            if (stop_asked() || line_.reader_present()) return true;
        }
        if (line_.is_open()) {
            if (!line_.write_paced(message + "\r\n", stop_asked, error)) return false;
            return true;
        }
        if (std::fputs((message + "\n").c_str(), file_) < 0) {
            error = name_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    bool flush(std::string& error) {
        if (file_ && std::fflush(file_) != 0) {
            error = name_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // What is still on a pseudo-terminal goes with it when it closes: at
    // the end of a run it is given to the reader first.
    void close(bool finish) {
        int left = 0;
        if (finish && !line_.wait_until_taken(stop_asked, 60000, &left) && left > 0 &&
            !stop_asked())
            std::fprintf(stderr,
                         "kfeed: the reader of %s took nothing for a minute: %d characters "
                         "still on the line are lost with it\n",
                         name_.c_str(), left);
        line_.close();
    }

  private:
    LineWriter line_;
    std::FILE* file_ = nullptr;
    std::string name_;
};

int64_t now_s() {
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the state says apart from when each event was last seen.
std::string state_signature(const FeedState& state) {
    std::string s;
    for (const auto& [id, e] : state.events)
        s += id + '\t' + e.event_id + e.version + (e.deleted ? 'D' : 'S') +
             (e.updated_ms ? std::to_string(*e.updated_ms) : std::string("-")) + e.fingerprint +
             '\n';
    return s;
}

// Entries not seen in the feed for this long are forgotten.
constexpr int64_t kForgetDays = 30;

}  // namespace

std::string url_with_start(const std::string& url, int64_t start_s) {
    const std::time_t t = static_cast<std::time_t>(start_s);
    std::tm g{};
    char text[32] = "";
    if (gmtime_r(&t, &g)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &g);
    std::string out = url;
    const std::string key = "{start}";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at))
        out.replace(at, key.size(), text), at += std::strlen(text);
    return out;
}

bool configured_view_box(const std::string& ini, GeoBox& box) {
    ConfigState config;
    config.file_name = ini;
    MapContext map;
    std::ostringstream screen, errors;
    read_configuration(config, map, nullptr, screen, errors);
    const MapViewSettings& s = map.view_settings;
    const TextMetrics t = metrics_for(640, 480);
    const MapRect r = map_rect_for(t.columns, t.rows, t.cell_width, t.cell_height, true);
    MapView v;
    v.pixel_aspect = static_cast<double>(t.width) / t.height * s.aspect_factor;
    if (!set_view(v, r, s.configured_top, s.configured_bottom, s.configured_central_meridian))
        return false;
    box.south = std::max(-90.0, std::min(v.top, v.bottom));
    box.north = std::min(90.0, std::max(v.top, v.bottom));
    if (v.east - v.west >= 360.0) {
        box.west = -180;
        box.east = 180;
    } else {
        box.west = v.west;
        box.east = v.east;
        while (box.west < -180.0) box.west += 360.0, box.east += 360.0;
        while (box.west > 180.0) box.west -= 360.0, box.east -= 360.0;
    }
    return true;
}

namespace {

// The box new events must be inside: the one given, or the configured
// view's.  False (told) when neither can be had.
bool choose_box(const KfeedOptions& o, FeedFilters& filters) {
    if (o.box) {
        filters.box = o.box;
        return true;
    }
    if (o.ini_given && !std::filesystem::exists(o.ini)) {
        std::fprintf(stderr, "kfeed: %s: no such configuration file\n", o.ini.c_str());
        return false;
    }
    GeoBox box;
    if (!configured_view_box(o.ini, box)) {
        std::fprintf(stderr, "kfeed: the map view of %s is not valid: give the box with --bbox\n",
                     o.ini.c_str());
        return false;
    }
    filters.box = box;
    std::fprintf(stderr, "kfeed: new events inside %.4f,%.4f,%.4f,%.4f (the view of %s%s)\n",
                 box.west, box.south, box.east > 180 ? box.east - 360 : box.east, box.north,
                 o.ini.c_str(),
                 std::filesystem::exists(o.ini) ? "" : ", which is missing: the built-in view");
    return true;
}

// One run of kfeed: the polls of the feed, each reading's events sent on
// the line and kept in the state file, until a stop, the end of a file or
// an error.
class KfeedRun {
  public:
    KfeedRun(const KfeedOptions& o, FeedState& state, Output& out, Feeder& feeder)
        : o_(o), state_(state), out_(out), feeder_(feeder) {
        source_ = o.url.empty() ? o.file : o.url;
        saved_signature_ = state_signature(state);
        saved_at_ = now_s();
        saved_ms_ = steady_ms();
        if (o.follow) change_.start(o.file);
    }

    // The exit status.
    int run() {
        while (!stop_asked() && poll()) {
            if (o_.once || (!o_.file.empty() && !o_.follow)) break;
            wait_next();
        }
        return status_ == 0 && state_unsaved_ ? 1 : status_;
    }
    int status() const { return status_; }

  private:
    // One reading of the feed, its events sent, the activity page after
    // it; false when the run ends.
    bool poll() {
        Reading r = o_.url.empty() ? read_file() : read_url();
        if (r.end) return false;
        if (r.have_text && !take(r)) return false;
        // A sign of life for the monitor's silence warning: the feed is up,
        // whether or not it held anything new.
        if (r.reached && o_.activity && !stop_asked()) {
            if (!out_.send(kActivityPage, error_) || !out_.flush(error_)) return fail();
        }
        return true;
    }

    struct Reading {
        std::string text;
        bool have_text = false;
        bool reached = false;     // the feed answered (also "not modified")
        bool no_content = false;  // an FDSN service's answer when nothing matches
        bool end = false;         // the run ends
    };

    Reading read_url() {
        Reading r;
        const std::string url =
            o_.days ? url_with_start(o_.url, now_s() - *o_.days * 86400) : o_.url;
        FetchResult f = fetcher_.fetch(url, static_cast<long>(o_.timeout_s), stop_asked);
        if (stop_asked()) return r.end = true, r;
        r.reached = f.ok || f.not_modified;
        if (f.ok) {
            r.text = std::move(f.body);
            r.no_content = f.no_content;
            r.have_text = true;
        } else if (!f.not_modified) {
            if (o_.once) {
                std::fprintf(stderr, "kfeed: %s: %s\n", o_.url.c_str(), f.error.c_str());
                status_ = 1;
                return r.end = true, r;
            }
            std::fprintf(stderr, "kfeed: %s: %s; next poll in %lld s\n", o_.url.c_str(),
                         f.error.c_str(), static_cast<long long>(o_.interval_s));
        }
        return r;
    }

    Reading read_file() {
        Reading r;
        last_mark_ = mark_of(o_.file);
        std::FILE* f = open_regular_file(o_.file);
        if (!f) {
            std::fprintf(stderr, "kfeed: %s: cannot be read (missing, or not a regular file)\n",
                         o_.file.c_str());
            if (!o_.follow) status_ = 1, r.end = true;
            return r;
        }
        bool failed = false;
        r.text = read_whole(f, failed);
        std::fclose(f);
        if (failed) {
            std::fprintf(stderr, "kfeed: %s: read error\n", o_.file.c_str());
            if (!o_.follow) status_ = 1, r.end = true;
            return r;
        }
        r.have_text = true;
        return r;
    }

    // The reading parsed and its events sent; false when the run ends.
    bool take(Reading& r) {
        FeedParseResult feed;
        if (r.no_content)
            feed.ok = true;  // a feed without events
        else
            feed = parse_feed(r.text);
        if (!feed.ok) {
            r.reached = false;
            if (o_.url.empty() || o_.once)
                std::fprintf(stderr, "kfeed: %s: not a feed: %s\n", source_.c_str(),
                             feed.error.c_str());
            else
                std::fprintf(stderr, "kfeed: %s: not a feed: %s; next poll in %lld s\n",
                             source_.c_str(), feed.error.c_str(),
                             static_cast<long long>(o_.interval_s));
            if ((o_.file.size() && !o_.follow) || o_.once) return status_ = 1, false;
            return true;
        }
        PollReport report;
        const int64_t now = now_s();
        const std::vector<FeedDispatch> dispatches = feeder_.dispatches(feed.events, now, report);
        for (const std::string& n : report.notes) std::fprintf(stderr, "kfeed: %s\n", n.c_str());
        const bool sent_all = send(dispatches);
        if (sent_all) tell(report, now);
        // Written when anything but the times last seen changed, and once
        // an hour for those; also after a run cut short, with what had gone
        // out by then.
        if (state_signature(state_) != saved_signature_ || (sent_all && now - saved_at_ >= 3600))
            save_state();
        // A failed line ends kfeed; what was not sent stays unsent in the
        // state file.
        return status_ == 0;
    }

    // Every dispatch's messages, each kept as sent once it is out whole;
    // false when a stop or a failure cut them short.
    bool send(const std::vector<FeedDispatch>& dispatches) {
        for (const FeedDispatch& d : dispatches) {
            for (const std::string& m : d.messages) {
                if (stop_asked()) return false;
                if (!out_.send(m, error_)) {
                    std::fprintf(stderr, "kfeed: %s\n", error_.c_str());
                    status_ = 1;
                    return false;
                }
                // A stop asked for while it went out may have cut it short:
                // it is not kept as sent.
                if (stop_asked()) return false;
            }
            record_sent(state_, d);
            // What went out is on record within a second, so that a crash
            // sends again at most the last second's messages.
            if (steady_ms() - saved_ms_ >= 1000 && !save_state()) return false;
        }
        return true;
    }

    // The poll's counts on standard error; old entries forgotten.
    void tell(const PollReport& report, int64_t now) {
        if (report.new_events || report.revised || report.deleted)
            std::fprintf(stderr,
                         "kfeed: %s: %d new, %d revised, %d deleted, %d not in the filters\n",
                         source_.c_str(), report.new_events, report.revised, report.deleted,
                         report.filtered);
        const std::string outside = outside_summary(report, o_.box ? "the box" : "the view");
        if (!outside.empty())
            std::fprintf(stderr, "kfeed: %s: %s\n", source_.c_str(), outside.c_str());
        forget_old_events(state_, now, kForgetDays);
    }

    // The state as it is now, by replace-and-rename; what went to a file
    // of messages is flushed first, so the state never holds a message
    // that the file lacks.  False when the output failed.
    bool save_state() {
        saved_ms_ = steady_ms();
        if (output_failed_) return false;
        if (!out_.flush(error_)) {
            std::fprintf(stderr, "kfeed: %s\n", error_.c_str());
            output_failed_ = true;
            status_ = 1;
            return false;
        }
        // The last write of the state failed: what was sent since its last
        // good write would be sent again after a restart.
        state_unsaved_ = !save_feed_state(o_.state, state_, error_);
        if (state_unsaved_) {
            std::fprintf(stderr,
                         "kfeed: %s: cannot be written: %s; what was sent now will be sent again "
                         "after a restart\n",
                         o_.state.c_str(), error_.c_str());
            return true;
        }
        saved_signature_ = state_signature(state_);
        saved_at_ = now_s();
        return true;
    }

    bool fail() {
        std::fprintf(stderr, "kfeed: %s\n", error_.c_str());
        status_ = 1;
        return false;
    }

    // Until the next poll, or until the file changes (where the system
    // tells of changes; a look once a second in any case).
    void wait_next() {
        if (!o_.url.empty()) {
            wait_for(o_.interval_s * 1000);
        } else {
            while (!stop_asked() && mark_of(o_.file) == last_mark_) change_.wait(1000);
        }
    }

    const KfeedOptions& o_;
    FeedState& state_;
    Output& out_;
    Feeder& feeder_;
    FeedFetcher fetcher_;
    std::string source_;
    FileMark last_mark_;
    FileChangeWait change_;
    int status_ = 0;
    std::string error_;
    std::string saved_signature_;
    int64_t saved_at_ = 0;
    int64_t saved_ms_ = 0;
    bool state_unsaved_ = false;
    bool output_failed_ = false;
};

}  // namespace

int kfeed_main(int argc, const char* const* argv) {
    KfeedOptions o;
    std::string error;
    if (!parse_kfeed_arguments(argc, argv, o, error)) {
        std::fprintf(stderr, "kfeed: %s\n%s", error.c_str(), kKfeedUsage);
        return 2;
    }
    if (o.help) {
        std::fputs(kKfeedUsage, stdout);
        return 0;
    }
    FeedFilters filters;
    filters.min_magnitude = o.min_magnitude;
    filters.not_before_ms = o.not_before_ms;
    if (!choose_box(o, filters)) return 2;

    FeedState state;
    if (!load_feed_state(o.state, state, error)) {
        std::fprintf(stderr,
                     "kfeed: %s: %s; kfeed stops rather than send every event again: move the "
                     "file away to start afresh\n",
                     o.state.c_str(), error.c_str());
        return 1;
    }
    install_signal_handlers();
    Output out;
    if (!out.open(o, error)) {
        std::fprintf(stderr, "kfeed: %s\n", error.c_str());
        restore_signal_handlers();
        return 1;
    }
    const bool seven_bits =
        (o.create_pty || !o.device.empty()) && serial_line_from_settings(o.settings).data_bits == 7;
    Feeder feeder(state, filters, seven_bits);
    KfeedRun run(o, state, out, feeder);
    const int status = run.run();
    out.close(run.status() == 0 && !stop_asked());
    restore_signal_handlers();
    return status;
}

}  // namespace kestra
