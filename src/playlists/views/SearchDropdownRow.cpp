/*
 * Builds one clickable result row and draws its highlight. The constructor lays out the picture,
 * the text lines and the optional detail from the content it is given; a later setPicture swaps
 * the placeholder for an image. Hover and selection are separate flags that paintEvent merges into
 * one tint behind the child widgets. A left press and a release inside the row together emit
 * clicked, and acting on it is left to whoever connects to the signal.
 */
#include "playlists/views/SearchDropdownRow.h"

#include "playlists/views/SearchPicture.h"
#include "ui/ElidedLabel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int pictureRadius = 4;
constexpr int symbolSize = 10;

QLabel* textLine(const QString& text, int pixelSize, bool secondary, const char* name, QWidget* parent) {
    auto* label = new ElidedLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    if (secondary) {
        Theme::useSecondaryText(label);
    }
    // Ignored lets a long text shrink to the width the layout has left instead of widening the
    // row.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

SearchDropdownRow::SearchDropdownRow(Content content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(10);

    pictureLabel_ = new QLabel(this);
    pictureLabel_->setObjectName(QStringLiteral("picture"));
    pictureLabel_->setFixedSize(pictureSize, pictureSize);
    showPicture();
    row->addWidget(pictureLabel_);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    lines->addWidget(textLine(content_.firstLine, 12, false, "firstLine", this));
    if (content_.secondLine) {
        lines->addWidget(textLine(*content_.secondLine, 10, true, "secondLine", this));
    }
    row->addLayout(lines, 1);

    if (content_.trailing) {
        QLabel* trailing = textLine(*content_.trailing, 10, true, "trailing", this);
        // Overrides the Ignored policy from textLine, so the detail keeps its full width and the
        // lines beside it give way.
        trailing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(trailing);
    }
}

void SearchDropdownRow::setPicture(const QImage& image) {
    picture_ = image;
    showPicture();
}

// The pixmap is baked with the palette and pixel ratio of the moment, so it is made anew for a new
// image and on a palette change; a null image brings the placeholder back.
void SearchDropdownRow::showPicture() {
    const int radius = content_.circular ? SearchPicture::circle : pictureRadius;
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull()) {
        const QColor secondary = Theme::secondary(palette());
        pictureLabel_->setPixmap(SearchPicture::placeholder(content_.symbol, pictureSize, symbolSize, radius,
                                                            Theme::withOpacity(secondary, 0.15), secondary,
                                                            ratio));
    } else {
        pictureLabel_->setPixmap(SearchPicture::filled(picture_, pictureSize, radius, ratio));
    }
}

void SearchDropdownRow::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

void SearchDropdownRow::paintEvent(QPaintEvent*) {
    if (!hovered_ && !selected_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    // Selection outranks hover: a row that is both gets 0.2, not the sum.
    painter.fillPath(path, Theme::withOpacity(Theme::accent(palette()), selected_ ? 0.2 : 0.1));
}

void SearchDropdownRow::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void SearchDropdownRow::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void SearchDropdownRow::mousePressEvent(QMouseEvent* event) {
    // Another button clears the flag, so a right press during a left one cancels the click.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void SearchDropdownRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before clicked goes out, as a handler may replace the row; a press dragged off the
    // row and released outside gives no click.
    pressed_ = false;
    event->accept();
    if (click) {
        emit clicked();
    }
}

void SearchDropdownRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        showPicture();
    }
}
