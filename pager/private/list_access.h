// The decoders' way to the quake list and the list data file.
#pragma once

#include <cstdint>

namespace kestra {

struct QuakeEvent;

int list_merge(QuakeEvent& e);
bool list_append_event(QuakeEvent& e);
bool list_append_text_line(const char* text);
int list_delete_by_id(QuakeEvent& e);
int list_set_note(QuakeEvent& e);
int32_t list_smallest_event_number();

}  // namespace kestra
