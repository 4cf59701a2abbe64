// halvex-make-icon OUT.png [SIZE]: writes the program's icon as a PNG, so the
// desktop icon is drawn by the same code as the window's and no picture is
// kept in the repository.
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "window/window_icon.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: halvex-make-icon OUT.png [SIZE]\n");
        return 2;
    }
    const int size = argc == 3 ? std::atoi(argv[2]) : 256;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "halvex-make-icon: SIZE must be 16 to 1024\n");
        return 2;
    }
    QGuiApplication app(argc, argv);  // font and painting set-up
    const QImage icon = halvex::drawWindowIcon(size);
    if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "halvex-make-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
