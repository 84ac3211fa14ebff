// The decoders of every broadcast message type.
#pragma once

namespace kestra {

struct DecoderSettings {
    bool ground_motion_alarm = true;  // /NOGA switches it off
};

DecoderSettings& decoder_settings();
void set_ground_motion_alarm(bool on);

}  // namespace kestra
