// A file read as it grows, and the wait for it to change: a program that
// follows a file another one appends to (a log, the list data file) reads
// what was appended since its last read, notices when the name comes to
// name another file or the file is rewritten shorter, and sleeps between
// changes instead of asking again and again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestra {

class FollowedFile {
  public:
    FollowedFile() = default;
    ~FollowedFile();
    FollowedFile(const FollowedFile&) = delete;
    FollowedFile& operator=(const FollowedFile&) = delete;

    // Opens a regular file for reading from its start (anything else is
    // refused without waiting on it).  False with the reason in `error()`.
    bool open(const std::string& path);
    void close();
    bool is_open() const { return fd_ >= 0; }
    // The system's description of the last failure.
    const std::string& error() const { return error_; }

    // Reads up to n bytes from where the last read ended.  The count read,
    // 0 at the end of what the file holds now, -1 on a read error.
    long read_more(char* out, size_t n);
    // The size when it was opened.
    int64_t size() const { return size_; }
    // Bytes read so far.
    int64_t offset() const { return offset_; }
    // Whether the name now names another file (the file was replaced,
    // moved away or removed) or the file is shorter than what was read
    // (rewritten): a reader must then start again from the start.
    bool replaced() const;

  private:
    std::string path_;
    std::string error_;
    int fd_ = -1;
    int64_t offset_ = 0;
    int64_t size_ = 0;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
};

// Waits for a file to change.  Spurious wake-ups are allowed: a caller
// looks at the file after each wait.
class FileChangeWait {
  public:
    FileChangeWait() = default;
    ~FileChangeWait();
    FileChangeWait(const FileChangeWait&) = delete;
    FileChangeWait& operator=(const FileChangeWait&) = delete;

    // Starts watching the file named by `path` (it may not exist yet).
    // False when this system cannot tell of changes: wait then only sleeps
    // out its time, and the caller finds changes by looking.
    bool start(const std::string& path);
    void stop();
    // Blocks until the file may have changed, a signal arrives, or max_ms
    // passes.  True when it may have changed (or a signal came).
    bool wait(int64_t max_ms);

  private:
    void watch_file();

    std::string path_;
    std::string name_;  // the last part of the path
    int fd_ = -1;
    int folder_watch_ = -1;
    int file_watch_ = -1;
};

}  // namespace kestra
