#pragma once
// The application object: start-up, the main window's modal run and the exit
// operation. The automation server's class factory is the "Halvex.Application"
// name on the session bus; the application's object count is the lock that
// each attached automation object holds.
#include <QDBusConnection>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/automation_switches.h"
#include "window/chalvex_dlg.h"

class QEventLoop;

namespace halvex {

class AutomationService;

// The two start-up failures, in the program's own words.
extern const char* const kSocketsFailedText;
extern const char* const kOleFailedText;

struct AppOptions {
    ClientSwitch clientSwitch = ClientSwitch::None;  // how the command line started us
    QString fileToOpen;                              // a file named on the command line
    WindowServices windowServices;                   // handed to the main window
    // Shows a start-up failure before any window exists (a message box).
    std::function<void(const QString&)> messageBox;
    // The bus a client start serves on; the session bus unless set.
    std::function<QDBusConnection()> connectBus;
    // The executable the activation file names; this program unless set.
    QString executablePath;
};

class CHalvexApp {
public:
    explicit CHalvexApp(AppOptions options);
    ~CHalvexApp();
    CHalvexApp(const CHalvexApp&) = delete;
    CHalvexApp& operator=(const CHalvexApp&) = delete;

    // Start-up, the modal run of the main window and its destruction. Always
    // answers false: the caller goes straight on to exitApplication.
    bool initApplication();
    // Withdraws what start-up registered; answers the process's exit code.
    int exitApplication();

    // The application's object count. Reaching 0 in a client-started process
    // hands the program to the user and ends the main window's modal run.
    void lockApp();
    void unlockApp();

    CHalvexDlg* mainWindow() const { return mainWindow_.get(); }
    AutomationService* automationService() const { return service_.get(); }
    bool userControl() const { return userControl_; }
    bool moduleReady() const { return moduleReady_; }

private:
    void runModal();
    void endModalRun();

    AppOptions options_;
    bool moduleReady_ = false;
    bool userControl_ = true;
    std::atomic<int> objectCount_{0};
    std::unique_ptr<AutomationService> service_;
    std::unique_ptr<CHalvexDlg> mainWindow_;
    QEventLoop* modalLoop_ = nullptr;
};

}  // namespace halvex
