#include "pager/private/list_access.h"

#include "core/quake.h"

namespace kestra {

// Until the quake list lands these refuse everything.
int list_merge(QuakeEvent&) {
    return -1;
}
bool list_append_event(QuakeEvent&) {
    return false;
}
bool list_append_text_line(const char*) {
    return false;
}
int list_delete_by_id(QuakeEvent&) {
    return -1;
}
int list_set_note(QuakeEvent&) {
    return -1;
}

}  // namespace kestra
