/*
 * Drives the smart-playlist editor sheet with clicks and keystrokes over a small library, and
 * checks the criteria it builds, the match count it shows and what it hands over on saving. The
 * fixture stores four tracks, opens the sheet with a callback that records into `saved`, and waits
 * for the first count. Counting runs in the background, so a test calls settle() after an edit
 * before it reads previewCount() or the count label. Widgets are found by object name, which makes
 * those names part of what the tests depend on.
 */
#include "playlists/views/SmartPlaylistEditorView.h"

#include "database/PlaylistDAO.h"
#include "database/TrackDAO.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

// What the save callback last received. The counter is kept apart from the values so that a test
// can tell "not called" from "called with an empty name".
struct Saved {
    int calls = 0;
    QString name;
    SmartPlaylistCriteria criteria;
};

class SmartPlaylistEditorViewGuiTest : public ::testing::Test {
protected:
    // The four tracks are picked so that each filter used below has its own answer: artist "Band"
    // finds two, titles starting with "Blue" two, favorites one, non-favorites three.
    void SetUp() override {
        favorite = add("Blue Moon", "Night Band");
        add("Blues Again", "Night Band");
        add("Moonlight", "Sun Ra Trio");
        add("Red", "");
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without its favorite.
        ASSERT_TRUE(TrackDAO(lib.db()).setFavorite(favorite, true));
    }
    void TearDown() override {
        if (sheet) {
            // The count query in flight reads the database, which goes away with the fixture.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->isCounting(); }, 10000));
            sheet.reset();
        }
        // A trace set by a test may refer to that test's locals, so none is left on the database
        // from here on.
        lib.db().setStatementTrace({});
    }
    // Returns the new track's id. With an empty artist the value that TestLibrary::metadata() put
    // there stays, which is how "Red" is added.
    std::int64_t add(const QString& title, const QString& artist) {
        AudioMetadata m = TestLibrary::metadata(title, title);
        if (!artist.isEmpty()) {
            m.artist = artist;
        }
        return lib.addTrack(m);
    }
    // Without a playlist the sheet starts a new one; with one it edits it. A second call builds
    // the new sheet before the old one is destroyed, and `saved` carries over, so its counter adds
    // up across sheets unless the test resets it.
    void open(std::optional<Playlist> existing = std::nullopt) {
        sheet = std::make_unique<SmartPlaylistEditorView>(
            lib.db(), std::move(existing), [this](const QString& name, const SmartPlaylistCriteria& c) {
                ++saved.calls;
                saved.name = name;
                saved.criteria = c;
            });
        sheet->show();
        settle();
    }
    // Waits up to ten seconds for the background count, running the event loop meanwhile. The
    // assertion leaves only this function: after a timeout the failure is recorded but the calling
    // test goes on.
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isCounting(); }, 10000));
    }
    // Gives the first widget of that type and name, searching the whole tree. With several rule
    // rows the names repeat, so tests that need a later row use findChildren() instead. For an
    // unknown name it records a failure and returns null.
    template <class T> T* child(const char* name) {
        T* widget = sheet->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString countText() { return child<QLabel>("countLabel")->text(); }
    // Asks the DAO directly, giving a second route to the number the sheet shows. Tests use it
    // where the result for the given criteria is not spelled out as a figure.
    std::int64_t expectedCount(const SmartPlaylistCriteria& c) {
        return PlaylistDAO(lib.db()).getSmartPlaylistTrackCount(c);
    }
    // Selects by the text the user sees. Setting the index sends a change signal only if the index
    // differs, so choosing the entry already shown has no effect on the sheet.
    void choose(QComboBox* picker, const QString& text) {
        const int index = picker->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        picker->setCurrentIndex(index);
    }
    QStringList items(QComboBox* picker) {
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i) {
            texts << picker->itemText(i);
        }
        return texts;
    }
    // Typed keys are inserted into the present text, so the field is emptied first. The new text
    // then arrives one key at a time, as from a keyboard.
    void typeName(const QString& name) {
        child<QLineEdit>("nameField")->clear();
        QTest::keyClicks(child<QLineEdit>("nameField"), name);
    }

    // Declared before `sheet`, so it is destroyed after it: the sheet works on this library's
    // database.
    TestLibrary lib;
    std::int64_t favorite = 0;
    Saved saved;
    std::unique_ptr<SmartPlaylistEditorView> sheet;
};

TEST_F(SmartPlaylistEditorViewGuiTest, ANewSheetOpensWithOneArtistRuleAndItsCount) {
    open();
    EXPECT_EQ(sheet->windowTitle(), "New Smart Playlist");
    EXPECT_EQ(child<QLabel>("titleLabel")->text(), "New Smart Playlist");
    EXPECT_EQ(sheet->size(), QSize(600, 500));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(child<QLineEdit>("nameField")->text(), "");
    EXPECT_EQ(child<QLineEdit>("nameField")->placeholderText(), "Smart Playlist Name");
    EXPECT_TRUE(child<QToolButton>("allButton")->isChecked());
    ASSERT_EQ(sheet->criteria().rules.size(), 1);
    const SmartPlaylistRule& rule = sheet->criteria().rules[0];
    EXPECT_EQ(rule.field, SmartPlaylistField::artistName);
    EXPECT_EQ(rule.comparison, SmartPlaylistComparison::contains);
    EXPECT_EQ(rule.value, "");
    QComboBox* field = child<QComboBox>("fieldPicker");
    EXPECT_EQ(items(field), QStringList({"Title", "Artist", "Album", "Genre", "Year", "Play Count", "Rating",
                                         "Duration", "Date Added", "Last Played", "Is Favorite"}));
    EXPECT_EQ(field->currentText(), "Artist");
    EXPECT_EQ(child<QComboBox>("comparisonPicker")->currentText(), "contains");
    EXPECT_EQ(child<QLineEdit>("valueField")->placeholderText(), "value");
    EXPECT_FALSE(child<QCheckBox>("limitCheck")->isChecked());
    // The limit field already holds its default of 25 while hidden; ticking the box only has to
    // reveal it.
    EXPECT_FALSE(child<QLineEdit>("limitField")->isVisible());
    EXPECT_FALSE(child<QComboBox>("orderPicker")->isVisible());
    EXPECT_EQ(child<QLineEdit>("limitField")->text(), "25");
    EXPECT_EQ(items(child<QComboBox>("orderPicker")),
              QStringList({"Date Added (Newest)", "Date Added (Oldest)", "Title", "Artist", "Most Played",
                           "Random"}));
    // The rule's value is still empty, so the expected number comes from the DAO rather than from
    // an assumption about what an empty "contains" matches.
    const std::int64_t count = expectedCount(sheet->criteria());
    EXPECT_EQ(sheet->previewCount(), count);
    EXPECT_EQ(countText(), QString("Matches %1 tracks").arg(count));
    EXPECT_FALSE(child<QPushButton>("saveButton")->isEnabled()) << "no name yet";
}

TEST_F(SmartPlaylistEditorViewGuiTest, ChangingTheFieldResetsComparisonAndValue) {
    open();
    QTest::keyClicks(child<QLineEdit>("valueField"), "Band");
    settle();
    // Two of the four tracks have the artist "Night Band"; "Sun Ra Trio" does not contain the
    // text.
    EXPECT_EQ(sheet->previewCount(), 2);
    EXPECT_EQ(countText(), "Matches 2 tracks");

    struct Case {
        QString field;
        QString comparison;
        QString value;
        QStringList offered;
        QString editor; // the value editor's object name
        QString placeholder;
    };
    const QStringList textComparisons{"contains", "does not contain", "is",
                                      "is not",   "begins with",      "ends with"};
    // The cases run in order on one sheet, and each field differs from the one before it. A
    // repeated field would raise no change, and the "7" typed beforehand would remain in the
    // value.
    const QList<Case> cases{
        {"Title", "contains", "", textComparisons, "valueField", "value"},
        {"Artist", "contains", "", textComparisons, "valueField", "value"},
        {"Is Favorite", "is", "true", {"is"}, "flagPicker", ""},
        {"Year",
         "is",
         "",
         {"is", "is not", "greater than", "less than", "at least", "at most"},
         "valueField",
         "0"},
        {"Date Added",
         "in the last",
         "",
         {"in the last", "not in the last", "greater than", "less than"},
         "valueField",
         ""},
        {"Genre", "contains", "", textComparisons, "valueField", "value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        // A value typed before the change is lost with it.
        if (QLineEdit* value = sheet->findChild<QLineEdit*>("valueField")) {
            QTest::keyClicks(value, "7");
        }
        // The widgets are looked up again after this call because the row swaps its value editor:
        // "Is Favorite" has a flagPicker where other fields have a valueField. That is also why
        // the typing step above tolerates a missing valueField.
        choose(child<QComboBox>("fieldPicker"), c.field);
        QComboBox* comparison = child<QComboBox>("comparisonPicker");
        EXPECT_EQ(comparison->currentText(), c.comparison);
        EXPECT_EQ(items(comparison), c.offered);
        ASSERT_EQ(sheet->criteria().rules.size(), 1);
        EXPECT_EQ(sheet->criteria().rules[0].value, c.value);
        EXPECT_EQ(SmartPlaylistComparisons::displayName(sheet->criteria().rules[0].comparison), c.comparison);
        QWidget* editor = sheet->findChild<QWidget*>(c.editor);
        ASSERT_NE(editor, nullptr);
        // Only a line edit has text and a placeholder; for the flag picker the cast gives null and
        // the check is passed over.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            EXPECT_EQ(line->text(), "");
            EXPECT_EQ(line->placeholderText(), c.placeholder);
        }
        // The days label must exist for "Date Added" and be gone again for "Genre", the case after
        // it.
        EXPECT_EQ(sheet->findChild<QLabel*>("daysLabel") != nullptr, c.field == "Date Added");
    }
    // The loop ended on "Genre", so this is a real change and the rule starts at "true". One track
    // is a favorite; switching to "No" leaves the other three.
    choose(child<QComboBox>("fieldPicker"), "Is Favorite");
    EXPECT_EQ(child<QComboBox>("flagPicker")->currentText(), "Yes");
    settle();
    EXPECT_EQ(sheet->previewCount(), 1);
    choose(child<QComboBox>("flagPicker"), "No");
    EXPECT_EQ(sheet->criteria().rules[0].value, "false");
    settle();
    EXPECT_EQ(sheet->previewCount(), 3);
}

TEST_F(SmartPlaylistEditorViewGuiTest, LimitTextIsReadStrictly) {
    struct Case {
        QString text;
        std::optional<std::int64_t> limit;
    };
    // A sign is allowed only with digits after it, and neither spaces, fractions nor non-ASCII
    // digits pass. At the edges 9223372036854775807 is still read, while one more gives no value
    // instead of wrapping to a negative number.
    const QList<Case> cases{
        {"25", 25},
        {"+7", 7},
        {"-3", -3},
        {"0", 0},
        {"2x", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1.5", std::nullopt},
        {QString::fromUtf8("\u0663"), std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SmartPlaylistEditorView::readLimit(c.text), c.limit) << c.text.toStdString();
    }

    open();
    QCheckBox* box = child<QCheckBox>("limitCheck");
    QLineEdit* field = child<QLineEdit>("limitField");
    box->click();
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(child<QComboBox>("orderPicker")->isVisible());
    EXPECT_EQ(sheet->criteria().limit, 25);
    // End puts the cursor after "25", Backspace leaves "2", and the typed letter makes "2x". The
    // field keeps the unreadable text as typed, and the criteria simply have no limit meanwhile.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, "x");
    EXPECT_EQ(field->text(), "2x");
    EXPECT_EQ(sheet->criteria().limit, std::nullopt);
    // With the text selected the first key replaces it, so the field holds "-4" and not "2x-4".
    // Negative limits go into the criteria unchanged.
    field->selectAll();
    QTest::keyClicks(field, "-4");
    EXPECT_EQ(sheet->criteria().limit, -4);
    // The order is chosen before the box is unticked, so that the save further down can show it
    // survives the hiding, while the limit does not.
    choose(child<QComboBox>("orderPicker"), "Most Played");
    box->click();
    EXPECT_FALSE(field->isVisible());
    EXPECT_FALSE(child<QComboBox>("orderPicker")->isVisible());
    EXPECT_EQ(sheet->criteria().limit, std::nullopt);
    settle();
    EXPECT_EQ(sheet->previewCount(), expectedCount(sheet->criteria())) << "the limit never cuts the count";

    typeName("Top");
    child<QPushButton>("saveButton")->click();
    ASSERT_EQ(saved.calls, 1);
    EXPECT_EQ(saved.criteria.limit, std::nullopt);
    EXPECT_EQ(saved.criteria.orderBy, SmartPlaylistOrder::playCountDesc) << "kept while the picker is hidden";
}

TEST_F(SmartPlaylistEditorViewGuiTest, SaveNeedsANameAndARuleAndHandsOverTheTrimmedName) {
    open();
    QPushButton* save = child<QPushButton>("saveButton");
    // Spaces, a tab and a no-break space together count as no name. Return in the name field has
    // to obey the same condition as the button, so it neither saves nor closes.
    typeName(QString::fromUtf8(" \t\u00a0 "));
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClick(child<QLineEdit>("nameField"), Qt::Key_Return);
    EXPECT_EQ(saved.calls, 0);
    EXPECT_TRUE(sheet->isVisible());

    typeName("  Faves ");
    EXPECT_TRUE(save->isEnabled());
    // Removes the only rule. The name is valid at this point, so the missing rule alone is what
    // disables saving.
    child<QToolButton>("deleteButton")->click();
    EXPECT_TRUE(sheet->criteria().rules.isEmpty());
    EXPECT_FALSE(save->isEnabled()) << "no rules";
    settle();
    EXPECT_EQ(sheet->previewCount(), 4) << "no rules select every track";
    QTest::keyClick(child<QLineEdit>("nameField"), Qt::Key_Return);
    EXPECT_EQ(saved.calls, 0);

    child<QToolButton>("addRuleButton")->click();
    ASSERT_EQ(sheet->criteria().rules.size(), 1);
    EXPECT_EQ(sheet->criteria().rules[0].field, SmartPlaylistField::artistName);
    choose(child<QComboBox>("fieldPicker"), "Is Favorite");
    child<QToolButton>("anyButton")->click();
    EXPECT_FALSE(sheet->criteria().matchAll);
    // Name and rule are both present now, so Return saves: "  Faves " is handed over as "Faves",
    // and the dialog closes as accepted.
    QTest::keyClick(child<QLineEdit>("nameField"), Qt::Key_Return);
    ASSERT_EQ(saved.calls, 1);
    EXPECT_EQ(saved.name, "Faves");
    EXPECT_FALSE(saved.criteria.matchAll);
    ASSERT_EQ(saved.criteria.rules.size(), 1);
    EXPECT_EQ(saved.criteria.rules[0].field, SmartPlaylistField::isFavorite);
    EXPECT_EQ(saved.criteria.rules[0].value, "true");
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(SmartPlaylistEditorViewGuiTest, CancelCloseAndEscapeHandNothingBack) {
    for (const char* how : {"cancelButton", "closeButton", "Escape"}) {
        SCOPED_TRACE(how);
        open();
        typeName("Kept?");
        if (QString(how) == "Escape") {
            QTest::keyClick(child<QLineEdit>("nameField"), Qt::Key_Escape);
        } else {
            // Looked up as a plain widget and cast to the common button base, so the loop need not
            // know which button class each name has.
            qobject_cast<QAbstractButton*>(child<QWidget>(how))->click();
        }
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
        EXPECT_EQ(saved.calls, 0);
        // A count may still be running after the sheet has closed, and the next round's open()
        // destroys this sheet, so it is waited for here.
        settle();
    }
}

TEST_F(SmartPlaylistEditorViewGuiTest, AnExistingPlaylistOpensWithItsRules) {
    // The playlist exists only in memory and is never stored; the sheet gets everything from the
    // object, including the rules as JSON. Comparing the criteria with `stored` before and after
    // saving checks the round trip.
    SmartPlaylistCriteria stored;
    stored.matchAll = false;
    SmartPlaylistRule first;
    first.field = SmartPlaylistField::title;
    first.comparison = SmartPlaylistComparison::beginsWith;
    first.value = "Blue";
    SmartPlaylistRule second;
    second.field = SmartPlaylistField::playCount;
    second.comparison = SmartPlaylistComparison::greaterThan;
    second.value = "3";
    stored.rules = {first, second};
    stored.limit = 50;
    stored.orderBy = SmartPlaylistOrder::titleAsc;
    Playlist playlist;
    playlist.id = 9;
    playlist.name = "Blue things";
    playlist.isSmartPlaylist = true;
    playlist.smartCriteria = stored.toJson();
    open(playlist);

    EXPECT_EQ(sheet->windowTitle(), "Edit Smart Playlist");
    EXPECT_EQ(child<QLineEdit>("nameField")->text(), "Blue things");
    EXPECT_EQ(sheet->criteria(), stored);
    EXPECT_TRUE(child<QToolButton>("anyButton")->isChecked());
    const QList<QComboBox*> fields = sheet->findChildren<QComboBox*>("fieldPicker");
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0]->currentText(), "Title");
    EXPECT_EQ(fields[1]->currentText(), "Play Count");
    EXPECT_TRUE(child<QCheckBox>("limitCheck")->isChecked());
    EXPECT_EQ(child<QLineEdit>("limitField")->text(), "50");
    EXPECT_EQ(child<QComboBox>("orderPicker")->currentText(), "Title");
    // "Blue Moon" and "Blues Again" both begin with "Blue"; matching any rule is enough, and the
    // limit of 50 plays no part in the count.
    EXPECT_EQ(sheet->previewCount(), 2) << "begins with Blue, or played more than 3 times";
    EXPECT_TRUE(child<QPushButton>("saveButton")->isEnabled());
    child<QPushButton>("saveButton")->click();
    EXPECT_EQ(saved.criteria, stored);

    // Three criteria that give no rules to edit: valid JSON with an empty list, broken JSON, and
    // none at all, for which the null string stands. Each opens with the default artist rule and
    // limit text, but keeps the playlist's name.
    for (const QString& json :
         {QString("{\"matchAll\":true,\"rules\":[],\"orderBy\":\"random\"}"), QString("{]"), QString()}) {
        SCOPED_TRACE(json.toStdString());
        playlist.smartCriteria = json.isNull() ? std::nullopt : std::optional<QString>(json);
        saved = {};
        open(playlist);
        EXPECT_EQ(child<QLineEdit>("nameField")->text(), "Blue things");
        ASSERT_EQ(sheet->criteria().rules.size(), 1);
        EXPECT_EQ(sheet->criteria().rules[0].field, SmartPlaylistField::artistName);
        EXPECT_FALSE(child<QCheckBox>("limitCheck")->isChecked());
        EXPECT_EQ(child<QLineEdit>("limitField")->text(), "25");
    }
}

TEST_F(SmartPlaylistEditorViewGuiTest, TypingWhileTheDatabaseIsBusyShowsOnlyTheNewestCount) {
    open();
    // Guards the counter, which the trace raises where statements are executed while the test
    // reads it from its own thread.
    std::mutex mutex;
    int counts = 0;
    lib.db().setStatementTrace([&](const QString& sql) {
        if (sql.contains("COUNT(")) {
            std::lock_guard lock(mutex);
            ++counts;
        }
    });
    // Created after open() has settled, so the count for the untouched sheet is not among the
    // recorded signals.
    QSignalSpy shown(sheet.get(), &SmartPlaylistEditorView::previewCountChanged);
    // Starts with no permits, so the job below blocks the database queue until release() is
    // called. The job refers to this local, so the queue must be let go before the test ends.
    QSemaphore release;
    lib.db().dbQueue().async([&] { release.acquire(); });
    // The window keeps taking keys while every count waits behind the held database.
    QTest::keyClicks(child<QLineEdit>("valueField"), "Night Band");
    EXPECT_EQ(child<QLineEdit>("valueField")->text(), "Night Band");
    EXPECT_TRUE(sheet->isCounting());
    EXPECT_EQ(shown.size(), 0);
    release.release();
    settle();
    // Ten keys were typed, yet one signal arrives, carrying the 2 that belongs to the full text
    // "Night Band".
    ASSERT_EQ(shown.size(), 1) << "the stale answer is never shown";
    EXPECT_EQ(shown[0][0].value<std::int64_t>(), 2);
    EXPECT_EQ(countText(), "Matches 2 tracks");
    std::lock_guard lock(mutex);
    EXPECT_LE(counts, 2) << "one query in flight, one for the newest text";
}

} // namespace
