#include "platform/Keychain.h"

#include "shared/DispatchQueue.h"

#include <qt6keychain/keychain.h>

#include <chrono>
#include <condition_variable>

struct Keychain::Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QByteArray data;
};

namespace {

// Filled on the keychain's thread, waited for by the caller; shared so a job that outlives its
// caller's time-out still has somewhere to report.
struct PendingJob {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QByteArray data;
};

} // namespace

QKeychain::Job* Keychain::makeJob(Job kind, const QString& service, const QString& account,
                                  const QByteArray& data) {
    QKeychain::Job* job = nullptr;
    switch (kind) {
    case Job::read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case Job::write: {
        auto* write = new QKeychain::WritePasswordJob(service);
        write->setBinaryData(data);
        job = write;
        break;
    }
    case Job::remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    job->setKey(account);
    job->setAutoDelete(true);
    // Never the plain-text settings file: without a secret service the item stays in memory.
    job->setInsecureFallback(false);
    return job;
}

Keychain& Keychain::shared() {
    static Keychain* keychain = new Keychain();
    return *keychain;
}

// QtKeychain queues every job of the process in one executor that lives on the thread of the first
// job; a job made on another thread would be finished there after it was deleted. So every Keychain
// runs its jobs on this one thread, made once and kept for the life of the process.
DispatchQueue& Keychain::jobQueue() {
    static DispatchQueue* queue = new DispatchQueue(QStringLiteral("com.velmora.keychain"));
    return *queue;
}

Keychain::Keychain(double timeoutSeconds) : timeoutSeconds_(timeoutSeconds) {}

Keychain::~Keychain() = default;

std::optional<Keychain::Outcome> Keychain::runJob(Job job, const QString& service, const QString& account,
                                                  const QByteArray& data) {
    Q_ASSERT(!jobQueue().isCurrent());
    auto pending = std::make_shared<PendingJob>();
    jobQueue().async([pending, job, service, account, data] {
        QKeychain::Job* keychainJob = makeJob(job, service, account, data);
        QObject::connect(keychainJob, &QKeychain::Job::finished, [pending](QKeychain::Job* finished) {
            std::lock_guard guard(pending->lock);
            pending->error = finished->error();
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
                pending->data = read->binaryData();
            }
            pending->finished = true;
            pending->done.notify_all();
        });
        keychainJob->start();
    });
    std::unique_lock guard(pending->lock);
    const auto limit = std::chrono::duration<double>(timeoutSeconds_);
    if (!pending->done.wait_for(guard, limit, [&] { return pending->finished; })) {
        return std::nullopt;
    }
    return Outcome{pending->error, pending->data};
}

void Keychain::fallBackToMemory() {
    persistent_ = false;
}

std::optional<QByteArray> Keychain::read(const QString& service, const QString& account) {
    if (persistent_) {
        const auto outcome = runJob(Job::read, service, account, {});
        if (outcome && outcome->error == QKeychain::NoError) {
            return outcome->data;
        }
        if (outcome && outcome->error == QKeychain::EntryNotFound) {
            return std::nullopt;
        }
        fallBackToMemory();
    }
    std::lock_guard guard(memoryLock_);
    const auto it = memory_.constFind({service, account});
    return it == memory_.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

Status Keychain::write(const QString& service, const QString& account, const QByteArray& data) {
    if (persistent_) {
        const auto outcome = runJob(Job::write, service, account, data);
        if (outcome && outcome->error == QKeychain::NoError) {
            return Status::success();
        }
        fallBackToMemory();
    }
    std::lock_guard guard(memoryLock_);
    memory_.insert({service, account}, data);
    return Status::success();
}

Status Keychain::remove(const QString& service, const QString& account) {
    {
        std::lock_guard guard(memoryLock_);
        memory_.remove({service, account});
    }
    if (!persistent_) {
        return Status::success();
    }
    const auto outcome = runJob(Job::remove, service, account, {});
    if (outcome && (outcome->error == QKeychain::NoError || outcome->error == QKeychain::EntryNotFound)) {
        return Status::success();
    }
    if (!outcome) {
        fallBackToMemory();
        return Status::failure(QStringLiteral("The secret service did not answer."));
    }
    return Status::failure(QStringLiteral("The secret service could not delete the item."));
}
