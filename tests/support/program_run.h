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

// Runs `program` with `args` in `dir` with TZ=UTC, `input` on standard input.
inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::string& input, const std::filesystem::path& dir) {
    write_file(dir / ".stdin", input);
    std::string cmd = "cd " + quoted(dir.string()) + " && TZ=UTC " + quoted(program);
    for (const auto& a : args) cmd.append(" ").append(quoted(a));
    cmd += " < .stdin > .stdout 2> .stderr";
    int raw = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(dir / ".stdout");
    r.err = read_file(dir / ".stderr");
    return r;
}

}  // namespace kestra::testsupport
