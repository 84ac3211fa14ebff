// The 256-byte receive ring between the serial receiver and the monitor.
//
// One writer per position: only the receiver moves the write position and
// fills slots, only the reader moves the read position.  The ring is empty
// when the positions are equal; the writer advances first and stores there,
// so at most 255 characters are held and a character arriving when the ring
// is full is dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestra {

class ReceiveRing {
  public:
    static constexpr int kSlots = 256;

    // Receiver side.  False when the ring was full and `c` was dropped.
    bool put(uint8_t c);
    // Characters offered to put() so far, dropped ones included.
    uint64_t arrived() const { return arrived_count_.load(std::memory_order_acquire); }

    // Reader side: the next character (0-255), or -1 when the ring is
    // empty; take = false only peeks.
    int read(bool take);
    // Characters waiting.
    int count() const;
    // Blocks until a character waits or `timeout_ms` passes (real time);
    // true when a character waits.
    bool wait_for_data(int64_t timeout_ms);
    // Drops everything waiting (reader side).
    void clear();

  private:
    std::atomic<uint8_t> write_{0};
    std::atomic<uint8_t> read_{0};
    std::atomic<uint64_t> arrived_count_{0};
    uint8_t slots_[kSlots] = {};
    std::mutex mutex_;
    std::condition_variable arrived_;
};

}  // namespace kestra
