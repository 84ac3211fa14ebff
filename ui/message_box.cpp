#include "ui/message_box.h"

namespace kestra {

// Placeholders until the message boxes land.
int show_message_box(int, int, const char*, int64_t) {
    return 0;
}
bool message_box_open() {
    return false;
}

}  // namespace kestra
