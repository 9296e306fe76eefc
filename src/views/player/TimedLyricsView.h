#pragma once

#include "views/player/LyricsLook.h"
#include "views/player/LyricsRows.h"
#include "views/player/TimedLyrics.h"

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

// A lyrics text shown in the view's own look: three or more timed lines as rows with the line
// being sung picked out and scrolled to the middle of the enclosing scroll area; any other text
// as it is. The text is parsed only when it changes; a position update restyles only the rows
// whose place relative to the current line changed. Main thread.
class TimedLyricsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int scrollDurationMs = 300;

    TimedLyricsView(LyricsLook look, QWidget* parent = nullptr);

    void setLyrics(const QString& lyrics);
    void setCurrentTime(double seconds);

    const QString& lyrics() const { return lyrics_; }
    double currentTime() const { return currentTime_; }
    bool isSynced() const { return isSynced_; }
    const QList<LyricsLine>& parsedLines() const { return parsedLines_; }
    // Worked out from the lines and the position on every call.
    std::optional<int> currentLineIndex() const;

    QLabel* plainLabel() const { return plain_; }
    LyricsRows* rows() const { return rows_; }
    // Where the last automatic scroll went: the row it centred, or nothing yet.
    std::optional<int> lastScrolledRow() const { return lastScrolledRow_; }

private:
    void parseLyrics();
    void applyCurrentLine();
    void scrollToRow(int row);
    QScrollArea* enclosingScrollArea() const;

    QString lyrics_;
    double currentTime_ = 0;
    bool isSynced_ = false;
    bool parsedOnce_ = false;
    QList<LyricsLine> parsedLines_;
    // What the rows show, to tell a change of the current line from a repeat of it.
    std::optional<int> shownIndex_;
    bool evaluated_ = false;
    std::optional<int> lastScrolledRow_;

    QLabel* plain_;
    LyricsRows* rows_;
    QVariantAnimation scroll_;
};
