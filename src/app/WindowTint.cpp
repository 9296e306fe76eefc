/*
 * Mixes a colour into a widget's palette at a strength that an animation moves between 0 and 1.
 * setColor() picks the colour and the direction, and each animation step stores the strength and
 * calls apply(). That starts from the application palette, not the widget's own, so repeated calls
 * do not pile up tint.
 */
#include "app/WindowTint.h"

#include "ui/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QVariantAnimation>

QPalette WindowTint::tinted(const QPalette& base, const QColor& colour, double strength) {
    QPalette palette = base;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role :
             {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button}) {
            // At strength 0.5 the amount passed is 0.12 × 0.5 = 0.06.
            palette.setColor(group, role, Theme::blend(base.color(group, role), colour, opacity * strength));
        }
    }
    return palette;
}

WindowTint::WindowTint(QWidget* target) : QObject(target), target_(target) {
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(fadeMs);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        strength_ = value.toDouble();
        apply();
    });
    target->installEventFilter(this);
}

void WindowTint::setColor(const std::optional<QColor>& colour) {
    if (colour) {
        // With no colour given the last one is kept, since the fade-out still has to draw it.
        colour_ = *colour;
    }
    const bool present = colour.has_value();
    if (present == present_) {
        apply(); // another colour of the same presence shows at once
        return;
    }
    present_ = present;
    fade_->stop();
    // A reversal midway goes on from the strength reached: cleared at 0.4, it runs from 0.4 to 0,
    // over the full fadeMs.
    fade_->setStartValue(strength_);
    fade_->setEndValue(present ? 1.0 : 0.0);
    fade_->start();
}

bool WindowTint::eventFilter(QObject* watched, QEvent* event) {
    // The setPalette() in apply() sends the target a PaletteChange; reacting to that one as well
    // would call apply() from within itself.
    if (watched == target_ && event->type() == QEvent::ApplicationPaletteChange) {
        apply();
    }
    return QObject::eventFilter(watched, event);
}

void WindowTint::apply() {
    if (!target_) {
        return;
    }
    if (strength_ <= 0.0) {
        target_->setPalette(QPalette()); // back to the application's own
        return;
    }
    target_->setPalette(tinted(QApplication::palette(), colour_, strength_));
}
