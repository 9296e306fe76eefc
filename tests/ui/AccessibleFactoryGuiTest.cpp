// The program's own reading of widgets the toolkit reads poorly: labels that head a section, plain
// top-level windows, rows that act on a click.
#include "ui/AccessibleFactory.h"
#include "ui/PressableAccessible.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

// Covers marking of a label that has already been read, and the roles of an unmarked label and of
// a plain window.
TEST(AccessibleFactoryGuiTest, AMarkedLabelIsAHeadingAndAPlainTopLevelWidgetAWindow) {
    AccessibleFactory::install();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* heading = new QLabel(QStringLiteral("New Albums"));
    layout->addWidget(heading);
    auto* plain = new QLabel(QStringLiteral("3 tracks"));
    layout->addWidget(plain);
    // Read once before it is marked, as a shown label may be.
    ASSERT_EQ(QAccessible::queryAccessibleInterface(heading)->role(), QAccessible::StaticText);
    // Qt caches an interface per object, and the query above has already made one for this label,
    // so marking has to change the role of a label read earlier too.
    AccessibleFactory::markHeading(heading);
    window.show();

    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(heading);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::Heading);
    EXPECT_EQ(read->text(QAccessible::Name), "New Albums");
    // The interface fetched before this change is asked again, so its name has to come from the
    // label's current text, not from a copy taken when it was marked.
    heading->setText(QStringLiteral("Recently Played"));
    EXPECT_EQ(read->text(QAccessible::Name), "Recently Played") << "the name follows the text";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(plain)->role(), QAccessible::StaticText);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);
    // The layout's parent widget is the window itself.
    EXPECT_NE(QAccessible::queryAccessibleInterface(layout->parentWidget())->role(), QAccessible::Client);
}

TEST(AccessibleFactoryGuiTest, APressableRowPressesOnlyWhileEnabled) {
    QWidget row;
    int presses = 0;
    // Built directly around the row, so the installed factory plays no part here.
    PressableAccessible read(&row, QAccessible::ListItem, [&] { ++presses; });
    EXPECT_EQ(read.role(), QAccessible::ListItem);
    EXPECT_EQ(read.actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    read.doAction(QAccessibleActionInterface::pressAction());
    row.setEnabled(false);
    // The same action on a disabled row must not reach the callback, so the count stays at 1.
    read.doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);
}
