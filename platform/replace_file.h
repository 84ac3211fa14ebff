// Writing a file so that a crash or a full disk never loses what was stored
// under its name before: the new contents go to a temporary file beside it,
// which replaces the old file only once it is completely written and synced.
// The new file keeps the old one's permissions (and owner, where that may be
// given), and a name that is a symbolic link has the file it points to
// replaced, so the link stays.  Removing the temporary file and syncing the
// folder go through platform/files.
#pragma once

#include <cstdio>
#include <string>

namespace kestra {

class ReplacementFile {
  public:
    ReplacementFile() = default;
    ~ReplacementFile();  // abandons an uncommitted file
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file for `target` ("w+b": it can be read back).
    // False (errno set) when it cannot be created.
    bool open(const std::string& target);
    std::FILE* file() const { return file_; }
    // Flushes, syncs and closes the temporary file and renames it over the
    // target.  False (errno set) when any step fails; the temporary file is
    // then removed and the target left as it was.
    bool commit();
    // Closes and removes the temporary file.
    void abandon();
    // The temporary file being written; empty when none is open.
    const std::string& temporary_path() const { return temp_; }

  private:
    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
};

// For command-line tools: an interrupt, termination or hang-up signal
// removes the temporary file of the replacement being written (the latest
// one opened), then ends the program as the signal does by default.  A
// signal that is ignored already stays ignored.  The monitor keeps its own
// handlers and does not use this.
void remove_temporary_file_on_signals();

// For every program, at its start: a write past the process's file size
// limit fails (EFBIG) as a write to a full disk does, so that the program
// tells of it and removes its temporary file, instead of the limit's signal
// ending it silently.
void fail_writes_past_file_size_limit();

}  // namespace kestra
