/*
 * Pairs a caption and its dot with a line edit, and passes typing on together with the field it
 * belongs to. The row keeps no copy of the text: the owner listens to edited, updates its own data
 * and writes the result back through display.
 */
#include "metadata/views/TagFieldRow.h"

#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A 5-point circle in the accent colour.
class DirtyDot : public QWidget {
public:
    explicit DirtyDot(QWidget* parent) : QWidget(parent) { setFixedSize(5, 5); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent(palette()));
        painter.drawEllipse(rect());
    }
};

} // namespace

TagFieldRow::TagFieldRow(TagField field, QWidget* parent) : QWidget(parent), field_(field) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(4);
    label_ = new QLabel(tagFieldLabel(field), this);
    label_->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::useSecondaryText(label_);
    dot_ = new DirtyDot(this);
    dot_->hide();
    labelRow->addWidget(label_);
    labelRow->addWidget(dot_, 0, Qt::AlignVCenter);
    labelRow->addStretch(1);
    column->addLayout(labelRow);
    edit_ = new QLineEdit(this);
    edit_->setAccessibleName(tagFieldLabel(field));
    edit_->setClearButtonEnabled(false);
    label_->setBuddy(edit_);
    column->addWidget(edit_);
    // textEdited fires for user input but not for setText, so display can write to the edit
    // without causing another edited signal.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) { emit edited(field_, text); });
}

void TagFieldRow::setDirtyShown(bool shown) {
    dot_->setVisible(shown);
}

void TagFieldRow::display(const QString& text, const QString& placeholder) {
    // Setting even the same text would move the cursor to the end, so typing in the middle of a
    // word would jump after each key once the owner writes the text back.
    if (edit_->text() != text) {
        edit_->setText(text);
    }
    edit_->setPlaceholderText(placeholder);
}
