/*
 * Works a ring where write_ marks the last slot filled and read_ the last slot taken, so equal
 * positions mean empty.
 */
#include "resident/resident_buffer.h"

namespace kestra {

void ResidentBuffer::put(uint8_t c) {
    uint16_t next = static_cast<uint16_t>((write_ + 1) % kSlots);
    // Full with read_ 0 and write_ 2047: next is 0, so read_ moves to 1, dropping slot 1's
    // character.
    if (next == read_) read_ = static_cast<uint16_t>((read_ + 1) % kSlots);  // lose the oldest
    slots_[next] = c;
    write_ = next;
}

int ResidentBuffer::next() {
    if (read_ == write_) return -1;
    read_ = static_cast<uint16_t>((read_ + 1) % kSlots);
    return slots_[read_];
}

int16_t ResidentBuffer::position_difference() const {
    return static_cast<int16_t>(write_ - read_);
}

int ResidentBuffer::waiting() const {
    return (write_ - read_ + kSlots) % kSlots;
}

}  // namespace kestra
