#pragma once

#include "app/AppServices.h"

#include <QPoint>

#include <memory>
#include <optional>

class MiniPlayerView;
class QToolButton;
class QWidget;

// Owns the mini player: a small frameless tool window that stays above the other windows, shows
// without taking the focus and moves with a drag of its background. It is made on the first
// showing, placed with its top-right corner 20 px inside the primary screen's free area, and
// hidden (never destroyed) on close, so it comes back where the user left it. Main thread.
class MiniPlayerWindowManager {
public:
    static constexpr int screenInset = 20;

    static MiniPlayerWindowManager& shared();
    // Over the given managers (tests); the shared instance uses the program's own.
    explicit MiniPlayerWindowManager(std::optional<AppServices> services = std::nullopt);
    ~MiniPlayerWindowManager();

    void showMiniPlayer();
    // Hides a visible mini player (keeping it and its place), otherwise shows it.
    void toggle();
    bool isVisible() const;

    QWidget* window() const { return window_.get(); }
    MiniPlayerView* view() const { return view_; }
    QToolButton* closeButton() const { return close_; }

private:
    void makeWindow();

    std::optional<AppServices> services_;
    std::unique_ptr<QWidget> window_;
    MiniPlayerView* view_ = nullptr;
    QToolButton* close_ = nullptr;
};
