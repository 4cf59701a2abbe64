// libFuzzer target: the TIFF stack source, from open to every page read.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    halvex::fuzz::runTiffInput(data, size);
    return 0;
}
