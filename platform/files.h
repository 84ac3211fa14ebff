// Thin file-system calls for files that must not lose what they hold:
// appends written whole or not at all, and new files written, flushed and
// synchronised before they replace an old one.
//
// A test can make any step fail (a crash, a full disk, a read-only folder)
// through the fault hook.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestra {

enum class FileStep { kOpen, kWrite, kSync, kClose, kRename, kSyncFolder, kRemove, kTruncate };

// Returns an errno value to make the call fail, 0 to let it run.
using FileFaultHook = int (*)(void* user, FileStep step, const std::string& path);
void set_file_fault_hook(FileFaultHook hook, void* user);

// Appends `data` with one write.  When the file does not exist it is
// created holding `header` followed by `data`.  When the file does not end
// with a line feed, one is written before `data`, so the text always starts
// a line.  When the write cannot be completed the file is cut back to its
// old length.  errno tells why on failure.
bool append_whole(const std::string& path, std::string_view header, std::string_view data);
// Appends `data` as it is with one write, creating the file when it does
// not exist (a record of a file of records: nothing added before it).  When
// the write cannot be completed the file is cut back to its old length.
bool append_record(const std::string& path, std::string_view data);

// A new file written in full before it is used.
class NewFile {
  public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates (or empties) the file.
    bool open(const std::string& path);
    // Buffered; false once any write has failed.
    bool write(std::string_view data);
    // Flushes, synchronises to the disk and closes; false when any step
    // failed.  The file stays (the caller decides what to do with it).
    bool finish();
    // Closes and removes the file.
    void abandon();
    bool is_open() const { return fd_ >= 0; }
    // Bytes written so far.
    size_t size() const { return written_ + buffer_.size(); }

  private:
    bool flush_buffer();
    int fd_ = -1;
    bool failed_ = false;
    size_t written_ = 0;
    std::string path_;
    std::string buffer_;
};

// Renames `from` over `to` and synchronises the folder of `to`.
bool replace_file(const std::string& from, const std::string& to);
// Synchronises the folder holding `path`.
bool sync_folder_of(const std::string& path);
bool remove_file(const std::string& path);
bool file_exists(const std::string& path);

}  // namespace kestra
