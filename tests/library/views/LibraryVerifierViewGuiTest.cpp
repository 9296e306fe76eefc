/*
 * Runs the verification sheet as a user would, with mouse clicks and Escape, against a test
 * library holding three damaged tracks and one healthy one. A click starts the check, and the
 * block then shown depends on the findings: results, healthy, or start again for an empty library.
 * Removal goes through message boxes, which the tests answer from the questionShown signal.
 * Handlers must therefore be connected before the click that raises a question.
 */
#include "library/views/LibraryVerifierView.h"

#include "library/LibraryVerifier.h"
#include "library/MediaScannerManager.h"
#include "library/views/VerificationResultDelegate.h"
#include "support/AudioFixtures.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"
#include "support/TestScanner.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Block = LibraryVerifierView::Block;

// Returns the first button whose whole text matches, or null. Most callers click the result
// directly, so a changed label shows up there.
QAbstractButton* buttonCalled(QWidget* parent, const QString& text) {
    for (QAbstractButton* button : parent->findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

bool showsText(QWidget* parent, const QString& text) {
    for (QLabel* label : parent->findChildren<QLabel*>()) {
        // isVisibleTo passes over labels in blocks that are hidden inside the parent, so the text
        // of a block not on show does not count.
        if (label->isVisibleTo(parent) && label->text() == text) {
            return true;
        }
    }
    return false;
}

class LibraryVerifierViewGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        music = lib.dirPath() + "/Music";
        offline = lib.dirPath() + "/Offline"; // a library folder whose disk is not mounted
        ASSERT_TRUE(QDir().mkpath(music));
        scanner = makeTestScanner(lib, {music, offline});
        // Only music was created on disk; this makes sure that the absent folder is still one of
        // the library's folders.
        ASSERT_EQ(scanner->pathStatuses().size(), 2);
    }
    // Adds a library entry only. No file is created at the path, which is how the missing tracks
    // come about.
    void add(const QString& path, const QString& title) {
        AudioMetadata m = TestLibrary::metadata(title, title);
        m.filePath = path;
        lib.addTrack(m);
    }
    // Three findings (one on the unavailable folder) and one healthy file.
    void addDamagedLibrary() {
        AudioFixtures::Spec spec;
        spec.frames = 4410;
        const auto healthy = AudioFixtures::make(spec, music, "healthy");
        ASSERT_TRUE(healthy.has_value());
        QFile tiny(music + "/tiny.flac");
        ASSERT_TRUE(tiny.open(QIODevice::WriteOnly));
        // Twenty bytes of x are not FLAC data, so the file exists but cannot pass the check.
        tiny.write(QByteArray(20, 'x'));
        tiny.close();
        // The tags in the title show whether the list treats it as plain text.
        add(music + "/missing.flac", "Missing <b>one</b>");
        add(tiny.fileName(), "Tiny");
        add(*healthy, "Healthy");
        add(offline + "/away.flac", "Away");
    }
    std::unique_ptr<LibraryVerifierView> makeView() {
        auto view = std::make_unique<LibraryVerifierView>(new LibraryVerifier(lib.db(), *scanner));
        view->show();
        return view;
    }
    void verifyToEnd(LibraryVerifierView& view) {
        QAbstractButton* start = buttonCalled(&view, "Start Verification");
        ASSERT_NE(start, nullptr);
        QTest::mouseClick(start, Qt::LeftButton);
        // Relies on the click having started the check before it returns, since this wait ends as
        // soon as isVerifying is false. The events processed afterwards let the sheet catch up
        // with the result.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.verifier().isVerifying(); }, 60000));
        QCoreApplication::processEvents();
    }
    // Answers the next question the sheet puts up with the button called `answer`.
    void answerNextQuestion(LibraryVerifierView& view, const QString& answer, QString* title = nullptr) {
        // The connection goes away after one question, so a second box is left for the test to
        // answer itself.
        QObject::connect(
            &view, &LibraryVerifierView::questionShown, &view,
            [answer, title](QMessageBox* box) {
                if (title) {
                    *title = box->text() + " | " + box->informativeText();
                }
                // The click is queued so that it comes after the code that emitted the signal has
                // gone on with the box. With box as the context, the call is dropped if the box is
                // destroyed first.
                QMetaObject::invokeMethod(
                    box, [box, answer] { buttonCalled(box, answer)->click(); }, Qt::QueuedConnection);
            },
            Qt::SingleShotConnection);
    }
    QStringList rowPaths(LibraryVerifierView& view) {
        QStringList paths;
        QAbstractItemModel* model = view.resultsList()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            // The temporary folder is cut out of the path, which leaves text such as
            // "/Music/tiny.flac" that is the same in each run.
            paths << model->index(row, 0).data(Qt::UserRole + 2).toString().remove(lib.dirPath());
        }
        return paths;
    }

    // Declared before scanner, which is built from it, so that the scanner is destroyed first.
    TestLibrary lib;
    std::unique_ptr<MediaScannerManager> scanner;
    QString music;
    QString offline;
};

} // namespace

TEST_F(LibraryVerifierViewGuiTest, StartThenResultsListTheDamagedTracksAsPlainText) {
    addDamagedLibrary();
    auto view = makeView();
    EXPECT_EQ(view->size(), QSize(550, 400));
    EXPECT_EQ(view->shownBlock(), Block::start);
    EXPECT_TRUE(showsText(view.get(), "Check your library for missing, corrupt, or damaged files"));
    verifyToEnd(*view);
    EXPECT_EQ(view->shownBlock(), Block::results);
    EXPECT_TRUE(showsText(view.get(), "3 issues found"));
    // The healthy track is not listed, and the note about the unavailable folder is part of the
    // path text in the row.
    EXPECT_EQ(rowPaths(*view), (QStringList{"/Music/missing.flac", "/Music/tiny.flac",
                                            "/Offline/away.flac (folder unavailable)"}));
    const QModelIndex first = view->resultsList()->model()->index(0, 0);
    EXPECT_EQ(first.data(Qt::DisplayRole).toString(), "Missing <b>one</b>");
    EXPECT_EQ(first.data(Qt::UserRole + 3).toString(), "File not found");
    // Pictures are saved only when this variable names a folder; the checks do not depend on it.
    const QString shots = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        view->grab().save(shots + "/verifier-results.png");
    }
}

TEST_F(LibraryVerifierViewGuiTest, RemoveAllAsksAgainForUnavailableFoldersAndKeepsThem) {
    addDamagedLibrary();
    auto view = makeView();
    verifyToEnd(*view);

    QString confirmation;
    // Of the three findings, two are on the available folder, hence the number on the button. The
    // third gets a question of its own.
    answerNextQuestion(*view, "Remove 2 Tracks", &confirmation);
    QString second;
    QObject::connect(view.get(), &LibraryVerifierView::questionShown, view.get(), [&](QMessageBox* box) {
        // This handler stays connected and also sees the first box, so it picks out the second by
        // its text.
        if (box->text().startsWith("Remove 1 tracks")) {
            second = box->text();
            EXPECT_EQ(box->defaultButton()->text(), "Keep");
            QMetaObject::invokeMethod(
                box, [box] { buttonCalled(box, "Keep")->click(); }, Qt::QueuedConnection);
        }
    });
    QTest::mouseClick(buttonCalled(view.get(), "Remove All Damaged"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.isEmpty(); }, 5000));
    EXPECT_EQ(confirmation, "Remove All Damaged Tracks? | This will remove 2 damaged tracks from your "
                            "library. This cannot be undone.");
    EXPECT_EQ(second, "Remove 1 tracks on folders that are not available right now?");
    // Gives the queued click on "Keep" time to take effect before the rows are counted.
    QTest::qWait(50);
    EXPECT_EQ(rowPaths(*view), (QStringList{"/Offline/away.flac (folder unavailable)"}));
    EXPECT_EQ(view->shownBlock(), Block::results);
}

TEST_F(LibraryVerifierViewGuiTest, RemovingTheLastRowShowsTheHealthyBlockWithTheFullCount) {
    addDamagedLibrary();
    auto view = makeView();
    verifyToEnd(*view);
    // The trash button of each row, from the first row on.
    for (int removed = 0; removed < 3; ++removed) {
        QListView* list = view->resultsList();
        // The rows below move up after each removal, so the target is row 0 every time and the
        // count goes 2, 1, 0.
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // An item view receives its mouse events on the viewport, and the trash button is a
        // painted area inside the row, so the click is aimed by its rectangle.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          VerificationResultDelegate::trashRect(row).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 2 - removed; }, 5000));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(view->shownBlock(), Block::healthy);
    EXPECT_TRUE(showsText(view.get(), "Library is healthy!"));
    // The number counts the tracks that were checked, including the three just removed.
    EXPECT_TRUE(showsText(view.get(), "All 4 tracks verified successfully"));
    const QString shots = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        view->grab().save(shots + "/verifier-healthy.png");
    }
}

TEST_F(LibraryVerifierViewGuiTest, CancelRemovesNothing) {
    addDamagedLibrary();
    auto view = makeView();
    verifyToEnd(*view);
    bool asked = false;
    answerNextQuestion(*view, "Cancel");
    // Connected after the answering handler. It only notes that the question appeared, so the test
    // cannot pass without one.
    QObject::connect(view.get(), &LibraryVerifierView::questionShown, view.get(),
                     [&](QMessageBox*) { asked = true; });
    QTest::mouseClick(buttonCalled(view.get(), "Remove All Damaged"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 5000));
    // Leaves time for the queued "Cancel" and for any removal that might wrongly follow it.
    QTest::qWait(100);
    EXPECT_EQ(view->resultsList()->model()->rowCount(), 3);
    EXPECT_EQ(view->verifier().results().size(), 3);
}

TEST_F(LibraryVerifierViewGuiTest, AnEmptyLibraryComesBackToTheStartBlock) {
    auto view = makeView();
    verifyToEnd(*view);
    EXPECT_EQ(view->verifier().totalChecked(), 0);
    // With no tracks checked the sheet does not claim a healthy library, but goes back to where it
    // began.
    EXPECT_EQ(view->shownBlock(), Block::start);
    const QString shots = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        view->grab().save(shots + "/verifier-start.png");
    }
}

TEST_F(LibraryVerifierViewGuiTest, EscapeClosesInEveryState) {
    addDamagedLibrary();
    // State 0 is the untouched start block, 1 a check just begun and not waited for, 2 the
    // finished results. Escape closes the sheet, so each pass needs a new one.
    for (int state = 0; state < 3; ++state) {
        auto view = makeView();
        if (state == 1) {
            QTest::mouseClick(buttonCalled(view.get(), "Start Verification"),
                              Qt::LeftButton); // while checking
        } else if (state == 2) {
            verifyToEnd(*view);
        }
        view->activateWindow();
        QTest::keyClick(view.get(), Qt::Key_Escape);
        EXPECT_FALSE(view->isVisible()) << state;
    }
}
