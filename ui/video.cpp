#include "ui/video.h"

namespace kestra {

namespace {
VideoSettings g_settings;
}

VideoSettings& video_settings() { return g_settings; }

bool video_mode_supported(int mode) {
    return mode == 0x06 || (mode >= 0x0E && mode <= 0x13) || mode == 0x102;
}

bool set_video_mode(int mode) {
    if (mode != 0 && !video_mode_supported(mode)) return false;
    g_settings.mode = static_cast<int16_t>(mode);
    return true;
}

}  // namespace kestra
