// The list data file: a plain-text file of every event the monitor has
// received, one line per event, deletion or note, in CP437.
#pragma once

#include <string>

namespace kestra {

// The list data file name ("kestra.dat" by default).
const std::string& data_file_name();
// Accepted only when the file exists and is writable; the reason of a
// refusal is left in errno.
bool set_data_file_name(const std::string& name);
// Back to the default, for tests.
void reset_data_file_name();

}  // namespace kestra
