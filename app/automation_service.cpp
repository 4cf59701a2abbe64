#include "app/automation_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "app/chalvex_app.h"
#include "app/chalvex_dlg_auto_proxy.h"

namespace halvex {

AutomationService::AutomationService(CHalvexApp& app, QDBusConnection bus) : app_(app), bus_(std::move(bus)) {
    watcher_.setConnection(bus_);
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &AutomationService::clientLeft);
}

AutomationService::~AutomationService() {
    revoke();
    releaseProxy();
}

bool AutomationService::registerRunning() {
    objectRegistered_ = bus_.registerObject(kObjectPath, this, QDBusConnection::ExportAllSlots);
    // The object first: a call queued for the name arrives only once it is
    // owned, and must then find the object.
    nameOwned_ = objectRegistered_ && bus_.registerService(kServiceName);
    return objectRegistered_ && nameOwned_;
}

void AutomationService::revoke() {
    if (nameOwned_) bus_.unregisterService(kServiceName);
    nameOwned_ = false;
    if (objectRegistered_) bus_.unregisterObject(kObjectPath);
    objectRegistered_ = false;
}

void AutomationService::Attach() {
    if (used_) {
        sendErrorReply(kErrorInUse, "This Halvex process already served its automation client.");
        return;
    }
    used_ = true;
    // Single use: the next client must get a process of its own.
    if (nameOwned_) bus_.unregisterService(kServiceName);
    nameOwned_ = false;

    client_ = message().service();
    proxy_ = std::make_unique<CHalvexDlgAutoProxy>(app_);
    watcher_.addWatchedService(client_);
    // A client that left before the watch was in place would never be seen
    // leaving; ask the bus once the watch is there.
    if (!bus_.interface()->isServiceRegistered(client_).value()) releaseProxy();
}

void AutomationService::Release() {
    if (!proxy_ || message().service() != client_) {
        sendErrorReply(kErrorNotAttached, "The caller holds no Halvex automation object.");
        return;
    }
    releaseProxy();
}

void AutomationService::clientLeft(const QString& uniqueName) {
    if (proxy_ && uniqueName == client_) releaseProxy();
}

void AutomationService::releaseProxy() {
    if (!client_.isEmpty()) watcher_.removeWatchedService(client_);
    client_.clear();
    // The proxy's destruction unlocks the application, which may end the run;
    // take it out of the member first so nothing sees it half-destroyed.
    std::unique_ptr<CHalvexDlgAutoProxy> proxy = std::move(proxy_);
    proxy.reset();
}

}  // namespace halvex
