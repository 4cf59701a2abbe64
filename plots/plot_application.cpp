#include "plots/plot_application.h"

#include <QApplication>
#include <QtGlobal>

namespace halvex {

void ensurePlotApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "halvex";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroying it during static teardown
    // would outlive the platform plugin.
    static QApplication* const application = new QApplication(argc, argv);
    (void)application;
}

}  // namespace halvex
