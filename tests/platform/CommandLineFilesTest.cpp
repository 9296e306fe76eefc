/*
 * Checks how program arguments turn into file URLs. The first test passes one argument at a time
 * and expects either one local path or nothing; the second passes several together to check their
 * order.
 */
#include "platform/CommandLineFiles.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* argument;
    const char* path; // nullptr: dropped
};

} // namespace

TEST(CommandLineFilesTest, ArgumentsBecomeAbsoluteFileUrls) {
    // The working folder is handed in, so the results do not depend on where the tests run. From
    // here "../Downloads/./new.mp3" goes up to /home/ann and loses its "./" part.
    const QString cwd = QStringLiteral("/home/ann/Music");
    const Case cases[] = {
        {"song.flac", "/home/ann/Music/song.flac"},
        {"../Downloads/./new.mp3", "/home/ann/Downloads/new.mp3"},
        {"/srv/music/a.ogg", "/srv/music/a.ogg"},
        {"Albums/Live", "/home/ann/Music/Albums/Live"},
        // As a desktop's %U passes them.
        {"file:///home/ann/My%20Song%20%231.flac", "/home/ann/My Song #1.flac"},
        {"file://localhost/srv/x.flac", "/srv/x.flac"},
        {"file:/srv/short.flac", "/srv/short.flac"},
        // A colon in a file name is no scheme.
        {"a:b.flac", "/home/ann/Music/a:b.flac"},
        {"track #2?.flac", "/home/ann/Music/track #2?.flac"},
        // Nothing the program could play.
        {"file://otherhost/x.flac", nullptr},
        {"https://example.com/a.mp3", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const QList<QUrl> urls = CommandLineFiles::urlsFromArguments({QString::fromUtf8(c.argument)}, cwd);
        // A dropped argument gives an empty list. The null path must be handled before the
        // comparison below, which needs a real string.
        if (!c.path) {
            EXPECT_TRUE(urls.isEmpty()) << c.argument;
            continue;
        }
        ASSERT_EQ(urls.size(), 1) << c.argument;
        EXPECT_TRUE(urls[0].isLocalFile()) << c.argument;
        EXPECT_EQ(urls[0].toLocalFile().toStdString(), c.path) << c.argument;
    }
}

TEST(CommandLineFilesTest, OrderIsKeptAndDroppedArgumentsLeaveNoGap) {
    const QList<QUrl> urls = CommandLineFiles::urlsFromArguments(
        {"b.flac", "http://x/y", "/a.flac", "file:///c.flac"}, QStringLiteral("/m"));
    // The second of the four arguments is dropped, so "/a.flac" moves up to index 1.
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(urls[0].toLocalFile(), "/m/b.flac");
    EXPECT_EQ(urls[1].toLocalFile(), "/a.flac");
    EXPECT_EQ(urls[2].toLocalFile(), "/c.flac");
}
