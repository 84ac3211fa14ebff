/*
 * Installs or removes a background service that keeps bytes from a serial port until a client
 * takes them. rxbuffer_main parses the arguments into an RxbufferCommand, then calls install() or
 * remove(). install() takes the lock, opens the port, listens on the socket, detaches unless told
 * to stay in the foreground, and only then enters the server loop, which stores into BufferStore.
 * remove() runs in another process: it reaches the service as a client and watches the same lock
 * to learn when it has ended.
 */
#include "resident/rxbuffer.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "pager/link.h"
#include "platform/resident_client.h"
#include "platform/resident_server.h"
#include "platform/resident_socket.h"
#include "resident/resident_buffer.h"

namespace kestra {

namespace {

constexpr char kBanner[] = "TAVO Earthquake Pager Serial Port Buffer Version 1.20\n";
constexpr char kAlreadyResident[] = "Can't install: pager buffer is already resident.\n";
constexpr char kMultiplexUnavailable[] = "\nERROR: DOS multiplex function not available.\n";
constexpr char kInstalled[] = "Pager buffer installed.\n";
constexpr char kCantUsePort[] = "ERROR: Can't use serial port.\n";
constexpr char kRemoved[] = "Pager buffer removed from memory.\n";
constexpr char kNotFound[] = "Error: Can't remove: pager buffer not found.\n";
constexpr char kSegmentLost[] =
    "Error: Can't remove: buffer memory segment lost.\n"
    "To remove RXBUFFER, reboot system without installing RXBUFFER\n";

constexpr int kStatusNotFound = 255;  // code -1 as an exit status
constexpr auto kWaitForService = std::chrono::seconds(5);

// Gives the server loop its storage. Bytes go in one at a time, so a burst longer than 2047 leaves
// only its newest 2047.
class BufferStore final : public ResidentStore {
  public:
    void store(const uint8_t* data, size_t length) override {
        for (size_t i = 0; i < length; ++i) buffer_.put(data[i]);
    }
    int take_next() override { return buffer_.next(); }
    int16_t position_difference() override { return buffer_.position_difference(); }

  private:
    ResidentBuffer buffer_;
};

int not_recognized(std::FILE* out, const char* argument) {
    std::fprintf(out, "Error:  \"%s\": Command not recognized.\n", argument);
    return 1;
}

// The settings after "COMn:".  The baud number may have any length, with
// leading blanks and a sign; it is brought to plain digits for the shared
// settings reader, which does the rest.
bool read_settings(const char* text, uint8_t& settings) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    const char* sign = p;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::string normal;
    if (std::isdigit(static_cast<unsigned char>(*p))) {
        long long value = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            // Growth stops at seven digits so that a long number cannot overflow: 12000000 becomes
            // 1200000, and its last digit is skipped.
            if (value < 1000000) value = value * 10 + (*p - '0');
            ++p;
        }
        normal = negative ? "-" : "";
        // The rest follows unchanged: "+01200,n,8,1" becomes "1200,n,8,1".
        normal.append(std::to_string(value)).append(p);
    } else {
        p = sign;
        normal = text;
    }
    return read_port_settings(normal.c_str(), settings) == 0;
}

bool write_pid_file(const std::string& path, long pid) {
    // Written beside the target and renamed over it, so a reader finds the old file or a complete
    // new one.
    std::string temp = path + ".new";
    std::FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) return false;
    bool ok = std::fprintf(f, "%ld\n", pid) > 0;
    // fclose stands first so that it runs even after a failed print; its result counts because
    // buffered output may fail only here.
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

// Stops at the first failed step. The client is left to the caller, which sends the removal
// request on the same connection.
bool service_answers(ResidentClient& client) {
    std::string id;
    return resident_client_connect(client) && resident_query_present(client) &&
           resident_query_identification(client, id) && id == kResidentIdentificationText;
}

int install(const RxbufferCommand& command, std::FILE* out) {
    std::string error;
    std::string dir = resident_runtime_dir(&error, true);
    if (dir.empty()) {
        std::fputs(kMultiplexUnavailable, out);
        std::fprintf(stderr, "rxbuffer: %s\n", error.c_str());
        return 3;
    }

    // The lock file is held for the life of the service: one service per user.
    int lock_fd = ::open(resident_lock_path(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) {
        std::fputs(kMultiplexUnavailable, out);
        std::fprintf(stderr, "rxbuffer: %s: %s\n", resident_lock_path(dir).c_str(),
                     std::strerror(errno));
        return 3;
    }
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock_fd);
        // Another copy holds it; it may be starting still.
        auto give_up = std::chrono::steady_clock::now() + kWaitForService;
        // A starting service holds the lock before it listens, so failed connections are retried
        // every 20 ms. Once one succeeds there is no retry: the presence answer decides between
        // status 2 and 3.
        do {
            ResidentClient probe;
            if (resident_client_connect(probe)) {
                bool present = resident_query_present(probe);
                resident_client_close(probe);
                if (present) {
                    std::fputs(kAlreadyResident, out);
                    return 2;
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < give_up);
        std::fputs(kMultiplexUnavailable, out);
        return 3;
    }

    // From the moment the line is taken, an end request waits for the
    // service's loop, which puts the line back.
    hold_termination_signals();
    ResidentServer server;
    std::string device = serial_device_path(command.port_index);
    if (!server.open_port(device, serial_line_from_settings(command.settings), &error)) {
        std::fputs(kCantUsePort, out);
        std::fprintf(stderr, "rxbuffer: %s\n", error.c_str());
        ::close(lock_fd);
        return 8;
    }
    std::string socket_path = resident_socket_path(dir);
    // Port and socket are both opened before the detach, so a failure still reaches the user as a
    // message and an exit status.
    if (!server.listen(socket_path, &error)) {
        std::fputs(kMultiplexUnavailable, out);
        std::fprintf(stderr, "rxbuffer: %s\n", error.c_str());
        ::close(lock_fd);
        return 3;
    }

    std::string pid_path = resident_pid_path(dir);
    if (command.foreground) {
        write_pid_file(pid_path, static_cast<long>(::getpid()));
        std::fputs(kInstalled, out);
        std::fflush(out);
    } else {
        // Text still buffered at a fork exists in both processes and could be printed twice, the
        // banner included.
        std::fflush(out);
        std::fflush(stderr);
        int child = detach_into_background();
        if (child < 0) {
            std::fputs(kMultiplexUnavailable, out);
            std::fprintf(stderr, "rxbuffer: cannot go into the background: %s\n",
                         std::strerror(errno));
            return 3;
        }
        // _exit runs no destructors, so the parent's server object is not torn down under the
        // child, and it flushes nothing, hence the fflush before it. The flock belongs to the open
        // file both processes share, so the parent's exit does not release it.
        if (child > 0) {
            // The parent reports and leaves everything open to the child.
            write_pid_file(pid_path, child);
            std::fputs(kInstalled, out);
            std::fflush(out);
            ::_exit(0);
        }
    }

    BufferStore store;
    int status = server.run(store);
    // The lock is released last: remove() takes a free lock as proof that the service has ended,
    // so the server must be closed and the pid file unlinked by then.
    server.close();
    ::unlink(pid_path.c_str());
    ::close(lock_fd);
    return status;
}

int remove(std::FILE* out) {
    ResidentClient client;
    if (!service_answers(client)) {
        resident_client_close(client);
        std::fputs(kNotFound, out);
        return kStatusNotFound;
    }
    if (!resident_request_removal(client)) {
        std::fputs(kSegmentLost, out);
        return 9;
    }
    // The service has ended once its lock is free.
    std::string dir = resident_runtime_dir();
    int lock_fd = dir.empty() ? -1 : ::open(resident_lock_path(dir).c_str(), O_RDWR | O_CLOEXEC);
    bool ended = lock_fd < 0;
    auto give_up = std::chrono::steady_clock::now() + kWaitForService;
    while (!ended && std::chrono::steady_clock::now() < give_up) {
        // Polling with LOCK_NB keeps the five-second limit, which a blocking flock would not. The
        // lock is taken only as a test; closing the descriptor releases it.
        if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (lock_fd >= 0) ::close(lock_fd);
    if (!ended) {
        std::fputs(kSegmentLost, out);
        return 9;
    }
    std::fputs(kRemoved, out);
    return 0;
}

}  // namespace

// The first bad argument ends the parse with command partly filled in. A later COMn replaces the
// port but, without a colon, keeps the settings an earlier one gave.
int parse_rxbuffer_arguments(int argc, const char* const* argv, RxbufferCommand& command,
                             std::FILE* out) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg) continue;
        if (std::strcmp(arg, "--foreground") == 0) {
            command.foreground = true;
            continue;
        }
        char first = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])));
        if (first == 'C') {
            if (strncasecmp(arg, "COM", 3) != 0 ||
                !std::isdigit(static_cast<unsigned char>(arg[3])))
                return not_recognized(out, arg);
            int n = arg[3] - '0';
            // COM3 has the right form but no usable port, hence its own message and status 2.
            // COM12 passes here as 1 and is rejected below at its second digit.
            if (n != 1 && n != 2) {
                std::fprintf(out, "Error: This program can't use COM%d.\n", n);
                return 2;
            }
            command.port_index = n - 1;
            if (arg[4] == ':') {
                if (!read_settings(arg + 5, command.settings)) return not_recognized(out, arg);
            } else if (arg[4] != '\0') {
                return not_recognized(out, arg);
            }
        } else if (first == 'O' && strcasecmp(arg, "OFF") == 0) {
            command.remove = true;
        } else {
            return not_recognized(out, arg);
        }
    }
    return -1;
}

int rxbuffer_main(int argc, const char* const* argv) {
    std::fputs(kBanner, stdout);
    RxbufferCommand command;
    int status = parse_rxbuffer_arguments(argc, argv, command, stdout);
    if (status >= 0) return status;
    // After a successful detach only the child returns here, once the service has ended.
    status = command.remove ? remove(stdout) : install(command, stdout);
    std::fflush(stdout);
    return status;
}

}  // namespace kestra
