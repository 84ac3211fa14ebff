// Running a program as a user would in tests: in a working folder of its
// own, answers on standard input, standard output and error captured.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestra::testsupport {

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A text quoted for the shell.
inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

struct RunResult {
    int status = -1;  // the exit status, -1 when the program did not exit
    std::string out;
    std::string err;
};

// The program and its arguments as one shell command, each word quoted.
inline std::string command_words(const std::string& program, const std::vector<std::string>& args) {
    std::string words = quoted(program);
    for (const auto& a : args) words.append(" ").append(quoted(a));
    return words;
}

// Runs the shell command in `dir`, `input` on standard input, and collects
// its status and both outputs.
inline RunResult run_shell_in(const std::filesystem::path& dir, const std::string& command,
                              const std::string& input) {
    write_file(dir / ".stdin", input);
    std::string cmd =
        "cd " + quoted(dir.string()) + " && " + command + " < .stdin > .stdout 2> .stderr";
    int raw = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(dir / ".stdout");
    r.err = read_file(dir / ".stderr");
    return r;
}

// Runs `program` with `args` in `dir` with TZ=UTC, `input` on standard input.
inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::string& input, const std::filesystem::path& dir) {
    return run_shell_in(dir, "TZ=UTC " + command_words(program, args), input);
}

}  // namespace kestra::testsupport
