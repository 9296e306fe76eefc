#include "app/AppStyle.h"

#include "app/AppAppearance.h"

#include <QCheckBox>
#include <QImage>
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

// The strongest contrast any pixel of the button's indicator has with the card behind it: the
// outline's, where the box is drawn at all.
double indicatorContrast(QAbstractButton& button, AppStyle& style, const QPalette& palette) {
    button.setStyle(&style);
    button.setPalette(palette);
    button.setAutoFillBackground(true);
    button.setBackgroundRole(QPalette::Base); // the settings cards are of the base colour
    button.resize(button.sizeHint());
    QStyleOptionButton option;
    option.initFrom(&button);
    const QRect box = style.subElementRect(
        qobject_cast<QCheckBox*>(&button) ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator,
        &option, &button);
    const QImage picture = button.grab().toImage();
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

TEST(AppStyleGuiTest, UncheckedBoxesAndRadioButtonsStandOutFromTheCardInEveryLook) {
    AppStyle style;
    for (const auto scheme : {AppAppearance::ColorScheme::light, AppAppearance::ColorScheme::dark}) {
        const QPalette palette = AppAppearance::palette(scheme);
        const char* look = scheme == AppAppearance::ColorScheme::dark ? "dark" : "light";
        QCheckBox box(QStringLiteral("Auto Sample Rate Switching"));
        EXPECT_GE(indicatorContrast(box, style, palette), 3.0) << look;
        QRadioButton radio(QStringLiteral("Track"));
        EXPECT_GE(indicatorContrast(radio, style, palette), 3.0) << look;
    }
}
