// Cutting the pager's character stream into messages, cleaning and
// dispatching them, and the check characters.
#pragma once

namespace kestra {

struct FramingSettings {
    bool checksum_test = true;  // /NOFCS switches it off
};

FramingSettings& framing_settings();
void set_checksum_test(bool on);

}  // namespace kestra
