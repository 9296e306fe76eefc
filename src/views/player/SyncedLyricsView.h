#pragma once

#include "views/player/TimedLyricsView.h"

// The lyrics of the now-playing panel: the current line 16 px semibold in the text colour, lines
// sung in the secondary colour, lines to come at 60 % of it. The host's scroll area is the one
// it scrolls.
class SyncedLyricsView : public TimedLyricsView {
    Q_OBJECT
public:
    static LyricsLook look(const QPalette& palette);

    explicit SyncedLyricsView(QWidget* parent = nullptr);
};
