/*
 * Passes text holding tags, ampersands and Qt's "[*]" title marker through the PlainText helpers
 * and checks that labels, message boxes, menus, tooltips and window titles show it literally.
 */
#include "ui/PlainText.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {
const QString markup = QStringLiteral("<b>A</b> & B");
}

TEST(PlainTextGuiTest, OutsideTextShowsAsWritten) {
    std::unique_ptr<QLabel> label(PlainText::label(markup));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), markup);
    QMessageBox box;
    PlainText::prepare(box);
    EXPECT_EQ(box.textFormat(), Qt::PlainText);

    // A menu title with "&" doubled shows the "&" and gives no letter a mnemonic.
    const struct {
        // Each "&" is doubled, so the two in "Rock && Roll" become four.
        QString text;
        QString title;
    } titles[] = {{markup, "<b>A</b> && B"}, {"Rock && Roll", "Rock &&&& Roll"}, {"Plain", "Plain"}};
    for (const auto& t : titles) {
        EXPECT_EQ(PlainText::actionTitle(t.text), t.title);
        EXPECT_TRUE(QKeySequence::mnemonic(PlainText::actionTitle(t.text)).isEmpty()) << t.text.toStdString();
    }
    QMenu menu;
    QAction* action = menu.addAction(PlainText::actionTitle(markup));
    // With no icon text set, QAction derives it from the title by undoing the mnemonic marks,
    // which must give back the original text.
    EXPECT_EQ(action->iconText(), markup);
}

TEST(PlainTextGuiTest, TooltipsAndWindowTitlesAreNotInterpreted) {
    EXPECT_EQ(PlainText::tooltip("Just words"), "Just words");
    const QString tooltip = PlainText::tooltip(markup);
    EXPECT_TRUE(tooltip.contains("&lt;b&gt;A&lt;/b&gt; &amp; B")) << tooltip.toStdString();

    QWidget window;
    // Qt replaces a bare "[*]" with the modified mark, or with nothing in an unmodified window, so
    // the marker has to be escaped to survive.
    window.setWindowTitle(PlainText::windowTitle("Mix [*] 2"));
    window.setWindowModified(false);
    window.show();
    // The title as the window system gets it.
    EXPECT_EQ(window.windowHandle()->title(), "Mix [*] 2");
}
