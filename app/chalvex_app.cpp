#include "app/chalvex_app.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <optional>

#include "app/activation_file.h"
#include "app/automation_service.h"

namespace halvex {

const char* const kSocketsFailedText = "Windows sockets initialization failed.";
const char* const kOleFailedText =
    "OLE initialization failed.  Make sure that the OLE libraries are the correct version.";

namespace {

void showMessageBox(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Halvex"), text, QMessageBox::Ok);
    box.exec();
}

}  // namespace

CHalvexApp::CHalvexApp(AppOptions options) : options_(std::move(options)) {
    if (!options_.messageBox) options_.messageBox = showMessageBox;
    if (!options_.connectBus) options_.connectBus = [] { return QDBusConnection::sessionBus(); };
}

CHalvexApp::~CHalvexApp() = default;

bool CHalvexApp::initApplication() {
    moduleReady_ = true;

    // Sockets need no initialisation on this platform: that step always
    // succeeds, and kSocketsFailedText is never shown.

    // The component-model step: a client start serves its client over the
    // session bus, so without a bus it cannot serve anyone and fails here. A
    // start by the user needs no bus.
    const bool clientStart = options_.clientSwitch != ClientSwitch::None;
    std::optional<QDBusConnection> bus;
    if (clientStart) {
        bus = options_.connectBus();
        if (!bus->isConnected()) {
            options_.messageBox(QString::fromLatin1(kOleFailedText));
            return false;
        }
    }

    if (clientStart) {
        userControl_ = false;
        service_ = std::make_unique<AutomationService>(*this, *bus);
        service_->registerRunning();  // not checked: start-up goes on
    } else {
        const QString exe = options_.executablePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                              : options_.executablePath;
        writeActivationFile(activationFolder(), exe.toStdString());  // not checked either
    }

    mainWindow_ = std::make_unique<CHalvexDlg>(options_.windowServices);
    mainWindow_->startWindow();
    if (!options_.fileToOpen.isEmpty()) {
        QTimer::singleShot(0, mainWindow_.get(),
                           [w = mainWindow_.get(), file = options_.fileToOpen] { w->openOnStart(file); });
    }
    runModal();
    mainWindow_.reset();
    return false;
}

int CHalvexApp::exitApplication() {
    if (moduleReady_ && service_) service_->revoke();
    return 0;
}

void CHalvexApp::runModal() {
    // Our own loop rather than QDialog::exec: exec ends as soon as the dialog
    // is hidden, but a window hidden while a client holds it keeps running
    // until the client lets go.
    QEventLoop loop;
    modalLoop_ = &loop;
    QObject::connect(mainWindow_.get(), &QDialog::finished, &loop, [&loop] { loop.exit(0); });
    QApplication::setQuitOnLastWindowClosed(false);
    mainWindow_->setModal(true);
    mainWindow_->show();
    loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
}

void CHalvexApp::endModalRun() {
    if (modalLoop_) modalLoop_->exit(0);
}

void CHalvexApp::lockApp() { objectCount_.fetch_add(1); }

void CHalvexApp::unlockApp() {
    if (objectCount_.fetch_sub(1) != 1 || userControl_) return;
    // The last client let go of a process it started: the program is the
    // user's from now on, and ends unless the window is busy with a modal
    // dialog of its own (then it stays until the user closes it).
    userControl_ = true;
    if (mainWindow_) {
        QWidget* modal = QApplication::activeModalWidget();
        if (mainWindow_->isEnabled() && (!modal || modal == mainWindow_.get())) endModalRun();
    } else {
        QCoreApplication::quit();
    }
}

}  // namespace halvex
