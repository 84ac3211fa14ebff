/*
 * Finds the folders for the user's data, settings and pictures and for the program's own data, and
 * creates folder paths. An empty string means that no folder was found. The user folders come from
 * environment variables, with HOME as the fallback; the pictures folder may also come from the
 * user-dirs.dirs file. The program's data folder is worked out from where the running executable
 * lies. Data and config paths are returned without a check that they exist, which is where
 * make_user_dirs comes in.
 */
#include "platform/user_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace kestra {

namespace {

// An environment variable's value when it is an absolute path.
std::string absolute_env(const char* name) {
    const char* v = std::getenv(name);
    // A relative value is treated as if unset, so the callers move on to their fallback.
    if (v == nullptr || v[0] != '/') return {};
    return v;
}

// $VARIABLE/kestra, else $HOME/<fallback>/kestra.
std::string base_dir(const char* variable, const char* fallback) {
    std::string base = absolute_env(variable);
    if (base.empty()) {
        std::string home = absolute_env("HOME");
        if (home.empty()) return {};
        base = home + "/" + fallback;
    }
    return base + "/kestra";
}

bool is_folder(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as one.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value of a user-dirs.dirs line such as
//   XDG_PICTURES_DIR="$HOME/Pictures"
// where the value is "$HOME/..." or an absolute path, in double quotes.
std::string user_dirs_value(std::string_view line, std::string_view key, const std::string& home) {
    // The key includes the equals sign and must begin the line, so comments and longer names do
    // not match.
    if (line.substr(0, key.size()) != key) return {};
    line.remove_prefix(key.size());
    if (line.size() < 2 || line.front() != '"') return {};
    size_t end = line.find('"', 1);
    if (end == std::string_view::npos) return {};
    std::string_view value = line.substr(1, end - 1);
    if (value.substr(0, 5) == "$HOME") {
        if (home.empty()) return {};
        // With home "/home/u", "$HOME/Pictures" becomes "/home/u/Pictures".
        return home + std::string(value.substr(5));
    }
    if (value.empty() || value.front() != '/') return {};
    return std::string(value);
}

}  // namespace

std::string user_data_dir() {
    return base_dir("XDG_DATA_HOME", ".local/share");
}

std::string user_config_dir() {
    return base_dir("XDG_CONFIG_HOME", ".config");
}

std::string user_pictures_dir() {
    std::string dir = absolute_env("XDG_PICTURES_DIR");
    if (is_folder(dir)) return dir;
    std::string home = absolute_env("HOME");
    std::string config = absolute_env("XDG_CONFIG_HOME");
    if (config.empty()) {
        if (home.empty()) return {};
        config = home + "/.config";
    }
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        dir = user_dirs_value(line, "XDG_PICTURES_DIR=", home);
        // The first line with a usable value decides: if its folder does not exist, later lines
        // are not tried.
        if (!dir.empty()) return is_folder(dir) ? dir : std::string();
    }
    return {};
}

std::string program_dir() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    // readlink adds no ending null, so the length has to come from its result.
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string program_data_dir() {
    return program_data_dir_for(program_dir());
}

std::string program_data_dir_for(const std::string& folder) {
    // Set by the build: the install layout relative to the prefix (bin,
    // share/kestra), the configured prefix's data folder, and the trees.
    const std::string bin = KESTRA_INSTALL_BINDIR;
    const std::string data = KESTRA_INSTALL_DATADIR;
    const std::string build_tree = KESTRA_BUILD_TREE;
    if (!folder.empty() && bin.front() != '/' && data.front() != '/') {
        std::string suffix = "/" + bin;
        // With bin "bin" and data "share/kestra", "/opt/k/bin" leads to "/opt/k/share/kestra", so
        // an installed tree can be moved as a whole. A folder that is just "/bin" is not longer
        // than the suffix and does not match.
        if (folder.size() > suffix.size() &&
            folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) == 0) {
            std::string candidate = folder.substr(0, folder.size() - suffix.size()) + "/" + data;
            if (is_folder(candidate)) return candidate;
        }
    }
    // The added slash keeps "/work/build2" from passing as part of "/work/build".
    if (!folder.empty() && (folder == build_tree || folder.rfind(build_tree + "/", 0) == 0) &&
        is_folder(KESTRA_SOURCE_TREE)) {
        return KESTRA_SOURCE_TREE;
    }
    if (is_folder(KESTRA_INSTALL_FULL_DATADIR)) return KESTRA_INSTALL_FULL_DATADIR;
    return {};
}

bool make_user_dirs(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // Starting at 1 skips a leading slash, and the step at the full length makes the last folder:
    // "/a/b" creates "/a", then "/a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // mkdir also reports EEXIST for a plain file of that name, so the end result is checked here,
    // with errno set for the caller.
    if (!is_folder(path)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace kestra
