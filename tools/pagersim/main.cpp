#include "tools/pagersim/pagersim.h"

int main(int argc, char** argv) {
    return kestra::pagersim_main(argc, argv);
}
