/*
 * Lays out one match as a button: a title line, a credits line and a details line on the left,
 * with the confidence at the right. The labels are built once in the constructor from the result
 * and ignore the mouse, so the button itself receives the clicks. Missing album, year, track or
 * disc values are left out. The percentage and its colour are both derived from the same fraction,
 * where 1.0 stands for 100%.
 */
#include "metadata/views/IdentifyCandidateRow.h"

#include "shared/Formatting.h"
#include "ui/PaletteFollower.h"
#include "ui/PlainText.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                  QWidget* parent) {
    QLabel* label = PlainText::label(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    PaletteFollower::useTextColour(label, color);
    // Inside a button a label would take the button's text role and draw over its own colour.
    label->setForegroundRole(QPalette::WindowText);
    // Without this a press on the text would land on the label instead of the button beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

IdentifyCandidateRow::IdentifyCandidateRow(const IdentifyResult& result, QWidget* parent)
    : QAbstractButton(parent), result_(result) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(
        QStringLiteral("%1 by %2, %3").arg(result.title, result.artist, confidenceText(result.confidence)));
    const QColor secondary = Theme::secondary(palette());
    const QColor tertiary = Theme::tertiary(palette());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(
        textLabel(result.title, 12, QFont::Medium, palette().color(QPalette::WindowText), this));
    auto* credits = new QHBoxLayout;
    credits->setSpacing(4);
    credits->addWidget(textLabel(result.artist, 10, QFont::Normal, secondary, this));
    // The dash belongs to the album, so both go when there is no album and the artist stands
    // alone.
    if (!result.album.isEmpty()) {
        credits->addWidget(textLabel(QStringLiteral("—"), 10, QFont::Normal, tertiary, this));
        credits->addWidget(textLabel(result.album, 10, QFont::Normal, secondary, this));
    }
    credits->addStretch(1);
    column->addLayout(credits);
    auto* details = new QHBoxLayout;
    details->setSpacing(6);
    if (!result.year.isEmpty())
        details->addWidget(textLabel(result.year, 9, QFont::Normal, tertiary, this));
    if (result.trackNumber)
        details->addWidget(
            textLabel(QStringLiteral("Track %1").arg(*result.trackNumber), 9, QFont::Normal, tertiary, this));
    // Disc 1 is not mentioned; only a disc number of 2 or more adds a label.
    if (result.discNumber && *result.discNumber >= 2)
        details->addWidget(
            textLabel(QStringLiteral("Disc %1").arg(*result.discNumber), 9, QFont::Normal, tertiary, this));
    details->addStretch(1);
    column->addLayout(details);
    row->addLayout(column, 1);
    confidence_ = textLabel(confidenceText(result.confidence), 10, QFont::Bold,
                            confidenceColor(result.confidence), this);
    row->addWidget(confidence_);
}

QString IdentifyCandidateRow::confidenceText(double confidence) {
    // The cast drops the fraction instead of rounding: 0.999 shows as 99%, not 100%.
    return cfmt("%d%%", static_cast<int>(confidence * 100));
}

QColor IdentifyCandidateRow::confidenceColor(double confidence) {
    // Both limits are exclusive: exactly 0.9 is amber and exactly 0.7 is red. The untruncated
    // value is compared, so 0.905 reads 90% yet is green.
    if (confidence > 0.9)
        return Theme::system(Theme::SystemColor::green);
    if (confidence > 0.7)
        return Theme::amber();
    return Theme::system(Theme::SystemColor::red);
}

QSize IdentifyCandidateRow::sizeHint() const {
    // Relies on the layout that the constructor installs, so it is not null here.
    return layout()->sizeHint();
}

void IdentifyCandidateRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    // Keyboard focus is shown only by the stronger tint, 15% of the accent colour against 5%.
    painter.fillPath(shape, Theme::withOpacity(Theme::accent(palette()), hasFocus() ? 0.15 : 0.05));
}
