// Entry of the program: command line, the main window's modal run, exit.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <vector>

#include "app/command_line.h"
#include "engine/clock.h"
#include "halvex_version.h"
#include "window/chalvex_dlg.h"
#include "window/qt_services.h"

namespace {

// The user's documents folder, else the home folder, else the current one.
std::string documentsFolder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QDir(docs).exists()) return docs.toStdString();
    const QString home = QDir::homePath();
    if (!home.isEmpty() && QDir(home).exists()) return home.toStdString();
    return ".";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const halvex::CommandLine line = halvex::parseCommandLine(args);
    if (!line.error.empty()) {
        std::cerr << "halvex: " << line.error << "\n" << halvex::kUsageText;
        return 2;
    }
    if (line.help) {
        std::cout << halvex::kUsageText;
        return 0;
    }
    if (line.version) {
        std::cout << "Halvex " HALVEX_VERSION "\n";
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Halvex");
    QApplication::setApplicationVersion(HALVEX_VERSION);

    halvex::SystemClock clock;
    halvex::QtFileDialogs dialogs;
    halvex::QtClipboard clipboard;
    halvex::WindowServices services;
    services.clock = &clock;
    services.dialogs = &dialogs;
    services.clipboard = &clipboard;
    services.documentsFolder = documentsFolder();

    auto window = std::make_unique<halvex::CHalvexDlg>(services);
    window->startWindow();
    if (!line.file.empty()) {
        const QString file = QString::fromStdString(line.file);
        QTimer::singleShot(0, window.get(), [w = window.get(), file] { w->openOnStart(file); });
    }
    window->exec();
    window.reset();
    return 0;
}
