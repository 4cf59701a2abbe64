// Writes the permutation table file read at start-up: all 40320
// permutations of 1..8, eight digits per row, with no separators (every
// character of the file fills one cell, so a line break would shift the rows).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/c_file.h"
#include "tracker/combos.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: halvex-make-combos OUT_PATH\n");
        return 2;
    }
    static halvex::ComboTable combos;
    halvex::buildCombos(combos);

    std::string text;
    text.reserve(sizeof combos);
    for (const auto& row : combos)
        for (const uint8_t entry : row) text.push_back(static_cast<char>('0' + entry));

    halvex::CFile file(argv[1], "wb");
    if (!file.isOpen()) {
        std::fprintf(stderr, "halvex-make-combos: cannot create %s: %s\n", argv[1],
                     std::strerror(file.error()));
        return 1;
    }
    file.write(text.data(), text.size());
    if (const int error = file.close()) {
        std::fprintf(stderr, "halvex-make-combos: cannot write %s: %s\n", argv[1], std::strerror(error));
        return 1;
    }
    return 0;
}
