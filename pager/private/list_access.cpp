/*
 * Passes each call straight to the quake list and list file functions of core and returns their
 * results unchanged, so callers need only a forward declaration of QuakeEvent.
 */
#include "pager/private/list_access.h"

#include "core/list_file.h"
#include "core/quake.h"
#include "core/quake_list.h"

namespace kestra {

int list_merge(QuakeEvent& e) {
    return merge_event(e);
}
bool list_append_event(QuakeEvent& e) {
    return append_event(e);
}
bool list_append_text_line(const char* text) {
    return append_text_line(text);
}
int list_delete_by_id(QuakeEvent& e) {
    return delete_event_by_id(e);
}
int list_set_note(QuakeEvent& e) {
    return set_event_note(e);
}
int32_t list_smallest_event_number() {
    return smallest_event_number();
}

}  // namespace kestra
