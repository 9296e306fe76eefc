/*
 * Lays out a painted cover beside a title, a line with song count and duration, and a row of
 * buttons. The constructor builds all the widgets with an empty title and a count of zero;
 * setTitle(), setTracks() and addButton() then fill them in. The cover is a pixmap painted from
 * the stored symbol and colour, and is painted anew when the palette changes.
 */
#include "views/library/CoverPageHeader.h"

#include "shared/Formatting.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

CoverPageHeader::CoverPageHeader(const QString& symbol, Theme::SystemColor color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color) {
    setObjectName(QStringLiteral("coverPageHeader"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base); // the translucent material reads as the content colour here
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    cover_ = new QLabel(this);
    cover_->setObjectName(QStringLiteral("cover"));
    cover_->setFixedSize(coverSize, coverSize);
    cover_->setProperty(Symbols::propertyName, symbol);
    paintCover();
    row->addWidget(cover_);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    title_ = PlainText::label(QString(), this);
    title_->setObjectName(QStringLiteral("pageHeading"));
    title_->setFont(Theme::font(Theme::TextStyle::largeTitle, QFont::Bold));
    column->addWidget(title_);
    info_ = PlainText::label(infoText(0, 0), this);
    info_->setObjectName(QStringLiteral("trackInfo"));
    info_->setFont(Theme::font(Theme::TextStyle::subheadline));
    Theme::useSecondaryText(info_);
    column->addWidget(info_);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(8);
    // This stretch stays the last item of the row and pushes the buttons to the left; addButton()
    // relies on it being there.
    buttons_->addStretch(1);
    column->addLayout(buttons_);
    row->addLayout(column, 1);
}

void CoverPageHeader::setTitle(const QString& title) {
    PlainText::setLabelText(title_, title);
}

void CoverPageHeader::setTracks(qsizetype count, double totalSeconds) {
    PlainText::setLabelText(info_, infoText(count, totalSeconds));
}

QPushButton* CoverPageHeader::addButton(const QString& symbol, const QString& text,
                                        const QString& objectName) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    Symbols::apply(button, symbol, palette().color(QPalette::ButtonText));
    // Inserts just before the closing stretch. With two buttons the layout counts three items, so
    // the third button goes in at index 2.
    buttons_->insertWidget(buttons_->count() - 1, button);
    return button;
}

QString CoverPageHeader::infoText(qsizetype count, double totalSeconds) {
    QString text = QString::number(count) + (count == 1 ? QStringLiteral(" song") : QStringLiteral(" songs"));
    // An empty list shows "0 songs" alone, without a duration.
    if (count > 0) {
        text += QStringLiteral(" \u2022 ") + formatDuration(totalSeconds);
    }
    return text;
}

void CoverPageHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // cover_ is null until the constructor has made the label, and a palette change before that
    // has nothing to repaint.
    if (event->type() == QEvent::PaletteChange && cover_) {
        paintCover();
    }
}

// Looks up the tint on each call, so that a repaint after a palette change does not reuse an old
// colour.
void CoverPageHeader::paintCover() {
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it is 200
    // pixels wide while the drawing below still runs from 0 to 100.
    QPixmap pixmap(QSize(coverSize, coverSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, coverSize, coverSize), 8, 8);
    const QColor tint = Theme::system(color_);
    painter.fillPath(shape, Theme::withOpacity(tint, 0.3));
    const int symbolSize = 40;
    const QPixmap glyph = Symbols::pixmap(symbol_, symbolSize, tint, ratio);
    // Centres the symbol: (100 - 40) / 2 leaves 30 on each side.
    const int at = (coverSize - symbolSize) / 2;
    painter.drawPixmap(QRect(at, at, symbolSize, symbolSize), glyph);
    // Painting has to be finished before the pixmap is handed to the label.
    painter.end();
    cover_->setPixmap(pixmap);
}
