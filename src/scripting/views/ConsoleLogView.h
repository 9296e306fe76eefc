#pragma once

#include "scripting/ConsoleEntry.h"

#include <QList>
#include <QTextEdit>

#include <optional>

// The console's lines in one read-only text view, so messages can be selected and copied like any
// text. Each entry is one paragraph: its time, level mark and script name in columns of fixed width,
// then the message, whose wrapped lines stay in the message's own column. Main thread.
class ConsoleLogView : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int timeWidth = 70;
    static constexpr int markSize = 12;
    static constexpr int nameWidth = 100;
    static constexpr int columnSpacing = 8;
    static constexpr int inset = 8;

    explicit ConsoleLogView(QWidget* parent = nullptr);

    // Brings the view in line with `entries`. Lines only leave at the front (the cap) or all at once
    // (Clear) and only arrive at the end, so the lines still there are kept as they are. When the
    // last line is a new one, the view scrolls to it: the count alone stops changing once the log
    // is full.
    void setEntries(const QList<ConsoleEntry>& entries);

    int lineCount() const { return int(shown_.size()); }
    // What one line shows: "time\tname\tmessage" (the mark is a picture), the name as elided.
    QString lineText(int index) const;
    static QString timeText(const QDateTime& timestamp);
    static QString symbolName(ConsoleLevel level);

protected:
    void changeEvent(QEvent* event) override;

private:
    // How many lines at the front have gone, when the rest of the shown lines begin `entries`.
    std::optional<qsizetype> droppedLines(const QList<ConsoleEntry>& entries) const;
    void rebuild(const QList<ConsoleEntry>& entries);
    void removeFirstLines(qsizetype count);
    void appendLine(const ConsoleEntry& entry);
    void prepareDocument();
    QColor messageColour(ConsoleLevel level) const;
    void scrollToLastLine();

    QList<ConsoleEntry> shown_;
};
