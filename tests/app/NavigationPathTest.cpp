/*
 * Checks how a navigation path changes: by a notification carrying an album or artist, by
 * appending a page, and by removing the last. The helpers make values with only an id and a name,
 * which are wrapped in a QVariant for notifications and appended directly otherwise. The tests
 * read the result through the path's size, its equality with a copy, and the title of its last
 * value.
 */
#include "app/NavigationPath.h"

#include "shared/Notifications.h"

#include <gtest/gtest.h>

namespace {

Album album(std::int64_t id, const QString& title) {
    Album a;
    a.id = id;
    a.title = title;
    return a;
}

Artist artist(std::int64_t id, const QString& name) {
    Artist a;
    a.id = id;
    a.name = name;
    return a;
}

} // namespace

TEST(NavigationPathTest, NotificationsReplaceThePathOnlyWithTheirOwnType) {
    struct Case {
        const char* what;
        QString name;
        QVariant object;
        bool handled;
    };
    // The name and the stored type must agree: neither an id nor a title stands in for the object,
    // and an empty QVariant is refused too.
    const Case cases[] = {
        {"album", Notifications::navigateToAlbum, QVariant::fromValue(album(9, "Blue")), true},
        {"artist", Notifications::navigateToArtist, QVariant::fromValue(artist(4, "Nina")), true},
        {"artist sent as an album", Notifications::navigateToAlbum, QVariant::fromValue(artist(4, "Nina")),
         false},
        {"album sent as an artist", Notifications::navigateToArtist, QVariant::fromValue(album(9, "Blue")),
         false},
        {"no object", Notifications::navigateToAlbum, QVariant(), false},
        {"an album id", Notifications::navigateToAlbum, QVariant(qint64(9)), false},
        {"album title text", Notifications::navigateToAlbum, QVariant(QStringLiteral("Blue")), false},
    };
    for (const Case& c : cases) {
        // Two pages are there beforehand, so replacing (size 1) differs from appending (size 3),
        // and a refused object must leave both in place.
        NavigationPath path;
        path.append(artist(1, "First"));
        path.append(album(2, "Second"));
        const NavigationPath before = path;
        EXPECT_EQ(path.handleNavigate(c.name, c.object), c.handled) << c.what;
        if (c.handled) {
            ASSERT_EQ(path.size(), 1) << c.what;
        } else {
            EXPECT_EQ(path, before) << c.what;
        }
    }
    NavigationPath path;
    path.append(artist(1, "First"));
    path.handleNavigate(Notifications::navigateToAlbum, QVariant::fromValue(album(9, "Blue")));
    EXPECT_EQ(NavigationPath::title(path.values().last()), "Blue");
}

TEST(NavigationPathTest, PicksAddAndBackRemovesOne) {
    NavigationPath path;
    path.removeLast(); // nothing to go back to
    EXPECT_TRUE(path.isEmpty());
    path.append(artist(1, "Nina"));
    path.append(artist(1, "Nina")); // the same artist twice is two pages
    path.append(album(3, "Blue"));
    EXPECT_EQ(path.size(), 3);
    path.removeLast();
    ASSERT_EQ(path.size(), 2);
    EXPECT_EQ(NavigationPath::title(path.values().last()), "Nina");
}
