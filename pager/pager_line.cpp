#include "pager/pager_line.h"

#include <cstdio>

namespace kestra {

namespace {

// The pager line of the process (pager/pager_line.h), and the one in use.
struct Lines {
    PagerLine own;
    PagerLine* in_use = &own;
};
Lines g_lines;

}  // namespace

int read_stdin_key() {
    return std::getchar();
}

PagerLine& pager_line() {
    return *g_lines.in_use;
}

void use_pager_line(PagerLine* line) {
    g_lines.in_use = line ? line : &g_lines.own;
}

}  // namespace kestra
