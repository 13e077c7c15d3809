// libFuzzer entry point: list-file bytes through the line splitter, the name form and the list.
#include "tests/fuzzers/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rdl::fuzz::ListFileInput(data, size);
    return 0;
}
