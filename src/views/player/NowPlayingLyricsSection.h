#pragma once

#include "playback/LoadingState.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class Spinner;
class SyncedLyricsView;

// The lyrics part of the now-playing panel: the "Lyrics" header with a small spinner while
// loading or "Retry" after a failure, and a body of the first state that holds: loading, the
// lyrics, the failure's message, "Lyrics not loaded".
class NowPlayingLyricsSection : public QWidget {
    Q_OBJECT
public:
    enum class Body { loading, lyrics, failed, notLoaded };

    explicit NowPlayingLyricsSection(QWidget* parent = nullptr);

    void show(const LoadingState& state, const std::optional<QString>& lyrics, bool playing);
    void setCurrentTime(double seconds);

    Body body() const { return body_; }
    SyncedLyricsView* lyricsView() const { return lyrics_; }
    QPushButton* retryButton() const { return retry_; }
    Spinner* headerSpinner() const { return headerSpinner_; }
    QLabel* failureLabel() const { return failure_; }
    QLabel* notLoadedLabel() const { return notLoaded_; }

Q_SIGNALS:
    void retryClicked();

private:
    QWidget* buildHeader();
    QWidget* buildLoadingBody();
    QWidget* buildFailedBody();

    Body body_ = Body::notLoaded;
    Spinner* headerSpinner_ = nullptr;
    QPushButton* retry_ = nullptr;
    QStackedWidget* bodies_ = nullptr;
    QWidget* loading_ = nullptr;
    SyncedLyricsView* lyrics_ = nullptr;
    QWidget* failedBody_ = nullptr;
    QLabel* failure_ = nullptr;
    QLabel* notLoaded_ = nullptr;
};
