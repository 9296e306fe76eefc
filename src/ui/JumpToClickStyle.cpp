/*
 * Overrides a single style hint for one slider and leaves the rest to the proxied style.
 */
#include "ui/JumpToClickStyle.h"

#include <QSlider>

void JumpToClickStyle::apply(QSlider* slider) {
    auto* style = new JumpToClickStyle;
    // QWidget::setStyle takes no ownership, so this parent link frees the style.
    style->setParent(slider);
    slider->setStyle(style);
}

int JumpToClickStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const {
    if (hint == SH_Slider_AbsoluteSetButtons) {
        return Qt::LeftButton;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
