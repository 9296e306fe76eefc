#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

// The text styles and colours every view draws with. Colours are read from the palette handed in
// (the application's by default), so they follow the light and dark looks of AppAppearance.
class Theme {
public:
    enum class TextStyle {
        largeTitle,
        title,
        title2,
        title3,
        headline,
        body,
        callout,
        subheadline,
        footnote,
        caption,
        caption2
    };
    enum class SystemColor { red, orange, amber, green, blue, pink };

    // Size in device-independent pixels: one point of a layout is one pixel here.
    static int pixelSize(TextStyle style);
    // The headline style is bold by itself; `weight` applies to the others.
    static QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);
    // The system's fixed-pitch face at the style's size (codes, console lines).
    static QFont monospacedFont(TextStyle style);

    static QColor accent(const QPalette& palette);
    static QColor secondary(const QPalette& palette);
    static QColor tertiary(const QPalette& palette);
    static QColor controlBackground(const QPalette& palette);
    static QColor accent();
    static QColor secondary();
    static QColor tertiary();
    static QColor controlBackground();

    static QColor system(SystemColor color);
    // Filled rating stars and the high-resolution badge.
    static QColor amber() { return system(SystemColor::amber); }

    // The widget's text in the secondary colour of the palette it inherits, also after a change of look.
    static void useSecondaryText(QWidget* widget);
    // The same in the tertiary colour.
    static void useTertiaryText(QWidget* widget);
    // The widget's text in `derive` of the palette it inherits, worked out again at every change of look.
    static void useTextColour(QWidget* widget, QColor (*derive)(const QPalette&));

    static QColor withOpacity(QColor color, double opacity);
    // `over` laid on `base` at `opacity`, the result opaque.
    static QColor blend(const QColor& base, const QColor& over, double opacity);
};
