/*
 * Prepares file-size-limit failures, then runs kfeed and returns its status.
 */
#include "platform/replace_file.h"
#include "tools/kfeed/kfeed.h"

int main(int argc, char** argv) {
    kestra::fail_writes_past_file_size_limit();
    return kestra::kfeed_main(argc, argv);
}
