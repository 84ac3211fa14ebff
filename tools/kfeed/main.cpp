#include "tools/kfeed/kfeed.h"

int main(int argc, char** argv) {
    return kestra::kfeed_main(argc, argv);
}
