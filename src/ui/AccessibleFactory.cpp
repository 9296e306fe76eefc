#include "ui/AccessibleFactory.h"

#include "ui/SectionIndexAccessible.h"
#include "ui/SectionIndexView.h"
#include "ui/TileGridAccessible.h"
#include "ui/TileGridView.h"

#include <QAccessibleWidget>

namespace {

// Asked for each class of an object, the most derived first; null leaves the class to the toolkit.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("TileGridView")) {
        return new TileGridAccessible(static_cast<TileGridView*>(widget));
    }
    if (className == QLatin1String("SectionIndexView")) {
        return new SectionIndexAccessible(static_cast<SectionIndexView*>(widget));
    }
    if (className == QLatin1String("QWidget") && widget->isWindow()) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

void AccessibleFactory::install() {
    static const bool installed = [] {
        QAccessible::installFactory(&interfaceFor);
        return true;
    }();
    (void)installed;
}
