// Writes the seed corpora of the fuzz targets: make_fuzz_seeds AVI_DIR COMBOS_DIR [TIFF_DIR].
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "tools/avi_writer.h"

namespace {

// Names the files seed-0, seed-1 and so on by position in the list. The first write that fails
// ends the loop, and the files already written stay.
bool writeAll(const std::string& dir, const std::vector<std::vector<uint8_t>>& seeds) {
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = dir + "/seed-" + std::to_string(i);
        if (!halvex::writeBytes(path, seeds[i])) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_fuzz_seeds AVI_DIR COMBOS_DIR [TIFF_DIR]\n");
        return 2;
    }
    // The corpora are written in turn, and && skips the rest once one fails. A failed write exits
    // with 1, a wrong argument count with 2.
    bool ok = writeAll(argv[1], halvex::fuzz::aviSeeds()) && writeAll(argv[2], halvex::fuzz::combosSeeds());
    if (argc == 4) ok = ok && writeAll(argv[3], halvex::fuzz::tiffSeeds());
    return ok ? 0 : 1;
}
