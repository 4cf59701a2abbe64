// The full program: the command line, then the application object's
// start-up, the main window's modal run and the exit operation. The
// `halvex` entry program (cli_main.cpp) hands everything over to it but the
// runs without a window that draw nothing; it also serves those itself.
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/automation_switches.h"
#include "app/chalvex_app.h"
#include "app/command_line.h"
#include "app/windowless_modes.h"
#include "engine/clock.h"
#include "engine/documents_folder.h"
#include "halvex_version.h"
#include "plots/run_plots.h"
#include "stats/plot_request.h"
#include "video/camera/cam_capture.h"
#include "video/camera/v4l2_device_lister.h"
#include "window/cam_dialog_chooser.h"
#include "window/qt_services.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);

    // Modes that run without a window branch off here, before any Qt
    // application object exists: they need no display. Their plots make
    // an offscreen application of their own when asked for.
    halvex::setPlotWriter(&halvex::writeRunPlots);
    if (const std::optional<int> status = halvex::runWindowlessMode(args)) return *status;

    // An automation client starts us with -Automation (or -Embedding); the
    // rest of the command line is read as usual.
    const halvex::SwitchScan scan = halvex::takeClientSwitch(args);
    const halvex::CommandLine line = halvex::parseCommandLine(scan.args);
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

    QApplication qtApp(argc, argv);
    QApplication::setApplicationName("Halvex");
    QApplication::setApplicationVersion(HALVEX_VERSION);
    QApplication::setDesktopFileName("halvex");

    halvex::SystemClock clock;
    halvex::QtFileDialogs dialogs;
    halvex::QtClipboard clipboard;
    halvex::CCamCapture camera;
    halvex::V4l2DeviceLister devices;
    halvex::CamDialogChooser cameraChooser(devices, camera);

    halvex::AppOptions options;
    options.clientSwitch = scan.found;
    options.fileToOpen = QString::fromStdString(line.file);
    options.windowServices.clock = &clock;
    options.windowServices.dialogs = &dialogs;
    options.windowServices.clipboard = &clipboard;
    options.windowServices.camera = &camera;
    options.windowServices.cameraChooser = &cameraChooser;
    options.windowServices.documentsFolder = halvex::documentsFolder();
    // Started through the `halvex` entry program: that is the program to
    // name to others, not this one.
    if (const char* program = std::getenv("HALVEX_PROGRAM"))
        options.executablePath = QString::fromLocal8Bit(program);

    halvex::CHalvexApp app(std::move(options));
    app.initApplication();
    return app.exitApplication();
}
