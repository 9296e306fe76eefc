/*
 * Puts a Qt message handler in place that stores each line in a shared list and passes it on to
 * the handler that was there before. List and forward pointer are process-wide because a Qt
 * handler is a plain function, and one mutex guards both.
 */
#include "support/LogCapture.h"

#include <mutex>

namespace {

std::mutex& captureMutex() {
    static std::mutex mutex;
    return mutex;
}

QStringList& captured() {
    static QStringList lines;
    return lines;
}

QtMessageHandler& forwardTo() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QtMessageHandler next = nullptr;
    {
        std::lock_guard guard(captureMutex());
        captured() << text;
        next = forwardTo();
    }
    if (next) {
        next(type, context, text);
    }
}

} // namespace

LogCapture::LogCapture() {
    // Held across the installation, so a line from another thread waits until the forward pointer
    // is set.
    std::lock_guard guard(captureMutex());
    captured().clear();
    previous_ = qInstallMessageHandler(capture);
    forwardTo() = previous_;
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previous_);
    std::lock_guard guard(captureMutex());
    forwardTo() = nullptr;
}

QStringList LogCapture::lines() const {
    std::lock_guard guard(captureMutex());
    return captured();
}

QStringList LogCapture::linesWith(const QString& text) const {
    return lines().filter(text);
}

void LogCapture::clear() {
    std::lock_guard guard(captureMutex());
    captured().clear();
}
