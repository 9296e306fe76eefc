/*
 * Keeps a list of observers and calls the matching ones for each posted notification. The mutex
 * guards the list and the id counter, but handlers run outside it on a copy of the matches.
 * Entries are shared, so one removed during a post stays valid until that post is done, and its
 * active flag tells the post to skip it.
 */
#include "shared/NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never deleted, so owners destroyed late during exit can still unregister.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(QObject* owner, const QString& name,
                                                               Handler handler) {
    auto entry = std::make_shared<Entry>();
    entry->owner = owner;
    entry->name = name;
    entry->handler = std::move(handler);
    {
        std::lock_guard lock(mutex_);
        entry->id = nextId_++;
        entries_.push_back(entry);
    }
    // An observer without an owner stays until its id is removed.
    if (owner) {
        QObject::connect(owner, &QObject::destroyed, [this, id = entry->id] { removeObserver(id); });
    }
    return entry->id;
}

// Ids are not reused and an unknown one is ignored, so the call from a destroyed owner is harmless
// after an earlier removal.
void NotificationCenter::removeObserver(ObserverId id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const auto& e) { return e->id == id; });
    if (it != entries_.end()) {
        (*it)->active = false;
        entries_.erase(it);
    }
}

void NotificationCenter::removeObservers(QObject* owner) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [owner](const auto& e) {
        if (e->owner != owner) {
            return false;
        }
        e->active = false;
        return true;
    });
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
    // An observer added by a handler is not in this copy and first hears the next post.
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            if (e->name.isEmpty() || e->name == name) {
                targets.push_back(e);
            }
        }
    }
    const Notification note{name, object, userInfo};
    // Handlers run without the lock so they may post or (un)register; one removed meanwhile is skipped.
    for (const auto& e : targets) {
        if (e->active) {
            e->handler(note);
        }
    }
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}
