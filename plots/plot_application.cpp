#include "plots/plot_application.h"

#include <QApplication>
#include <QString>
#include <QtGlobal>

namespace halvex {

namespace {

QtMessageHandler previousHandler = nullptr;

// Without a desktop session the platform complains once that it has no
// runtime folder and picks one itself; on a cluster node that is normal,
// and the line would only crowd the run's messages.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (previousHandler != nullptr) previousHandler(type, context, message);
}

}  // namespace

void ensurePlotApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    previousHandler = qInstallMessageHandler(quietHandler);
    static int argc = 1;
    static char name[] = "halvex";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroying it during static teardown
    // would outlive the platform plugin.
    static QApplication* const application = new QApplication(argc, argv);
    (void)application;
}

}  // namespace halvex
