// The built program's window on a real X server: what a person sees on the first start and on a
// start with a library folder.
#include "database/DatabaseManager.h"
#include "support/AudioFixtures.h"
#include "support/Polling.h"
#include "support/PrivateXServer.h"
#include "support/SandboxEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The program answers from another process: no need to spin flat out.
bool waitForProgram(const std::function<bool()>& done, int ms) {
    return Polling::until(done, ms, 50);
}

// Distinct colours in a grid over the picture: a blank screen has one.
int colourCount(const QString& path) {
    const QImage image(path);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours.size();
}

class MainWindowIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected() || !PrivateXServer::available()) {
            GTEST_SKIP() << "needs the session bus and Xvfb";
        }
        ASSERT_TRUE(x.start()) << "no X server";
        for (const char* sub : {"home", "config", "data/Velmora", "cache", "runtime", "music"}) {
            ASSERT_TRUE(QDir().mkpath(sandbox.filePath(sub)));
        }
        QFile::setPermissions(sandbox.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->terminate();
            if (!program->waitForFinished(10000)) {
                program->kill();
                program->waitForFinished();
            }
        }
    }

    void launch() {
        QProcessEnvironment env = sandboxEnvironment(sandbox.path());
        env.insert("DISPLAY", x.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("WAYLAND_DISPLAY");
        // libxkbcommon-x11 hands strndup a length past its unterminated buffer; the copy stops at
        // the length, but the sanitizer's check of the whole length reports it.
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "intercept_strndup=0");
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start(QStringLiteral(VELMORA_BINARY), {});
        ASSERT_TRUE(program->waitForStarted(10000));
    }

    // Waits for a window whose title holds `title`, lets it paint, and saves the screen.
    QString windowShot(const QString& title, const QString& name) {
        const bool shown = waitForProgram([&] { return x.windowNames().contains(title); }, 60000);
        EXPECT_TRUE(shown) << "windows: " << x.windowNames().toStdString();
        QThread::msleep(1500);
        const QString shot = x.screenshot(name);
        EXPECT_FALSE(shot.isEmpty());
        return shot;
    }

    PrivateXServer x;
    QTemporaryDir sandbox;
    std::unique_ptr<QProcess> program;
};

} // namespace

TEST_F(MainWindowIntegrationTest, AFreshProfileShowsTheEmptyLibraryPlaceholder) {
    launch();
    const QString shot = windowShot("Velmora", "fresh-profile-placeholder");
    EXPECT_FALSE(x.windowNames().contains("Home")) << x.windowNames().toStdString();
    EXPECT_GT(colourCount(shot), 4);
}

TEST_F(MainWindowIntegrationTest, AProfileWithALibraryFolderShowsTheMainLayoutOnHome) {
    const QString music = sandbox.filePath("music");
    AudioFixtures::Spec spec;
    spec.tags = {{"TITLE", "Morning"}, {"ARTIST", "Fixture Band"}, {"ALBUM", "Fixtures"}};
    ASSERT_TRUE(AudioFixtures::make(spec, music, "Morning"));
    {
        DatabaseManager library(sandbox.filePath("data/Velmora/Velmora.sqlite"));
        ASSERT_FALSE(library.openError());
        library.insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)", {music});
    }
    launch();
    const QString shot = windowShot("Home", "library-profile-home");
    EXPECT_GT(colourCount(shot), 4);
}
