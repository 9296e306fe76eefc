#pragma once

#include <QObject>

#include <memory>

class QWidget;
class ScriptConsoleManager;
class ScriptConsoleView;

// Owns the one "Script Console" window: a 600 x 400 tool window that stays above the others, made on
// the first showing with its bottom-right corner 20 px in from the screen's free area, later only
// raised where the user left it. Closing hides it; the lines live in the console, not the window.
// "scriptConsoleToggle", posted from any thread, toggles it on the main queue. Main thread.
class ScriptConsoleWindowManager : public QObject {
    Q_OBJECT
public:
    static constexpr int windowWidth = 600;
    static constexpr int windowHeight = 400;
    static constexpr int screenInset = 20;

    // Made at start-up, so the toggle is observed before any window can post it.
    static ScriptConsoleWindowManager& shared();
    explicit ScriptConsoleWindowManager(ScriptConsoleManager& console, QObject* parent = nullptr);
    ~ScriptConsoleWindowManager() override;

    void show();
    // Hides a visible window, otherwise shows it.
    void toggle();
    bool isVisible() const;
    QWidget* window() const { return window_.get(); }
    ScriptConsoleView* view() const { return view_; }

private:
    void makeWindow();

    ScriptConsoleManager& console_;
    std::unique_ptr<QWidget> window_;
    ScriptConsoleView* view_ = nullptr;
};
