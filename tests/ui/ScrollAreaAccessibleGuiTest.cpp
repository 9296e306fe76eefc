// Scroll areas as a screen reader reads them: the children the toolkit shows (viewport, the bars
// shown, the corner widget), and no child for an index counted before a bar hid, which the
// desktop's bridge passes on from the reader unchecked.
#include "ui/AccessibleFactory.h"
#include "ui/ScrollAreaAccessible.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// A page of the program's kind: a class of its own over the toolkit's area.
class PageArea : public QScrollArea {
    Q_OBJECT
};

class ScrollAreaAccessibleGuiTest : public ::testing::Test {
protected:
    void SetUp() override { AccessibleFactory::install(); }

    // A shown area over content `height` px tall in a 200 × 200 window.
    void showArea(int height) {
        content = new QLabel(QStringLiteral("Cards"));
        content->setFixedSize(150, height);
        area.setWidget(content);
        area.resize(200, 200);
        area.show();
        QApplication::processEvents();
    }
    void setContentHeight(int height) {
        content->setFixedHeight(height);
        QApplication::processEvents();
    }
    QAccessibleInterface* read() { return QAccessible::queryAccessibleInterface(&area); }
    QList<QObject*> childObjects() {
        QList<QObject*> objects;
        QAccessibleInterface* iface = read();
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* child = iface->child(i);
            objects << (child ? child->object() : nullptr);
        }
        return objects;
    }

    QScrollArea area;
    QLabel* content = nullptr;
};

} // namespace

TEST_F(ScrollAreaAccessibleGuiTest, ReadsTheViewportThenTheBarsShownThenTheCornerAsTheToolkitDoes) {
    showArea(1000);
    auto* corner = new QLabel(QStringLiteral("corner"));
    area.setCornerWidget(corner);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QApplication::processEvents();

    QAccessibleInterface* iface = read();
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::Client);
    const QList<QObject*> expected = {area.viewport(), area.horizontalScrollBar()->parentWidget(),
                                      area.verticalScrollBar()->parentWidget(), corner};
    ASSERT_EQ(childObjects(), expected);
    for (int i = 0; i < iface->childCount(); ++i) {
        EXPECT_EQ(iface->indexOfChild(iface->child(i)), i);
        EXPECT_EQ(iface->child(i)->parent(), iface) << i;
    }
    const QPoint inside = area.viewport()->mapToGlobal(QPoint(20, 20));
    QAccessibleInterface* at = iface->childAt(inside.x(), inside.y());
    ASSERT_TRUE(at);
    EXPECT_EQ(at->object(), area.viewport());
    EXPECT_EQ(iface->indexOfChild(QAccessible::queryAccessibleInterface(content)), -1)
        << "the content is the viewport's child, not the area's";
}

// The index a reader counted while the bar showed, asked after it hid: in the toolkit's own
// reading this took a slot past its list and crashed in the accessibility cache.
TEST_F(ScrollAreaAccessibleGuiTest, AnIndexCountedBeforeABarHidGivesNoChild) {
    showArea(1000);
    ASSERT_TRUE(area.verticalScrollBar()->isVisible());
    const int counted = read()->childCount();
    ASSERT_EQ(counted, 2) << "the viewport and the vertical bar";

    setContentHeight(50);
    ASSERT_FALSE(area.verticalScrollBar()->isVisible());
    QAccessibleInterface* iface = read();
    EXPECT_EQ(iface->childCount(), 1);
    for (int stale = counted - 1; stale < counted + 4; ++stale) {
        EXPECT_EQ(iface->child(stale), nullptr) << stale;
    }
    EXPECT_EQ(iface->child(-1), nullptr);
    EXPECT_EQ(childObjects(), QList<QObject*>{area.viewport()});
}

// A settings tab is a scroll area in a tab page: switching tabs hides the page, and with it the
// bar of the area a reader was walking.
TEST_F(ScrollAreaAccessibleGuiTest, AnAreaWhoseTabIsSwitchedAwayLosesItsBarButNotItsViewport) {
    QTabWidget tabs;
    auto* page = new QScrollArea;
    auto* tall = new QLabel(QStringLiteral("Playback"));
    tall->setFixedSize(150, 1000);
    page->setWidget(tall);
    tabs.addTab(page, QStringLiteral("Playback"));
    tabs.addTab(new QLabel(QStringLiteral("About")), QStringLiteral("About"));
    tabs.resize(300, 300);
    tabs.show();
    QApplication::processEvents();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(page);
    const int counted = iface->childCount();
    ASSERT_EQ(counted, 2);

    tabs.setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(iface->childCount(), 1);
    EXPECT_EQ(iface->child(counted - 1), nullptr);
    tabs.setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(iface->childCount(), 2) << "the bar is read again once its page shows";
}

// Only the areas the toolkit reads as plain scroll areas change hands: lists, text fields and the
// program's own painted views keep their readings.
TEST_F(ScrollAreaAccessibleGuiTest, ScrollAreasOfEveryKindButTheToolkitsListsAndTextFieldsAreReadHere) {
    QAbstractScrollArea plain;
    PageArea derived;
    QListWidget list;
    QTextEdit text;
    EXPECT_TRUE(dynamic_cast<ScrollAreaAccessible*>(QAccessible::queryAccessibleInterface(&area)));
    EXPECT_TRUE(dynamic_cast<ScrollAreaAccessible*>(QAccessible::queryAccessibleInterface(&plain)));
    EXPECT_TRUE(dynamic_cast<ScrollAreaAccessible*>(QAccessible::queryAccessibleInterface(&derived)));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&list)->role(), QAccessible::List);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&text)->role(), QAccessible::EditableText);
}

#include "ScrollAreaAccessibleGuiTest.moc"
