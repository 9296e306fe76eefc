// Every test program gets its own home: HOME and the XDG folders point into a temporary folder
// before the application object exists, so no test touches the user's files or another test's.
#include "shared/DispatchQueue.h"
#include "support/TempHome.h"

#ifdef VELMORA_TEST_XVFB
#include "support/PrivateXServer.h"

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
// libxkbcommon-x11 hands strndup a length past its unterminated buffer; the copy stops at the
// length, but the sanitizer's check of the whole length reports it.
extern "C" const char* __asan_default_options() {
    return "intercept_strndup=0";
}
#endif
#endif

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#ifdef VELMORA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
#ifdef VELMORA_TEST_XVFB
    // Tests of real X11 windows: a server of their own, chosen before the application exists.
    PrivateXServer x;
    if (!x.start()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    qputenv("DISPLAY", x.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    PrivateXServer::setCurrent(&x);
#elif defined(VELMORA_TEST_GUI)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    TempHome home;
    // Temporary files go inside the home too: a death test's child, which dies without cleaning up,
    // inherits this and leaves its folders where this process removes them.
    const QString temp = home.path() + QStringLiteral("/tmp");
    QDir().mkpath(temp);
    qputenv("TMPDIR", QFile::encodeName(temp));
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("Velmora"));
    const int status = RUN_ALL_TESTS();
    // As the program does at its end: no task may run on into the exit's teardown and leak check.
    DispatchQueue::global().waitForTasks();
    // A run whose every test skipped (what they need is absent) is reported as skipped, not passed.
    constexpr int kEverythingSkipped = 77;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (status == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count()) {
        return kEverythingSkipped;
    }
    return status;
}
