/*
 * Lays an ElidedLabel out at its size hint and then at half its text's width, and checks that the
 * text is shown whole at first and ends in an ellipsis afterwards, while text() keeps the full
 * string.
 */
#include "ui/ElidedLabel.h"

#include "support/QtPrinters.h"

#include <QHBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ElidedLabelGuiTest, ShowsTheWholeTextAtItsOwnSizeAndShortensItBelow) {
    for (const QString& text :
         {QString("2:33"), QString("1 tracks"), QString("1:02:05"), QString("Wide Wwwww Text")}) {
        SCOPED_TRACE(text.toStdString());
        // Laid out at its size hint, as a fixed-width trailing column is.
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new ElidedLabel(text, &row);
        // A fixed policy gives the label just its hinted width, so a hint even slightly too small
        // would show up as shortened text.
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        layout->addWidget(label);
        row.show();
        EXPECT_EQ(label->shownText(), text);

        label->setFixedWidth(label->fontMetrics().horizontalAdvance(text) / 2);
        row.adjustSize();
        EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026))) << label->shownText().toStdString();
        EXPECT_EQ(label->text(), text);
    }
    ElidedLabel markup("<b>bold</b> & co");
    EXPECT_EQ(markup.textFormat(), Qt::PlainText);
    EXPECT_EQ(markup.minimumSizeHint().width(), 0) << "never widens its layout";
}
