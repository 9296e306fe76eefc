/*
 * Neutralises the characters Qt would interpret, by fixing the text format or by escaping,
 * depending on what the target offers.
 */
#include "ui/PlainText.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

QLabel* PlainText::label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    setLabelText(label, text);
    return label;
}

// Equal text alone isn't enough to skip: a label in another format could still render it as
// markup.
void PlainText::setLabelText(QLabel* label, const QString& text) {
    // Views fed by frequent notices set the same text again and again: no relayout for nothing.
    if (label->textFormat() == Qt::PlainText && label->text() == text) {
        return;
    }
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

void PlainText::prepare(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
}

QString PlainText::actionTitle(const QString& text) {
    QString title = text;
    // For example, "R&B" becomes "R&&B".
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString PlainText::tooltip(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    // Converted text is itself rich text, with the markup characters escaped; the normal
    // white-space mode lets long lines wrap.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString PlainText::windowTitle(const QString& text) {
    QString title = text;
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}
