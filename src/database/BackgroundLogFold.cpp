#include "database/BackgroundLogFold.h"

#include "database/SqliteConnection.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogFold, "velmora.database")

BackgroundLogFold::BackgroundLogFold(QString path) : path_(std::move(path)) {}

BackgroundLogFold::~BackgroundLogFold() {
    hold();
}

void BackgroundLogFold::start() {
    std::lock_guard guard(lock_);
    if (held_ || running_.load(std::memory_order_acquire)) {
        return;
    }
    if (thread_.joinable()) {
        thread_.join(); // the last fold, finished
    }
    running_.store(true, std::memory_order_release);
    thread_ = std::thread([this] {
        fold();
        running_.store(false, std::memory_order_release);
    });
}

void BackgroundLogFold::hold() {
    std::lock_guard guard(lock_);
    held_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BackgroundLogFold::release() {
    std::lock_guard guard(lock_);
    held_ = false;
}

void BackgroundLogFold::fold() {
    SqliteConnection connection;
    // An existing file only: the folds are held whenever the file is away.
    if (Status opened = connection.openExisting(path_); !opened) {
        qCDebug(lcLogFold).noquote() << "The log fold could not open the library file:" << opened.errorMessage();
        return;
    }
    // Not the last connection, so its close leaves the log where it is.
    if (Status folded = connection.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")); !folded) {
        qCDebug(lcLogFold).noquote() << "The log fold failed:" << folded.errorMessage();
    }
    connection.close();
}
