// The application object in this process: start-up choices, the modal run
// and how an attached client changes Escape and EXIT. The client is a second
// connection of this process, so every call it makes is asynchronous.
#include <QAbstractButton>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/chalvex_app.h"
#include "tests/app/bus_fixture.h"

namespace halvex::test {

namespace {

class FixedClock : public Clock {
public:
    TickTime now() override { return TickTime{2010, 8, 0, 1, 9, 7, 5, 42}; }
};

QDBusConnection noBus() {
    return QDBusConnection::connectToBus(QString("unix:path=/nonexistent/halvex-test-bus"), "no-bus");
}

struct AppFixture : ::testing::Test {
    FixedClock clock;
    QTemporaryDir scratch;
    std::vector<int> exits;
    std::vector<QString> messages;
    bool stuck = false;
    QObject context;  // timers of a test die with it

    AppOptions options(ClientSwitch how) {
        AppOptions o;
        o.clientSwitch = how;
        o.windowServices.clock = &clock;
        o.windowServices.documentsFolder = scratch.path().toStdString();
        o.windowServices.combosPath = "/nonexistent/combos.dat";
        o.windowServices.endProcess = [this](int status) { exits.push_back(status); };
        o.messageBox = [this](const QString& text) { messages.push_back(text); };
        return o;
    }

    // Ends a modal run that the test failed to end, so a fault fails the test
    // instead of hanging it.
    void guard(CHalvexApp& app) {
        QTimer::singleShot(kPatienceMs, &context, [this, &app] {
            if (!app.mainWindow()) return;
            stuck = true;
            app.mainWindow()->setAutomationAttached(false);
            app.mainWindow()->done(0);
        });
    }

    // Sends a call from the client connection; then() runs with its reply.
    // Attach goes to the well-known name, later calls to the process that
    // answered it (the name is given up on Attach).
    template <class Then>
    void clientCall(QDBusConnection client, const QString& service, const char* method, Then then) {
        // Owned by the fixture's context, so a call still pending when the
        // run ends (a Release that ends it) is freed with the test.
        auto* watcher = new QDBusPendingCallWatcher(
            client.asyncCall(automationCall(service, method), kPatienceMs), &context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context, [watcher, then] {
            then(watcher->reply());
            watcher->deleteLater();
        });
    }
    const QString kName = AutomationService::kServiceName;
};

}  // namespace

TEST_F(AppFixture, EscapeWhileAttachedHidesTheWindowAndTheRunWaitsForRelease) {
    CHalvexApp app(options(ClientSwitch::Automation));
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "escape-client");
    bool hiddenByEscape = false;
    bool runAliveAfterEscape = false;
    QTimer::singleShot(0, &context, [&] {
        clientCall(client, kName, "Attach", [&](const QDBusMessage& reply) {
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            ASSERT_TRUE(app.mainWindow()->automationAttached());
            QTest::keyClick(app.mainWindow(), Qt::Key_Escape);
            hiddenByEscape = app.mainWindow()->isHidden();
            // Let the event loop turn a few times before the client lets go.
            QTimer::singleShot(100, &context, [&, owner = reply.service()] {
                runAliveAfterEscape = app.mainWindow() != nullptr;
                clientCall(client, owner, "Release", [](const QDBusMessage& released) {
                    EXPECT_EQ(released.type(), QDBusMessage::ReplyMessage);
                });
            });
        });
    });
    guard(app);

    EXPECT_FALSE(app.initApplication());
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(hiddenByEscape);
    EXPECT_TRUE(runAliveAfterEscape);
    // The last release handed the program to the user and ended the run.
    EXPECT_TRUE(app.userControl());
    EXPECT_EQ(app.mainWindow(), nullptr);
    EXPECT_EQ(app.exitApplication(), 0);
    EXPECT_TRUE(exits.empty());
    EXPECT_TRUE(messages.empty());
    QDBusConnection::disconnectFromBus("escape-client");
}

TEST_F(AppFixture, ExitWhileAttachedHidesTheWindowAndEndsTheProcessWithZero) {
    CHalvexApp app(options(ClientSwitch::Embedding));
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "exit-client");
    bool hiddenByExit = false;
    QTimer::singleShot(0, &context, [&] {
        clientCall(client, kName, "Attach", [&](const QDBusMessage& reply) {
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
            auto* exitButton = qobject_cast<QAbstractButton*>(app.mainWindow()->control(1));
            ASSERT_NE(exitButton, nullptr);
            exitButton->click();
            hiddenByExit = app.mainWindow()->isHidden();
            // The process would have ended here; the fake lets the test finish.
            clientCall(client, reply.service(), "Release", [](const QDBusMessage&) {});
        });
    });
    guard(app);

    app.initApplication();
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(hiddenByExit);
    EXPECT_EQ(exits, std::vector<int>{0});
    QDBusConnection::disconnectFromBus("exit-client");
}

TEST_F(AppFixture, AUserStartWritesTheActivationFileServesNothingAndNeedsNoBus) {
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", scratch.path().toUtf8());
    AppOptions o = options(ClientSwitch::None);
    o.executablePath = "/opt/halvex/bin/halvex";
    o.connectBus = noBus;
    CHalvexApp app(std::move(o));
    bool shown = false;
    bool nameServed = true;
    QTimer::singleShot(0, &context, [&] {
        shown = app.mainWindow()->isVisible();
        nameServed = nameOwned(QDBusConnection::sessionBus(), AutomationService::kServiceName);
        QTest::keyClick(app.mainWindow(), Qt::Key_Escape);  // nobody attached: the run ends
    });
    guard(app);

    EXPECT_FALSE(app.initApplication());
    qputenv("XDG_DATA_HOME", oldData);
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(nameServed);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(app.exitApplication(), 0);

    QFile file(scratch.path() + "/dbus-1/services/Halvex.Application.service");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              "[D-BUS Service]\nName=Halvex.Application\nExec='/opt/halvex/bin/halvex' -Automation\n");
}

TEST_F(AppFixture, AClientStartWithoutABusFailsWithTheOleMessage) {
    AppOptions o = options(ClientSwitch::Automation);
    o.connectBus = noBus;
    CHalvexApp app(std::move(o));
    bool windowRan = false;
    QTimer::singleShot(0, &context, [&] { windowRan = app.mainWindow() != nullptr; });
    guard(app);

    EXPECT_FALSE(app.initApplication());
    EXPECT_EQ(messages, std::vector<QString>{QString::fromLatin1(kOleFailedText)});
    EXPECT_EQ(messages.front(),
              "OLE initialization failed.  Make sure that the OLE libraries are the correct version.");
    EXPECT_FALSE(windowRan);
    EXPECT_TRUE(app.moduleReady());
    EXPECT_EQ(app.exitApplication(), 0);
}

}  // namespace halvex::test
