// The idle wait: when a pass of a loop finds nothing to do, it blocks here
// for up to a few milliseconds until a key, a serial character or a timer
// wakes it, so a waiting program uses almost no processor.
#pragma once

#include <cstdint>

namespace kestra {

// A back-end for the idle wait (the window back-end installs one that also
// wakes for window events).
class IdleWaiter {
  public:
    virtual ~IdleWaiter() = default;
    // Blocks until woken or `max_ms` passes.
    virtual void wait(int64_t max_ms) = 0;
    // Wakes a waiter; callable from any thread.
    virtual void wake() = 0;
};

// Installs a waiter (nullptr puts the default back).  Not owned.
void set_idle_waiter(IdleWaiter* w);
void idle_wait(int64_t max_ms);
void idle_wake();

}  // namespace kestra
