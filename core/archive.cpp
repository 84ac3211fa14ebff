#include "core/archive.h"

namespace kestra {

namespace {
ArchiveSettings g_settings;
}

ArchiveSettings& archive_settings() {
    return g_settings;
}
void set_archiving(bool on) {
    g_settings.enabled = on;
}

}  // namespace kestra
