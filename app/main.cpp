// KESTRA, the seismicity monitor.
#include "app/start_monitor.h"

int main(int argc, char** argv) {
    kestra::start_monitor(argc, argv);
}
