// libFuzzer target: the AVI file source, from open to every converted frame.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    halvex::fuzz::runAviInput(data, size);
    return 0;
}
