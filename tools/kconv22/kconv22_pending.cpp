// Stand-in for kconv22 while the list data file writer is not in the tree.
#include <cstdio>

int main() {
    std::fputs("kconv22: not built: the list data file writer is missing\n", stderr);
    return 1;
}
