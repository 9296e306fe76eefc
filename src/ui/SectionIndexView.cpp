/*
 * Paints the letter strip and turns presses and drags on it into chosen letters. Mouse events go
 * through pointerAt to the tracker, which decides whether a letter is new and available;
 * chooseLetter then tells the host. The tracker also holds the drag and hover state that
 * paintEvent reads, so a change there needs an update() to show. Painting, rowCenter and sizeHint
 * share the header's constants and must change together.
 */
#include "ui/SectionIndexView.h"

#include "ui/AccessibleFactory.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QFont letterFont(bool hovered) {
    QFont font;
    font.setPixelSize(10);
    font.setWeight(hovered ? QFont::Bold : QFont::Medium);
    return font;
}

} // namespace

SectionIndexView::SectionIndexView(QWidget* parent) : QWidget(parent) {
    AccessibleFactory::install(); // the letters are its accessible children
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::ArrowCursor);
}

void SectionIndexView::setAvailableLetters(const QSet<QString>& letters) {
    if (letters == available_) {
        return;
    }
    available_ = letters;
    update();
}

QSize SectionIndexView::sizeHint() const {
    const int rows = int(SectionIndexTracker::letters().size());
    // With 27 rows the height is 2 * 4 + 27 * 13 + 26 * 1 = 385, and the width is 2 * 2 + 16 + 4 =
    // 24.
    return QSize(horizontalInset * 2 + rowWidth + trailingInset,
                 verticalInset * 2 + rows * rowHeight + (rows - 1) * rowSpacing);
}

QPoint SectionIndexView::rowCenter(int row) const {
    return QPoint(horizontalInset + rowWidth / 2,
                  verticalInset + row * (rowHeight + rowSpacing) + rowHeight / 2);
}

void SectionIndexView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The trailing inset stays unpainted, matching mousePressEvent, which ignores presses there.
    const QRect strip(0, 0, width() - trailingInset, height());
    if (tracker_.isDragging()) {
        // The platform's translucent material becomes a light veil of the text colour.
        QPainterPath path;
        path.addRoundedRect(QRectF(strip), 8, 8);
        painter.fillPath(path, Theme::withOpacity(palette().color(QPalette::WindowText), 0.08));
    }
    const QStringList& letters = SectionIndexTracker::letters();
    const QColor text = palette().color(QPalette::WindowText);
    const QColor faded = Theme::withOpacity(Theme::secondary(palette()), unavailableOpacity);
    for (int row = 0; row < letters.size(); ++row) {
        const QString& letter = letters.at(row);
        const bool hovered = tracker_.hoveredLetter() == letter;
        painter.setFont(letterFont(hovered));
        // Hover is tested first, so the letter under a drag takes the accent colour even if it has
        // since become unavailable.
        painter.setPen(hovered ? Theme::accent(palette()) : available_.contains(letter) ? text : faded);
        const QRect cell(horizontalInset, verticalInset + row * (rowHeight + rowSpacing), rowWidth,
                         rowHeight);
        painter.drawText(cell, Qt::AlignCenter, letter);
    }
}

void SectionIndexView::pointerAt(double y) {
    // The old state is copied before the tracker changes it; comparing the two repaints on the
    // first press, even over an unavailable letter, and on a new hover, but not on each mouse
    // move.
    const bool wasDragging = tracker_.isDragging();
    const std::optional<QString> before = tracker_.hoveredLetter();
    const std::optional<QString> letter = tracker_.pointerAt(y, available_);
    if (!wasDragging || before != tracker_.hoveredLetter()) {
        update();
    }
    if (letter) {
        chooseLetter(*letter);
    }
}

void SectionIndexView::chooseLetter(const QString& letter) {
    // Repeats the tracker's check because a screen reader's press comes here without passing
    // through the tracker.
    if (!available_.contains(letter)) {
        return;
    }
    // The callback runs before the signal, and both get the same letter.
    if (onSelect_) {
        onSelect_(letter);
    }
    emit letterSelected(letter);
}

void SectionIndexView::mousePressEvent(QMouseEvent* event) {
    // The trailing inset lies outside the strip's gesture.
    if (event->button() == Qt::LeftButton && event->position().x() < width() - trailingInset) {
        pointerAt(event->position().y());
    }
    event->accept();
}

void SectionIndexView::mouseMoveEvent(QMouseEvent* event) {
    // A press that began in the trailing inset started no drag, so moving from there onto the
    // strip chooses nothing.
    if ((event->buttons() & Qt::LeftButton) && tracker_.isDragging()) {
        pointerAt(event->position().y());
    }
    event->accept();
}

void SectionIndexView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        tracker_.release();
        // Takes away the veil and the accent colour, which the tracker has just let go.
        update();
    }
    event->accept();
}
