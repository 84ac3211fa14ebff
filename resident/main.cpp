/*
 * Runs rxbuffer_main after one process-wide setup call and returns its status.
 */
#include "platform/replace_file.h"
#include "resident/rxbuffer.h"

int main(int argc, char** argv) {
    kestra::fail_writes_past_file_size_limit();
    return kestra::rxbuffer_main(argc, argv);
}
