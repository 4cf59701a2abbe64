// The real program started as an automation server: as a child of the test,
// and by the bus itself through the activation file.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/activation_file.h"
#include "tests/app/bus_fixture.h"

namespace halvex::test {

namespace {

const QString kName = AutomationService::kServiceName;

// "halvex -Automation" as a child process, offscreen, in a scratch folder.
class ServerProcess {
public:
    ServerProcess() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(scratch.path());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(HALVEX_EXE, {"-Automation"});
    }
    ~ServerProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kPatienceMs);
        }
    }
    // Ended by itself with status 0.
    bool endedWithZero() {
        return process.waitForFinished(kPatienceMs) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QTemporaryDir scratch;
    QProcess process;
};

}  // namespace

TEST(AutomationProcess, AttachThenReleaseEndsTheProcessWithStatusZero) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ServerProcess server;
    ASSERT_TRUE(waitForName(bus, kName, true));
    const QString owner = bus.interface()->serviceOwner(kName);

    const QDBusMessage attached = callBlocking(bus, kName, "Attach");
    ASSERT_EQ(attached.type(), QDBusMessage::ReplyMessage) << attached.errorMessage().toStdString();
    EXPECT_EQ(attached.service(), owner);
    // One client per process: the name is gone, and asking the same process
    // again is refused.
    EXPECT_FALSE(nameOwned(bus, kName));
    EXPECT_EQ(callBlocking(bus, owner, "Attach").errorName(), AutomationService::kErrorInUse);

    // Only the client that attached can release.
    QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stranger");
    EXPECT_EQ(callBlocking(stranger, owner, "Release").errorName(), AutomationService::kErrorNotAttached);
    QDBusConnection::disconnectFromBus("stranger");
    EXPECT_TRUE(nameOwned(bus, owner));

    const QDBusMessage released = callBlocking(bus, owner, "Release");
    EXPECT_EQ(released.type(), QDBusMessage::ReplyMessage) << released.errorMessage().toStdString();
    EXPECT_TRUE(server.endedWithZero());
}

TEST(AutomationProcess, AClientThatLeavesTheBusIsReleased) {
    ServerProcess server;
    ASSERT_TRUE(waitForName(QDBusConnection::sessionBus(), kName, true));
    {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "leaver");
        ASSERT_EQ(callBlocking(client, kName, "Attach").type(), QDBusMessage::ReplyMessage);
    }
    QDBusConnection::disconnectFromBus("leaver");
    EXPECT_TRUE(server.endedWithZero());
}

TEST(AutomationActivation, EachClientGetsAProcessOfItsOwn) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(writeActivationFile(activationFolder(), HALVEX_EXE));
    ASSERT_FALSE(nameOwned(bus, kName));

    // Asking for the name starts "halvex -Automation"; the second client
    // asks after the first attached and so starts a second process.
    const QDBusMessage first = callBlocking(bus, kName, "Attach");
    ASSERT_EQ(first.type(), QDBusMessage::ReplyMessage) << first.errorMessage().toStdString();
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second-client");
    const QDBusMessage second = callBlocking(other, kName, "Attach");
    ASSERT_EQ(second.type(), QDBusMessage::ReplyMessage) << second.errorMessage().toStdString();
    EXPECT_NE(first.service(), second.service());

    EXPECT_EQ(callBlocking(bus, first.service(), "Release").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(callBlocking(other, second.service(), "Release").type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForName(bus, first.service(), false));
    EXPECT_TRUE(waitForName(bus, second.service(), false));
    QDBusConnection::disconnectFromBus("second-client");
}

TEST(AutomationActivation, TheBusRunsAnAwkwardExecutablePathWhole) {
    // A stand-in program in a folder whose name holds every character that
    // the file's escapes or the command-line quoting could get wrong. It
    // writes what it was started with, then exits without serving.
    QTemporaryDir scratch;
    const QString folder = scratch.path() + "/sp ace/it's \"q\" $HOME `x` \\y %f\ttab;&|*";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/stand-in";
    const QString record = scratch.path() + "/argv.txt";
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record + ".part'\nmv '" + record +
                      ".part' '" + record + "'\nexit 1\n")
                         .toUtf8());
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ASSERT_TRUE(writeActivationFile(activationFolder(), program.toStdString()));

    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.asyncCall(automationCall(kName, "Attach"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, kPatienceMs));
    QFile out(record);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(out.readAll()), program + "\n-Automation\n");
}

}  // namespace halvex::test
