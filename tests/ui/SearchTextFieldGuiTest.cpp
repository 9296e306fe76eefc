/*
 * Types into a SearchTextField, sends it single keys and sets its text from outside, checking what
 * its host is told. Edits by the user, typed or made through accessibility, arrive as
 * boundTextEdited, and Return or Enter arrives as submitted. Text the host sets with setBoundText
 * is not reported back, which keeps the two from answering each other in a loop.
 */
#include "ui/SearchTextField.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A host that owns the text, as the toolbar does.
struct Host {
    QWidget window;
    SearchTextField* field = new SearchTextField("Search tracks, albums, artists...");
    QPushButton* other = new QPushButton("other");
    QString text;
    QStringList edits;
    int submits = 0;

    Host() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        QObject::connect(field, &SearchTextField::boundTextEdited, [this](const QString& t) {
            text = t;
            edits << t;
        });
        QObject::connect(field, &SearchTextField::submitted, [this] { ++submits; });
        window.show();
        window.activateWindow();
        // Focus needs an active window; without this the focus checks could fail however the field
        // behaves.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QApplication::processEvents();
    }
};

} // namespace

TEST(SearchTextFieldGuiTest, TypingReportsEveryKeystroke) {
    Host host;
    QTest::keyClicks(host.field, "abc");
    EXPECT_EQ(host.edits, QStringList({"a", "ab", "abc"}));
    EXPECT_EQ(host.field->font().pixelSize(), 13);
    EXPECT_EQ(host.field->placeholderText(), "Search tracks, albums, artists...");
}

TEST(SearchTextFieldGuiTest, EscapeEmptiesAndDropsTheFocus) {
    // The empty start covers Escape with nothing to delete, where the focus must still go.
    for (const QString& start : {QStringLiteral("rock"), QString()}) {
        Host host;
        QTest::keyClicks(host.field, start);
        ASSERT_TRUE(host.field->hasFocus());
        QTest::keyClick(host.field, Qt::Key_Escape);
        EXPECT_EQ(host.field->text(), "") << start.toStdString();
        EXPECT_EQ(host.text, "") << start.toStdString();
        EXPECT_FALSE(host.field->hasFocus()) << start.toStdString();
    }
}

TEST(SearchTextFieldGuiTest, ReturnSubmitsOnceAndInsertsNothing) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        Host host;
        QTest::keyClicks(host.field, "jazz");
        QTest::keyClick(host.field, key);
        EXPECT_EQ(host.submits, 1);
        EXPECT_EQ(host.field->text(), "jazz");
        EXPECT_TRUE(host.field->hasFocus());
    }
    // Unconnected: still swallowed.
    QWidget parent;
    SearchTextField alone("x", &parent);
    // Sent by hand so that its accepted flag can be read afterwards; an ignored key press would be
    // passed on to the parent.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&alone, &press);
    EXPECT_TRUE(press.isAccepted());
}

TEST(SearchTextFieldGuiTest, TheHostsTextReplacesOnlyADifferentText) {
    Host host;
    QTest::keyClicks(host.field, "blues");
    // QLineEdit's setText() moves the caret to the end, here 5, so a caret still at 2 shows that
    // an equal text is not set again.
    host.field->setCursorPosition(2);
    host.field->setBoundText("blues");
    EXPECT_EQ(host.field->cursorPosition(), 2); // caret kept
    host.field->setBoundText("soul");
    EXPECT_EQ(host.field->text(), "soul");
    EXPECT_EQ(host.edits.last(), "blues"); // the host's own change is no edit
}

TEST(SearchTextFieldGuiTest, TextSetByAScreenReaderSearchesAsTypedTextDoes) {
    Host host;
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(host.field);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), "Search") << "the placeholder is only the description";
    ASSERT_TRUE(read->editableTextInterface());
    // Replacing the empty range 0 to 0 inserts the text without any key event, and it must still
    // count as one edit.
    read->editableTextInterface()->replaceText(0, 0, QStringLiteral("night"));
    EXPECT_EQ(host.edits, QStringList{"night"});
    host.field->setBoundText("tram"); // the host's own change stays no edit
    EXPECT_EQ(host.edits, QStringList{"night"});
    // The field holds the host's "tram" at this point, so there is text to remove and the list
    // grows by just one empty entry.
    QTest::keyClick(host.field, Qt::Key_Escape);
    EXPECT_EQ(host.edits, QStringList({"night", ""})) << "Escape's emptying is one edit";
}
