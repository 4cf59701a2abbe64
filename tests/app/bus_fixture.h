#pragma once
// Helpers for tests that talk to Halvex over the session bus.
#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

#include "app/automation_service.h"

namespace halvex::test {

// Long enough for a loaded machine; reaching it fails the test, never passes it.
constexpr int kPatienceMs = 30000;

inline bool nameOwned(QDBusConnection bus, const QString& name) {
    return bus.interface()->isServiceRegistered(name).value();
}

inline bool waitForName(QDBusConnection bus, const QString& name, bool owned) {
    return QTest::qWaitFor([&] { return nameOwned(bus, name) == owned; }, kPatienceMs);
}

// A call of the automation interface on the given bus name.
inline QDBusMessage automationCall(const QString& service, const char* method) {
    return QDBusMessage::createMethodCall(service, AutomationService::kObjectPath,
                                          AutomationService::kInterface, method);
}

inline QDBusMessage callBlocking(QDBusConnection bus, const QString& service, const char* method) {
    return bus.call(automationCall(service, method), QDBus::Block, kPatienceMs);
}

}  // namespace halvex::test
