// A file read at given offsets without moving a file position (each read is
// one positioned read), which can tell whether its name still names it:
// a reader can keep it open between uses and still see a file that was
// replaced or rewritten meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kestra {

// Opens a regular file for reading as a stream; nullptr when the file is
// missing or unreadable, and for anything that is not a regular file (a
// pipe, a device, a folder), which is refused without waiting on it: a
// file named by a user is read to its end and never holds the reader.
std::FILE* open_regular_file(const std::string& path);
// Why a name that exists is not a regular file ("Is a directory", "Is a
// named pipe (FIFO), not a regular file", "Is a device, not a regular
// file", ...); empty when it is one, or when nothing has the name.
std::string not_a_regular_file(const std::string& path);

class ReadOnlyFile {
  public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    // Moving hands the open file over; the one moved from is closed.
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;

    // Opens a regular file for reading (anything else is refused, without
    // waiting on it).  Closes what was open first.
    bool open(const std::string& path);
    void close();
    bool is_open() const { return fd_ >= 0; }
    // The size when it was opened.
    int64_t size() const { return size_; }
    // Exactly n bytes at the offset; false on any error or a short read.
    bool read_at(int64_t offset, void* out, size_t n) const;
    // Whether the name names this very file still, unchanged since it was
    // opened: the same file (not a new one put in its place), the same size
    // and time of last change.
    bool unchanged_at(const std::string& path) const;

  private:
    int fd_ = -1;
    int64_t size_ = 0;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    int64_t changed_s_ = 0;
    int64_t changed_ns_ = 0;
};

}  // namespace kestra
