// The service's 2048-byte circular buffer.  A character arriving when the
// buffer is full pushes out the oldest one, so it holds the newest 2047.
#pragma once

#include <cstdint>

namespace kestra {

class ResidentBuffer {
  public:
    static constexpr int kSlots = 2048;

    void put(uint8_t c);
    // The next character (0-255), removed; -1 when the buffer is empty.
    int next();
    // Write position minus read position: negative when the write position
    // has wrapped and the read position has not (add 2048 for the count).
    int16_t position_difference() const;
    // Characters waiting.
    int waiting() const;

  private:
    uint16_t write_ = 0;
    uint16_t read_ = 0;
    uint8_t slots_[kSlots] = {};
};

}  // namespace kestra
