// KESTRA, the seismicity monitor.
#include "app/start_monitor.h"
#include "platform/replace_file.h"

int main(int argc, char** argv) {
    kestra::fail_writes_past_file_size_limit();
    kestra::start_monitor(argc, argv);
}
