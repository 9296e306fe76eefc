// The track editor on a real X screen, opened from the songs page: a genre typed for three selected
// tracks reaches the library, the page and the three files; an identification against a local
// stand-in of AcoustID lists its candidates and fills the fields from the one clicked.
#include "app/tables/TrackMenuEntry.h"
#include "app/tables/TrackTableView.h"
#include "database/TrackDAO.h"
#include "library/AudioMetadataReader.h"
#include "metadata/views/IdentifyCandidateList.h"
#include "metadata/views/IdentifyCandidateRow.h"
#include "metadata/views/TagFieldRow.h"
#include "metadata/views/TrackEditorView.h"
#include "support/AudioFixtures.h"
#include "support/FixtureFiles.h"
#include "support/LocalHttpServer.h"
#include "support/PrivateXServer.h"
#include "views/library/LibraryPageFixture.h"
#include "views/library/SongsPager.h"
#include "views/library/SongsView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Opens the track editor, works its fields with real key and mouse events, and follows the result
// outward. One test saves a genre for several tracks and checks database, files and songs page;
// the other fills the fields from an identification and stops short of saving. The editor is a
// top-level window, so it is looked for among the application's visible ones, polling until one
// appears; null means none came up in time. Files and library rows are made together from the same
// tags, so both sides start out equal.
TrackEditorView* openSheet() {
    TrackEditorView* found = nullptr;
    Polling::until([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* sheet = qobject_cast<TrackEditorView*>(widget); sheet && sheet->isVisible())
                found = sheet;
        }
        return found != nullptr;
    });
    return found;
}

// Asks ffprobe, so the check does not rely on the application's own tag reader. The output options
// leave just the bare value and trimmed() takes off the line end. A file without a genre gives an
// empty string.
QString probedGenre(const QString& file) {
    QString out;
    AudioFixtures::run("ffprobe",
                       {"-v", "error", "-show_entries", "format_tags=GENRE", "-of",
                        "default=noprint_wrappers=1:nokey=1", file},
                       &out);
    return out.trimmed();
}

class TagEditorX11GuiTest : public LibraryPageFixture {
protected:
    QStringList addAlbum() {
        const QString folder = dir.path() + "/Album";
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(QDir().mkpath(folder));
        QStringList files;
        for (int n = 1; n <= 3; ++n) {
            AudioFixtures::Spec spec = shortSpec(AudioFixtures::Format::Flac);
            spec.tags = {{"TITLE", QString("Song %1").arg(n)},
                         {"ARTIST", "Band"},
                         {"ALBUM", "Blue"},
                         {"GENRE", "Rock"},
                         {"TRACKNUMBER", QString::number(n)}};
            files << makeFile(spec, folder, QString("0%1 Song").arg(n));
            // The row is read from the finished file, so the library starts with the file's own
            // tags, genre Rock included.
            library.addTrack(*AudioMetadataReader::readMetadata(files.last()));
        }
        return files;
    }
};

TEST_F(TagEditorX11GuiTest, AGenreTypedForThreeTracksReachesTheLibraryThePageAndTheFiles) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QStringList files = addAlbum();
    SongsView page(services());
    page.resize(900, 600);
    page.show();
    ASSERT_TRUE(Polling::until([&] { return page.table()->displayedTracks().size() == 3; }));
    page.table()->selectAll();
    // Asked for row 0, but with every row selected it stands for the whole selection. The entry
    // title "Edit 3 Tracks..." looked for below confirms that the menu counts all three.
    const QList<Track> tracks = page.table()->menuTracks(0);
    std::optional<TrackMenuEntry> edit;
    for (const TrackMenuEntry& entry : page.table()->contextMenuEntries(0))
        if (entry.title == "Edit 3 Tracks...")
            edit = entry;
    ASSERT_TRUE(edit);
    page.table()->performMenuEntry(*edit, tracks);
    TrackEditorView* sheet = openSheet();
    ASSERT_TRUE(sheet);
    QLineEdit* genre = sheet->row(TagField::genre)->edit();
    genre->setFocus();
    // Selecting the old content first makes the typed text replace it instead of being added to
    // it.
    genre->selectAll();
    QTest::keyClicks(genre, "Jazz");
    Polling::runFor(100);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("tag-editor-several-tracks").isEmpty());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // openSheet() returns at once while the sheet is still open. Once it has closed, the call
    // waits out its own polling time before giving null, so this step takes at least that long.
    ASSERT_TRUE(Polling::until([&] { return openSheet() == nullptr; }, 30000));
    // DISTINCT leaves a single line only when all tracks agree; a track still in Rock would add a
    // second value.
    EXPECT_EQ(library.sqlite3("SELECT DISTINCT genre_name FROM tracks"), "Jazz");
    for (const QString& file : files)
        EXPECT_EQ(probedGenre(file), "Jazz") << file.toStdString();
    ASSERT_TRUE(Polling::until([&] {
        const QList<Track> shown = page.table()->displayedTracks();
        return std::all_of(shown.begin(), shown.end(), [](const Track& t) { return t.genreName == "Jazz"; });
    }));
}

TEST_F(TagEditorX11GuiTest, AnIdentificationListsItsCandidatesAndTheClickedOneFillsTheFields) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    LocalHttpServer acoustid;
    ASSERT_TRUE(acoustid.start());
    LocalHttpServer::Response answer;
    // One recording at a score of 0.82 with two release groups, an album and a compilation. Each
    // group becomes a candidate, hence the two rows expected below. Only the album has a year and
    // a track position.
    answer.body = R"({"status":"ok","results":[{"score":0.82,"recordings":[
        {"title":"Found Song","artists":[{"name":"Found Band"}],
         "releasegroups":[{"title":"Found Album","artists":[{"name":"Found Band"}],
                           "releases":[{"date":{"year":1999},"mediums":[{"position":1,"tracks":[{"position":4}]}]}]},
                          {"title":"Best Of","secondarytypes":["Compilation"]}]}]}]})";
    acoustid.setResponse("POST", "/v2/lookup", answer);
    // The service address is read from this configuration file, so it is written and closed before
    // the editor is opened. The address comes from the running server.
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Velmora";
    ASSERT_TRUE(QDir().mkpath(config));
    QFile conf(config + "/services.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(
        QString("acoustid.baseUrl = %1\nacoustid.key = Ab3dE6gH9j\n").arg(acoustid.baseUrl()).toUtf8());
    conf.close();

    addAlbum();
    QWidget window;
    window.resize(900, 600);
    window.show();
    TrackEditorView::present(&window, {TrackDAO(library.db()).getAllTracks().first()}, library.db());
    TrackEditorView* sheet = openSheet();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->identifyButton(), Qt::LeftButton);
    // Identifying takes several steps, hence the long limit. If no list appears, the message
    // carries the sheet's own error text.
    ASSERT_TRUE(Polling::until([&] { return sheet->candidateList()->isVisible(); }, 60000))
        << sheet->identifyErrorLabel()->text().toStdString();
    Polling::runFor(100);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("tag-editor-candidates").isEmpty());
    const auto rows = sheet->candidateList()->findChildren<IdentifyCandidateRow*>();
    // Asserted before the rows are indexed. The second row, the compilation, is expected at 73%,
    // below the 0.82 in the answer.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]->confidenceLabel()->text(), "73%");
    QTest::mouseClick(rows[0], Qt::LeftButton);
    // Read straight after the click with no polling, so the fields have to be filled within the
    // click's own handling. Year 1999 and track 4 come from the release nested in the album's
    // group.
    EXPECT_EQ(sheet->row(TagField::title)->edit()->text(), "Found Song");
    EXPECT_EQ(sheet->row(TagField::album)->edit()->text(), "Found Album");
    EXPECT_EQ(sheet->row(TagField::trackNumber)->edit()->text(), "4");
    EXPECT_EQ(sheet->row(TagField::year)->edit()->text(), "1999");
    QTest::keyClick(sheet, Qt::Key_Escape);
}

} // namespace
