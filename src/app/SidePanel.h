#pragma once

#include <QWidget>

class QStackedWidget;
class QVariantAnimation;

// The panel on the right of the main window: the queue whenever it is asked for, otherwise the
// now-playing panel, or nothing at all (the divider goes with it).
class SidePanel : public QWidget {
    Q_OBJECT
public:
    enum class Content { none, queue, nowPlaying };
    static constexpr int panelWidth = 280;
    static constexpr int switchDurationMs = 250;

    static Content contentFor(bool showQueue, bool showNowPlaying);

    explicit SidePanel(QWidget* parent = nullptr);

    void update(bool showQueue, bool showNowPlaying);
    // Puts the window's queue panel in place of its placeholder; the panel takes ownership.
    void setQueueView(QWidget* view);
    Content content() const { return content_; }
    QWidget* contentWidget() const;
    // Puts the window's now-playing panel in place of the titled placeholder.
    void setNowPlayingView(QWidget* view);

private:
    QWidget* page(Content content);
    void replacePage(QWidget*& page, QWidget* view);

    QStackedWidget* stack_;
    QWidget* queue_ = nullptr;
    QWidget* nowPlaying_ = nullptr;
    QVariantAnimation* fade_;
    Content content_ = Content::none;
};
