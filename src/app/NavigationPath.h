#pragma once

#include "models/Album.h"
#include "models/Artist.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <variant>

// The album and artist pages pushed over the routed page, last on top. Main thread.
class NavigationPath {
public:
    using Value = std::variant<Album, Artist>;

    static QString title(const Value& value);

    bool isEmpty() const { return values_.isEmpty(); }
    qsizetype size() const { return values_.size(); }
    const QList<Value>& values() const { return values_; }
    bool operator==(const NavigationPath&) const = default;

    void append(const Value& value) { values_.append(value); }
    // Back: the top page goes; nothing on an empty path.
    void removeLast();
    void clear() { values_.clear(); }
    // The navigate notifications: an `Album` (navigateToAlbum) or an `Artist` (navigateToArtist)
    // replaces the whole path; an absent object or one of another type changes nothing.
    bool handleNavigate(const QString& name, const QVariant& object);

private:
    QList<Value> values_;
};
