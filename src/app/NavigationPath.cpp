/*
 * Edits the list of pushed pages; title() picks the album's title or, as the only other
 * alternative, the artist's name.
 */
#include "app/NavigationPath.h"

#include "shared/Notifications.h"

QString NavigationPath::title(const Value& value) {
    if (const Album* album = std::get_if<Album>(&value)) {
        return album->title;
    }
    return std::get<Artist>(value).name;
}

void NavigationPath::removeLast() {
    if (!values_.isEmpty()) {
        values_.removeLast();
    }
}

bool NavigationPath::handleNavigate(const QString& name, const QVariant& object) {
    std::optional<Value> pushed;
    // The type must match exactly, with no conversion, so an invalid QVariant fails here too.
    if (name == Notifications::navigateToAlbum && object.metaType() == QMetaType::fromType<Album>()) {
        pushed = object.value<Album>();
    } else if (name == Notifications::navigateToArtist &&
               object.metaType() == QMetaType::fromType<Artist>()) {
        pushed = object.value<Artist>();
    } else {
        return false;
    }
    // A path of three pages becomes one of one.
    values_ = {*pushed};
    return true;
}
