/*
 * Works the tag editing sheet with real key presses and clicks on generated FLAC files, then
 * compares the sheet, the library database and the tags in the files. A test adds files together
 * with their library rows, opens a sheet over them, edits rows and saves. The save goes on after
 * the click returns, so tests wait for the sheet to close or the save to end before they read
 * results. Identification results are handed straight to the sheet, so those tests need no
 * network.
 */
#include "metadata/views/TrackEditorView.h"

#include "audio/tags/AudioFile.h"
#include "database/TrackDAO.h"
#include "library/AudioMetadataReader.h"
#include "metadata/AudioFingerprintService.h"
#include "metadata/TrackTagSaver.h"
#include "metadata/views/IdentifyCandidateList.h"
#include "metadata/views/IdentifyCandidateRow.h"
#include "metadata/views/TagFieldRow.h"
#include "platform/HttpClient.h"
#include "support/AudioFixtures.h"
#include "support/FixtureFiles.h"
#include "support/MutagenReadBack.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using AudioFixtures::Format;

namespace {

// Only title and confidence vary. The other values differ from the tags the tests write, so an
// applied candidate can be told from what a track had before.
IdentifyResult candidate(const QString& title, double confidence) {
    IdentifyResult r;
    r.title = title;
    r.artist = "Found Artist";
    r.album = "Found Album";
    r.albumArtist = "Found Album Artist";
    r.trackNumber = 7;
    r.discNumber = 2;
    r.year = "2001";
    r.confidence = confidence;
    return r;
}

class TrackEditorViewGuiTest : public ::testing::Test {
protected:
    // Writes the file, reads its tags back and returns the stored row, so the track carries its
    // database id and what the reader found, not merely what was asked for. The name becomes the
    // file name, from which track numbers are detected.
    Track add(const QString& name, const QMap<QString, QString>& tags) {
        AudioFixtures::Spec spec = shortSpec(Format::Flac);
        spec.tags = tags;
        const QString path = makeFile(spec, dir_.path(), name);
        const std::int64_t id = library_.addTrack(*AudioMetadataReader::readMetadata(path));
        return *TrackDAO(library_.db()).getTrack(id);
    }
    // Artist and album are shared, titles and numbers differ, and the third track has an empty
    // genre. The names "01 - Song" to "03 - Song" each carry a number to detect.
    QList<Track> album() {
        QList<Track> tracks;
        for (int n = 1; n <= 3; ++n)
            tracks << add(QString("0%1 - Song").arg(n), {{"TITLE", QString("Song %1").arg(n)},
                                                         {"ARTIST", "Band"},
                                                         {"ALBUM", "Blue"},
                                                         {"GENRE", n == 3 ? "" : "Rock"},
                                                         {"TRACKNUMBER", QString::number(n)}});
        return tracks;
    }
    // Opening again destroys the previous sheet, so references to it end there. The null argument
    // means no identification service.
    TrackEditorView& open(const QList<Track>& tracks) {
        sheet_ = std::make_unique<TrackEditorView>(tracks, library_.db(), nullptr);
        sheet_->show();
        return *sheet_;
    }
    // Sends real keys, because QLineEdit::setText() does not emit textEdited. Selecting everything
    // first makes the text replace the old one; keyClicks() with an empty text would press
    // nothing, hence Backspace.
    void type(TagField field, const QString& text) {
        QLineEdit* edit = sheet_->row(field)->edit();
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }
    // Fits saves that are expected to succeed; a sheet that stays open after a failure would use
    // up the whole time limit.
    bool waitClosed() {
        return QTest::qWaitFor([&] { return !sheet_->isVisible(); }, 30000);
    }

    QTemporaryDir dir_;
    TestLibrary library_;
    // Declared last and so destroyed first, while the library and the files it works on still
    // exist.
    std::unique_ptr<TrackEditorView> sheet_;
};

TEST_F(TrackEditorViewGuiTest, SeveralTracksShowWhatTheyShareAndSaveOnlyWhatWasTouched) {
    TrackEditorView& sheet = open(album());
    EXPECT_EQ(sheet.titleLabel()->text(), "Edit 3 Tracks");
    EXPECT_EQ(sheet.size(), QSize(480, 520));
    // Titles belong to single tracks, so with several tracks the row is not built at all and the
    // lookup gives null.
    EXPECT_EQ(sheet.row(TagField::title), nullptr);
    EXPECT_EQ(sheet.row(TagField::artist)->edit()->text(), "Band");
    EXPECT_EQ(sheet.row(TagField::album)->edit()->text(), "Blue");
    EXPECT_EQ(sheet.row(TagField::trackNumber)->edit()->text(), "");
    // The numbers 1, 2 and 3 differ, so the text stays empty and the placeholder says why; a field
    // that no track has shows its own name instead.
    EXPECT_EQ(sheet.row(TagField::trackNumber)->edit()->placeholderText(), "Multiple Values");
    EXPECT_EQ(sheet.row(TagField::composer)->edit()->placeholderText(), "Composer") << "no track has one";
    EXPECT_EQ(sheet.row(TagField::genre)->edit()->text(), "Rock") << "a track without a genre does not count";
    EXPECT_EQ(sheet.row(TagField::genre)->edit()->placeholderText(), "Genre");
    EXPECT_EQ(sheet.row(TagField::year)->edit()->placeholderText(), "Year");
    EXPECT_EQ(sheet.fileLabel()->text(), "3 files selected");
    // With several tracks Save waits for an edit, unlike the sheet for one track, where it is
    // enabled from the start.
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    EXPECT_FALSE(sheet.row(TagField::genre)->dirtyDot()->isVisible());

    // Typing and deleting again still counts as an edit.
    type(TagField::genre, "J");
    type(TagField::genre, "");
    EXPECT_TRUE(sheet.row(TagField::genre)->dirtyDot()->isVisible());
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    type(TagField::genre, "Jazz");
    // Return in a row saves, just as the Save button does.
    QTest::keyClick(sheet.row(TagField::genre)->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitClosed()) << sheet.statusLabel()->text().toStdString();
    // DISTINCT yields a single line only if all three rows agree. Album and artist are joined in
    // to show that untouched fields kept their values.
    EXPECT_EQ(library_.sqlite3("SELECT DISTINCT genre_name || album_title || artist_name FROM tracks"),
              "JazzBlueBand");
    // The files are checked as well as the library, including the third, which had no genre
    // before.
    for (const Track& track : sheet.state().tracks())
        EXPECT_EQ((*AudioFile::open(track.filePath))->tags().genre, "Jazz");
}

// Fields that no track has are empty, as the tracks agree on them; saving another field must neither
// write them nor take them for edits.
TEST_F(TrackEditorViewGuiTest, FieldsNoTrackHasAreEmptyAndSavingLeavesThemAlone) {
    QList<Track> tracks;
    // "-" marks the track that gets no DATE tag: two years differ and one is absent.
    for (const QString year : {"2001", "2002", "-"}) {
        QMap<QString, QString> tags = {{"TITLE", "Song " + year}, {"ARTIST", "Band"}, {"GENRE", "Rock"}};
        if (year != "-")
            tags.insert("DATE", year);
        tracks << add("bare " + year, tags);
    }
    // Taken before the sheet opens and keyed by path, so each file is later compared with its own
    // earlier state.
    QHash<QString, QStringList> before;
    for (const Track& track : tracks)
        before.insert(track.filePath, MutagenReadBack::lines(track.filePath));
    // In SQL, joining with NULL gives NULL, so each column is turned into '-' first. Four dashes
    // mean four NULLs; an empty string written by mistake would shorten the line.
    const QString absentFields =
        "SELECT ifnull(album_artist_name, '-') || ifnull(track_number, '-') || ifnull(disc_number, '-') "
        "|| ifnull(composer_name, '-') FROM tracks ORDER BY id";
    ASSERT_EQ(library_.sqlite3(absentFields), "----\n----\n----");

    TrackEditorView& sheet = open(tracks);
    for (const auto& [field, label] :
         {std::pair{TagField::albumArtist, "Album Artist"}, std::pair{TagField::trackNumber, "Track #"},
          std::pair{TagField::discNumber, "Disc #"}, std::pair{TagField::composer, "Composer"}}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(sheet.row(field)->edit()->text(), "");
        EXPECT_EQ(sheet.row(field)->edit()->placeholderText(), label);
        EXPECT_FALSE(sheet.row(field)->dirtyDot()->isVisible());
    }
    EXPECT_EQ(sheet.row(TagField::year)->edit()->placeholderText(), "Multiple Values") << "they differ";
    EXPECT_FALSE(sheet.saveButton()->isEnabled());

    type(TagField::genre, "Jazz");
    // Showing the empty rows must not mark them; only the typed field counts.
    EXPECT_EQ(sheet.state().dirtyFields(), QSet<TagField>{TagField::genre});
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitClosed()) << sheet.statusLabel()->text().toStdString();
    EXPECT_EQ(library_.sqlite3("SELECT DISTINCT genre_name FROM tracks"), "Jazz");
    // The same dashes as before the save: no empty text and no zero was stored for the absent
    // fields.
    EXPECT_EQ(library_.sqlite3(absentFields), "----\n----\n----");
    for (const Track& track : tracks) {
        const QStringList after = MutagenReadBack::lines(track.filePath);
        // Needed beside the comparison below, which ignores genre and would also pass for a file
        // that was never written.
        EXPECT_TRUE(after.contains("GENRE=Jazz")) << after.join('\n').toStdString();
        EXPECT_EQ(MutagenReadBack::changedBesidesGenre(before.value(track.filePath), after), "")
            << track.filePath.toStdString();
    }
}

// Only a detection that numbered every track is good news; the others ask the user to act.
TEST_F(TrackEditorViewGuiTest, DetectionStatusIsANoteOnlyWhenEveryTrackGotANumber) {
    // The file names of two tracks, the message expected for them, and whether it is a note in the
    // secondary colour or a warning in red.
    const struct {
        const char* names[2];
        const char* status;
        bool note;
    } cases[] = {
        {{"01 - a", "02 - b"},
         "Track numbers detected from filenames. They will be applied individually on save.",
         true},
        {{"03 - c", "d"}, "Could only detect 1/2 track numbers. Set missing ones manually.", false},
        {{"e", "f"}, "Could not detect track numbers from filenames. Set them manually.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The titles play no part: "03 - c" yields a number and "d" does not, which gives the 1/2
        // in the message.
        TrackEditorView& sheet = open({add(c.names[0], {{"TITLE", "x"}}), add(c.names[1], {{"TITLE", "y"}})});
        QTest::mouseClick(sheet.autoNumberButton(), Qt::LeftButton);
        EXPECT_EQ(sheet.statusLabel()->text(), c.status);
        EXPECT_TRUE(sheet.statusLabel()->isVisible());
        const QColor color = sheet.statusLabel()->palette().color(QPalette::WindowText);
        EXPECT_EQ(color, c.note ? Theme::secondary(sheet.palette()) : Theme::system(Theme::SystemColor::red));
    }
}

TEST_F(TrackEditorViewGuiTest, AutoNumberFillsTheMarkerAndSavesEachNumber) {
    TrackEditorView& sheet = open(album());
    QTest::mouseClick(sheet.autoNumberButton(), Qt::LeftButton);
    // "Auto" is a marker, not a value to store: on save each track gets the number found in its
    // own file name.
    EXPECT_EQ(sheet.row(TagField::trackNumber)->edit()->text(), "Auto");
    EXPECT_EQ(sheet.statusLabel()->text(),
              "Track numbers detected from filenames. They will be applied individually on save.");
    // Filling the row by the button has to count as an edit, just as typing does.
    EXPECT_TRUE(sheet.row(TagField::trackNumber)->dirtyDot()->isVisible());
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitClosed());
    EXPECT_EQ(library_.sqlite3("SELECT track_number FROM tracks ORDER BY id"), "1\n2\n3");
}

TEST_F(TrackEditorViewGuiTest, AFailedFileKeepsTheSheetOpenWithItsText) {
    QList<Track> tracks = album();
    // Removed after its row was stored, so the library still knows the track and only the write to
    // the file can fail.
    QFile::remove(tracks[1].filePath);
    TrackEditorView& sheet = open(tracks);
    type(TagField::composer, "Writer");
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.saveButton()->isEnabled()) << "no second save while one runs";
    // Waits for the save to end rather than for the sheet to close, since it is meant to stay open
    // here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isSaving(); }, 30000));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.statusLabel()->text(),
              "\"Song 2\" not written: The file does not exist; the library keeps the file's value.");
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    // Tracks 1 and 3 are stored although track 2 failed: one failure does not stop the rest, and
    // the library takes a value only where the file took it.
    EXPECT_EQ(library_.sqlite3("SELECT ifnull(composer_name, '-') FROM tracks ORDER BY id"),
              "Writer\n-\nWriter");
}

TEST_F(TrackEditorViewGuiTest, CancelDuringTheWritesClosesAtOnceAndTheWritesGoOn) {
    const QList<Track> tracks = album();
    TrackEditorView& sheet = open(tracks);
    type(TagField::genre, "Jazz");
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    // Fetched while the sheet still exists. A QPointer turns null when the saver deletes itself,
    // which is how its end is noticed below.
    const QPointer<TrackTagSaver> saver = sheet.saver();
    ASSERT_NE(saver, nullptr);
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    // Destroys the sheet in the middle of the save; the reference "sheet" must not be used after
    // this.
    sheet_.reset();
    // The save runs on without the sheet to its end, where it deletes itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return saver.isNull(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(tracks.begin(), tracks.end(), [](const Track& t) {
                return (*AudioFile::open(t.filePath))->tags().genre == "Jazz";
            });
        },
        30000));
    // The single line "Jazz" appears only once no row holds another genre, so the query is
    // repeated until all three are updated.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return library_.sqlite3("SELECT DISTINCT genre_name FROM tracks") == "Jazz"; }, 30000))
        << library_.sqlite3("SELECT DISTINCT genre_name FROM tracks").toStdString();
}

TEST_F(TrackEditorViewGuiTest, OneTrackShowsEveryFieldAndEscapeSavesNothing) {
    const Track track = add("one", {{"TITLE", "Only"}, {"ALBUM", "Blue"}});
    TrackEditorView& sheet = open({track});
    EXPECT_EQ(sheet.titleLabel()->text(), "Edit Track Info");
    // Taller than the 520 used for several tracks, which have no title row.
    EXPECT_EQ(sheet.size(), QSize(480, 600));
    EXPECT_EQ(sheet.row(TagField::title)->edit()->text(), "Only");
    EXPECT_EQ(sheet.row(TagField::artist)->edit()->placeholderText(), "Artist");
    EXPECT_EQ(sheet.row(TagField::composer)->edit()->placeholderText(), "Composer");
    EXPECT_EQ(sheet.fileLabel()->text(), track.filePath);
    EXPECT_EQ(sheet.autoNumberButton(), nullptr);
    // Enabled although nothing has been edited yet.
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    // Taken before the edit, so any change that Escape let through to the library would show in
    // the comparison.
    const QString before = library_.libraryDump();
    type(TagField::title, "Changed");
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(library_.libraryDump(), before);
}

TEST_F(TrackEditorViewGuiTest, IdentificationAppliesOneSureCandidateAndListsTheRest) {
    const Track track = add("one", {{"TITLE", "Only"}, {"TRACKNUMBER", "4"}});
    TrackEditorView& sheet = open({track});
    // A single candidate above 0.9 is applied without asking, so the list stays hidden.
    sheet.handleIdentifyResults(QList<IdentifyResult>{candidate("Sure", 0.95)});
    EXPECT_FALSE(sheet.candidateList()->isVisible());
    EXPECT_EQ(sheet.row(TagField::title)->edit()->text(), "Sure");
    EXPECT_EQ(sheet.row(TagField::trackNumber)->edit()->text(), "7");
    // candidate() sets seven tag values, yet nine fields are marked: applying also marks fields
    // the candidate leaves without a value.
    EXPECT_EQ(sheet.state().dirtyFields().size(), 9);

    sheet.handleIdentifyResults(QList<IdentifyResult>{candidate("Edge", 0.9)});
    EXPECT_TRUE(sheet.candidateList()->isVisible());
    EXPECT_EQ(sheet.row(TagField::title)->edit()->text(), "Sure") << "exactly 0.9 waits for a click";

    QList<IdentifyResult> eight;
    for (int n = 0; n < 8; ++n)
        eight << candidate(QString("C%1").arg(n), 0.874);
    sheet.handleIdentifyResults(eight);
    // Two rows take 104 pixels further down, or 52 each. Eight at that rate would need 416, but
    // the area stops at 200 and scrolls.
    EXPECT_EQ(sheet.candidateList()->scrollArea()->height(), 200);
    sheet.handleIdentifyResults(QList<IdentifyResult>{candidate("A", 0.874), candidate("B", 0.7)});
    EXPECT_EQ(sheet.candidateList()->scrollArea()->height(), 104);
    // The event loop has not run since the eight candidates were shown, so their rows must already
    // have left the list; rows merely waiting for deleteLater() would still be found.
    const auto rows = sheet.candidateList()->findChildren<IdentifyCandidateRow*>();
    ASSERT_EQ(rows.size(), 2);
    // 0.874 is 87.4 percent and shows as a whole number. At 87 the label is amber, at 70 it is
    // red.
    EXPECT_EQ(rows[0]->confidenceLabel()->text(), "87%");
    EXPECT_EQ(rows[0]->confidenceLabel()->palette().color(QPalette::WindowText), Theme::amber());
    EXPECT_EQ(rows[1]->confidenceLabel()->text(), "70%");
    EXPECT_EQ(rows[1]->confidenceLabel()->palette().color(QPalette::WindowText),
              Theme::system(Theme::SystemColor::red));
    // A click is enough to apply even a weak candidate, and it puts the list away.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(sheet.row(TagField::title)->edit()->text(), "B");
    EXPECT_FALSE(sheet.candidateList()->isVisible());

    // An absent result, as opposed to a list of candidates, stands for a failed identification and
    // brings up the message.
    sheet.handleIdentifyResults(std::nullopt);
    EXPECT_EQ(sheet.identifyErrorLabel()->text(), "Could not identify this track. Try searching manually.");
}

// Identify with no AcoustID key set says which line to add to which file, where the file lives,
// and where a key is given; nothing is sent.
TEST_F(TrackEditorViewGuiTest, IdentifyWithoutAKeyNamesTheKeyTheFileAndWhereToGetOne) {
    // Set up before the service, so that no key configured on the machine running the test is
    // picked up.
    TempHome home;
    const Track track = add("one", {{"TITLE", "Only"}});
    AudioFingerprintService identifier(HttpClient::shared());
    // Built here because open() passes no identification service, and this test needs the Identify
    // button.
    sheet_ = std::make_unique<TrackEditorView>(QList<Track>{track}, library_.db(), &identifier);
    sheet_->show();
    ASSERT_TRUE(sheet_->identifyButton());
    QTest::mouseClick(sheet_->identifyButton(), Qt::LeftButton);
    QLabel* message = sheet_->identifyErrorLabel();
    EXPECT_TRUE(message->isVisible());
    // Plain text keeps Qt from reading anything in the message as markup, so the quotes and the
    // path appear as written.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    // Swaps the home directory for "~": with a home of /tmp/h and a configuration folder of
    // /tmp/h/.config, the shown path starts with ~/.config.
    const QString shownFile = "~" + home.configHome().mid(home.path().size()) + "/Velmora/services.conf";
    EXPECT_EQ(message->text(), AudioFingerprintService::missingKeyMessage());
    // Comparing with missingKeyMessage() alone would accept any wording; these parts pin down what
    // the user has to be told.
    for (const QString& part :
         {QString("\"acoustid.key = "), shownFile, QString("https://acoustid.org/new-application")}) {
        EXPECT_TRUE(message->text().contains(part))
            << part.toStdString() << " in " << message->text().toStdString();
    }
    EXPECT_TRUE(sheet_->identifyButton()->isVisible()) << "nothing started";
}

} // namespace
