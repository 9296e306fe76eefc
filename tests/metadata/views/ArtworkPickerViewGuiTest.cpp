/*
 * Drives the artwork picker through its window manager, with a test server, a test library and a
 * real folder on disk, and checks both the panel and the picture left beside the tracks. The
 * fixture stages one album with canned search answers; a test replaces an answer before opening
 * the picker, because opening already starts a search. The tests then share one path: open, wait
 * for the search to end, select or add a picture, apply. Searches, added pictures and saves finish
 * asynchronously, so their outcome is polled while the event loop runs.
 */
#include "metadata/views/ArtworkPickerWindowManager.h"

#include "database/AlbumDAO.h"
#include "database/TrackDAO.h"
#include "metadata/ArtworkManager.h"
#include "metadata/ArtworkWebFixture.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QListView>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

namespace {

class ArtworkPickerViewGuiTest : public ArtworkWebFixture {
protected:
    // Parent of the picker panel, so it has to outlive it: TearDown closes the picker and drops
    // the manager while this window still exists.
    QMainWindow mainWindow;
    std::unique_ptr<ArtworkPickerWindowManager> pickers;
    // Directory of the album's track. Local covers are put here before a search, and "cover.jpg"
    // is expected here after a save.
    QString folder;

    // The base SetUp has to run first, since the library, manager, spacer, home and server used
    // below belong to that fixture.
    void SetUp() override {
        ArtworkWebFixture::SetUp();
        mainWindow.setGeometry(100, 100, 1000, 800);
        mainWindow.show();
        pickers = std::make_unique<ArtworkPickerWindowManager>(
            ArtworkPickerView::Dependencies{&library.db(), manager.get(), spacer.get()});
        folder = home.workDir() + "/Chosen";
        addTrack(folder + "/01.flac", "Chosen", "Band");
        // An empty release list leaves the iTunes answer as the one source of web hits, which
        // keeps the expected counts small.
        answer("/mb/ws/2/release/", R"({"releases":[]})");
        // The picture address is built from the server's own base URL, so downloads stay with the
        // test server. Album and artist together make the label "Chosen — Band".
        answer("/itunes/search", R"({"results":[{"artworkUrl100":")" + server.baseUrl().toUtf8() +
                                     R"(/it/100x100.png","collectionName":"Chosen","artistName":"Band"}]})");
        // The hit names 100x100.png, but the picture is served under 300x300.png; the closing test
        // below serves a full picture under 1000x1000.png in the same way.
        answer("/it/300x300.png", png(300, 300), "image/png");
    }
    void TearDown() override {
        pickers->closePicker();
        // Lets the event loop handle what the close left pending while the manager and the
        // fixture's objects are still there.
        Polling::runFor(50);
        pickers.reset();
        ArtworkWebFixture::TearDown();
    }

    // Creates the folder and the database row but no audio file. A failed ASSERT leaves only this
    // helper, not the calling test.
    void addTrack(const QString& path, const QString& album, const QString& artist) {
        AudioMetadata m = TestLibrary::metadata(QFileInfo(path).completeBaseName(), "Song");
        m.filePath = path;
        m.album = album;
        m.artist = artist;
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(TrackDAO(library.db()).insertTrack(m));
    }

    // Looks the album up afresh on each call; when nothing matches, value(0) gives a default Album
    // instead of reading past the end.
    Album album() { return AlbumDAO(library.db()).searchAlbums("Chosen", 5).value(0); }

    // The returned view belongs to the current picker, so the pointer is of no use once that
    // picker is closed or another is opened.
    ArtworkPickerView* open(const Album& a) {
        pickers->showPicker(a, &mainWindow);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pickers->window()));
        return pickers->view();
    }

    // Needs a search that has already begun, as an idle view counts as finished at once. A null
    // view runs into the time limit and gives false.
    bool waitForResults(ArtworkPickerView* view) {
        return Polling::until([&] { return view && !view->isSearching(); }, 15000);
    }

    // Keeps the view's own order, so value(0) tells which picture comes first; tests that don't
    // care about order sort or count.
    static QStringList labels(const ArtworkPickerView* view) {
        QStringList out;
        for (const auto& o : view->results()) {
            out << rawValue(o.source) + ":" + o.label;
        }
        return out;
    }
};

} // namespace

TEST_F(ArtworkPickerViewGuiTest, OnePanelCentredOnTheMainWindowSearchingTheAlbum) {
    // Must be on disk before the picker opens, as the first search is expected to list it.
    QImage(500, 500, QImage::Format_RGB32).save(folder + "/cover.png");
    const Album a = album();
    ArtworkPickerView* view = open(a);
    QWidget* panel = pickers->window();
    EXPECT_EQ(panel->windowTitle(), "Choose Artwork \u2014 Chosen");
    EXPECT_EQ(panel->size(), QSize(680, 580));
    EXPECT_EQ(panel->minimumSize(), QSize(500, 400));
    EXPECT_EQ(panel->parentWidget(), &mainWindow);
    // manhattanLength() adds both offsets: 25 pixels across and 15 down make 40 and pass, one more
    // fails. The slack allows for frames and rounding.
    EXPECT_LE((panel->frameGeometry().center() - mainWindow.frameGeometry().center()).manhattanLength(), 40);
    EXPECT_EQ(view->searchText(), "Band Chosen");
    EXPECT_EQ(view->resultsState(), "searching");
    ASSERT_TRUE(waitForResults(view));
    EXPECT_EQ(view->resultsState(), "grid");
    QStringList found = labels(view);
    // Sorted so that the check does not depend on which source delivered first.
    found.sort();
    EXPECT_EQ(found, QStringList({"Local:cover.png", "iTunes:Chosen \u2014 Band"}));
    EXPECT_FALSE(view->applyButton()->isEnabled());

    // Another picker closes this one, also for the same album.
    QPointer<QWidget> first = panel;
    open(a);
    Polling::runFor(50);
    // The old panel may be hidden or already deleted; QPointer turns null on deletion, so both
    // cases are accepted.
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_NE(pickers->window(), first.data());
}

TEST_F(ArtworkPickerViewGuiTest, TheResultsAreaShowsNothingFoundTheNetworkErrorAndThePrompt) {
    answer("/itunes/search", R"({"results":[]})");
    ArtworkPickerView* view = open(album());
    ASSERT_TRUE(waitForResults(view));
    EXPECT_EQ(view->resultsState(), "empty");
    // Clearing the text changes the state at once, with no search and no waiting.
    view->setSearchText("");
    EXPECT_EQ(view->resultsState(), "prompt");
    view->performSearch();
    EXPECT_FALSE(view->isSearching()) << "an empty text searches nothing";
    view->setSearchText("Band Chosen");
    // With the server down the request fails. No results come back, just as in the "empty" case,
    // yet the two must show different states.
    server.stop();
    view->performSearch();
    // Read before the event loop runs again, so performSearch() has to set this state itself,
    // before any failure can arrive.
    EXPECT_EQ(view->resultsState(), "searching");
    ASSERT_TRUE(waitForResults(view));
    EXPECT_EQ(view->resultsState(), "networkError");
}

TEST_F(ArtworkPickerViewGuiTest, PastedAndDroppedPicturesComeFirstSelected) {
    ArtworkPickerView* view = open(album());
    ASSERT_TRUE(waitForResults(view));
    QImage pasted(640, 480, QImage::Format_RGB32);
    // A QImage made from a size has undefined pixels, so it is filled first.
    pasted.fill(Qt::magenta);
    QApplication::clipboard()->setImage(pasted);
    view->pasteFromClipboard();
    ASSERT_TRUE(Polling::until([&] { return labels(view).value(0) == "File:Pasted Image"; }));
    EXPECT_EQ(view->selectedOption()->label, "Pasted Image");
    EXPECT_EQ(view->selectedOption()->dimensions, QString("640x480"));
    EXPECT_TRUE(view->applyButton()->isEnabled());

    const QString file = home.workDir() + "/scan.png";
    ASSERT_TRUE(QImage(300, 200, QImage::Format_RGB32).save(file));
    QMimeData data;
    // One real file and one that does not exist: the missing one must neither add an entry nor
    // stop the other. The events keep only a pointer to this data, so it has to outlive them.
    data.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(home.workDir() + "/missing.png")});
    // Qt hands a drop only to the widget that took the drag's entry.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    ASSERT_TRUE(Polling::until([&] { return labels(view).value(0) == "File:scan.png"; })) << labels(view).join(", ").toStdString();
    EXPECT_EQ(view->selectedOption()->label, "scan.png");
    EXPECT_EQ(view->selectedOption()->dimensions, QString("300x200"));
    // One iTunes hit, the pasted image and scan.png make three; missing.png added nothing.
    EXPECT_EQ(labels(view).size(), 3);
}

TEST_F(ArtworkPickerViewGuiTest, AnEditedTextAddsASecondSearchMergedWithoutRepeats) {
    QImage(50, 50, QImage::Format_RGB32).save(folder + "/cover.png");
    ArtworkPickerView* view = open(album());
    ASSERT_TRUE(waitForResults(view));
    // Forgets the first search, so the terms gathered below come from the second alone; the
    // answers are then set again.
    server.clear();
    answer("/mb/ws/2/release/", R"({"releases":[]})");
    // Both search terms get these same two hits, so each hit arrives twice.
    answer("/itunes/search", R"({"results":[
        {"artworkUrl100":"http://it.test/100x100.png","collectionName":"Chosen","artistName":"Band"},
        {"artworkUrl100":"http://it.test/b/100x100.png","collectionName":"Chosen Live","artistName":"Band"}]})");
    view->setSearchText("Chosen Live");
    view->performSearch();
    ASSERT_TRUE(waitForResults(view));
    QStringList terms;
    for (const auto& r : server.requests()) {
        if (r.path() == "/itunes/search") {
            terms << r.query("term");
        }
    }
    // The album's own text is still searched, ahead of the edited one.
    EXPECT_EQ(terms, QStringList({"Band Chosen", "Chosen Live"}));
    QStringList found = labels(view);
    // Two terms with two hits each give four web results, merged to two; the local cover makes
    // three.
    EXPECT_EQ(found.size(), 3) << found.join(", ").toStdString();
    EXPECT_EQ(found.count("iTunes:Chosen \u2014 Band"), 1);
    EXPECT_EQ(found.count("iTunes:Chosen Live \u2014 Band"), 1);
    EXPECT_EQ(found.count("Local:cover.png"), 1);
}

TEST_F(ArtworkPickerViewGuiTest, ApplySavesAndClosesAndStaysOpenWhenNothingCouldBeStored) {
    // The hit is listed, but nothing is served under /gone/, so its full picture can't be fetched.
    answer("/itunes/search", R"({"results":[{"artworkUrl100":")" + server.baseUrl().toUtf8() +
                                 R"(/gone/100x100.png","collectionName":"Gone","artistName":"Band"}]})");
    ArtworkPickerView* view = open(album());
    ASSERT_TRUE(waitForResults(view));
    ASSERT_EQ(view->results().size(), 1);

    // The full picture cannot be downloaded: the picker stays as it was.
    view->selectOption(view->results().first().id);
    view->applySelection();
    // Saving is flagged inside applySelection(), before the event loop runs, and the disabled
    // button prevents a second save meanwhile.
    EXPECT_TRUE(view->isSaving());
    EXPECT_FALSE(view->applyButton()->isEnabled());
    ASSERT_TRUE(Polling::until([&] { return !view->isSaving(); }, 10000));
    EXPECT_TRUE(view->applyButton()->isEnabled());
    EXPECT_TRUE(pickers->window()->isVisible());

    // Folder and file read-only: nothing is written, which the picker says.
    QImage pasted(64, 64, QImage::Format_RGB32);
    pasted.fill(Qt::yellow);
    QApplication::clipboard()->setImage(pasted);
    view->pasteFromClipboard();
    ASSERT_TRUE(Polling::until([&] { return view->selectedOption() && view->selectedOption()->label == "Pasted Image"; }));
    QFile track(folder + "/01.flac");
    // Gives the track a file whose content is not audio; with the folder closed to writing as
    // well, the picture has nowhere to go.
    ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    track.write("not audio");
    track.close();
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    view->applySelection();
    // The save must be over before the folder's mode is restored, or a late write could still
    // succeed.
    ASSERT_TRUE(Polling::until([&] { return !view->isSaving(); }, 10000));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(view->statusText(), ArtworkPickerView::saveFailedText);
    EXPECT_TRUE(pickers->window()->isVisible());
    EXPECT_TRUE(view->applyButton()->isEnabled());

    // A writable folder: "cover.jpg" is written and the picker closes.
    QPointer<QWidget> panel = pickers->window();
    // Nothing is selected again: the failed save kept the pasted image as the choice.
    view->applySelection();
    ASSERT_TRUE(Polling::until([&] { return panel.isNull() || !panel->isVisible(); }, 10000));
    EXPECT_EQ(QImage(folder + "/cover.jpg").size(), QSize(64, 64));
    EXPECT_EQ(pickers->window(), nullptr);
}

TEST_F(ArtworkPickerViewGuiTest, ClosingDuringApplyLeavesTheSaveToFinishAlone) {
    answer("/itunes/search", R"({"results":[{"artworkUrl100":")" + server.baseUrl().toUtf8() +
                                 R"(/slow/100x100.png","collectionName":"Slow","artistName":"Band"}]})");
    // Held back so that the picker is closed before the picture arrives.
    answer("/slow/1000x1000.png", png(900, 900), "image/png", 1200);
    ArtworkPickerView* view = open(album());
    ASSERT_TRUE(waitForResults(view));
    ASSERT_EQ(view->results().size(), 1);
    view->selectOption(view->results().first().id);
    view->applySelection();
    // Follows applySelection() with no turn of the event loop between, so the save is still under
    // way. The view must not be used from here on.
    pickers->closePicker();
    Polling::runFor(100);
    // The answer comes to a picker that is gone; the album still gets its picture.
    ASSERT_TRUE(Polling::until([&] { return QFileInfo::exists(folder + "/cover.jpg"); }, 10000));
    // The file may exist before it is complete, so the save gets a little longer before the
    // picture is read.
    Polling::runFor(200);
    EXPECT_EQ(QImage(folder + "/cover.jpg").size(), QSize(900, 900));
}

// With no network the picker still takes a picture of one's own from a file: "Choose File…" adds it
// first and selected, a file that is no picture is said so, and Apply writes the chosen scan (scaled
// as a pasted picture is) beside the tracks.
TEST_F(ArtworkPickerViewGuiTest, ChooseFileAddsAPictureFileAndApplyWritesIt) {
    ArtworkPickerView* view = open(album());
    ASSERT_TRUE(waitForResults(view));
    QPushButton* button = view->chooseFileButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8("Choose File\u2026"));
    EXPECT_EQ(button->accessibleName(), "Choose File");
    EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0) << "reachable by keyboard";

    const QString notPicture = home.workDir() + "/notes.png";
    // Text under a .png name: the refusal has to come from the content, not from the suffix.
    QFile text(notPicture);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    QImage scan(3000, 2000, QImage::Format_RGB32);
    scan.fill(Qt::darkGreen);
    const QString scanFile = home.workDir() + "/scan.png";
    ASSERT_TRUE(scan.save(scanFile));

    QString chosen = notPicture;
    int asked = 0;
    // Takes the place of the file dialog. It captures by reference, so assigning "chosen" decides
    // what the next click returns, and "asked" counts the calls.
    view->setChooseImageFile([&](QWidget*) {
        ++asked;
        return chosen;
    });
    const qsizetype before = view->results().size();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(Polling::until([&] { return !view->statusText().isEmpty(); }));
    EXPECT_EQ(view->statusText(), ArtworkPickerView::notAPictureText("notes.png"));
    EXPECT_EQ(view->results().size(), before);

    // A null path is what a cancelled dialog returns. The count below proves it added nothing: two
    // more clicks, one more result.
    chosen = QString();
    button->click();
    EXPECT_EQ(asked, 2);
    chosen = scanFile;
    button->click();
    ASSERT_TRUE(Polling::until([&] { return labels(view).value(0) == "File:scan.png"; }))
        << labels(view).join(", ").toStdString();
    EXPECT_EQ(view->selectedOption()->label, "scan.png");
    EXPECT_EQ(view->selectedOption()->dimensions, QString("3000x2000"));
    EXPECT_EQ(view->results().size(), before + 1) << "a cancelled choice adds nothing";
    // A picture that loads also clears the message left by the refused file.
    EXPECT_TRUE(view->statusText().isEmpty());

    QPointer<QWidget> panel = pickers->window();
    view->applySelection();
    ASSERT_TRUE(Polling::until([&] { return panel.isNull() || !panel->isVisible(); }, 30000));
    const QImage written(folder + "/cover.jpg");
    ASSERT_FALSE(written.isNull());
    // Tests the 3:2 shape in whole numbers without fixing the size: 3000x2000 gives 6000 on both
    // sides, 1500x1000 gives 3000.
    EXPECT_EQ(written.width() * 2, written.height() * 3) << "the scan's shape kept";
    // Qt::darkGreen has a green value of 128; the limit of 80 leaves room for JPEG loss, while a
    // black picture would give 0.
    EXPECT_GT(written.pixelColor(written.width() / 2, written.height() / 2).green(), 80) << "the scan itself";
}
