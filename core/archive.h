// Data file size limit and monthly archiving of the list data file.
#pragma once

namespace kestra {

struct ArchiveSettings {
    bool enabled = false;  // /ARC
};

ArchiveSettings& archive_settings();
void set_archiving(bool on);

}  // namespace kestra
