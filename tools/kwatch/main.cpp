/*
 * Makes one setup call, then returns kwatch_main's result as the exit status.
 */
#include "platform/replace_file.h"
#include "tools/kwatch/kwatch.h"

int main(int argc, char** argv) {
    kestra::fail_writes_past_file_size_limit();
    return kestra::kwatch_main(argc, argv);
}
