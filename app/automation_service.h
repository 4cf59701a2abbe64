#pragma once
// The automation server on the session bus. A client-started process owns the
// name "Halvex.Application" and serves the object /Halvex/Application with
// the interface "Halvex.Application":
//   Attach()  — create the automation object (CHalvexDlgAutoProxy) and hold it;
//   Release() — let it go again.
// One object per process: the first Attach gives the name up, so the bus
// starts a new process for the next client. A client that leaves the bus
// without Release is released for it.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <memory>

namespace halvex {

class CHalvexApp;
class CHalvexDlgAutoProxy;

class AutomationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Halvex.Application")
public:
    static constexpr const char* kServiceName = "Halvex.Application";
    static constexpr const char* kObjectPath = "/Halvex/Application";
    static constexpr const char* kInterface = "Halvex.Application";
    static constexpr const char* kErrorInUse = "Halvex.Error.InUse";
    static constexpr const char* kErrorNotAttached = "Halvex.Error.NotAttached";

    AutomationService(CHalvexApp& app, QDBusConnection bus);
    ~AutomationService() override;

    // Serves the object and claims the name; false when either failed.
    bool registerRunning();
    // Stops serving: the object and the name (when still held) go.
    void revoke();

    CHalvexDlgAutoProxy* proxy() const { return proxy_.get(); }

public Q_SLOTS:
    void Attach();
    void Release();

private:
    void clientLeft(const QString& uniqueName);
    void releaseProxy();

    CHalvexApp& app_;
    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    std::unique_ptr<CHalvexDlgAutoProxy> proxy_;
    QString client_;     // unique bus name of the attached client
    bool used_ = false;  // single use: one Attach per process
    bool objectRegistered_ = false;
    bool nameOwned_ = false;
};

}  // namespace halvex
