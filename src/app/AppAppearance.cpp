/*
 * Turns the stored preference string into the palette of the whole application. The constructor
 * saves the palette in force before it changes anything, listens for preference changes and
 * applies the preference once. Each later change of the key takes the same path, from string to
 * optional scheme to palette. No scheme means the saved palette is put back, so this object has to
 * be built before other code replaces the application's palette.
 */
#include "app/AppAppearance.h"

#include "shared/Preferences.h"
#include "ui/PaletteFollower.h"

#include <QApplication>
#include <QStyle>

namespace {

QPalette darkPalette() {
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(232, 232, 232);
    const QColor disabledText(127, 127, 127);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(38, 38, 41));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(70, 70, 74));
    p.setColor(QPalette::Midlight, QColor(58, 58, 62));
    p.setColor(QPalette::Mid, QColor(40, 40, 43));
    p.setColor(QPalette::Dark, QColor(22, 22, 24));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(64, 156, 255));
    p.setColor(QPalette::LinkVisited, QColor(150, 120, 255));
    // With a group given, setColor() touches the Disabled group alone. The calls above wrote every
    // group, so these must come after them or be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
    return p;
}

} // namespace

std::optional<AppAppearance::ColorScheme> AppAppearance::colorScheme(const QString& value) {
    if (value == QStringLiteral("light")) {
        return ColorScheme::light;
    }
    if (value == QStringLiteral("dark")) {
        return ColorScheme::dark;
    }
    return std::nullopt;
}

QPalette AppAppearance::palette(ColorScheme scheme) {
    switch (scheme) {
    case ColorScheme::light:
        return QApplication::style()->standardPalette();
    case ColorScheme::dark:
        return darkPalette();
    }
    // Reached only by a value outside the enum, since both enumerators return above.
    return {};
}

AppAppearance::AppAppearance(Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences), systemPalette_(QApplication::palette()) {
    connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
        if (key == preferenceKey) {
            apply();
        }
    });
    apply();
}

std::optional<AppAppearance::ColorScheme> AppAppearance::current() const {
    // A missing value is read as "system", which colorScheme() does not know, so it gives nullopt
    // just as any other unknown word does.
    return colorScheme(preferences_.stringValue(preferenceKey).value_or(QStringLiteral("system")));
}

void AppAppearance::apply() {
    const std::optional<ColorScheme> scheme = current();
    QApplication::setPalette(scheme ? palette(*scheme) : systemPalette_);
    // Comes after setPalette() so that it runs with the new palette already in force.
    PaletteFollower::refreshAll();
}
