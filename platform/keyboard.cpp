#include "platform/keyboard.h"

#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>

#include "platform/idle.h"

namespace kestra {

namespace keys {

uint8_t alt_letter_scan(char letter) {
    // Scan codes of the letter keys, a to z, on the PC keyboard.
    static constexpr uint8_t kScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    const int c = std::tolower(static_cast<unsigned char>(letter));
    if (c < 'a' || c > 'z') return 0;
    return kScan[c - 'a'];
}

uint8_t alt_digit_scan(char digit) {
    if (digit < '0' || digit > '9') return 0;
    // Alt+1 .. Alt+9 are 120 .. 128, Alt+0 is 129.
    return digit == '0' ? 129 : static_cast<uint8_t>(120 + (digit - '1'));
}

}  // namespace keys

namespace {

// How long one idle wait of read_key may block before it looks again.
constexpr int64_t kReadKeyWaitMs = 20;

struct KeyboardState {
    std::mutex mutex;
    std::deque<uint8_t> queue;
    // The number of the key each byte belongs to (both bytes of an
    // extended key have one), and the keys queued so far.
    std::deque<uint64_t> key_of;
    uint64_t keys_pushed = 0;
    std::atomic<bool> break_flag{false};
    void (*break_hook)(void*) = nullptr;
    void* break_user = nullptr;
};

KeyboardState& state() {
    static KeyboardState s;
    return s;
}

class Sink final : public InputSink {
  public:
    void key(uint8_t byte) override { push_key(byte); }
    void extended_key(uint8_t scan) override { push_extended_key(scan); }
    void break_key() override { record_break(); }
};

bool queue_empty() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().queue.empty();
}

}  // namespace

bool keys_queued() {
    return !queue_empty();
}

bool key_waiting() {
    if (!queue_empty()) return true;
    screen_pump();
    return !queue_empty();
}

uint8_t read_key() {
    while (!key_waiting()) idle_wait(kReadKeyWaitMs);
    std::lock_guard<std::mutex> lock(state().mutex);
    const uint8_t b = state().queue.front();
    state().queue.pop_front();
    state().key_of.pop_front();
    return b;
}

void discard_keys() {
    screen_pump();
    std::lock_guard<std::mutex> lock(state().mutex);
    state().queue.clear();
    state().key_of.clear();
}

uint64_t key_mark() {
    screen_pump();
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().keys_pushed;
}

void discard_keys_before(uint64_t mark) {
    screen_pump();
    std::lock_guard<std::mutex> lock(state().mutex);
    KeyboardState& k = state();
    while (!k.key_of.empty() && k.key_of.front() < mark) {
        k.queue.pop_front();
        k.key_of.pop_front();
    }
}

void push_key(uint8_t byte) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().queue.push_back(byte);
        state().key_of.push_back(state().keys_pushed++);
    }
    idle_wake();
}

void push_extended_key(uint8_t scan) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().queue.push_back(0);
        state().queue.push_back(scan);
        state().key_of.push_back(state().keys_pushed);
        state().key_of.push_back(state().keys_pushed++);
    }
    idle_wake();
}

void record_break() {
    state().break_flag = true;
    if (state().break_hook) state().break_hook(state().break_user);
    idle_wake();
}

bool break_recorded() {
    return state().break_flag;
}
void clear_break() {
    state().break_flag = false;
}

void set_break_hook(void (*hook)(void* user), void* user) {
    state().break_hook = hook;
    state().break_user = user;
}

InputSink& keyboard_sink() {
    static Sink sink;
    return sink;
}

void reset_keyboard() {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().queue.clear();
        state().key_of.clear();
    }
    state().break_flag = false;
}

}  // namespace kestra
