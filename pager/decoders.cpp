#include "pager/decoders.h"

namespace kestra {

namespace {
DecoderSettings g_settings;
}

DecoderSettings& decoder_settings() {
    return g_settings;
}
void set_ground_motion_alarm(bool on) {
    g_settings.ground_motion_alarm = on;
}

}  // namespace kestra
