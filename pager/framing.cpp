#include "pager/framing.h"

namespace kestra {

namespace {
FramingSettings g_settings;
}

FramingSettings& framing_settings() {
    return g_settings;
}
void set_checksum_test(bool on) {
    g_settings.checksum_test = on;
}

}  // namespace kestra
