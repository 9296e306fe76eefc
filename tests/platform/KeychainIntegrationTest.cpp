#include "platform/Keychain.h"

#include "support/SpawnedProgram.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

namespace {

// Each test names its own service: the harness's keyring is shared by every test program of a run.
QString uniqueService() {
    return QStringLiteral("com.velmora.test.keychain.") + QUuid::createUuid().toString(QUuid::Id128);
}

const QString account = QStringLiteral("session_key");

bool fileHolds(const QString& root, const QByteArray& needle) {
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(Keychain, WritesReadsOverwritesAndDeletesInTheSecretService) {
    Keychain keychain;
    const QString service = uniqueService();
    EXPECT_FALSE(keychain.read(service, account).has_value());

    ASSERT_TRUE(keychain.write(service, account, "first-üñ"));
    EXPECT_EQ(keychain.read(service, account), QByteArray("first-üñ"));
    ASSERT_TRUE(keychain.write(service, account, "second"));
    EXPECT_EQ(keychain.read(service, account), QByteArray("second"));
    EXPECT_TRUE(keychain.isPersistent());

    // Another keychain object (a later run) finds what this one wrote.
    Keychain later;
    EXPECT_EQ(later.read(service, account), QByteArray("second"));

    ASSERT_TRUE(keychain.remove(service, account));
    EXPECT_FALSE(later.read(service, account).has_value());
    EXPECT_TRUE(keychain.remove(service, account)); // gone already: still fine
    EXPECT_TRUE(keychain.isPersistent());
}

// The child half of the fallback tests: run in a process of its own without a usable secret service.
TEST(KeychainChild, FallsBackToMemory) {
    if (qEnvironmentVariableIsEmpty("VELMORA_KEYCHAIN_CHILD")) {
        GTEST_SKIP() << "run by KeychainFallback in a child process";
    }
    Keychain keychain;
    const QString service = uniqueService();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(keychain.write(service, account, "child-secret-7f3a"));
    EXPECT_LT(timer.elapsed(), 7000);
    EXPECT_FALSE(keychain.isPersistent());
    EXPECT_EQ(keychain.read(service, account), QByteArray("child-secret-7f3a"));
    EXPECT_FALSE(fileHolds(qEnvironmentVariable("HOME"), "child-secret-7f3a"));
    ASSERT_TRUE(keychain.remove(service, account));
    EXPECT_FALSE(keychain.read(service, account).has_value());
}

class KeychainFallback : public ::testing::TestWithParam<const char*> {};

TEST_P(KeychainFallback, KeepsTheSecretInMemoryWithinTheTimeOut) {
    const QString self = QCoreApplication::applicationFilePath();
    const QString child =
        QStringLiteral("VELMORA_KEYCHAIN_CHILD=1 %1 --gtest_filter=KeychainChild.*").arg(self);
    const QString script = QString::fromLatin1(GetParam()).arg(child);
    QElapsedTimer timer;
    timer.start();
    const SpawnedProgram run =
        spawnProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, true, 60000);
    EXPECT_EQ(run.exitCode, 0) << run.failure.toStdString() << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
    EXPECT_LT(timer.elapsed(), 30000);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeychainFallback,
    ::testing::Values(
        // No session bus at all.
        "env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent %1",
        // A bus of its own whose keyring was never unlocked; the daemon is stopped by its own pid.
        "dbus-run-session -- sh -c 'gnome-keyring-daemon --foreground --components=secrets >/dev/null 2>&1 & "
        "k=$!; for i in $(seq 50); do busctl --user status org.freedesktop.secrets >/dev/null 2>&1 && break; "
        "sleep 0.1; done; %1; s=$?; kill $k; exit $s'"));
