#pragma once

#include "views/player/LyricsLook.h"
#include "views/player/LyricsRows.h"
#include "views/player/TimedLyrics.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

// A lyrics text shown in the view's own look: three or more timed lines as rows with the line
// being sung picked out and scrolled to the middle of the enclosing scroll area; any other text
// as it is. The text is parsed only when it changes; a position update restyles only the rows
// whose place relative to the current line changed. While playing and shown, the next line is
// picked out when it is heard: a timer waits for its time and reads the position then, rather
// than waiting for the host's next position update. Main thread.
class TimedLyricsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int scrollDurationMs = 300;

    TimedLyricsView(LyricsLook look, QWidget* parent = nullptr);

    // Where the position heard now is read, and how fast it moves (track seconds per second).
    struct Clock {
        std::function<double()> seconds;
        std::function<double()> rate;
    };

    void setLyrics(const QString& lyrics);
    void setCurrentTime(double seconds);
    // Without a clock (or while not playing) the view shows the times it is given, no more.
    void setClock(Clock clock);
    void setPlaying(bool playing);
    bool isPlaying() const { return isPlaying_; }
    // When the next line is due, while the view waits for it.
    bool isWaitingForNextLine() const { return nextLine_.isActive(); }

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

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void parseLyrics();
    void waitForNextLine();
    void nextLineDue();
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
    Clock clock_;
    bool isPlaying_ = false;
    QTimer nextLine_;
};
