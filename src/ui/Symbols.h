#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QAction;
class QLabel;
class QWidget;

// The symbol names the views use, drawn with Breeze icons (or a small SVG of our own where Breeze
// has none) and tinted to the colour asked for. A widget showing a symbol keeps its name in the
// property "symbolName", so tests can tell which symbol it shows.
class Symbols {
public:
    static inline const char* const propertyName = "symbolName";

    // Tests and bare X sessions have no desktop theme to fall back on, so the theme is set by name.
    static void useBreezeTheme();

    static QStringList knownNames();
    // The Breeze name of a symbol; empty for an unknown symbol or one drawn by our own SVG.
    static QString themeName(const QString& symbol);
    // Untinted; null for an unknown name.
    static QIcon icon(const QString& symbol);
    static QIcon icon(const QString& symbol, const QColor& tint);
    static QPixmap pixmap(const QString& symbol, int size, const QColor& tint, qreal devicePixelRatio = 1.0);

    static void apply(QAbstractButton* button, const QString& symbol, const QColor& tint);
    static void apply(QAction* action, const QString& symbol, const QColor& tint);
    static void apply(QLabel* label, const QString& symbol, int size, const QColor& tint);
    static QString symbolName(const QObject* object);
};
