// The Scripts page over a script list of the test's own.
#include "scripting/ScriptConsoleManager.h"
#include "scripting/views/ScriptConsoleWindowManager.h"
#include "scripting/views/ScriptReferenceWindow.h"
#include "scripting/views/ScriptRowView.h"
#include "scripting/views/ScriptsView.h"
#include "shared/Paths.h"
#include "support/AccessibleTree.h"
#include "support/FakeScriptCatalog.h"
#include "support/OpenedUrls.h"
#include "support/Polling.h"
#include "ui/ElidedLabel.h"
#include "ui/Symbols.h"
#include "ui/ToggleSwitch.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Shows the Scripts page over a fake catalog and checks both directions between them. Scripts set
// or announced by the catalog must appear in the rows, and clicks on a row must arrive at the
// catalog, which records them in runs and toggles. A script changed in place through
// catalog.script() needs announce() before the page is read again. The buttons below the rows lead
// out of the page, to the folder, the reference window and the console window.
QStringList labelTexts(QWidget* root) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

// Needs the page to be on screen: isVisible is false while any ancestor is hidden, unlike the
// isVisibleTo(root) used for labels. The text must match exactly.
QList<QPushButton*> shownButtons(QWidget* root, const QString& text) {
    QList<QPushButton*> buttons;
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisible()) {
            buttons << button;
        }
    }
    return buttons;
}

class ScriptsViewGuiTest : public ::testing::Test {
protected:
    void showPage() {
        page.resize(640, 420);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    // An index past the end gives a null pointer, so tests check the number of rows before they
    // use one where the count is in question.
    ScriptRowView* row(int index) { return page.rows().value(index); }

    // The page keeps working from this catalog's address, so the catalog is declared first and
    // outlives it.
    FakeScriptCatalog catalog;
    ScriptsView page{&catalog};
};

TEST_F(ScriptsViewGuiTest, WithoutScriptsTheHintAndTwoWaysToTheFolderThatIsNotMade) {
    // Has to exist before the first click, as the addresses opened by the buttons are read from it
    // at the end.
    OpenedUrls opened;
    ScriptsView unset(nullptr); // no catalog: the same empty page
    for (ScriptsView* view : {&page, &unset}) {
        view->resize(640, 420);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        EXPECT_TRUE(view->showsEmptyState());
        EXPECT_EQ(view->objectName(), "ScriptsView");
        const QStringList texts = labelTexts(view);
        EXPECT_TRUE(texts.contains("No Scripts"));
        EXPECT_TRUE(texts.contains("Add .js files to the Scripts folder to get started."));
        // Takes the first label found under the empty state, so the symbol must come before the
        // text labels there.
        auto* symbol = view->emptyState()->findChild<QLabel*>();
        EXPECT_EQ(Symbols::symbolName(symbol), "applescript");
        const QList<QPushButton*> open = shownButtons(view, "Open Scripts Folder");
        ASSERT_EQ(open.size(), 2);
        for (QPushButton* button : open) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_EQ(shownButtons(view, "Script Console").size(), 1);
    }
    const QUrl folder = QUrl::fromLocalFile(Paths::scriptsDirectory());
    // Two pages with two buttons each make four openings, all of the same folder.
    EXPECT_EQ(opened.urls, QList<QUrl>(4, folder));
    // Asking to open the folder must not create it as a side effect.
    EXPECT_FALSE(QDir(Paths::scriptsDirectory()).exists());

    // Scripts arriving fill the page without any action on it.
    catalog.setScripts({FakeScriptCatalog::make("Hello")});
    EXPECT_FALSE(page.showsEmptyState());
    // Fatal, because the next line dereferences the first row.
    ASSERT_EQ(page.rows().size(), 1);
    EXPECT_EQ(row(0)->nameLabel()->text(), "Hello");
}

TEST_F(ScriptsViewGuiTest, RowsShowSwitchNameStatusDescriptionAuthorAndEventOrRun) {
    // The three scripts differ so that each optional part of a row is present in one and absent in
    // another: status mark, description, author, and event against run button.
    ScriptMetadata running = FakeScriptCatalog::make("Running", "Counts the plays", "Bob");
    running.status = ScriptStatus::running();
    ScriptMetadata failed = FakeScriptCatalog::make("Failed", {}, "Ann", QString("trackChanged"));
    failed.status = ScriptStatus::error("boom");
    ScriptMetadata off = FakeScriptCatalog::make("Off");
    off.isEnabled = false;
    catalog.setScripts({running, failed, off});
    showPage();

    struct Case {
        bool on;
        QString status; // the mark's symbol, empty when hidden
        QString description;
        QString author;
        QString event; // empty: the run button instead
        bool runEnabled;
    };
    // In the order given to the catalog. A running script can still be run again, while a disabled
    // one cannot. The second case's runEnabled is not read, because a script with an event shows
    // no run button.
    const Case cases[] = {
        {true, "circle.fill", "Counts the plays", "by Bob", "", true},
        {true, "exclamationmark.triangle.fill", "", "by Ann", "trackChanged", false},
        {false, "", "", "", "", false},
    };
    ASSERT_EQ(page.rows().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        ScriptRowView* r = row(i);
        // Adds the script's name to any failure inside the loop, which would otherwise not tell
        // which row was wrong.
        SCOPED_TRACE(r->nameLabel()->text().toStdString());
        EXPECT_EQ(r->nameLabel()->text(), catalog.scripts()[i].name);
        EXPECT_EQ(r->enabledSwitch()->isChecked(), c.on);
        // The third script has no status to show, so its mark must be hidden and its symbol is not
        // looked at.
        EXPECT_EQ(r->statusMark()->isVisible(), !c.status.isEmpty());
        if (!c.status.isEmpty()) {
            EXPECT_EQ(Symbols::symbolName(r->statusMark()), c.status);
        }
        EXPECT_EQ(r->descriptionLabel()->isVisible(), !c.description.isEmpty());
        EXPECT_EQ(r->descriptionLabel()->text(), c.description);
        EXPECT_EQ(r->authorLabel()->isVisible(), !c.author.isEmpty());
        if (!c.author.isEmpty()) {
            EXPECT_EQ(r->authorLabel()->text(), c.author);
        }
        // Badge and run button exclude each other: an event's name takes the button's place.
        EXPECT_EQ(r->eventBadge()->isVisible(), !c.event.isEmpty());
        EXPECT_EQ(r->eventBadge()->text(), c.event);
        EXPECT_EQ(r->runButton()->isVisible(), c.event.isEmpty());
        if (c.event.isEmpty()) {
            EXPECT_EQ(r->runButton()->isEnabled(), c.runEnabled);
            EXPECT_EQ(Symbols::symbolName(r->runButton()), "play.fill");
        }
    }
    // The error's text is for the console, not the page.
    EXPECT_FALSE(labelTexts(&page).contains("boom"));

    // A long description stays on one line.
    catalog.script(0).description = QString("a long description ").repeated(40);
    // Editing the script in place does not tell the page, so the catalog has to announce the
    // change.
    catalog.announce();
    // The text is 760 characters long on a page 640 pixels wide. One font height proves that it
    // did not wrap, and the ellipsis below proves that it was cut to fit.
    EXPECT_EQ(row(0)->descriptionLabel()->height(), row(0)->descriptionLabel()->fontMetrics().height());
    EXPECT_TRUE(row(0)->descriptionLabel()->shownText().endsWith(QChar(0x2026)));
}

TEST_F(ScriptsViewGuiTest, TheSwitchAndRunGoThroughTheCatalogAndRowsFollowIt) {
    catalog.setScripts({FakeScriptCatalog::make("A"), FakeScriptCatalog::make("B")});
    showPage();
    // Kept by id, because the recorded runs and toggles name scripts by id and not by position.
    const QUuid a = catalog.scripts()[0].id;
    // Held through all the status changes below, so that the later comparison can tell an updated
    // row from a rebuilt one.
    ScriptRowView* first = row(0);

    QTest::mouseClick(first->runButton(), Qt::LeftButton);
    EXPECT_EQ(catalog.runs, QList<QUuid>{a});
    QTest::mouseClick(first->enabledSwitch(), Qt::LeftButton);
    EXPECT_EQ(catalog.toggles, QList<QUuid>{a});
    // The row is checked after the catalog has taken the toggle, so switch and run button must
    // both reflect the new state with no further action on the page.
    EXPECT_FALSE(first->enabledSwitch()->isChecked());
    EXPECT_FALSE(first->runButton()->isEnabled());
    QTest::mouseClick(first->runButton(), Qt::LeftButton); // inert while off
    // Still the one run from before the script was switched off.
    EXPECT_EQ(catalog.runs.size(), 1);
    QTest::mouseClick(first->enabledSwitch(), Qt::LeftButton);
    EXPECT_EQ(catalog.toggles, (QList<QUuid>{a, a}));
    EXPECT_TRUE(first->runButton()->isEnabled());

    // The status mark follows the catalog: running, then the triangle, then nothing; same row.
    catalog.script(0).status = ScriptStatus::running();
    catalog.announce();
    EXPECT_EQ(Symbols::symbolName(first->statusMark()), "circle.fill");
    catalog.script(0).status = ScriptStatus::error("oops");
    catalog.announce();
    EXPECT_EQ(Symbols::symbolName(first->statusMark()), "exclamationmark.triangle.fill");
    catalog.script(0).status = ScriptStatus::idle();
    catalog.announce();
    EXPECT_FALSE(first->statusMark()->isVisible());
    // A row replaced on every change would lose keyboard focus and leave this pointer dangling.
    EXPECT_EQ(row(0), first);

    // A reload that drops a script and brings another keeps the order given.
    catalog.setScripts({FakeScriptCatalog::make("C"), catalog.scripts()[1]});
    ASSERT_EQ(page.rows().size(), 2);
    EXPECT_EQ(row(0)->nameLabel()->text(), "C");
    EXPECT_EQ(row(1)->nameLabel()->text(), "B");
    // The list of rows can be in the right order while the widgets still stand in the old one, so
    // their positions are compared too.
    EXPECT_LT(row(0)->y(), row(1)->y());
}

TEST_F(ScriptsViewGuiTest, ScriptTextIsShownAsWrittenNeverAsMarkup) {
    catalog.setScripts({FakeScriptCatalog::make("<b>Bold</b> & Co", "<i>desc</i>", "<u>me</u>",
                                                QString("<s>ev</s>"))});
    showPage();
    ScriptRowView* r = row(0);
    // The cast gives the braced list a single element type. The description label is of a more
    // specific type, and the loop could not deduce a common one without it.
    for (QLabel* label : {r->nameLabel(), static_cast<QLabel*>(r->descriptionLabel()), r->authorLabel(),
                          r->eventBadge()}) {
        // A QLabel left at its default format guesses, and would render text such as "<b>Bold</b>"
        // as markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    EXPECT_EQ(r->nameLabel()->text(), "<b>Bold</b> & Co");
    EXPECT_EQ(r->descriptionLabel()->text(), "<i>desc</i>");
    EXPECT_EQ(r->authorLabel()->text(), "by <u>me</u>");
    EXPECT_EQ(r->eventBadge()->text(), "<s>ev</s>");
    // Names for assistive tools also keep the tags and the ampersand as the script wrote them.
    EXPECT_EQ(r->enabledSwitch()->accessibleName(), "<b>Bold</b> & Co");
}

// Tab reaches every control in the order shown, each with a name; Space flips the focused switch
// and the focus stays on it when the page follows the change.
TEST_F(ScriptsViewGuiTest, EveryControlIsReachedByKeyboardWithAName) {
    // A script with an event has no run button, so its row has only the switch as a stop.
    ScriptMetadata event = FakeScriptCatalog::make("Follower", {}, {}, QString("trackChanged"));
    ScriptMetadata off = FakeScriptCatalog::make("Off");
    off.isEnabled = false;
    catalog.setScripts({FakeScriptCatalog::make("Runner"), event, off});
    showPage();
    page.activateWindow();
    // Keyboard focus exists only in an active window; without this the focus widget read in the
    // loop could be null.
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    EXPECT_EQ(AccessibleTree::unnamedControls(&page), QStringList());

    row(0)->enabledSwitch()->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // Seven stops: switch and run button for Runner, one switch each for Follower and Off, and
    // three buttons in the bar. The seventh Tab leads back to the start.
    for (int i = 0; i < 7; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        visited << QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // The disabled run button of "Off" is no stop; the bar comes after the rows.
    EXPECT_EQ(visited, (QStringList{"Runner", "Run Runner", "Follower", "Off", "Open Scripts Folder",
                                    "Script Reference", "Script Console"}));
    EXPECT_EQ(QApplication::focusWidget(), row(0)->enabledSwitch()) << "round the page";

    QTest::keyClick(row(0)->enabledSwitch(), Qt::Key_Space);
    EXPECT_EQ(catalog.toggles.size(), 1);
    EXPECT_FALSE(row(0)->enabledSwitch()->isChecked());
    // Toggling makes the page follow the catalog while the switch has focus. Rebuilding the row at
    // that moment would throw the focus away and strand a keyboard user.
    EXPECT_EQ(QApplication::focusWidget(), row(0)->enabledSwitch());
}

TEST_F(ScriptsViewGuiTest, ScriptConsoleOpensAndClosesTheConsoleWindow) {
    ScriptConsoleManager console;
    // The page is not given this manager, so a click reaches it indirectly and may take effect
    // later. That is why both checks poll instead of looking at once.
    ScriptConsoleWindowManager windows(console);
    showPage();
    QTest::mouseClick(page.consoleButton(), Qt::LeftButton);
    EXPECT_TRUE(Polling::until([&] { return windows.isVisible(); }));
    QTest::mouseClick(page.consoleButton(), Qt::LeftButton);
    EXPECT_TRUE(Polling::until([&] { return !windows.isVisible(); }));
}

// The reference ships with the program and names every part of the API a script is given.
TEST_F(ScriptsViewGuiTest, ScriptReferenceShowsTheApiInOneWindow) {
    showPage();
    // No reference window exists until it is first asked for.
    EXPECT_FALSE(page.referenceWindow());
    page.referenceButton()->setFocus(Qt::TabFocusReason);
    // Opens it from the keyboard; the second opening below uses the mouse, so both ways are
    // covered.
    QTest::keyClick(page.referenceButton(), Qt::Key_Space);
    ScriptReferenceWindow* window = page.referenceWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), "Script Reference");
    EXPECT_EQ(window->accessibleName(), "Script Reference");
    const QString text = window->toPlainText();
    // Searched for as exact, case-sensitive pieces of the window's plain text. Parameter names and
    // spacing count, so rewording a signature, a limit or an error example in the reference means
    // changing it here too.
    const char* named[] = {"velmora.on(event, handler)",
                           "trackChanged",
                           "playbackStarted",
                           "playbackPaused",
                           "playbackStopped",
                           "queueChanged",
                           "libraryUpdated",
                           "play()",
                           "pause()",
                           "stop()",
                           "next()",
                           "previous()",
                           "seek(seconds)",
                           "setVolume(volume)",
                           "volume",
                           "currentTrack",
                           "position",
                           "isPlaying",
                           "getCurrentTrack()",
                           "searchTracks(query)",
                           "searchAlbums(query)",
                           "searchArtists(query)",
                           "getTrack(id)",
                           "getAlbum(id)",
                           "list()",
                           "getTracks(playlistId)",
                           "create(name)",
                           "delete(id)",
                           "addTrack(playlistId, trackId)",
                           "removeTrack(playlistId, trackId)",
                           "chain()",
                           "bypass(slot, isBypassed)",
                           "setParameter(slot, port, value)",
                           "getParameter(slot, port)",
                           "loadPreset(slot, preset, \"factory\")",
                           "console.log(...)",
                           "@name",
                           "@event",
                           "10 seconds",
                           "512 MB",
                           "Error: out of memory",
                           "Error: Interrupted",
                           "(my-script.js:4)"};
    for (const char* name : named) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name;
    }

    // Closing may only hide the window. Were it deleted on close, the pointer compared and used
    // below would be dangling.
    window->close();
    QTest::mouseClick(page.referenceButton(), Qt::LeftButton);
    EXPECT_EQ(page.referenceWindow(), window) << "one window, kept";
    EXPECT_TRUE(window->isVisible());
}

} // namespace
