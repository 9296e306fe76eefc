#pragma once

#include <QColor>
#include <QFont>

// How one lyrics view draws its rows and its plain text; the now-playing panel and the immersive
// window differ only in these values.
struct LyricsRowStyle {
    int pixelSize = 14;
    QFont::Weight weight = QFont::Normal;
    QColor colour;
    int inset = 1; // above and below the row

    friend bool operator==(const LyricsRowStyle&, const LyricsRowStyle&) = default;

    // Part way (0…1) from `from` to `to`, for the animated change of a row's style.
    static LyricsRowStyle between(const LyricsRowStyle& from, const LyricsRowStyle& to, double t);
};

struct LyricsLook {
    LyricsRowStyle current; // the line being sung
    LyricsRowStyle before;  // lines already sung
    LyricsRowStyle after;   // lines to come, and every line while none is current
    int spacing = 6;
    int verticalInset = 8; // above and below the list
    QFont plainFont;
    QColor plainColour;
    int plainInset = 8;
};
