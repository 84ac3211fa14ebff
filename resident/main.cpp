#include "resident/rxbuffer.h"

int main(int argc, char** argv) {
    return kestra::rxbuffer_main(argc, argv);
}
