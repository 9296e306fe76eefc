/*
 * Gives band sliders their accessible interface through a factory registered with Qt. Name and
 * value are read from the slider at each query, so nothing is cached here, and the increase and
 * decrease actions go through the slider's own increment and decrement, the same path its arrow
 * keys take.
 */
#include "effects/views/EQBandAccessible.h"

#include "effects/views/EQBandSlider.h"
#include "effects/views/EffectValueText.h"

namespace {

QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
    // The class name comes from the object's meta-object, which is what justifies the static_cast.
    // Null for other classes lets Qt try its remaining factories.
    if (className == QLatin1String("EQBandSlider") && object && object->isWidgetType()) {
        return new EQBandAccessible(static_cast<EQBandSlider*>(object));
    }
    return nullptr;
}

} // namespace

EQBandAccessible::EQBandAccessible(EQBandSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

void EQBandAccessible::install() {
    // Each slider's constructor calls this, but the static's initialiser runs once, so a single
    // factory is registered.
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    (void)installed;
}

EQBandSlider* EQBandAccessible::slider() const {
    return static_cast<EQBandSlider*>(widget());
}

QString EQBandAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name:
        return QStringLiteral("Band ") + slider()->bandLabel();
    case QAccessible::Value:
        return EffectValueText::bandGain(slider()->gain()) + QStringLiteral(" dB");
    default:
        return QAccessibleWidget::text(t);
    }
}

QStringList EQBandAccessible::actionNames() const {
    // The inherited actions stay in the list, and doAction hands them back to the base class.
    return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
}

void EQBandAccessible::doAction(const QString& actionName) {
    if (actionName == increaseAction()) {
        slider()->increment();
    } else if (actionName == decreaseAction()) {
        slider()->decrement();
    } else {
        QAccessibleWidget::doAction(actionName);
    }
}
