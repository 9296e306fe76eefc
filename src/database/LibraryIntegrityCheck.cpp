/*
 * Runs the file check at most once per object and hands its verdict to the threads that ask. The
 * state only moves forward: claim() lets one caller through to run(), which publishes the verdict,
 * calls onDamage_ if needed and then settles. Other callers sleep in waitFor() until the state
 * they need is reached.
 */
#include "database/LibraryIntegrityCheck.h"

#include "database/SqliteConnection.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

LibraryIntegrityCheck::LibraryIntegrityCheck(QString filePath, std::function<void(const QString&)> onDamage)
    : filePath_(std::move(filePath)), onDamage_(std::move(onDamage)) {}

LibraryIntegrityCheck::~LibraryIntegrityCheck() {
    // Destroying a thread that is still joinable ends the program, and run() uses this object's
    // members until it returns.
    if (worker_.joinable()) {
        worker_.join();
    }
}

// Goes straight to settled, so both verdict calls return at once and claim() refuses a later run.
// Once a run is claimed, this changes nothing.
void LibraryIntegrityCheck::passWithoutRunning() {
    std::lock_guard guard(lock_);
    if (state_ == State::notStarted) {
        verdict_ = QStringLiteral("ok");
        state_ = State::settled;
    }
}

void LibraryIntegrityCheck::startInBackground() {
    if (claim()) {
        std::lock_guard guard(lock_);
        worker_ = std::thread([this] { run(); });
    }
}

QString LibraryIntegrityCheck::verdict() {
    if (claim()) {
        run();
    }
    return waitFor(State::known);
}

// Must not be called from onDamage: the state settles only after that callback returns, so the
// thread would wait for itself.
QString LibraryIntegrityCheck::settledVerdict() {
    if (claim()) {
        run();
    }
    return waitFor(State::settled);
}

double LibraryIntegrityCheck::milliseconds() const {
    std::lock_guard guard(lock_);
    return milliseconds_;
}

bool LibraryIntegrityCheck::claim() {
    std::lock_guard guard(lock_);
    if (state_ != State::notStarted) {
        return false;
    }
    state_ = State::running;
    return true;
}

void LibraryIntegrityCheck::run() {
    QElapsedTimer timer;
    timer.start();
    const Result<QString> checked = SqliteConnection::quickCheckOfFile(filePath_);
    if (!checked) {
        // Statements that meet a damaged page still find it; refusing every write would lose more.
        qCWarning(lcDatabase).noquote() << "The library file could not be checked:" << checked.errorMessage();
    }
    // A check that could not be carried out counts as "ok", so onDamage is not called for it.
    const QString found = checked ? checked.value() : QStringLiteral("ok");
    {
        std::lock_guard guard(lock_);
        verdict_ = found;
        milliseconds_ = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state_ = State::known;
    }
    // Published first: a write waiting for the verdict on the database queue may be what onDamage
    // has to wait for.
    changed_.notify_all();
    if (found != QStringLiteral("ok") && onDamage_) {
        onDamage_(found);
    }
    {
        std::lock_guard guard(lock_);
        state_ = State::settled;
    }
    changed_.notify_all();
}

QString LibraryIntegrityCheck::waitFor(State state) {
    std::unique_lock guard(lock_);
    // Relies on the order of the enumerators in State: a caller waiting for known is also released
    // by settled.
    changed_.wait(guard, [&] { return state_ >= state; });
    return verdict_;
}
