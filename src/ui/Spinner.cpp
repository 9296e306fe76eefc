/*
 * Animates a ring of dots by moving a leading position on a timer and fading each dot by its
 * distance behind it. The timer runs between the show and hide events; each tick advances step_
 * and asks for a repaint.
 */
#include "ui/Spinner.h"

#include "ui/Theme.h"

#include <QPainter>

#include <cmath>

Spinner::Spinner(Size size, QWidget* parent) : QWidget(parent), diameter_(size == Size::small ? 14 : 24) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Wraps at 8 dots, so a full turn takes 8 * 80 = 640 ms.
        step_ = (step_ + 1) % dots;
        update();
    });
}

QSize Spinner::sizeHint() const {
    return {diameter_, diameter_};
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start(); // turns only while it can be seen
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    const double radius = std::min(width(), height()) / 2.0;
    // Ring centres lie at radius - dot, so the dots just touch the edge: at 24 pixels the radius
    // is 12, the dot radius 3 and the ring 9.
    const double dot = radius / 4.0;
    const QColor colour = palette().color(QPalette::WindowText);
    for (int i = 0; i < dots; ++i) {
        const double angle = 2.0 * M_PI * i / dots;
        // Adding dots keeps the remainder from going negative: step 2 and dot 5 give (2 - 5 + 8) %
        // 8 = 5, an opacity of 0.5.
        const int age = (step_ - i + dots) % dots; // 0 is the leading dot
        painter.setBrush(Theme::withOpacity(colour, 1.0 - 0.8 * age / dots));
        const QPointF at(centre.x() + (radius - dot) * std::sin(angle),
                         centre.y() - (radius - dot) * std::cos(angle));
        painter.drawEllipse(at, dot, dot);
    }
}
