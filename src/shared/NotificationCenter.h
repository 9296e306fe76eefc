#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Process-wide named notifications. Observers run synchronously on the posting thread, in the
// order they registered; each belongs to an owner object and goes away with it.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using ObserverId = std::uint64_t;

    static NotificationCenter& defaultCenter();

    // An empty name observes every notification.
    ObserverId addObserver(QObject* owner, const QString& name, Handler handler);
    void removeObserver(ObserverId id);
    void removeObservers(QObject* owner);

    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});

    std::size_t observerCount() const;

private:
    struct Entry {
        ObserverId id;
        QObject* owner;
        QString name;
        Handler handler;
        std::atomic<bool> active{true};
    };

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    ObserverId nextId_ = 1;
};
