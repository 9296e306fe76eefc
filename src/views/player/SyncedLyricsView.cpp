/*
 * Supplies the fonts, colours and spacings of one lyrics look; parsing, timing and scrolling stay
 * in the base class.
 */
#include "views/player/SyncedLyricsView.h"

#include "ui/Theme.h"

#include <QApplication>

LyricsLook SyncedLyricsView::look(const QPalette& palette) {
    LyricsLook look;
    const QColor secondary = Theme::secondary(palette);
    look.current = {16, QFont::DemiBold, palette.color(QPalette::WindowText), 4};
    look.before = {14, QFont::Normal, secondary, 1};
    // The 0.6 scales whatever alpha the secondary colour already has: 0.5 would become 0.3.
    look.after = {14, QFont::Normal, Theme::withOpacity(secondary, secondary.alphaF() * 0.6), 1};
    look.spacing = 6;
    look.verticalInset = 8;
    look.plainFont = Theme::font(Theme::TextStyle::body);
    look.plainColour = palette.color(QPalette::WindowText);
    look.plainInset = 8;
    return look;
}

SyncedLyricsView::SyncedLyricsView(QWidget* parent) : TimedLyricsView(look(QApplication::palette()), parent) {
    setObjectName(QStringLiteral("SyncedLyricsView"));
}
