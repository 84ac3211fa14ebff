#include "core/archive.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake.h"
#include "platform/files.h"

namespace kestra {

namespace {
ArchiveSettings g_settings;
ArchiveState g_state;

// Reads lines and knows the position after each.  A line is kept to its
// first kKept characters (all that is ever looked at); copy_to copies it
// whole, however long it is, without holding it in memory.
class LineScanner {
  public:
    static constexpr size_t kKept = 512;

    explicit LineScanner(std::FILE* f) : f_(f) {}
    // Next line without its line feed; false at the end.
    bool next(std::string& line) {
        line.clear();
        start_ = pos_;
        cut_ = false;
        int c;
        bool any = false;
        while ((c = std::getc(f_)) != EOF) {
            any = true;
            ++pos_;
            if (c == '\n') {
                newline_ = true;
                return true;
            }
            if (line.size() < kKept) {
                line.push_back(static_cast<char>(c));
            } else {
                cut_ = true;
            }
        }
        newline_ = false;
        return any;
    }
    // Writes the line just read by next() to `out`, line feed included.
    // False when a long line cannot be read again.
    bool copy_to(NewFile& out, const std::string& line) {
        if (!cut_) {
            out.write(line);
            if (newline_) out.write("\n");
            return true;
        }
        if (std::fseek(f_, start_, SEEK_SET) != 0) return false;
        char block[4096];
        for (long left = pos_ - start_; left > 0;) {
            size_t n = std::fread(block, 1, std::min<size_t>(sizeof block, size_t(left)), f_);
            if (n == 0) return false;
            out.write(std::string_view(block, n));
            left -= long(n);
        }
        return true;
    }
    long position() const { return pos_; }
    bool had_newline() const { return newline_; }
    void seek(long pos) {
        std::clearerr(f_);
        std::fseek(f_, pos, SEEK_SET);
        pos_ = pos;
    }

  private:
    std::FILE* f_;
    long pos_ = 0;
    long start_ = 0;
    bool cut_ = false;
    bool newline_ = false;
};

bool starts_with(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The quake minutes of an "E" line that parses, or false.
bool event_line_minutes(const std::string& line, int32_t& t, QuakeEvent* out = nullptr) {
    if (line.empty() || line[0] != 'E') return false;
    QuakeEvent e = blank_event();
    std::string_view view(line);
    if (view.size() > static_cast<size_t>(kListLineRoom)) view = view.substr(0, kListLineRoom);
    if (parse_list_line(view, e) == 0) return false;
    t = quake_minutes(e.gmt);
    if (out) *out = e;
    return true;
}

// The data file's folder as a prefix of names beside it ("" for the
// current folder).
std::string folder_prefix(const std::string& data_file) {
    std::filesystem::path folder = std::filesystem::path(data_file).parent_path();
    if (folder.empty()) return "";
    return (folder / "").string();
}

std::string extension_of(const std::string& data_file) {
    return std::filesystem::path(data_file).extension().string();
}

std::string temporary_name(const char* base) {
    return folder_prefix(data_file_name()) + base;
}

BrokenDownTime local_now() {
    BrokenDownTime t;
    local_time(now_seconds(), t);
    return t;
}

}  // namespace

ArchiveSettings& archive_settings() {
    return g_settings;
}
void set_archiving(bool on) {
    g_settings.enabled = on;
}

ArchiveState& archive_state() {
    return g_state;
}
void reset_archive_state() {
    g_state = ArchiveState{};
}

int32_t month_start(const BrokenDownTime& d) {
    BrokenDownTime first{};
    first.day = 1;
    first.month = d.month;
    first.year = d.year;
    return quake_minutes(first);
}

int32_t keep_start(const BrokenDownTime& d) {
    int h = std::max<int>(list_settings().history_days, 14);
    return month_start(d) - (h + 1) * 1440;
}

namespace {

// The archive names of the month before `d`, in the order they are taken:
// the base name with the data file's extension, then the extensions 001 to
// 999.
std::vector<std::string> archive_names(const BrokenDownTime& d) {
    BrokenDownTime prev{};
    prev.day = 1;
    prev.month = static_cast<int16_t>(d.month - 1);
    prev.year = d.year;
    if (prev.month < 0) {
        prev.month = 11;
        --prev.year;
    }
    std::string month = format_time("%b", prev).substr(0, 3);
    const std::string data = data_file_name();
    std::string base = folder_prefix(data) + "ks" + std::to_string(prev.year) + month;
    std::vector<std::string> names{base + extension_of(data)};
    for (int n = 1; n <= 999; ++n) {
        char ext[8];
        std::snprintf(ext, sizeof ext, ".%03d", n);
        names.push_back(base + ext);
    }
    return names;
}

// Whether two files hold the same bytes.
bool same_content(const std::string& a, const std::string& b) {
    std::error_code ec1, ec2;
    if (std::filesystem::file_size(a, ec1) != std::filesystem::file_size(b, ec2) || ec1 || ec2)
        return false;
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    char ba[8192], bb[8192];
    while (same) {
        const size_t na = std::fread(ba, 1, sizeof ba, fa);
        const size_t nb = std::fread(bb, 1, sizeof bb, fb);
        if (na != nb || std::memcmp(ba, bb, na) != 0) same = false;
        if (na == 0 || na < sizeof ba) break;
    }
    same = same && !std::ferror(fa) && !std::ferror(fb);
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

}  // namespace

std::string archive_file_name(const BrokenDownTime& d) {
    for (const std::string& name : archive_names(d))
        if (!file_exists(name)) return name;
    // Every name is taken: an old archive is never overwritten.
    return "";
}

std::string archive_holding(const BrokenDownTime& d, const std::string& file) {
    for (const std::string& name : archive_names(d)) {
        if (!file_exists(name)) break;
        if (same_content(name, file)) return name;
    }
    return "";
}

long find_archive_end(std::FILE* f) {
    LineScanner in(f);
    in.seek(0);
    long end = 0;
    std::string line;
    while (in.next(line)) {
        if (starts_with(line, kArchiveMarker)) end = in.position();
    }
    return end;
}

long find_event_position(int32_t t, std::FILE* f) {
    LineScanner in(f);
    in.seek(0);
    std::string line;
    long start = 0;
    while (in.next(line)) {
        int32_t m;
        if (event_line_minutes(line, m) && m >= t) return start;
        start = in.position();
    }
    return in.position();
}

std::string archive_marker_line(const BrokenDownTime& d, const std::string& name) {
    return std::string(kArchiveMarker) + format_time(" %Y/%m/%d %H:%M:%S ", d) + "file= " + name +
           "\n";
}

long write_archive(int32_t m, std::string& name, const BrokenDownTime* d) {
    if (name.empty() && !d) return 0;
    std::FILE* f = std::fopen(data_file_name().c_str(), "rb");
    if (!f) return 0;
    const std::string temp = temporary_name("~ksarc.tmp");
    NewFile out;
    if (!out.open(temp)) {
        std::fclose(f);
        out.abandon();
        return 0;
    }
    long a = find_archive_end(f);
    if (a != 0) out.write(data_file_header());
    LineScanner in(f);
    in.seek(a);
    long end = a;
    std::string line;
    bool read_ok = true;
    while (in.next(line)) {
        int32_t t;
        if (event_line_minutes(line, t) && t >= m) break;
        if (!in.copy_to(out, line)) {
            read_ok = false;
            break;
        }
        end = in.position();
    }
    read_ok = read_ok && !std::ferror(f);
    std::fclose(f);
    if (!read_ok || !out.finish()) {
        out.abandon();
        remove_file(temp);
        return 0;
    }
    // An archive of this month that holds these very lines already: the
    // last archiving was ended (a crash, a kill) after its archive took its
    // name and before the data file was replaced.  It is that archive;
    // nothing is written twice.
    if (d) {
        const std::string same = archive_holding(*d, temp);
        if (!same.empty()) {
            remove_file(temp);
            name = same;
            return end;
        }
    }
    // The archive is complete and on the disk before it takes its name.
    if (name.empty() || !replace_file(temp, name)) {
        remove_file(temp);
        return 0;
    }
    return end;
}

bool rewrite_data_file(const BrokenDownTime& d, const std::string& name, long s) {
    const std::string data = data_file_name();
    std::FILE* f = std::fopen(data.c_str(), "rb");
    if (!f) return false;
    const std::string temp = temporary_name("~ksdat.tmp");
    NewFile out;
    if (!out.open(temp)) {
        std::fclose(f);
        out.abandon();
        return false;
    }
    const std::string marker = archive_marker_line(d, name);
    long p = find_event_position(keep_start(d), f);
    if (p != 0) out.write(data_file_header());
    if (p >= s) {
        p = s;
        out.write(marker);
    }
    LineScanner in(f);
    in.seek(p);
    std::string line;
    bool read_ok = true;
    while (in.next(line)) {
        if (!in.copy_to(out, line)) {
            read_ok = false;
            break;
        }
        if (in.position() == s) {
            // The marker is a line of its own, also after a last line that
            // has no line feed.
            if (!in.had_newline()) out.write("\n");
            out.write(marker);
        }
    }
    read_ok = read_ok && !std::ferror(f);
    std::fclose(f);
    if (p == 0 || !read_ok) {
        out.abandon();
        return false;
    }
    // Replaced by rename only once the new text is complete on the disk; the
    // old file stays whole until that moment.  The new file keeps the old
    // one's permissions.
    std::error_code ec;
    const auto permissions = std::filesystem::status(data, ec).permissions();
    bool ok = out.finish();
    if (ok && !ec) std::filesystem::permissions(temp, permissions, ec);
    if (!ok || !replace_file(temp, data)) {
        out.abandon();
        remove_file(temp);
        return false;
    }
    return true;
}

long archive_data_file(const BrokenDownTime& d, std::string* archive) {
    std::string name = archive_file_name(d);
    long s = write_archive(month_start(d), name, &d);
    if (s == 0) return 0;
    if (archive) *archive = name;
    rewrite_data_file(d, name, s);
    return s;
}

int check_data_file_size(int month) {
    g_state.last_month = month;
    if (!g_settings.enabled) return month;
    const BrokenDownTime now = local_now();
    std::FILE* f = std::fopen(data_file_name().c_str(), "rb");
    if (!f) return month;
    std::printf("\nChecking file  '%s'", data_file_name().c_str());
    long a = find_archive_end(f);
    long b = find_event_position(keep_start(now), f);
    if (b - a > kArchiveSizeThreshold) {
        LineScanner in(f);
        in.seek(a);
        std::string line;
        QuakeEvent e;
        int32_t t;
        bool found = false;
        while (in.next(line)) {
            if (event_line_minutes(line, t, &e)) {
                found = true;
                break;
            }
        }
        // Every archive name taken: nothing is archived (and nothing
        // overwritten), unless the last archive already holds the lines.
        std::string name = archive_file_name(now);
        if (found && e.gmt.year > 0 && (e.gmt.month != now.month || e.gmt.year != now.year)) {
            // With every name taken nothing is said unless it is so.
            const bool named = !name.empty();
            auto say_writing = [&] {
                std::printf("\nWriting file   '%s'", name.c_str());
                std::printf("\nPlease wait ... ");
                std::fflush(stdout);
            };
            if (named) say_writing();
            long s = archive_data_file(now, &name);
            if (!named && s != 0) say_writing();
            if (named || s != 0) {
                // The exact number of bytes in the archive: the lines
                // copied, and the header written in front of them after an
                // earlier marker.
                long written = s == 0 ? 0 : s - a + (a != 0 ? long(data_file_header().size()) : 0);
                std::printf("%ld bytes written to %s", written, name.c_str());
            }
        }
    }
    // The check's line ends, so that what the start-up prints next starts a
    // line of its own.
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::fclose(f);
    return month;
}

void monthly_archive_check() {
    if (!g_settings.enabled) return;
    BrokenDownTime local = local_now();
    if (local.month == g_state.last_month) return;
    g_state.last_month = local.month;
    BrokenDownTime gmt;
    gmt_time(now_seconds(), gmt);
    archive_data_file(gmt);
}

}  // namespace kestra
