/*
 * Supplies the fonts, colours and spacing with which TimedLyricsView draws lyrics in white on a
 * dark background.
 */
#include "views/player/ImmersiveLyricsContent.h"

#include "ui/Theme.h"

LyricsLook ImmersiveLyricsContent::look() {
    LyricsLook look;
    const QColor white(Qt::white);
    look.current = {22, QFont::Bold, white, 4};
    look.before = {17, QFont::Normal, Theme::withOpacity(white, 0.3), 1};
    look.after = {17, QFont::Normal, Theme::withOpacity(white, 0.5), 1};
    look.spacing = 8;
    look.verticalInset = 0;
    QFont plain;
    plain.setPixelSize(18);
    look.plainFont = plain;
    look.plainColour = Theme::withOpacity(white, 0.6);
    look.plainInset = 0;
    return look;
}

// look() runs before the base class is built, which works because it is static and uses no member.
ImmersiveLyricsContent::ImmersiveLyricsContent(QWidget* parent) : TimedLyricsView(look(), parent) {
    setObjectName(QStringLiteral("ImmersiveLyricsContent"));
}
