#include "tools/pagersim/pagersim.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "pager/checks.h"
#include "pager/link.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace kestra {

namespace {

std::atomic<bool> g_stop{false};

void on_signal(int) {
    g_stop.store(true);
}

// Sleeps for `ms`, or less when an end is asked for meanwhile.
void pause_for(int64_t ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!g_stop.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(20), until - std::chrono::steady_clock::now()));
}

bool read_number(const char* text, int64_t& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (*end != '\0' || v < 0) return false;
    value = v;
    return true;
}

const char kUsage[] =
    "usage: pagersim [--port COMn[:settings] | --device PATH | --pty] [--settings S]\n"
    "                [--baud N] [--pause MS] [--start-delay MS] [--linger MS]\n"
    "                [--repeat N] [--raw] [--redate] FILE...\n";

}  // namespace

int bits_per_character(uint8_t settings) {
    int data = 5 + (settings & 0x03);
    int parity = ((settings >> 3) & 1) ? 1 : 0;
    int stop = (settings & 0x04) ? 2 : 1;
    return 1 + data + parity + stop;
}

bool parse_pagersim_arguments(int argc, const char* const* argv, PagerSimOptions& o,
                              std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        auto number = [&](int64_t& out) {
            const char* v = value();
            if (!read_number(v, out)) {
                error = a + ": needs a number";
                return false;
            }
            return true;
        };
        if (a == "--pty") {
            o.create_pty = true;
        } else if (a == "--device") {
            const char* v = value();
            if (!v) return error = "--device: needs a path", false;
            o.device = v;
        } else if (a == "--port") {
            const char* v = value();
            if (!v || strncasecmp(v, "COM", 3) != 0 || (v[3] != '1' && v[3] != '2') ||
                (v[4] != '\0' && v[4] != ':'))
                return error = "--port: COM1 or COM2, optionally with :settings", false;
            o.device = serial_device_path(v[3] - '1');
            if (v[4] == ':' && read_port_settings(v + 5, o.settings) != 0)
                return error = std::string("--port: bad settings \"") + (v + 5) + "\"", false;
        } else if (a == "--settings") {
            const char* v = value();
            if (!v || read_port_settings(v, o.settings) != 0)
                return error = "--settings: bad settings", false;
        } else if (a == "--baud") {
            int64_t n = 0;
            if (!number(n)) return false;
            if (n < 50 || n > 4000000) return error = "--baud: out of range", false;
            o.baud = static_cast<int32_t>(n);
        } else if (a == "--pause") {
            if (!number(o.pause_ms)) return false;
        } else if (a == "--start-delay") {
            if (!number(o.start_delay_ms)) return false;
        } else if (a == "--linger") {
            if (!number(o.linger_ms)) return false;
        } else if (a == "--repeat") {
            int64_t n = 0;
            if (!number(n)) return false;
            o.repeat = static_cast<int>(std::min<int64_t>(n, 1000000000));
        } else if (a == "--raw") {
            o.raw = true;
        } else if (a == "--redate") {
            o.redate = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return error = a + ": unknown option", false;
        } else {
            o.files.push_back(a);
        }
    }
    if (o.create_pty == !o.device.empty())
        return error = "give exactly one of --pty, --device and --port", false;
    if (o.files.empty()) return error = "no message file", false;
    return true;
}

std::vector<std::string> messages_of_text(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line + "\r\n");
        at = end + 1;
    }
    return out;
}

bool messages_of_raw_log(const std::string& log, std::vector<std::string>& messages) {
    size_t at = 0;
    while (at < log.size()) {
        if (log.size() - at < 5 || log[at] != '<' || log[at + 4] != '>') return false;
        size_t n = 0;
        for (int k = 1; k <= 3; ++k) {
            char c = log[at + static_cast<size_t>(k)];
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            n = n * 10 + static_cast<size_t>(c - '0');
        }
        if (log.size() - at - 5 < n) return false;
        messages.push_back(log.substr(at + 5, n));
        at += 5 + n;
    }
    return true;
}

std::string redate_message(const std::string& message, int64_t now) {
    // The message proper, without its line characters.
    size_t end = message.find_first_of("\r\n");
    if (end == std::string::npos) end = message.size();
    std::string body = message.substr(0, end);
    if (body.size() < 44 || body[0] != 'E') return message;
    BrokenDownTime t;
    if (!gmt_time(now, t)) return message;
    // A check character "[" or "]" would make the monitor's bracket rule
    // refuse the message, so the tenths of the second move on until the
    // check is another character.
    for (int tenths = 0; tenths < 10; ++tenths) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%03d", t.year + 1900, t.month + 1,
                      t.day, t.hour, t.minute, t.second * 10 + tenths);
        body.replace(13, 15, stamp, 15);
        body.back() = e_check_character(std::string_view(body).substr(0, body.size() - 1));
        if (body.back() != '[' && body.back() != ']') break;
    }
    return body + message.substr(end);
}

int pagersim_main(int argc, const char* const* argv) {
    PagerSimOptions o;
    std::string error;
    if (!parse_pagersim_arguments(argc, argv, o, error)) {
        std::fprintf(stderr, "pagersim: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    std::vector<std::string> messages;
    for (const auto& file : o.files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "pagersim: %s: cannot read\n", file.c_str());
            return 1;
        }
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (o.raw) {
            if (!messages_of_raw_log(text, messages)) {
                std::fprintf(stderr, "pagersim: %s: not a raw message log\n", file.c_str());
                return 1;
            }
        } else {
            auto m = messages_of_text(text);
            messages.insert(messages.end(), m.begin(), m.end());
        }
    }

    // Taken before the line is named, so an interrupt always ends the run
    // in order; without SA_RESTART, so that a write blocked on a full line
    // returns.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    int out = -1;
    int pty_slave = -1;
    SerialPort port;
    if (o.create_pty) {
        out = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        const char* name = nullptr;
        if (out < 0 || ::grantpt(out) != 0 || ::unlockpt(out) != 0 || !(name = ::ptsname(out))) {
            std::fprintf(stderr, "pagersim: cannot create a pseudo-terminal\n");
            return 1;
        }
        // Held open (never read) so the line stays up while readers come and go.
        pty_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (pty_slave < 0 || ::tcgetattr(pty_slave, &t) != 0) {
            std::fprintf(stderr, "pagersim: cannot open %s\n", name);
            return 1;
        }
        ::cfmakeraw(&t);
        ::tcsetattr(pty_slave, TCSANOW, &t);
        std::printf("pagersim: pager on %s\n", name);
        std::fflush(stdout);
    } else {
        if (!serial_open(port, o.device, &error, false)) {
            std::fprintf(stderr, "pagersim: %s\n", error.c_str());
            return 1;
        }
        SerialLine line = serial_line_from_settings(o.settings);
        if (o.baud) line.baud = o.baud;
        if (!serial_set_line(port, line)) {
            std::fprintf(stderr, "pagersim: %s: cannot set %d baud\n", o.device.c_str(), line.baud);
            return 1;
        }
        out = port.fd;
        int flags = ::fcntl(out, F_GETFL);
        ::fcntl(out, F_SETFL, flags & ~O_NONBLOCK);
    }

    using SteadyClock = std::chrono::steady_clock;
    int32_t baud = o.baud ? o.baud : line_settings_baud(o.settings);
    const double char_ns = 1e9 * bits_per_character(o.settings) / baud;
    pause_for(o.start_delay_ms);

    int status = 0;
    for (int round = 0; (o.repeat == 0 || round < o.repeat) && !g_stop.load(); ++round) {
        for (size_t m = 0; m < messages.size() && !g_stop.load(); ++m) {
            if (round > 0 || m > 0) pause_for(o.pause_ms);
            std::string text = o.redate ? redate_message(messages[m], now_seconds()) : messages[m];
            // Each character leaves at its own time on the line.
            auto start = SteadyClock::now();
            size_t sent = 0;
            while (sent < text.size() && !g_stop.load()) {
                auto elapsed =
                    std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count();
                size_t due = std::min(text.size(), static_cast<size_t>(elapsed / char_ns) + 1);
                if (due > sent) {
                    ssize_t n = ::write(out, text.data() + sent, due - sent);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) {
                        std::fprintf(stderr, "pagersim: write: %s\n", std::strerror(errno));
                        status = 1;
                        g_stop.store(true);
                        break;
                    }
                    sent += static_cast<size_t>(n);
                    continue;
                }
                auto next = start + std::chrono::nanoseconds(static_cast<int64_t>(sent * char_ns));
                std::this_thread::sleep_until(next);
            }
        }
    }
    if (o.create_pty) {
        // Give the reader time to take and process what is still on the line.
        pause_for(o.linger_ms);
        ::close(pty_slave);
        ::close(out);
    } else {
        ::tcdrain(out);
        serial_close(port);
    }
    return status;
}

}  // namespace kestra
