#include "app/ScrollBarStyle.h"

#include "ui/Symbols.h"

#include <QStyleFactory>

ScrollBarStyle::ScrollBarStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int ScrollBarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
    if (hint == SH_ScrollBar_Transient) {
        return whenScrolling_ ? 1 : 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// Every menu bar asks for its overflow chevron when it is made; Fusion's is a PNG, and reading the
// first PNG loads every image-format plug-in, a large share of the program's start. Our symbol is
// drawn only if the chevron is ever shown.
QIcon ScrollBarStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    if (icon == SP_ToolBarHorizontalExtensionButton) {
        return Symbols::icon(QStringLiteral("chevron.right"));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}
