// The albums and artists pages on a real X screen over a seeded library: covers from pictures in
// the tags and from folder images, letter sections, the index strip, and initials placeholders.
#include "database/TrackDAO.h"
#include "metadata/ArtworkManager.h"
#include "support/AudioFixtures.h"
#include "support/Polling.h"
#include "support/PrivateXServer.h"
#include "support/TestLibrary.h"
#include "ui/SectionIndexView.h"
#include "ui/Symbols.h"
#include "ui/TileGridView.h"
#include "views/browse/AlbumGridItem.h"
#include "views/browse/AlbumsView.h"
#include "views/browse/ArtistsView.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Where an album's picture is put: `embedded` goes into the audio file's tags, `folderImage` lies
// beside the file as cover.jpg, and `none` writes no picture.
enum class Cover { none, embedded, folderImage };

struct FixtureAlbum {
    const char* title; // UTF-8
    const char* artist;
    int year;
    Cover cover;
    QColor colour;
};

// The numbers the tests expect come from this table. Six embedded and five folder covers make 11
// albums with artwork, and 18 albums less the second ones of John Coltrane, Miles Davis and
// Radiohead make 15 artists. A changed row can also change the expected section letters.
const FixtureAlbum kAlbums[] = {
    {"Abbey Road", "The Beatles", 1969, Cover::embedded, QColor(30, 110, 200)},
    {"Blue Train", "John Coltrane", 1957, Cover::folderImage, QColor(20, 60, 140)},
    {"Kind of Blue", "Miles Davis", 1959, Cover::folderImage, QColor(60, 150, 190)},
    {"10,000 Days", "Tool", 2006, Cover::embedded, QColor(170, 90, 30)},
    {"Homogenic", "Bj\xc3\xb6rk", 1997, Cover::embedded, QColor(200, 40, 110)},
    {"Aja", "Steely Dan", 1977, Cover::none, {}},
    {"Back in Black", "AC/DC", 1980, Cover::none, {}},
    {"Kid A", "Radiohead", 2000, Cover::folderImage, QColor(120, 120, 130)},
    {"Zenyatta Mondatta", "The Police", 1980, Cover::none, {}},
    {"\xc3\x89tudes", "\xc3\x89milie Simon", 2003, Cover::embedded, QColor(90, 160, 80)},
    {"Currents", "Tame Impala", 2015, Cover::none, {}},
    {"Discovery", "Daft Punk", 2001, Cover::folderImage, QColor(210, 170, 40)},
    {"Amnesiac", "Radiohead", 2001, Cover::embedded, QColor(150, 40, 40)},
    {"Bitches Brew", "Miles Davis", 1970, Cover::none, {}},
    {"Blackstar", "David Bowie", 2016, Cover::folderImage, QColor(30, 30, 30)},
    {"A Love Supreme", "John Coltrane", 1965, Cover::none, {}},
    {"Actually", "Pet Shop Boys", 1987, Cover::embedded, QColor(230, 120, 20)},
    {"Hounds of Love", "Kate Bush", 1985, Cover::none, {}},
};

// Paints a diagonal gradient from a lighter to a darker shade of the album's colour, with the
// title wrapped at the bottom left, so a cover in a screenshot can be told from the others by eye.
QImage coverImage(const QColor& colour, const QString& title) {
    QImage image(500, 500, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 500, 500);
    gradient.setColorAt(0, colour.lighter(150));
    gradient.setColorAt(1, colour.darker(180));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 220));
    QFont font;
    font.setPixelSize(64);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(30, 30, -30, -30),
                     Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, title);
    return image;
}

// `artwork` is built on the library's database and declared after it, so it is destroyed before
// the database goes.
class BrowseGridsX11GuiTest : public ::testing::Test {
protected:
    QTemporaryDir music;
    TestLibrary library;
    std::unique_ptr<ArtworkManager> artwork;

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        Symbols::useBreezeTheme();
        artwork = std::make_unique<ArtworkManager>(library.db());
        int n = 0;
        // The running number names the album's folder and picture file, which keeps two albums
        // from sharing either.
        for (const FixtureAlbum& album : kAlbums) {
            addAlbum(album, n++);
        }
        // The counts a scan keeps.
        library.db().execute(
            "UPDATE albums SET track_count = (SELECT COUNT(*) FROM tracks WHERE album_id = albums.id)");
        // Has to follow the inserts, because both counts are read from the tracks table.
        // Radiohead, with two one-track albums, gets 2 and 2.
        library.db().execute(
            "UPDATE artists SET track_count = (SELECT COUNT(*) FROM tracks WHERE artist_id = artists.id), "
            "album_count = (SELECT COUNT(DISTINCT album_id) FROM tracks WHERE artist_id = artists.id)");
    }

    // Writes the cover first, then a real audio file, then the database row that points to it. A
    // failed assertion ends this call alone: SetUp goes on with the next album, and gtest then
    // skips the test body.
    void addAlbum(const FixtureAlbum& album, int n) {
        const QString title = QString::fromUtf8(album.title);
        const QString folder = music.filePath(QStringLiteral("album%1").arg(n));
        QDir().mkpath(folder);
        AudioFixtures::Spec spec;
        spec.frames = 4410;
        if (album.cover == Cover::embedded) {
            // The PNG is saved one level above the album's folder, so no image lies beside the
            // track and the cover has to come from the tag.
            const QString picture = music.filePath(QStringLiteral("embedded%1.png").arg(n));
            ASSERT_TRUE(coverImage(album.colour, title).save(picture));
            spec.encoderArguments = {QStringLiteral("--picture=") + picture};
        } else if (album.cover == Cover::folderImage) {
            ASSERT_TRUE(coverImage(album.colour, title).save(folder + "/cover.jpg", "JPG"));
        }
        QString error;
        const auto path = AudioFixtures::make(spec, folder, "01", &error);
        ASSERT_TRUE(path) << error.toStdString();
        AudioMetadata m = TestLibrary::metadata(QStringLiteral("a%1").arg(n), title + " (1)");
        // The row must name the real file, since the embedded picture and the folder image are
        // both found from where it lies.
        m.filePath = *path;
        m.album = title;
        m.artist = QString::fromUtf8(album.artist);
        m.year = album.year;
        m.trackNumber = 1;
        ASSERT_NE(library.addTrack(m), 0);
    }

    // Hands out borrowed pointers. The pages are locals of the tests, so they are gone before the
    // fixture's members.
    AppServices services() {
        AppServices s;
        s.database = &library.db();
        s.artwork = artwork.get();
        return s;
    }

    template <class Page> void showPage(Page& page, const QString& title) {
        page.setWindowTitle(title);
        page.resize(1260, 880);
        page.move(0, 0);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    // Saves a picture of the page for a person to look at, but only when the environment names a
    // folder. The result is not checked, so a failed save does not fail a test.
    static void keepGrab(QWidget& page, const QString& name) {
        const QString shots = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            page.grab().save(shots + "/" + name + ".png");
        }
    }
};

TEST_F(BrowseGridsX11GuiTest, TheAlbumsPageShowsSectionsCoversAndAWorkingIndex) {
    AlbumsView page(services());
    showPage(page, "Albums");
    QList<std::int64_t> covered;
    // The database gives out the ids, so the albums that should have covers are found by title.
    for (const Album& album : page.displayedAlbums()) {
        for (const FixtureAlbum& fixture : kAlbums) {
            if (QString::fromUtf8(fixture.title) == album.title && fixture.cover != Cover::none) {
                covered << album.id;
            }
        }
    }
    ASSERT_EQ(covered.size(), 11);
    TileGridView* grid = page.grid();
    // Covers in sight arrive from the tags and the folders.
    ASSERT_TRUE(Polling::until(
        [&] {
            // Looks just at the tiles in sight, so the wait does not depend on covers further down
            // being loaded. Albums without a cover are passed over.
            for (int index : grid->visibleIndices()) {
                const std::int64_t id = page.displayedAlbums().at(index).id;
                if (covered.contains(id) && !grid->hasArtwork(id)) {
                    return false;
                }
            }
            return true;
        },
        10000));
    QStringList letters;
    for (const auto& section : page.sections()) {
        letters << section.letter;
    }
    // "L" is there for "A Love Supreme", which is filed without its leading article, and "#" for
    // "10,000 Days". "É" keeps a section of its own after "Z" instead of joining "E".
    EXPECT_EQ(letters, (QStringList{"#", "A", "B", "C", "D", "H", "K", "L", "Z", "\xc3\x89"}));
    Polling::runFor(300);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("albums-page").isEmpty());
    keepGrab(page, "albums-page");

    // The pointer over a cover shows its play button.
    const QRect hovered = page.tiles()->pictureRect(grid->tileRect(1));
    // Tile 1 is the first one under "A", because the "#" section holds a single album.
    QTest::mouseMove(grid->viewport(), hovered.center());
    Polling::runFor(TileGridView::hoverAnimationMs + 100);
    EXPECT_EQ(grid->hoveredIndex(), 1);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("albums-page-hover").isEmpty());
    // Takes the pointer off the tile before the index strip is tried.
    QTest::mouseMove(grid->viewport(), QPoint(grid->viewport()->width() - 60, 5));

    // Holding the pointer on "K" in the strip jumps there and shows the strip's panel.
    SectionIndexView* index = page.sectionIndex();
    // The strip and the page count differently: "K" is row 10 when "A" is row 0, but section 6 of
    // the page, which has only sections with albums. The button stays down so that the drag state
    // can be checked.
    QTest::mousePress(index, Qt::LeftButton, {}, index->rowCenter(10));
    Polling::runFor(TileGridView::scrollAnimationMs + 150);
    // Holds when the header's top is 0 or negative, that is, when "K" has reached the upper edge
    // or gone past it.
    EXPECT_EQ(grid->headerRect(6).top(), std::min(0, grid->headerRect(6).top()));
    EXPECT_TRUE(index->isDragging());
    EXPECT_FALSE(PrivateXServer::current()->screenshot("albums-page-index-k").isEmpty());
    QTest::mouseRelease(index, Qt::LeftButton, {}, index->rowCenter(10));
    // The scroll bar cannot go past its maximum, so a section close to the end of the page is
    // expected at that maximum instead of its own top.
    EXPECT_EQ(grid->verticalScrollBar()->value(),
              std::min(grid->gridLayout().sectionTop(6), grid->verticalScrollBar()->maximum()));
}

TEST_F(BrowseGridsX11GuiTest, TheArtistsPageShowsInitialsForArtistsWithoutPictures) {
    ArtistsView page(services());
    showPage(page, "Artists");
    Polling::runFor(400); // the artist lookups find nothing offline: the placeholders stay
    ASSERT_EQ(page.displayedArtists().size(), 15);
    // This covers artists whose albums do have covers, such as The Beatles: an album's cover does
    // not count as the artist's picture.
    for (const Artist& artist : page.displayedArtists()) {
        EXPECT_FALSE(page.grid()->hasArtwork(artist.id)) << artist.name.toStdString();
    }
    QStringList letters;
    for (const auto& section : page.sections()) {
        letters << section.letter;
    }
    EXPECT_EQ(letters, (QStringList{"A", "B", "D", "J", "K", "M", "P", "R", "S", "T", "\xc3\x89"}));
    EXPECT_FALSE(PrivateXServer::current()->screenshot("artists-page").isEmpty());
    keepGrab(page, "artists-page");
}

} // namespace
