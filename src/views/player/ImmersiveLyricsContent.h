#pragma once

#include "views/player/TimedLyricsView.h"

// The lyrics of the immersive window, white on its dark background: the current line 22 px bold,
// lines sung at 30 %, lines to come at 50 %, plain text 18 px at 60 %.
class ImmersiveLyricsContent : public TimedLyricsView {
    Q_OBJECT
public:
    static LyricsLook look();

    explicit ImmersiveLyricsContent(QWidget* parent = nullptr);
};
