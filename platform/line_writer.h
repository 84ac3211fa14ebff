// The sending end of a pager line: a serial device, or a pseudo-terminal
// that this program creates and names, written at the line's own pace (each
// character leaves at the time it would take on the wire), as a pager hands
// its pages to the monitor.  The simulator and the feed reader share it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace kestra {

// Bits on the line per character: start, data, parity and stop bits.
int line_bits_per_character(const SerialLine& line);

class LineWriter {
  public:
    LineWriter() = default;
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    ~LineWriter();

    // Opens a serial device for writing with the line's parameters (its
    // speed, size, parity and stop bits); the receiving end holds its own
    // device, so no lock is taken.  False with `error` set when the device
    // does not open, is not a terminal or has no such speed.
    bool open_device(const std::string& path, const SerialLine& line, std::string& error);
    // Creates a pseudo-terminal in raw mode; `name` receives the device a
    // reader opens (for example /dev/pts/7).  With `hold_far_end` its far
    // end is kept open, so what is written waits on the line for a reader
    // that comes later; without, whether a reader has the line open can be
    // asked (reader_present).  Characters are paced as on `line`.
    bool open_pty(const SerialLine& line, std::string& name, std::string& error,
                  bool hold_far_end = true);
    bool is_open() const { return fd_ >= 0; }
    bool is_pty() const { return pty_; }
    // For a pseudo-terminal whose far end is not held: whether a reader has
    // it open now.  Always true for a device and a held far end.
    bool reader_present() const;

    // Writes `text`, each character at its own time: character k leaves k
    // character times after the first one.  Returns false with `error` set
    // when the line refuses a write; stops early (returning true) as soon
    // as `stop` returns true, which is asked between characters.
    bool write_paced(std::string_view text, const std::function<bool()>& stop, std::string& error);
    // Nanoseconds one character takes on the line.
    double character_ns() const { return character_ns_; }

    // A pseudo-terminal throws away what its reader has not taken when it
    // closes: this waits until the reader has taken everything written, and
    // returns true then.  It gives up (false, with the characters still
    // waiting in `left`) when `stop` returns true or the reader takes
    // nothing for `patience_ms` (never for kWaitForEver), and with -1 in
    // `left` when what waits cannot be told (the far end does not open, or
    // the count cannot be read).  True at once for a device (close waits
    // for it to send everything).
    static constexpr int64_t kWaitForEver = -1;
    bool wait_until_taken(const std::function<bool()>& stop, int64_t patience_ms = 60000,
                          int* left = nullptr);

    // Waits until a device has sent everything, puts it back as found and
    // closes it; closes both ends of a pseudo-terminal.
    void close();

  private:
    std::string far_name_;
    int fd_ = -1;
    int pty_far_ = -1;
    bool pty_ = false;
    SerialPort port_;
    double character_ns_ = 0;
};

}  // namespace kestra
