#pragma once

#include <QWidget>

class ConsoleLogView;
class QLabel;
class QPushButton;
class ScriptConsoleManager;

// The script console's content: the lines, newest at the bottom, and below them the number of lines
// and "Clear". It follows the console as it changes. Main thread.
class ScriptConsoleView : public QWidget {
    Q_OBJECT
public:
    explicit ScriptConsoleView(ScriptConsoleManager& console, QWidget* parent = nullptr);

    ConsoleLogView* log() const { return log_; }
    QLabel* countLabel() const { return count_; }
    QPushButton* clearButton() const { return clear_; }

private:
    void refresh();

    ScriptConsoleManager& console_;
    ConsoleLogView* log_;
    QLabel* count_;
    QPushButton* clear_;
};
