#include "ui/AccessibleFactory.h"

#include "ui/ScrollAreaAccessible.h"
#include "ui/SectionIndexAccessible.h"
#include "ui/SectionIndexView.h"
#include "ui/TileGridAccessible.h"
#include "ui/TileGridView.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QHash>
#include <QLabel>

namespace {

constexpr const char* headingProperty = "velmoraHeading";

// A label that heads a section: its text is the heading's name.
class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text type) const override {
        const QString own = QAccessibleWidget::text(type);
        if (type == QAccessible::Name && own.isEmpty()) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return own;
    }
};

QAccessibleInterface* scrollArea(QWidget* widget) {
    return new ScrollAreaAccessible(static_cast<QAbstractScrollArea*>(widget));
}

QHash<QString, AccessibleFactory::Maker>& makers() {
    static QHash<QString, AccessibleFactory::Maker> byClass = {
        // Asked only for classes the toolkit has no reading of its own for (lists, tables and text
        // fields have theirs, and are asked first, under their own class names).
        {QStringLiteral("QAbstractScrollArea"), scrollArea},
        {QStringLiteral("QScrollArea"), scrollArea},
        {QStringLiteral("TileGridView"),
         [](QWidget* w) -> QAccessibleInterface* {
             return new TileGridAccessible(static_cast<TileGridView*>(w));
         }},
        {QStringLiteral("SectionIndexView"),
         [](QWidget* w) -> QAccessibleInterface* {
             return new SectionIndexAccessible(static_cast<SectionIndexView*>(w));
         }},
    };
    return byClass;
}

// Asked for each class of an object, the most derived first; null leaves the class to the toolkit.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (const AccessibleFactory::Maker maker = makers().value(className)) {
        return maker(widget);
    }
    if (className == QLatin1String("QLabel") && widget->property(headingProperty).toBool()) {
        return new HeadingAccessible(static_cast<QLabel*>(widget));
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

void AccessibleFactory::add(const char* className, Maker maker) {
    install();
    makers().insert(QString::fromLatin1(className), maker);
}

void AccessibleFactory::markHeading(QLabel* label) {
    install();
    label->setProperty(headingProperty, true);
    // Setting the label's text may have made its interface already, as plain text: it goes, and the
    // next question makes the heading.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label);
        made && made->role() != QAccessible::Heading) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}
