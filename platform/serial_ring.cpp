#include "platform/serial_ring.h"

#include <chrono>

#include "platform/idle.h"

namespace kestra {

bool ReceiveRing::put(uint8_t c) {
    uint8_t next = static_cast<uint8_t>(write_.load(std::memory_order_relaxed) + 1);
    if (next == read_.load(std::memory_order_acquire)) {
        dropped_count_.fetch_add(1, std::memory_order_release);
        arrived_count_.fetch_add(1, std::memory_order_release);
        return false;
    }
    slots_[next] = c;
    {
        // The lock orders the store against a reader about to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        write_.store(next, std::memory_order_release);
    }
    arrived_count_.fetch_add(1, std::memory_order_release);
    arrived_.notify_all();
    idle_wake();
    return true;
}

bool ReceiveRing::room_or_wake_me() {
    if (room() > 0) return true;
    // The flag is raised before the positions are looked at again, and the
    // reader moves its position before it looks at the flag (both in the
    // one total order of sequentially consistent operations): either this
    // side sees the room, or the reader sees the flag and wakes the writer.
    writer_waiting_.store(true);
    if (kCapacity - static_cast<uint8_t>(write_.load() - read_.load()) > 0) {
        writer_waiting_.store(false);
        return true;
    }
    return false;
}

void ReceiveRing::set_room_waker(void (*wake)(void*), void* user) {
    waker_user_.store(user);
    waker_.store(wake);
}

void ReceiveRing::wake_writer() {
    if (!writer_waiting_.load() || !writer_waiting_.exchange(false)) return;
    if (auto wake = waker_.load()) wake(waker_user_.load());
}

int ReceiveRing::read(bool take) {
    uint8_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return -1;
    uint8_t next = static_cast<uint8_t>(r + 1);
    int c = slots_[next];
    if (take) {
        read_.store(next);
        wake_writer();
    }
    return c;
}

int ReceiveRing::count() const {
    return static_cast<uint8_t>(write_.load(std::memory_order_acquire) -
                                read_.load(std::memory_order_acquire));
}

bool ReceiveRing::wait_for_data(int64_t timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms), [&] {
        return read_.load(std::memory_order_relaxed) != write_.load(std::memory_order_acquire);
    });
}

void ReceiveRing::clear() {
    read_.store(write_.load(std::memory_order_acquire));
    wake_writer();
}

}  // namespace kestra
