#include "platform/keyboard.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <utility>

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

// One entry of the queue: a key byte or a mouse action, and the number of
// the input it belongs to (both bytes of an extended key have one).
struct Input {
    bool mouse = false;
    uint8_t byte = 0;
    MouseAction action;
    uint64_t number = 0;
};

// The left button while it is held: where it went down, and whether the
// pointer has since gone beyond the drag threshold.
struct Press {
    bool down = false;
    int x = 0, y = 0, clicks = 1;
    bool dragged = false;
};

struct KeyboardState {
    std::mutex mutex;
    std::deque<Input> queue;
    uint64_t inputs_pushed = 0;  // the inputs queued so far
    std::atomic<bool> break_flag{false};
    void (*break_hook)(void*) = nullptr;
    void* break_user = nullptr;
    Press press;  // only the back-end's polling thread touches it
};

KeyboardState& state() {
    static KeyboardState s;
    return s;
}

void note_motion(Press& p, int x, int y) {
    if (std::abs(x - p.x) > kDragThreshold || std::abs(y - p.y) > kDragThreshold) p.dragged = true;
}

class Sink final : public InputSink {
  public:
    void key(uint8_t byte) override { push_key(byte); }
    void extended_key(uint8_t scan) override {
        if (scan == keys::kF12) {
            screenshot_key();
            return;
        }
        if (scan == keys::kF11) {
            toggle_full_screen();
            return;
        }
        push_extended_key(scan);
    }
    void break_key() override { record_break(); }
    void mouse_button(int button, bool down, int x, int y, int clicks) override {
        if (button != 1) return;
        Press& p = state().press;
        if (down) {
            p = Press{true, x, y, clicks < 1 ? 1 : clicks, false};
            return;
        }
        if (!p.down) return;  // pressed outside the window
        note_motion(p, x, y);
        MouseAction a;
        a.x = p.x;
        a.y = p.y;
        if (p.dragged) {
            a.kind = MouseAction::Kind::drag;
            a.end_x = x;
            a.end_y = y;
        } else {
            a.clicks = p.clicks;
        }
        p = Press{};
        push_mouse_action(a);
    }
    void mouse_motion(int x, int y) override {
        Press& p = state().press;
        if (p.down) note_motion(p, x, y);
    }
    void mouse_wheel(int steps, int x, int y) override {
        if (steps == 0) return;
        MouseAction a;
        a.kind = MouseAction::Kind::wheel;
        a.x = x;
        a.y = y;
        a.steps = steps;
        push_mouse_action(a);
    }
};

// Drops the mouse actions in front of the next key; true when a key waits.
// The caller holds the lock.
bool key_at_head(std::deque<Input>& q) {
    while (!q.empty() && q.front().mouse) q.pop_front();
    return !q.empty();
}

bool key_queued() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return key_at_head(state().queue);
}

bool queue_empty() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().queue.empty();
}

// Queues the entries of one input.
void push(std::initializer_list<Input> inputs) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        KeyboardState& k = state();
        for (Input in : inputs) {
            in.number = k.inputs_pushed;
            k.queue.push_back(in);
        }
        ++k.inputs_pushed;
    }
    idle_wake();
}

}  // namespace

bool keys_queued() {
    return !queue_empty();
}

bool key_waiting() {
    if (key_queued()) return true;
    screen_pump();
    return key_queued();
}

bool input_waiting() {
    if (!queue_empty()) return true;
    screen_pump();
    return !queue_empty();
}

bool read_mouse_action(MouseAction& out) {
    std::lock_guard<std::mutex> lock(state().mutex);
    std::deque<Input>& q = state().queue;
    if (q.empty() || !q.front().mouse) return false;
    out = q.front().action;
    q.pop_front();
    return true;
}

uint8_t read_key() {
    for (;;) {
        if (!key_waiting()) {
            idle_wait(kReadKeyWaitMs);
            continue;
        }
        std::lock_guard<std::mutex> lock(state().mutex);
        std::deque<Input>& q = state().queue;
        if (!key_at_head(q)) continue;
        const uint8_t b = q.front().byte;
        q.pop_front();
        return b;
    }
}

void discard_keys() {
    screen_pump();
    std::lock_guard<std::mutex> lock(state().mutex);
    state().queue.clear();
}

uint64_t key_mark() {
    screen_pump();
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().inputs_pushed;
}

void discard_keys_before(uint64_t mark) {
    screen_pump();
    std::lock_guard<std::mutex> lock(state().mutex);
    std::deque<Input>& q = state().queue;
    while (!q.empty() && q.front().number < mark) q.pop_front();
}

void push_key(uint8_t byte) {
    push({Input{false, byte, {}}});
}

void push_extended_key(uint8_t scan) {
    push({Input{false, 0, {}}, Input{false, scan, {}}});
}

void push_mouse_action(const MouseAction& action) {
    push({Input{true, 0, action}});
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

struct KeyboardScope::Saved {
    std::deque<Input> queue;
    Press press;
    bool break_flag = false;
};

KeyboardScope::KeyboardScope() : saved_(std::make_unique<Saved>()) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        saved_->queue.swap(state().queue);
    }
    saved_->press = std::exchange(state().press, Press{});
    saved_->break_flag = state().break_flag.exchange(false);
}

KeyboardScope::~KeyboardScope() {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().queue.swap(saved_->queue);
    }
    state().press = saved_->press;
    state().break_flag = saved_->break_flag;
}

}  // namespace kestra
