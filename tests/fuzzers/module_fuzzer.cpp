// libFuzzer entry point: module bytes through the loader, the renderer and the duration scan.
#include "tests/fuzzers/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rdl::fuzz::ModuleInput(data, size);
    return 0;
}
