#include "platform/sdl_screen.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/idle.h"
#include "platform/keyboard.h"

namespace kestra {

namespace {

// Wakes SDL's event wait from any thread with a user event (at most one
// pending at a time).
class SdlIdleWaiter final : public IdleWaiter {
  public:
    void set_type(uint32_t type) { type_ = type; }
    void wait(int64_t max_ms) override {
        SDL_WaitEventTimeout(nullptr, static_cast<int>(max_ms < 0 ? 0 : max_ms));
        pending_ = false;
    }
    void wake() override {
        if (pending_.exchange(true)) return;
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = type_.load();
        SDL_PushEvent(&e);
    }
    void drained() { pending_ = false; }

  private:
    std::atomic<uint32_t> type_{0};
    std::atomic<bool> pending_{false};
};

// One waiter for the program's life: another thread may still be calling
// wake() on it just as the window closes and the default waiter returns.
SdlIdleWaiter& sdl_waiter() {
    static SdlIdleWaiter w;
    return w;
}

uint8_t extended_scan(SDL_Keycode k, bool num_lock) {
    if (!num_lock) {  // the keypad's navigation keys
        switch (k) {
            case SDLK_KP_7:
                return keys::kHome;
            case SDLK_KP_8:
                return keys::kUp;
            case SDLK_KP_9:
                return keys::kPageUp;
            case SDLK_KP_4:
                return keys::kLeft;
            case SDLK_KP_6:
                return keys::kRight;
            case SDLK_KP_1:
                return keys::kEnd;
            case SDLK_KP_2:
                return keys::kDown;
            case SDLK_KP_3:
                return keys::kPageDown;
            case SDLK_KP_0:
                return keys::kInsert;
            case SDLK_KP_PERIOD:
                return keys::kDelete;
            default:
                break;
        }
    }
    switch (k) {
        case SDLK_HOME:
            return keys::kHome;
        case SDLK_UP:
            return keys::kUp;
        case SDLK_PAGEUP:
            return keys::kPageUp;
        case SDLK_LEFT:
            return keys::kLeft;
        case SDLK_RIGHT:
            return keys::kRight;
        case SDLK_END:
            return keys::kEnd;
        case SDLK_DOWN:
            return keys::kDown;
        case SDLK_PAGEDOWN:
            return keys::kPageDown;
        case SDLK_INSERT:
            return keys::kInsert;
        case SDLK_DELETE:
            return keys::kDelete;
        case SDLK_F11:
            return keys::kF11;
        case SDLK_F12:
            return keys::kF12;
        default:
            break;
    }
    if (k >= SDLK_F1 && k <= SDLK_F10) return static_cast<uint8_t>(keys::kF1 + (k - SDLK_F1));
    return 0;
}

// Decodes one UTF-8 text event into code page 437 bytes.
void text_to_keys(const char* text, InputSink& sink) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        char32_t u = *p;
        int len = u < 0x80 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
        if (len > 1) {
            u &= len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07;
            for (int i = 1; i < len; ++i) {
                if ((p[i] & 0xC0) != 0x80) {
                    len = i;
                    u = 0xFFFD;
                    break;
                }
                u = (u << 6) | (p[i] & 0x3F);
            }
        }
        p += len;
        const int c = unicode_to_cp437(u);
        if (c > 0) sink.key(static_cast<uint8_t>(c));
    }
}

// Whether the video driver SDL chose shows anything (the offscreen and
// dummy drivers do not, unless SDL_VIDEODRIVER asked for them).
bool visible_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    const std::string name = driver;
    if (name != "offscreen" && name != "dummy") return true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked && name == asked;
}

class SdlScreen final : public ScreenBackend {
  public:
    ~SdlScreen() override { close(); }

    bool open(const Surface& surface, const std::string& title) override {
        close();
        // The program's own break handling owns SIGINT and SIGTERM: SDL must
        // not turn them into a window-close event (that is, the Quit key).
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        video_ = true;
        // Without a display SDL falls back to drivers that show nothing;
        // a window nobody can see is no window, unless asked for by name.
        if (!visible_driver()) {
            close();
            return false;
        }
        SDL_Rect usable{0, 0, 0, 0};
        int scale = 1;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && surface.width > 0 &&
            surface.height > 0) {
            scale = std::max(1, std::min(usable.w / surface.width, usable.h / surface.height));
        }
        window_ =
            SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             surface.width * scale, surface.height * scale, SDL_WINDOW_RESIZABLE);
        if (!window_) {
            close();
            return false;
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) {
            close();
            return false;
        }
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, surface.width, surface.height);
        if (!texture_) {
            close();
            return false;
        }
        width_ = surface.width;
        height_ = surface.height;
        argb_.assign(static_cast<size_t>(width_) * height_, 0);
        wake_type_ = SDL_RegisterEvents(1);
        if (wake_type_ != static_cast<uint32_t>(-1)) {
            sdl_waiter().set_type(wake_type_);
            set_idle_waiter(&sdl_waiter());
            waiting_ = true;
        }
        SDL_StartTextInput();
        return true;
    }

    void present(const Surface& surface) override {
        if (!renderer_ || surface.width != width_ || surface.height != height_) return;
        last_ = &surface;
        std::array<uint32_t, 256> lut;
        for (size_t i = 0; i < lut.size(); ++i) {
            const Rgb8 c = to_rgb8(surface.palette[i]);
            lut[i] = 0xFF000000u | (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
        }
        for (size_t i = 0; i < argb_.size(); ++i) argb_[i] = lut[surface.pixels[i]];
        SDL_UpdateTexture(texture_, nullptr, argb_.data(), width_ * 4);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        const PictureRect r = placed();
        const SDL_Rect to{r.x, r.y, r.width, r.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &to);
        SDL_RenderPresent(renderer_);
    }

    bool set_full_screen(bool on) override {
        if (!window_) return false;
        return SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
    }
    bool full_screen() const override {
        return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    }

    void poll(InputSink& sink) override {
        if (!window_) return;
        SDL_Event e;
        bool redraw = false;
        while (SDL_PollEvent(&e)) {
            if (e.type == wake_type_) {
                sdl_waiter().drained();
                continue;
            }
            switch (e.type) {
                case SDL_QUIT:
                    sink.key('Q');
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                        e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                        redraw = true;
                    break;
                case SDL_KEYDOWN:
                    key_down(e.key.keysym, sink);
                    break;
                case SDL_TEXTINPUT:
                    if (!suppress_text_) text_to_keys(e.text.text, sink);
                    suppress_text_ = false;
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP: {
                    const Point p = to_picture(e.button.x, e.button.y);
                    sink.mouse_button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN, p.x, p.y,
                                      e.button.clicks);
                    break;
                }
                case SDL_MOUSEMOTION: {
                    const Point p = to_picture(e.motion.x, e.motion.y);
                    sink.mouse_motion(p.x, p.y);
                    break;
                }
                case SDL_MOUSEWHEEL: {
                    const int steps =
                        e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
#if SDL_VERSION_ATLEAST(2, 26, 0)
                    const Point p = to_picture(e.wheel.mouseX, e.wheel.mouseY);
#else
                    int x = 0, y = 0;
                    SDL_GetMouseState(&x, &y);
                    const Point p = to_picture(x, y);
#endif
                    sink.mouse_wheel(steps, p.x, p.y);
                    break;
                }
                default:
                    break;
            }
        }
        if (redraw && last_) present(*last_);
    }

    void close() override {
        if (waiting_) set_idle_waiter(nullptr);
        waiting_ = false;
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) {
            SDL_StopTextInput();
            SDL_DestroyWindow(window_);
        }
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        last_ = nullptr;
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_ = false;
    }

  private:
    // Where the picture stands in the window's drawable area now.
    PictureRect placed() const {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return {0, 0, width_, height_};
        return fit_picture(w, h, width_, height_);
    }

    // A point of the window (its own units, which a high-density display
    // makes smaller than the drawable area's pixels) as a picture pixel.
    Point to_picture(int x, int y) const {
        if (!renderer_) return {x, y};
        int window_w = 0, window_h = 0, out_w = 0, out_h = 0;
        SDL_GetWindowSize(window_, &window_w, &window_h);
        if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) == 0 && window_w > 0 &&
            window_h > 0) {
            x = static_cast<int>(int64_t{x} * out_w / window_w);
            y = static_cast<int>(int64_t{y} * out_h / window_h);
        }
        return area_to_picture(placed(), width_, height_, {x, y});
    }

    void key_down(const SDL_Keysym& ks, InputSink& sink) {
        suppress_text_ = false;
        const SDL_Keycode k = ks.sym;
        const bool ctrl = ks.mod & KMOD_CTRL;
        const bool alt = ks.mod & KMOD_ALT;
        const bool shift = ks.mod & KMOD_SHIFT;
        auto consumed = [&] { suppress_text_ = true; };
        if ((ctrl && k == SDLK_c) || k == SDLK_PAUSE || k == SDLK_CANCEL) {
            if (ctrl || k == SDLK_CANCEL) {
                sink.break_key();
                consumed();
            }
            return;
        }
        if (alt && k >= SDLK_a && k <= SDLK_z) {
            sink.extended_key(keys::alt_letter_scan(static_cast<char>(k)));
            consumed();
            return;
        }
        if (alt && k >= SDLK_0 && k <= SDLK_9) {
            sink.extended_key(keys::alt_digit_scan(static_cast<char>(k)));
            consumed();
            return;
        }
        if (ctrl && k >= SDLK_a && k <= SDLK_z) {
            sink.key(static_cast<uint8_t>(k - SDLK_a + 1));
            consumed();
            return;
        }
        switch (k) {
            case SDLK_ESCAPE:
                sink.key(keys::kEsc);
                return;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                sink.key(keys::kEnter);
                consumed();
                return;
            case SDLK_BACKSPACE:
                sink.key(keys::kBackspace);
                return;
            case SDLK_TAB:
                if (shift)
                    sink.extended_key(keys::kShiftTab);
                else
                    sink.key(keys::kTab);
                consumed();
                return;
            default:
                break;
        }
        if (const uint8_t scan = extended_scan(k, ks.mod & KMOD_NUM)) sink.extended_key(scan);
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool video_ = false;
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> argb_;
    const Surface* last_ = nullptr;
    uint32_t wake_type_ = static_cast<uint32_t>(-1);
    bool waiting_ = false;  // the SDL waiter is installed
    bool suppress_text_ = false;
};

}  // namespace

std::unique_ptr<ScreenBackend> make_sdl_screen() {
    return std::make_unique<SdlScreen>();
}

}  // namespace kestra
