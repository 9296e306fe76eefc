#include "app/ScrollBarStyle.h"

#include <QStyleFactory>

ScrollBarStyle::ScrollBarStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int ScrollBarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
    if (hint == SH_ScrollBar_Transient) {
        return whenScrolling_ ? 1 : 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
