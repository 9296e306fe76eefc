// The search pop-up, the results page and the smart-playlist editor on a real X screen, for a look
// at them: typing in the toolbar field, Return, and the editor's sheet over the window.
#include "app/WindowFixture.h"

#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "metadata/ArtworkManager.h"
#include "playlists/SearchManager.h"
#include "playlists/views/SearchDropdownView.h"
#include "playlists/views/SearchResultsView.h"
#include "playlists/views/SmartPlaylistEditorView.h"
#include "support/PrivateXServer.h"
#include "ui/SearchTextField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Album and artist pictures drawn on the spot; tracks have none.
class DrawnArtwork : public ArtworkManager {
public:
    using ArtworkManager::ArtworkManager;
    // Tracks answer with an error, so whatever picture appears comes from the album or artist
    // calls.
    void loadTrackArtwork(const Track&, Completion completion) override { later(completion, ArtworkError{}); }
    void loadAlbumArtwork(const QString& title, const std::optional<QString>&,
                          Completion completion) override {
        later(completion, picture(title));
    }
    void loadArtistArtwork(const QString& name, Completion completion) override {
        later(completion, picture(name));
    }

private:
    // The seed decides the colors, so one name has the same picture wherever it is shown. The
    // gradient fills the whole image, which matters because a new QImage starts with undefined
    // pixels.
    static QImage picture(const QString& seed) {
        QImage image(200, 200, QImage::Format_RGB32);
        QPainter painter(&image);
        // The hash is reduced to a hue from 0 to 359, and the second color lies 60 degrees
        // further, wrapping round: 330 gives 30.
        const int hue = int(qHash(seed) % 360);
        QLinearGradient gradient(0, 0, 200, 200);
        gradient.setColorAt(0, QColor::fromHsv(hue, 160, 230));
        gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 120));
        painter.fillRect(image.rect(), gradient);
        return image;
    }
    // Queues the answer on the application's event loop, so the completion runs after the load
    // call has returned. Both values are captured by copy because the arguments are gone by then.
    static void later(const Completion& completion, const ArtworkResult& result) {
        QMetaObject::invokeMethod(
            qApp, [completion, result] { completion(result); }, Qt::QueuedConnection);
    }
};

void addTrack(WindowFixture& f, const QString& title, const QString& artist, const QString& album,
              double seconds) {
    AudioMetadata m = TestLibrary::metadata(title, title);
    m.artist = artist;
    m.album = album;
    m.duration = seconds;
    f.library.addTrack(m);
}

} // namespace

// One long walk in which each step starts from the screen the last one left. The screenshots are
// for a person to look at; the test itself only checks that each is not empty.
TEST(SearchViewsX11GuiTest, ThePopUpResultsPageAndSmartEditorOnScreen) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    WindowFixture f;
    f.library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)",
                          {f.dir.filePath("music")});
    const QStringList albums{"Blue Train", "Kind of Blue", "Blue Lines", "Blues for Allah", "Blue Monday"};
    const QStringList artists{"Blue Note Quintet", "The Blue Nile", "Bluesmen United"};
    // Every title, album and artist contains "blue", so one query fills all parts of the results.
    // For i = 7 the track is "Blue song 8" by "The Blue Nile" on "Blue Lines", 269 seconds long.
    for (int i = 0; i < 12; ++i) {
        addTrack(f, QString("Blue song %1").arg(i + 1), artists[i % artists.size()],
                 albums[i % albums.size()], 150 + 17 * i);
    }
    // Fills the stored track counts of albums and artists from the tracks themselves, so it has to
    // come after the loop that adds them.
    f.library.db().execute(
        "UPDATE albums SET track_count = (SELECT COUNT(*) FROM tracks t WHERE t.album_id = albums.id)");
    f.library.db().execute(
        "UPDATE artists SET track_count = (SELECT COUNT(*) FROM tracks t WHERE t.artist_id = artists.id)");
    // Declared before the window, so it outlives the window that uses it through `services`.
    DrawnArtwork artwork(f.library.db());
    AppServices services = f.services();
    services.artwork = &artwork;
    MainWindow window(services);
    window.resize(1200, 780);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    Polling::runFor(300);
    ContentView* view = window.contentView();
    ASSERT_EQ(view->face(), ContentView::Face::mainLayout);

    SearchTextField* field = view->mainLayout()->searchField();
    field->setFocus();
    QTest::keyClicks(field, "blue");
    // The search answers asynchronously: the wait covers the results, and the fixed delay after it
    // gives the pop-up time to be drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->searchManager().searchResults().isEmpty(); }, 10000));
    Polling::runFor(400);
    EXPECT_TRUE(view->searchDropdown()->isVisible());
    // The pop-up must leave the keyboard focus in the field, or typing on would go astray.
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("search-pop-up").isEmpty());

    QTest::keyClick(field, Qt::Key_Return);
    Polling::runFor(600);
    EXPECT_FALSE(view->searchDropdown()->isVisible());
    EXPECT_FALSE(PrivateXServer::current()->screenshot("search-results-page").isEmpty());
    auto* page = qobject_cast<SearchResultsView*>(view->mainLayout()->detailColumn()->topPage());
    ASSERT_NE(page, nullptr);
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    Polling::runFor(600);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("search-results-page-grids").isEmpty());

    // The field is typed into further, and with "zzz" in the query nothing in the library matches.
    QTest::keyClicks(field, " zzz");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->searchManager().searchResults().isEmpty(); }, 10000));
    Polling::runFor(300);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("search-pop-up-no-results").isEmpty());

    // The callback is empty because this sheet is never saved; it is closed with reject() below.
    auto* editor = SmartPlaylistEditorView::present(&window, f.library.db(), std::nullopt, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->findChild<QLineEdit*>("nameField")->setText("Long blue songs");
    editor->findChild<QToolButton*>("addRuleButton")->click();
    QList<QComboBox*> fields = editor->findChildren<QComboBox*>("fieldPicker");
    ASSERT_EQ(fields.size(), 2);
    fields[1]->setCurrentIndex(fields[1]->findText("Date Added"));
    editor->findChild<QToolButton*>("addRuleButton")->click();
    // The list is fetched again because each added rule brings another picker. Row 2 is set to
    // "Date Added" and row 3 to "Is Favorite", so three kinds of value editor are in the picture.
    fields = editor->findChildren<QComboBox*>("fieldPicker");
    fields[2]->setCurrentIndex(fields[2]->findText("Is Favorite"));
    // The "Date Added" row has a valueField too, so the first one is picked, which belongs to the
    // artist rule.
    QTest::keyClicks(editor->findChildren<QLineEdit*>("valueField").first(), "Blue");
    editor->findChild<QCheckBox*>("limitCheck")->click();
    // Waits for the count so that the picture shows the final number.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isCounting(); }, 10000));
    Polling::runFor(300);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("smart-playlist-editor").isEmpty());
    editor->reject();
    Polling::runFor(100);
}
