// Video start-up: the graphics mode, the palette and the saved text screen.
#pragma once

#include <cstdint>

namespace kestra {

struct VideoSettings {
    int16_t mode = 0;  // 0 = choose automatically
};

VideoSettings& video_settings();
// The modes the monitor can run in: 6, 0Eh-13h and 102h.
bool video_mode_supported(int mode);
// Stores the mode when it is supported (or 0); false otherwise.
bool set_video_mode(int mode);

}  // namespace kestra
