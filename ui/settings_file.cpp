/*
 * Reads the monitor's own settings out of INI text and writes them back among the lines already
 * there. One table, kKeys, ties a section and key name to an optional member of UserSettings, and
 * both directions go through it: parse_user_settings looks a word up and stores its value,
 * merge_user_settings finds the line to replace and prints the value. Both cut lines with
 * entry_piece, so they agree on what is a header, a comment or an entry. The file functions at the
 * end wrap these two, and write_user_settings parses the old file before it merges into it.
 */
#include "ui/settings_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>

#include "platform/files.h"
#include "platform/read_only_file.h"
#include "platform/replace_file.h"
#include "platform/user_dirs.h"
#include "ui/config_words.h"

namespace kestra {

namespace {

// A line is read in pieces of at most this many characters (its line end
// counted), as KESTRA.INI's lines are.
constexpr size_t kPieceLength = 254;

// `none` holds until the first header and `other` follows a header not in kHeaders. No key has
// either section, so parsing skips their entries and merging keeps them.
enum class Section : int { none, alarm, options, view, other };
// The order here is also the order in which merge_user_settings appends sections the file lacks.
constexpr std::array<std::pair<const char*, Section>, 3> kHeaders = {
    {{"[alarm]", Section::alarm}, {"[options]", Section::options}, {"[view]", Section::view}}};

// A zone is stored as a flag and a unit as a whole number; they have types of their own because
// their words in the file differ.
enum class Type { flag, real, whole, zone, unit };

// One key the monitor owns: its section, its name, how its value reads,
// and where it goes (the member of its type).
struct Key {
    Section section;
    const char* name;
    Type type;
    // One of the three pointers is set, by the helpers below, and it must suit `type`: flag and
    // zone use `flag`, whole and unit use `whole`. store and value_text choose the pointer by
    // `type` without testing it for null.
    std::optional<bool> UserSettings::*flag = nullptr;
    std::optional<double> UserSettings::*real = nullptr;
    std::optional<int> UserSettings::*whole = nullptr;
};

constexpr Key flag_key(Section s, const char* name, std::optional<bool> UserSettings::*m,
                       Type type = Type::flag) {
    return {s, name, type, m, nullptr, nullptr};
}
constexpr Key real_key(Section s, const char* name, std::optional<double> UserSettings::*m) {
    return {s, name, Type::real, nullptr, m, nullptr};
}
constexpr Key whole_key(Section s, const char* name, std::optional<int> UserSettings::*m,
                        Type type = Type::whole) {
    return {s, name, type, nullptr, nullptr, m};
}

using U = UserSettings;
// A setting needs a row here to be read or written. Names must be lower case, since find_key
// compares them exactly, and missing keys are added to a section in this order.
constexpr Key kKeys[] = {
    flag_key(Section::alarm, "enabled", &U::alarm_enabled),
    real_key(Section::alarm, "magnitude", &U::alarm_magnitude),
    flag_key(Section::options, "timezone", &U::time_zone_local, Type::zone),
    real_key(Section::options, "acceleration", &U::acceleration_level),
    real_key(Section::options, "velocity", &U::velocity_level),
    whole_key(Section::options, "intensity", &U::intensity_level),
    real_key(Section::options, "minmagnitude", &U::minimum_magnitude),
    whole_key(Section::options, "history", &U::history_days),
    whole_key(Section::options, "units", &U::distance_unit, Type::unit),
    real_key(Section::options, "radius", &U::circle_radius),
    flag_key(Section::options, "graticule", &U::graticule_shown),
    real_key(Section::options, "graticulespacing", &U::graticule_interval),
    flag_key(Section::view, "legend", &U::legend_shown),
    flag_key(Section::view, "overlay", &U::overlay_shown),
    flag_key(Section::view, "earthquakes", &U::earthquakes_shown),
    flag_key(Section::view, "groundmotions", &U::ground_motions_shown),
    flag_key(Section::view, "fullscreen", &U::full_screen),
};

// The position is the stored distance_unit, so "miles" is 2. Reordering the names would change the
// meaning of stored values; the literal 4 in store and value_text must match their number.
constexpr const char* kUnitNames[] = {"km", "meters", "miles", "feet"};

// The result points into kKeys itself, which lets merge_user_settings turn it into an index by
// subtraction.
const Key* find_key(Section s, std::string_view name) {
    for (const Key& k : kKeys)
        if (k.section == s && name == k.name) return &k;
    return nullptr;
}

// Tells whether the key's optional holds a value. `whole` is the fallback, so a key with none of
// the three pointers set must not get here.
bool given(const Key& k, const UserSettings& v) {
    if (k.flag) return (v.*k.flag).has_value();
    if (k.real) return (v.*k.real).has_value();
    return (v.*k.whole).has_value();
}

// Changes A to Z only, so the result does not depend on the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<bool> read_flag(std::string_view w) {
    const std::string v = lower(w);
    if (v == "on" || v == "yes" || v == "true" || v == "1") return true;
    if (v == "off" || v == "no" || v == "false" || v == "0") return false;
    return std::nullopt;
}

// The whole word as a finite decimal number.
std::optional<double> read_real_word(std::string_view w) {
    // std::from_chars takes no leading plus, so "+5" has to lose it first.
    if (!w.empty() && w[0] == '+') w.remove_prefix(1);
    // Turns away words such as "inf" and "nan", which std::from_chars would accept. "-inf" gets
    // past this test and is stopped by isfinite below.
    if (w.empty() || !(w[0] == '-' || w[0] == '.' || (w[0] >= '0' && w[0] <= '9')))
        return std::nullopt;
    double d = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), d);
    // The number must use up the word: "5km" stops after the 5 and is refused, as is "1e999",
    // which is out of range.
    if (ec != std::errc{} || end != w.data() + w.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

// The whole word as an integer of the 16-bit settings' range.
std::optional<int> read_whole_word(std::string_view w) {
    if (!w.empty() && w[0] == '+') w.remove_prefix(1);
    int v = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // The int is wider than the permitted range, so 40000 converts without error and is refused
    // only by the comparison.
    if (w.empty() || ec != std::errc{} || end != w.data() + w.size() || v < -32768 || v > 32767)
        return std::nullopt;
    return v;
}

// Stores the word as the key's value; an error text when it does not read.
std::string store(const Key& k, std::string_view word, UserSettings& v) {
    // The member is assigned only after the word has been read, so a failure leaves `v` as it was.
    // Each error text finishes the sentence that parse_user_settings begins with the key and the
    // value.
    switch (k.type) {
        case Type::flag:
            if (const auto f = read_flag(word)) {
                v.*k.flag = *f;
                return {};
            }
            return "is not on or off";
        case Type::zone: {
            const std::string z = lower(word);
            if (z == "gmt" || z == "local") {
                v.*k.flag = z == "local";
                return {};
            }
            return "is not gmt or local";
        }
        case Type::real:
            if (const auto d = read_real_word(word)) {
                v.*k.real = *d;
                return {};
            }
            return "is not a number";
        case Type::whole:
            if (const auto i = read_whole_word(word)) {
                v.*k.whole = *i;
                return {};
            }
            return "is not a whole number from -32768 to 32767";
        case Type::unit:
            // The index of the matching name is the value stored: "Miles" is lowered, matches at
            // 2, and 2 goes into distance_unit.
            for (int i = 0; i < 4; ++i)
                if (lower(word) == kUnitNames[i]) {
                    v.*k.whole = i;
                    return {};
                }
            return "is not km, meters, miles or feet";
    }
    return "cannot be read";
}

// The reverse of store. The key's value must be present, as the optional is dereferenced
// unchecked; callers test given first.
std::string value_text(const Key& k, const UserSettings& v) {
    switch (k.type) {
        case Type::flag:
            return *(v.*k.flag) ? "on" : "off";
        case Type::zone:
            return *(v.*k.flag) ? "local" : "gmt";
        case Type::unit: {
            const int i = *(v.*k.whole);
            // A unit outside 0 to 3 has no name, so it is written as miles rather than reading
            // past the table.
            return i >= 0 && i < 4 ? kUnitNames[i] : "miles";
        }
        case Type::whole:
            return std::to_string(*(v.*k.whole));
        case Type::real: {
            // The shortest text that reads back as the same number.
            char buf[32];
            const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *(v.*k.real));
            return ec == std::errc{} ? std::string(buf, end) : "0";
        }
    }
    return {};
}

Section header_section(std::string_view piece) {
    // Only the header's own length is compared, so "[view] extra" still opens the view section,
    // while "[View]" differs in case and gives `other`.
    for (const auto& [text, section] : kHeaders)
        if (piece.substr(0, std::strlen(text)) == text) return section;
    return Section::other;
}

// The lines of a text, each without its line end; `last_ended` tells
// whether the last one had one.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // A final '\n' adds no empty line: "a\n\nb\n" gives "a", "" and "b". Empty lines in the middle
    // are kept, so that line numbers stay right and merging can put them back.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The piece of a line from `from` (with the line end when it holds it, as
// the reader sees it), after the cut at ';'; empty for a comment.
std::string entry_piece(std::string_view line, size_t from = 0) {
    std::string piece(line.substr(from, kPieceLength));
    // The line end counts towards the 254. A line of 253 characters is one full piece with its
    // '\n'; one of 254 fills the first piece without it, and a second piece holds the '\n' alone.
    if (piece.size() < kPieceLength) piece += '\n';
    // Turns a CR LF end into LF, so that files with either line end give the same pieces.
    if (piece.size() >= 2 && piece[piece.size() - 2] == '\r' && piece.back() == '\n')
        piece.erase(piece.size() - 2, 1);
    // The test is made for each piece, so a ';' at the start of a long line hides only its first
    // piece.
    if (!piece.empty() && piece[0] == ';') return {};
    const size_t cut = piece.find(';');
    if (cut != std::string::npos) piece.erase(cut);
    return piece;
}

std::string_view first_word(std::string_view piece) {
    const std::vector<EntryWord> w = entry_words(piece);
    return w.empty() ? std::string_view() : w[0].text;
}

}  // namespace

// Goes through the lines piece by piece, carrying the section from one to the next, and stops at
// the first damage.
SettingsParse parse_user_settings(std::string_view text) {
    SettingsParse out;
    auto damage = [&](int line, std::string why) {
        // Starting from a fresh result drops the values and alarm lines gathered so far, so a
        // damaged file never yields half its settings.
        out = SettingsParse{};
        out.damaged = true;
        out.line = line;
        out.error = std::move(why);
        return out;
    };
    if (text.size() > kSettingsFileLimit) return damage(0, "it is larger than 64 KiB");
    const std::vector<std::string_view> lines = split_lines(text);
    Section section = Section::none;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        const int number = static_cast<int>(n + 1);
        for (const char c : line) {
            const auto u = static_cast<unsigned char>(c);
            // Tab and CR are the only control characters let through. Bytes from 0x80 up pass, so
            // comments may hold UTF-8 text.
            if ((u < 0x20 && c != '\t' && c != '\r') || u == 0x7F)
                return damage(number, "it holds a byte that is not text");
        }
        // A last line without its line end reads as if it had one, as it
        // will once the monitor writes the file again.
        for (size_t from = 0; from < line.size() + 1; from += kPieceLength) {
            // Pieces of one line share its number but are otherwise separate: each may be a
            // header, an entry or nothing.
            const std::string piece = entry_piece(line, from);
            if (piece.empty()) continue;
            if (piece[0] == '[') {
                section = header_section(piece);
                if (section == Section::alarm) out.alarm_section = true;
                continue;
            }
            if (section == Section::none || section == Section::other) continue;
            const std::vector<EntryWord> words = entry_words(piece);
            if (words.empty()) continue;
            const Key* k = find_key(section, words[0].text);
            if (!k) {
                // Only the alarm section hands on lines with unknown keys; in the other sections
                // they are ignored.
                if (section == Section::alarm) out.alarm_lines.push_back({number, piece});
                continue;
            }
            const std::string key(words[0].text), value(words.size() > 1 ? words[1].text : "");
            if (words.size() < 2) return damage(number, "\"" + key + "\" has no value");
            // A key that stands twice is stored twice, so the last value wins.
            const std::string why = store(*k, value, out.values);
            if (!why.empty())
                return damage(number, "the value of \"" + key + "\", \"" + value + "\", " + why);
        }
    }
    return out;
}

// Builds the new text in two passes: the first copies the old lines and replaces known keys where
// they stand, the second adds the given keys that were not met.
std::string merge_user_settings(std::string_view old_text, const UserSettings& values) {
    std::vector<std::string> out;
    if (old_text.empty()) {
        out.push_back("; KESTRA's own settings: what the options dialog and the View menu last");
        out.push_back("; applied.  The monitor rewrites this file and keeps lines of its own.");
        out.push_back("; The command line wins over it; KESTRA.INI is read before it.");
    }
    const std::vector<std::string_view> lines = split_lines(old_text);
    // One mark per row of kKeys, set once the key's line has been replaced; the second pass adds
    // only unmarked keys.
    bool written[std::size(kKeys)] = {};
    // Where a section's missing keys go: after its last header or entry in
    // `out`, in its last appearance.
    std::map<Section, size_t> insert_at;
    Section section = Section::none;
    // Each piece of a long line reads as a line of its own: the section
    // follows every piece, and a key is the first piece's.  New keys may go
    // after the line (just added to `out`) when its last words are in the
    // section the line ends in.
    auto follow_pieces = [&](std::string_view line, size_t from) {
        bool words = false;
        for (; from < line.size() + 1; from += kPieceLength) {
            const std::string piece = entry_piece(line, from);
            if (!piece.empty() && piece[0] == '[') {
                section = header_section(piece);
                words = false;
            }
            if (!first_word(piece).empty()) words = true;
        }
        // Blank lines and comments have no words and do not move the position, so new keys land
        // above the blank line that parts two sections.
        if (words) insert_at[section] = out.size();
    };
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        const std::string first = entry_piece(line);
        const Key* k = nullptr;
        if (first.empty() || first[0] != '[') {
            k = section == Section::none ? nullptr : find_key(section, first_word(first));
            // A key for which no value is given is treated as a foreign line, so the value in the
            // file stays.
            if (k && !given(*k, values)) k = nullptr;
        }
        if (!k) {
            out.emplace_back(line);
            follow_pieces(line, 0);
            continue;
        }
        const size_t index = static_cast<size_t>(k - kKeys);
        if (!written[index]) {
            std::string replaced = std::string(k->name) + " " + value_text(*k, values);
            // Keeps the CR of a CR LF file, as split_lines removes only the '\n'.
            if (!line.empty() && line.back() == '\r') replaced += '\r';
            out.push_back(std::move(replaced));
            insert_at[section] = out.size();
        }
        written[index] = true;  // a later copy of a key already written goes
        // The rest of a long key line stays, each piece a line of its own.
        for (size_t from = kPieceLength; from < line.size() + 1; from += kPieceLength) {
            // With a key line of 300 characters the loop runs once, at 254, and the last 46 become
            // a line of their own.
            out.emplace_back(line.substr(from, kPieceLength));
            follow_pieces(line.substr(from, kPieceLength), 0);
        }
    }
    // Missing keys, section by section, the last position first so that the
    // earlier ones stay where they are.
    std::vector<std::pair<size_t, std::string>> inserts;
    std::vector<std::string> appended;
    for (const auto& [header, section_id] : kHeaders) {
        std::vector<std::string> missing;
        for (size_t i = 0; i < std::size(kKeys); ++i) {
            const Key& k = kKeys[i];
            if (k.section == section_id && !written[i] && given(k, values))
                missing.push_back(std::string(k.name) + " " + value_text(k, values));
        }
        if (missing.empty()) continue;
        // Entries for `none` and `other` may be in the map too, but only the sections of kHeaders
        // are looked up.
        const auto at = insert_at.find(section_id);
        if (at == insert_at.end()) {
            appended.emplace_back(header);
            appended.insert(appended.end(), missing.begin(), missing.end());
            continue;
        }
        // Each insertion at one position pushes the earlier ones down, so the keys are queued
        // backwards to come out in table order. The sort below must be stable to keep this.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            inserts.emplace_back(at->second, *it);
    }
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // With positions 7 and 3, inserting at 7 first leaves 3 still pointing at the right line.
    for (const auto& [at, text] : inserts)
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), text);
    out.insert(out.end(), appended.begin(), appended.end());
    std::string text;
    // Each line gets a '\n', so a last line that had none gains one.
    for (const std::string& l : out) text += l + "\n";
    return text;
}

std::string user_settings_path() {
    const std::string dir = user_config_dir();
    return dir.empty() ? std::string() : dir + "/kestra.ini";
}

namespace {

// The file's text; `missing` when there is no file of that name.  False,
// with the reason, when it exists but cannot be read or is too large.
bool read_text(const std::string& path, std::string& text, bool& missing, std::string& why) {
    text.clear();
    missing = false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only ENOENT counts as a missing file. Another error, such as a folder that may not be
        // searched, is a failure, so that a save does not take the file for absent.
        if (errno == ENOENT) {
            missing = true;
            return true;
        }
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
        return false;
    }
    std::FILE* f = open_regular_file(path);
    if (!f) {
        // With errno at 0 strerror would describe success, so EACCES stands in.
        why = std::strerror(errno != 0 ? errno : EACCES);
        return false;
    }
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        // Full reads of 4096 bytes stop at 69632 at the latest. The result is still true;
        // parse_user_settings then finds the text too large and reports damage.
        if (text.size() > kSettingsFileLimit) break;  // damaged; no need to read on
    }
    // The stream's error state has to be asked for before fclose ends the stream.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        why = "it cannot be read";
        return false;
    }
    return true;
}

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

}  // namespace

bool read_user_settings(const std::string& path, SettingsParse& out, std::string& message) {
    out = SettingsParse{};
    message.clear();
    std::string text, why;
    bool missing = false;
    if (!read_text(path, text, missing, why)) {
        message = "settings file " + quoted(path) + " cannot be read (" + why + "); it is not used";
        return false;
    }
    if (missing) return true;
    out = parse_user_settings(text);
    if (!out.damaged) return true;
    message = "settings file " + quoted(path) + " is damaged (" +
              (out.line > 0 ? "line " + std::to_string(out.line) + ": " : std::string()) +
              out.error + "); it is not used";
    // The damage flag, line and error stay in `out` for the caller; only the values are cleared.
    out.values = UserSettings{};
    return false;
}

bool write_user_settings(const std::string& path, const UserSettings& values,
                         std::string& message) {
    message.clear();
    auto fail = [&](const std::string& why) {
        message = "settings not saved in " + quoted(path) + ": " + why;
        return false;
    };
    if (path.empty()) return fail("there is no home folder for it");
    std::string old_text, why;
    bool missing = false;
    // An existing file that cannot be read ends the save here, before anything on disk is changed.
    if (!read_text(path, old_text, missing, why)) return fail(why);
    if (!missing && parse_user_settings(old_text).damaged) {
        // The damaged file is kept for the user to look at; the new one
        // starts afresh.
        const std::string kept = path + ".damaged";
        if (!replace_file(path, kept))
            return fail(std::string("the damaged file could not be kept as ") + quoted(kept) +
                        " (" + std::strerror(errno) + ")");
        // With empty old text the merge starts a new file, opening comment included.
        old_text.clear();
    }
    const size_t slash = path.rfind('/');
    // A name without a slash, or directly under "/", has no folder to make.
    if (slash != std::string::npos && slash > 0 && !make_user_dirs(path.substr(0, slash)))
        return fail(std::strerror(errno));
    const std::string text = merge_user_settings(old_text, values);
    ReplacementFile file;
    if (!file.open(path)) return fail(std::strerror(errno));
    if (std::fwrite(text.data(), 1, text.size(), file.file()) != text.size()) {
        // errno is saved before abandon, which may change it. A short write that left it at 0 is
        // reported as EIO.
        const int e = errno;
        file.abandon();
        return fail(std::strerror(e != 0 ? e : EIO));
    }
    if (!file.commit()) return fail(std::strerror(errno));
    return true;
}

}  // namespace kestra
