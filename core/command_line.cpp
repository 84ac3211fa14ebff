#include "core/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/archive.h"
#include "core/exit_steps.h"
#include "core/list_file.h"
#include "core/list_settings.h"
#include "platform/read_only_file.h"

namespace kestra {

namespace {

struct CommandLineState {
    const CommandLineHook* hook = nullptr;
    std::string program_path;
};
CommandLineState g_state;

constexpr int64_t kInt32Max = 2147483647;
constexpr int64_t kInt32Min = -2147483647 - 1;

bool is_blank(char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The rest of the argument equals the keyword, without regard to case.
bool whole_keyword(const char* rest, std::string_view keyword) {
    size_t i = 0;
    for (; i < keyword.size(); ++i) {
        if (rest[i] == '\0' || upper(rest[i]) != keyword[i]) return false;
    }
    return rest[i] == '\0';
}

// The first n letters of the argument are those of the keyword.
bool first_letters(const char* rest, std::string_view keyword, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (rest[i] == '\0' || upper(rest[i]) != keyword[i]) return false;
    }
    return true;
}

int32_t saturate(int64_t v) {
    if (v > kInt32Max) return static_cast<int32_t>(kInt32Max);
    if (v < kInt32Min) return static_cast<int32_t>(kInt32Min);
    return static_cast<int32_t>(v);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The name of /I and /L: the text after the letter, or else the next
// argument unless that is an option.
std::string file_argument(const char* argument, const char* next, bool& took_next) {
    if (argument[2] != '\0') return argument + 2;
    if (next && next[0] != '/') {
        took_next = true;
        return next;
    }
    return {};
}

// The file exists and can be read (a folder cannot); errno holds the reason
// otherwise.
bool readable_file(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    std::error_code ec;
    bool is_folder = std::filesystem::is_directory(name, ec);
    if (is_folder) {
        errno = EISDIR;
        return false;
    }
    return true;
}

std::string not_recognized(const char* argument) {
    return std::string("\"") + argument + "\": Command not recognized.\nProgram terminated.\n";
}

std::string error_text(int error) {
    return std::strerror(error);
}

bool apply_through_hook(const CommandLineOption& option) {
    if (!g_state.hook || !g_state.hook->apply) return true;
    return g_state.hook->apply(option);
}

}  // namespace

std::string ini_file_error(const std::string& name, const std::string& reason) {
    return "Error: INI file \"" + name + "\": \n" + reason + "\n";
}

std::string list_file_error(const std::string& name, const std::string& reason) {
    return "Error: List file \"" + name + "\": " + reason + "\n";
}

void set_command_line_hook(const CommandLineHook* hook) {
    g_state.hook = hook;
}

const std::string& program_path() {
    return g_state.program_path;
}

int32_t lenient_integer(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (is_blank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; is_digit(*p); ++p) {
        if (value <= kInt32Max) value = value * 10 + (*p - '0');
    }
    return saturate(negative ? -value : value);
}

int32_t lenient_hexadecimal(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (is_blank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) >= 0) p += 2;
    int64_t value = 0;
    for (int d; (d = hex_digit(*p)) >= 0; ++p) {
        if (value <= kInt32Max) value = value * 16 + d;
    }
    return saturate(negative ? -value : value);
}

double lenient_real(const char* text) {
    if (!text) return 0.0;
    const char* p = text;
    while (is_blank(*p)) ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (is_digit(*p)) ++p, digits = true;
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) ++p, digits = true;
    }
    if (!digits) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (is_digit(*e)) {
            while (is_digit(*e)) ++e;
            p = e;
        }
    }
    // Only the decimal form found above is converted, so the words the
    // standard conversion also knows (inf, nan, hexadecimal) read as
    // numbers no more than they do here.
    std::string number(start, p);
    return std::strtod(number.c_str(), nullptr);
}

bool decode_option(const char* argument, const char* next, CommandLineOption& out,
                   bool& took_next) {
    took_next = false;
    if (!argument || argument[0] != '/') return false;
    const char* rest = argument + 1;
    const char* after = argument + 2;  // after the letter (valid: rest[0] may be '\0')
    out = CommandLineOption{};
    switch (upper(rest[0])) {
        case 'A':
            if (whole_keyword(rest, "ARC")) {
                out.kind = OptionKind::archiving;
                return true;
            }
            if (!is_digit(*after)) return false;
            out.kind = OptionKind::alarm_magnitude;
            out.real = lenient_real(after);
            return true;
        case 'C':
            if (!first_letters(rest, "COM", 3)) return false;
            out.kind = OptionKind::port;
            out.integer = static_cast<int64_t>(lenient_integer(argument + 4)) - 1;
            if (is_digit(argument[4]) && argument[5] == ':') {
                out.has_settings = true;
                out.text = argument + 6;
            }
            return true;
        case 'D':
            out.kind = OptionKind::alarm_duration;
            out.integer = lenient_integer(after);
            return true;
        case 'H':
            out.kind = OptionKind::history_length;
            out.integer = lenient_integer(after);
            return true;
        case 'I':
            out.kind = OptionKind::configuration_file;
            out.text = file_argument(argument, next, took_next);
            return true;
        case 'K':
            if (!whole_keyword(rest, "KM")) return false;
            out.kind = OptionKind::distance_km;
            return true;
        case 'L':
            out.kind = OptionKind::data_file;
            out.text = file_argument(argument, next, took_next);
            return true;
        case 'M':
            if (whole_keyword(rest, "MSG")) {
                out.kind = OptionKind::raw_log;
                return true;
            }
            if (!is_digit(*after)) return false;
            out.kind = OptionKind::minimum_magnitude;
            out.real = lenient_real(after);
            return true;
        case 'N': {
            struct Row {
                const char* keyword;
                OptionKind kind;
            };
            static constexpr Row kRows[] = {
                {"NOE", OptionKind::edit_off},
                {"NOA", OptionKind::alarm_off},
                {"NOC", OptionKind::no_pager},
                {"NOM", OptionKind::menu_bar_off},
                {"NOQ", OptionKind::quit_off},
                {"NOF", OptionKind::checksum_off},
                {"NOG", OptionKind::ground_motion_alarm_off},
            };
            for (const Row& row : kRows) {
                if (first_letters(rest, row.keyword, 3)) {
                    out.kind = row.kind;
                    return true;
                }
            }
            return false;
        }
        case 'P':
            if (!first_letters(rest, "PL", 2)) return false;
            out.kind = OptionKind::silence_limit;
            out.integer = static_cast<int64_t>(lenient_integer(argument + 3)) * 3600;
            return true;
        case 'R':
            out.kind = OptionKind::aspect_factor;
            out.integer = lenient_integer(after);
            out.real = static_cast<double>(out.integer) * 0.01;
            return true;
        case 'S':
            if (!first_letters(rest, "SA", 2)) return false;
            out.kind = OptionKind::blank_delay;
            out.integer = lenient_integer(argument + 3);
            return true;
        case 'V':
            out.kind = OptionKind::video_mode;
            out.integer = lenient_hexadecimal(after);
            return true;
        default:
            return false;
    }
}

CommandLineOutcome apply_command_line(int argc, const char* const* argv) {
    CommandLineOutcome outcome;
    if (argc < 1 || !argv) return outcome;
    g_state.program_path = argv[0] ? argv[0] : "";
    if (g_state.hook && g_state.hook->program_path)
        g_state.hook->program_path(g_state.program_path);
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i] ? argv[i] : "";
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        CommandLineOption option;
        bool took_next = false;
        if (!decode_option(argument, next, option, took_next)) {
            outcome.status = 2;
            outcome.message = not_recognized(argument);
            return outcome;
        }
        if (took_next) ++i;
        switch (option.kind) {
            case OptionKind::archiving:
                set_archiving(true);
                break;
            case OptionKind::history_length:
                set_history_length(static_cast<int>(option.integer));
                break;
            case OptionKind::minimum_magnitude:
                set_minimum_magnitude(option.real);
                break;
            case OptionKind::data_file: {
                // A pipe, a device or a folder under the name is refused
                // without opening it (a pipe would hold the program).
                std::string reason = not_a_regular_file(option.text);
                if (reason.empty() && !set_data_file_name(option.text)) reason = error_text(errno);
                if (!reason.empty()) {
                    outcome.status = 2;
                    outcome.message = list_file_error(option.text, reason);
                    return outcome;
                }
                break;
            }
            case OptionKind::configuration_file: {
                std::string reason = not_a_regular_file(option.text);
                if (reason.empty() && !readable_file(option.text)) reason = error_text(errno);
                if (!reason.empty()) {
                    outcome.status = 2;
                    outcome.message = ini_file_error(option.text, reason);
                    return outcome;
                }
                apply_through_hook(option);
                break;
            }
            case OptionKind::aspect_factor:
                if (!apply_through_hook(option)) {
                    outcome.status = 2;
                    outcome.message =
                        std::string("Error: \"") + (argument + 2) + "\": Invalid aspect ratio.\n";
                    return outcome;
                }
                break;
            case OptionKind::video_mode:
                if (!apply_through_hook(option)) {
                    outcome.status = 2;
                    outcome.message = std::string("\"") + argument +
                                      "\": Sorry, that video mode is not supported.\n" +
                                      not_recognized(argument);
                    return outcome;
                }
                break;
            default:
                if (!apply_through_hook(option)) {
                    outcome.status = 2;
                    outcome.message = not_recognized(argument);
                    return outcome;
                }
                break;
        }
    }
    return outcome;
}

void parse_command_line(int argc, const char* const* argv) {
    CommandLineOutcome outcome = apply_command_line(argc, argv);
    if (outcome.status == 0) return;
    std::fputs(outcome.message.c_str(), stdout);
    std::fflush(stdout);
    exit_program(outcome.status);
}

}  // namespace kestra
