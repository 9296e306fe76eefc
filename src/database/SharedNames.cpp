#include "database/SharedNames.h"

#include <QSet>

#include <mutex>

namespace {

// Far more than a library's distinct names; past it the set starts again (the texts handed out stay).
constexpr qsizetype kMostNames = 200000;

std::mutex namesLock;
QSet<QString>& names() {
    static QSet<QString> set;
    return set;
}

} // namespace

std::optional<QString> SharedNames::shared(std::optional<QString> name) {
    if (!name || name->isEmpty()) {
        return name;
    }
    std::lock_guard guard(namesLock);
    QSet<QString>& set = names();
    if (const auto found = set.constFind(*name); found != set.cend()) {
        return *found;
    }
    if (set.size() >= kMostNames) {
        set.clear();
    }
    set.insert(*name);
    return name;
}
