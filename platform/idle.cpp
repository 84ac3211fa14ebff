/*
 * Lets idle loops block on a condition variable with a remembered wake flag, and forwards the free
 * functions through an atomic pointer to the installed waiter, at first the built-in one.
 */
#include "platform/idle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kestra {

namespace {

class DefaultIdleWaiter final : public IdleWaiter {
  public:
    void wait(int64_t max_ms) override {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(max_ms < 0 ? 0 : max_ms),
                     [&] { return woken_; });
        // Cleared on leaving, not on entering, so a wake that comes before the wait ends it at
        // once. Several wakes before one wait count as one.
        woken_ = false;
    }
    void wake() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            woken_ = true;
        }
        cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

// One per process: every input of the program (keys, the serial line, the
// clock) wakes the same wait.
struct ProcessIdle {
    DefaultIdleWaiter fallback;
    std::atomic<IdleWaiter*> waiter{&fallback};
};
ProcessIdle g_idle;

}  // namespace

void set_idle_waiter(IdleWaiter* w) {
    g_idle.waiter.store(w ? w : &g_idle.fallback);
}
void idle_wait(int64_t max_ms) {
    g_idle.waiter.load()->wait(max_ms);
}
void idle_wake() {
    g_idle.waiter.load()->wake();
}

}  // namespace kestra
