#include "platform/replace_file.h"
#include "tools/pagersim/pagersim.h"

int main(int argc, char** argv) {
    kestra::fail_writes_past_file_size_limit();
    return kestra::pagersim_main(argc, argv);
}
