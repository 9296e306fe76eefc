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

    // Kept for the host's sake; what the view shows does not depend on it.
    void setPlaying(bool playing) { isPlaying_ = playing; }
    bool isPlaying() const { return isPlaying_; }

private:
    bool isPlaying_ = false;
};
