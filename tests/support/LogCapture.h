#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the program's log lines while it lives, from whichever thread writes them; they still
// reach the test's output. One capture at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // The lines that contain `text`.
    QStringList linesWith(const QString& text) const;
    void clear();

private:
    QtMessageHandler previous_ = nullptr;
};
