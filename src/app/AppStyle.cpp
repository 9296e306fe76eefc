#include "app/AppStyle.h"

#include "ui/Symbols.h"

#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    if (hint == SH_ScrollBar_Transient) {
        return whenScrolling_ ? 1 : 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// Every menu bar asks for its overflow chevron when it is made; Fusion's is a PNG, and reading the
// first PNG loads every image-format plug-in, a large share of the program's start. Our symbol is
// drawn only if the chevron is ever shown.
QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    if (icon == SP_ToolBarHorizontalExtensionButton) {
        return Symbols::icon(QStringLiteral("chevron.right"));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

namespace {

// Fusion outlines an indicator or a text field in the window colour darkened and fills it with the
// base colour: on a card of the base colour the outline is faint in the light look (under 2:1) and
// all but vanishes in the dark one. The outline is made to stand out from the card by 3:1, and a
// dark control is filled a step above the card.
void standOutFromCard(QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const bool dark = base.lightness() < 128;
    // Fusion's outline is this colour darkened by 140 %.
    palette.setColor(QPalette::Window, dark ? QColor(200, 200, 206) : QColor(150, 150, 150));
    if (dark) {
        palette.setColor(QPalette::Base, base.lighter(170));
    }
}

} // namespace

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    if (element == PE_PanelLineEdit || element == PE_FrameLineEdit) {
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            QStyleOptionFrame copy = *frame;
            standOutFromCard(copy.palette);
            QProxyStyle::drawPrimitive(element, &copy, painter, widget);
            return;
        }
    }
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    QStyleOptionButton copy;
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
        copy = *button;
    } else {
        copy.QStyleOption::operator=(*option);
    }
    standOutFromCard(copy.palette);
    QProxyStyle::drawPrimitive(element, &copy, painter, widget);
}
