// The 256-byte receive ring between the serial receiver and the monitor.
//
// One writer per position: only the receiver moves the write position and
// fills slots, only the reader moves the read position.  The ring is empty
// when the positions are equal; the writer advances first and stores there,
// so at most 255 characters are held and a character put while the ring is
// full is dropped (and counted).
//
// The serial receiver never puts into a full ring: it asks for room first
// and, when there is none, leaves the characters with the device (the
// system's buffer and the line's flow control hold them) until the reader
// has taken one and wakes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestra {

class ReceiveRing {
  public:
    static constexpr int kSlots = 256;
    static constexpr int kCapacity = kSlots - 1;

    // Receiver side.  False when the ring was full and `c` was dropped.
    bool put(uint8_t c);
    // Characters offered to put() so far, dropped ones included.
    uint64_t arrived() const { return arrived_count_.load(std::memory_order_acquire); }
    // Characters put() dropped because the ring was full.
    uint64_t dropped() const { return dropped_count_.load(std::memory_order_acquire); }
    // Receiver side: free slots.
    int room() const { return kCapacity - count(); }
    // Receiver side: true when a slot is free.  Otherwise false, and the
    // room waker is called (once, from the reader's thread) as soon as the
    // reader has made room.
    bool room_or_wake_me();
    // Who room_or_wake_me() wakes (a function safe to call from any thread;
    // nullptr: nobody).
    void set_room_waker(void (*wake)(void* user), void* user);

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
    void wake_writer();

    std::atomic<uint8_t> write_{0};
    std::atomic<uint8_t> read_{0};
    std::atomic<uint64_t> arrived_count_{0};
    std::atomic<uint64_t> dropped_count_{0};
    std::atomic<bool> writer_waiting_{false};
    std::atomic<void (*)(void*)> waker_{nullptr};
    std::atomic<void*> waker_user_{nullptr};
    uint8_t slots_[kSlots] = {};
    std::mutex mutex_;
    std::condition_variable arrived_;
};

}  // namespace kestra
