#include "core/list_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/quake_list.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/read_only_file.h"

namespace kestra {

void TextScreenProgress::show_start(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    shown_digits_ = 0;
}

void TextScreenProgress::show_count(long lines) {
    // Back over the previous number, then the new one in its place.
    char text[32];
    int n = std::snprintf(text, sizeof text, "%ld", lines);
    for (int i = 0; i < shown_digits_; ++i) std::fputc('\b', stdout);
    std::fwrite(text, 1, static_cast<size_t>(n), stdout);
    shown_digits_ = n;
    std::fflush(stdout);
}

void TextScreenProgress::show_end() {
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void TextScreenProgress::show_warning(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool DataFile::set_data_file_name(const std::string& name) {
    // Opening for update neither creates nor changes the file.
    std::FILE* f = std::fopen(name.c_str(), "r+");
    if (!f) return false;
    std::fclose(f);
    name_ = name;
    return true;
}

bool append_to_list_file(const std::string& path, std::string_view text) {
    return append_whole(path, data_file_header(), text);
}

bool DataFile::append(std::string_view text) {
    if (append_to_list_file(name_, text)) return true;
    const int error = errno;
    if (report_) {
        report_->append_failed(name_, error);
    } else if (!told_) {
        told_ = true;
        std::fprintf(stderr, "Warning: cannot append to '%s': %s\n", name_.c_str(),
                     std::strerror(error));
    }
    errno = error;
    return false;
}

void DataFile::set_failure_report(AppendFailureReport* report) {
    report_ = report;
    told_ = false;
}

bool DataFile::append_event(QuakeEvent& e) {
    std::string line;
    format_event_line(e, line);
    return append(line);
}

bool DataFile::append_text_line(std::string_view text) {
    return append(text);
}

int load_quake_list(QuakeList& list, DataFile& data) {
    int r = list.prepare_quake_list();
    if (r < 0) return r;
    return load_data_file(list, data);
}

int load_data_file(QuakeList& list, DataFile& data) {
    data.set_last_load_line_count(0);
    if (list.prepare_quake_list() < 0) return 0;
    LoadProgress* progress = data.load_progress();
    const std::string& name = data.data_file_name();
    // Only a regular file is read: a pipe or a device would hold the load.
    std::string why = not_a_regular_file(name);
    std::FILE* f = why.empty() ? open_regular_file(name) : nullptr;
    if (!f && why.empty()) why = std::strerror(errno);
    if (!f) {
        if (progress) progress->show_warning("\nWarning: '" + name + "': " + why + "\n");
        return 0;
    }
    if (progress) progress->show_start("Reading file   '" + name + "' ... ");
    list.hold_list_cutoff();
    const int32_t cutoff = list.current_list_cutoff();
    // The cutoff of a history that keeps everything.
    constexpr int32_t kNoCutoff = -INT32_MAX;

    long lines = 0;
    long shown = -1;
    int64_t last_show_ms = now_ms();
    auto show = [&](bool force) {
        if (!progress || shown == lines) return;
        // A count per line would cost more than the reading itself; the
        // display follows a few times a second and shows the final count.
        if (!force) {
            if ((lines & 1023) != 0) return;
            int64_t ms = now_ms();
            if (ms - last_show_ms < 100) return;
            last_show_ms = ms;
        }
        progress->show_count(lines);
        shown = lines;
    };

    auto handle = [&](std::string_view line) {
        ++lines;
        line = list_line_content(line);
        if (!line.empty() && line[0] == ';') return;
        show(false);
        if (line.empty()) return;
        const char type = line[0];
        if (list_line_action(type) == ListLineAction::kMerge && cutoff > kNoCutoff) {
            int32_t number = 0;
            if (list_line_too_old(line, cutoff, number)) {
                list.note_event_number(number);
                return;
            }
        }
        QuakeEvent e = blank_event();
        if (parse_list_line_for_list(line, e) == 0) return;
        switch (list_line_action(type)) {
            case ListLineAction::kMerge:
                list.note_event_number(event_number_of(e.id));
                list.merge_event(e);
                break;
            case ListLineAction::kDelete:
                list.delete_event_by_id(e);
                break;
            case ListLineAction::kNote:
                list.set_event_note(e);
                break;
            case ListLineAction::kNone:
                break;
        }
    };

    // Lines are cut from large blocks; a line longer than a block is kept to
    // its first part (only the first kListLineRoom characters count).
    constexpr size_t kBlock = 1 << 16;
    std::vector<char> buffer(kBlock);
    std::string long_line;
    bool in_long = false;
    size_t filled = 0;
    for (;;) {
        size_t n = std::fread(buffer.data() + filled, 1, kBlock - filled, f);
        filled += n;
        const char* p = buffer.data();
        const char* end = p + filled;
        while (p < end) {
            const char* nl =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!nl) break;
            if (in_long) {
                handle(long_line);
                in_long = false;
                long_line.clear();
            } else {
                handle(std::string_view(p, static_cast<size_t>(nl - p)));
            }
            p = nl + 1;
        }
        size_t rest = static_cast<size_t>(end - p);
        if (n == 0) {
            // End of file: a last line without a line feed.
            if (in_long) {
                handle(long_line);
            } else if (rest > 0) {
                handle(std::string_view(p, rest));
            }
            break;
        }
        if (rest == kBlock) {
            // A line longer than the block: keep its start only.
            if (!in_long) long_line.assign(p, std::min<size_t>(rest, kListLineRoom));
            in_long = true;
            filled = 0;
        } else {
            std::memmove(buffer.data(), p, rest);
            filled = rest;
        }
    }
    show(true);
    if (progress) progress->show_end();
    list.release_list_cutoff();
    std::fclose(f);
    data.set_last_load_line_count(lines);
    return list.count();
}

}  // namespace kestra
