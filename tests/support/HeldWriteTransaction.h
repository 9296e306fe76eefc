#pragma once

#include "database/DatabaseManager.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Holds the database queue inside an open write transaction handed over by another thread until
// released (or 20 s pass), as a big import's single transaction does. Its one statement adds the
// playlist "Uncommitted".
class HeldWriteTransaction {
public:
    explicit HeldWriteTransaction(DatabaseManager& db);
    ~HeldWriteTransaction();
    HeldWriteTransaction(const HeldWriteTransaction&) = delete;
    HeldWriteTransaction& operator=(const HeldWriteTransaction&) = delete;

    // Lets the transaction commit and waits for it. True when the release came before the time-out
    // (nobody waited for the queue meanwhile) and the commit succeeded.
    bool releaseAndCommit();
    // After releaseAndCommit: whether the release came in time, whatever the commit did.
    bool releasedInTime() const { return releasedInTime_; }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool released_ = false;
    bool releasedInTime_ = false;
    std::optional<bool> committed_;
    std::thread thread_;
};
