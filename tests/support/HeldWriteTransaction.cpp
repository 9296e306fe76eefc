/*
 * Holds a write transaction open on its own thread, with one row inserted but not committed. The
 * constructor returns once the transaction is held or has failed; releaseAndCommit or the
 * destructor then lets it end. lock_ guards the flags, and changed_ wakes both sides. The database
 * must outlive this object.
 */
#include "support/HeldWriteTransaction.h"

#include <chrono>

HeldWriteTransaction::HeldWriteTransaction(DatabaseManager& db) {
    thread_ = std::thread([this, &db] {
        const Status done = db.performTransaction([this](DatabaseManager::TransactionContext& ctx) {
            (void)ctx.execute(QStringLiteral("INSERT INTO playlists (name, date_created, date_modified) "
                                             "VALUES ('Uncommitted', 1, 1)"));
            std::unique_lock guard(lock_);
            holding_ = true;
            changed_.notify_all();
            // The limit frees a test that is itself blocked by the transaction; releaseAndCommit
            // then returns false.
            releasedInTime_ =
                changed_.wait_for(guard, std::chrono::seconds(20), [this] { return released_; });
            return Status::success();
        });
        std::lock_guard guard(lock_);
        holding_ = true; // a transaction that could not begin holds nothing
        committed_ = done.ok();
        changed_.notify_all();
    });
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return holding_; });
}

HeldWriteTransaction::~HeldWriteTransaction() {
    {
        std::lock_guard guard(lock_);
        released_ = true;
        changed_.notify_all();
    }
    // The thread uses the members, so it must end before they go.
    thread_.join();
}

bool HeldWriteTransaction::releaseAndCommit() {
    std::unique_lock guard(lock_);
    released_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return committed_.has_value(); });
    return releasedInTime_ && *committed_;
}
