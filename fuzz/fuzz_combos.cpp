// libFuzzer target: the permutation table reader.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    halvex::fuzz::runCombosInput(data, size);
    return 0;
}
