#include "app/AppStyle.h"

#include "app/AppAppearance.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

double luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

// The strongest contrast any pixel of the control's box (a button's indicator, a text field's
// frame) has with the card behind it: the outline's, where the box is drawn at all.
double boxContrast(QWidget& control, AppStyle& style, const QPalette& palette) {
    control.setStyle(&style);
    control.setPalette(palette);
    control.setAutoFillBackground(true);
    control.setBackgroundRole(QPalette::Base); // the settings cards are of the base colour
    control.resize(control.sizeHint());
    QRect box = control.rect();
    if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        box = style.subElementRect(qobject_cast<QCheckBox*>(button) ? QStyle::SE_CheckBoxIndicator
                                                                    : QStyle::SE_RadioButtonIndicator,
                                   &option, button);
    }
    const QImage picture = control.grab().toImage();
    const QColor card = palette.color(QPalette::Base);
    double best = 1.0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            best = std::max(best, contrast(picture.pixelColor(x, y), card));
        }
    }
    return best;
}

} // namespace

TEST(AppStyleGuiTest, UncheckedBoxesRadioButtonsAndTextFieldsStandOutFromTheCardInEveryLook) {
    AppStyle style;
    for (const auto scheme : {AppAppearance::ColorScheme::light, AppAppearance::ColorScheme::dark}) {
        const QPalette palette = AppAppearance::palette(scheme);
        const char* look = scheme == AppAppearance::ColorScheme::dark ? "dark" : "light";
        QCheckBox box(QStringLiteral("Auto Sample Rate Switching"));
        EXPECT_GE(boxContrast(box, style, palette), 3.0) << look;
        QRadioButton radio(QStringLiteral("Track"));
        EXPECT_GE(boxContrast(radio, style, palette), 3.0) << look;
        // A field of the Last.fm sign-in on its card (without text, whose pixels would count too).
        QLineEdit field;
        field.setMinimumWidth(200);
        EXPECT_GE(boxContrast(field, style, palette), 3.0) << look << " text field";
    }
}
