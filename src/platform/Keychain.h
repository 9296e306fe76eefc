#pragma once

#include "shared/Result.h"

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class DispatchQueue;
namespace QKeychain {
class Job;
}

// Generic-password items found by service and account, kept by the desktop's secret service
// (Secret Service or KWallet through QtKeychain). Its jobs run on a thread of its own; the calls wait
// for them at most `timeoutSeconds`. When the secret service does not answer, or refuses, items live
// in memory for the rest of the run and isPersistent() turns false: a secret is never written to a file.
// Callable from any thread except the keychain's own (one thread for every Keychain of the process).
class Keychain {
public:
    static constexpr double defaultTimeoutSeconds = 5.0;

    static Keychain& shared();
    explicit Keychain(double timeoutSeconds = defaultTimeoutSeconds);
    ~Keychain();

    // Nothing when there is no such item.
    std::optional<QByteArray> read(const QString& service, const QString& account);
    // Replaces any item of the same service and account.
    Status write(const QString& service, const QString& account, const QByteArray& data);
    // Deleting an item that is not there succeeds.
    Status remove(const QString& service, const QString& account);

    // False once the secret service has failed in this run: items then last only until it ends.
    bool isPersistent() const { return persistent_; }

private:
    enum class Job { read, write, remove };
    struct Outcome;
    static QKeychain::Job* makeJob(Job kind, const QString& service, const QString& account,
                                   const QByteArray& data);
    std::optional<Outcome> runJob(Job job, const QString& service, const QString& account,
                                  const QByteArray& data);
    void fallBackToMemory();
    static DispatchQueue& jobQueue();

    double timeoutSeconds_;
    std::atomic<bool> persistent_{true};
    std::mutex memoryLock_; // guards memory_
    QMap<QPair<QString, QString>, QByteArray> memory_;
};
