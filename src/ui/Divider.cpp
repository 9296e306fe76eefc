/*
 * A QFrame whose shape is the line itself, HLine or VLine, drawn flat.
 */
#include "ui/Divider.h"

#include "ui/Theme.h"

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QFrame(parent) {
    setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    setFrameShadow(QFrame::Plain);
    Theme::useTertiaryText(this);
}
