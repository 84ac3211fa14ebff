/*
 * Checks the ring that carries received bytes from one writer to one reader, first filled and
 * emptied on one thread, then shared by two.
 */
#include "platform/serial_ring.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kestra {
namespace {

TEST(ReceiveRing, HoldsAtMost255AndDropsTheNext) {
    ReceiveRing ring;
    EXPECT_EQ(ring.read(false), -1);
    for (int i = 0; i < 255; ++i) ASSERT_TRUE(ring.put(static_cast<uint8_t>(i)));
    EXPECT_EQ(ring.count(), 255);
    EXPECT_FALSE(ring.put(0xAA));  // the 256th is dropped
    // Dropped bytes count as arrived too: 255 kept and 1 dropped make 256.
    EXPECT_EQ(ring.arrived(), 256u);
    EXPECT_EQ(ring.read(false), 0);
    EXPECT_EQ(ring.read(false), 0);  // a peek leaves it
    for (int i = 0; i < 255; ++i) ASSERT_EQ(ring.read(true), i);
    EXPECT_EQ(ring.read(true), -1);
    EXPECT_TRUE(ring.put(7));  // room again, across the wrap
    EXPECT_EQ(ring.read(true), 7);
}

TEST(ReceiveRing, OneWriterOneReaderLoseNothingInOrder) {
    ReceiveRing ring;
    constexpr int kCount = 200000;
    std::thread writer([&] {
        for (int i = 0; i < kCount;) {
            // A period of 251 exposes a slip of 256 bytes, which would shift the expected value by
            // 5. A refused byte is offered again.
            if (ring.put(static_cast<uint8_t>(i % 251)))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    for (int i = 0; i < kCount;) {
        int c = ring.read(true);
        if (c < 0) {
            // The loop reads again whatever ended the wait.
            ring.wait_for_data(50);
            continue;
        }
        ASSERT_EQ(c, i % 251);
        ++i;
    }
    writer.join();
    EXPECT_FALSE(ring.wait_for_data(0));
}

}  // namespace
}  // namespace kestra
