/*
 * Works out fonts and colours afresh on each call and stores none, so a returned value does not
 * change with the look. The colour functions without a palette pass the application's to those
 * that take one, and secondary and tertiary text are the window text with its alpha lowered. The
 * functions that take a widget instead register a derivation with PaletteFollower, which keeps the
 * widget's text in step with its palette. The system colours are constants and depend on no
 * palette.
 */
#include "ui/Theme.h"

#include "ui/PaletteFollower.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QWidget>

int Theme::pixelSize(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle:
        return 26;
    case TextStyle::title:
        return 22;
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::footnote:
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    }
    // Reached only by a value outside the enumerators, which then gets the body size.
    return 13;
}

QFont Theme::font(TextStyle style, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize(style));
    // Headline and body are both 13 pixels, so the weight is what sets a headline apart, and the
    // caller's weight is ignored for it.
    font.setWeight(style == TextStyle::headline ? QFont::Bold : weight);
    return font;
}

QFont Theme::monospacedFont(TextStyle style) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize(style));
    return font;
}

QColor Theme::accent(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

QColor Theme::secondary(const QPalette& palette) {
    return withOpacity(palette.color(QPalette::WindowText), 0.55);
}

void Theme::useSecondaryText(QWidget* widget) {
    PaletteFollower::follow(widget, QPalette::WindowText, [](const QPalette& p) { return secondary(p); });
}

void Theme::useTertiaryText(QWidget* widget) {
    PaletteFollower::follow(widget, QPalette::WindowText, [](const QPalette& p) { return tertiary(p); });
}

// The derivation is a plain function pointer, so a lambda fits only if it captures nothing.
void Theme::useTextColour(QWidget* widget, QColor (*derive)(const QPalette&)) {
    PaletteFollower::follow(widget, QPalette::WindowText, derive);
}

QColor Theme::tertiary(const QPalette& palette) {
    return withOpacity(palette.color(QPalette::WindowText), 0.30);
}

QColor Theme::controlBackground(const QPalette& palette) {
    return palette.color(QPalette::Base);
}

QColor Theme::accent() {
    return accent(QGuiApplication::palette());
}

QColor Theme::secondary() {
    return secondary(QGuiApplication::palette());
}

QColor Theme::tertiary() {
    return tertiary(QGuiApplication::palette());
}

QColor Theme::controlBackground() {
    return controlBackground(QGuiApplication::palette());
}

QColor Theme::system(SystemColor color) {
    switch (color) {
    case SystemColor::red:
        return QColor::fromRgbF(1.0f, 0.23f, 0.19f);
    case SystemColor::orange:
        return QColor::fromRgbF(1.0f, 0.58f, 0.0f);
    case SystemColor::amber:
        return QColor::fromRgbF(1.0f, 0.5f, 0.0f);
    case SystemColor::green:
        return QColor::fromRgbF(0.2f, 0.78f, 0.35f);
    case SystemColor::blue:
        return QColor::fromRgbF(0.0f, 0.48f, 1.0f);
    case SystemColor::pink:
        return QColor::fromRgbF(1.0f, 0.18f, 0.33f);
    }
    return {};
}

QColor Theme::withOpacity(QColor color, double opacity) {
    // Multiplies the alpha the colour already has: 0.5 at an opacity of 0.55 becomes 0.275.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// Each channel moves from base towards over: 0.2 and 1.0 at an opacity of 0.25 give 0.4. Opacity 0
// yields the base channels and 1 those of over; the alpha of both inputs is ignored.
QColor Theme::blend(const QColor& base, const QColor& over, double opacity) {
    const auto mix = [opacity](float a, float b) { return static_cast<float>(a + (b - a) * opacity); };
    return QColor::fromRgbF(mix(base.redF(), over.redF()), mix(base.greenF(), over.greenF()),
                            mix(base.blueF(), over.blueF()));
}
