/*
 * Shows console entries as one text document, one paragraph per entry, with time, level mark,
 * script name and message in columns set by tab stops. setEntries compares the new list with
 * shown_ and, where the two overlap, only removes old lines from the top and appends new ones at
 * the end; otherwise it rebuilds the document. Everything relies on shown_ matching the paragraphs
 * one to one, so both change together. A palette change also forces a rebuild, since colours are
 * written into the text.
 */
#include "scripting/views/ConsoleLogView.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr int markColumn = ConsoleLogView::timeWidth + ConsoleLogView::columnSpacing;
constexpr int nameColumn = markColumn + ConsoleLogView::markSize + ConsoleLogView::columnSpacing;
constexpr int messageColumn = nameColumn + ConsoleLogView::nameWidth + ConsoleLogView::columnSpacing;

// The address is only a key: prepareDocument registers each image under it and appendLine names
// it, so both must build it here.
QUrl markUrl(ConsoleLevel level) {
    return QUrl(QStringLiteral("velmora-console:") + ConsoleEntry::rawValue(level));
}

// A new line inside a message would start a paragraph of its own; a line separator keeps the entry
// one paragraph and still breaks the line.
QString oneParagraph(QString message) {
    // The pair goes first; otherwise "a\r\nb" would get two separators and show an empty line
    // between a and b.
    message.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    message.replace(QLatin1Char('\n'), QChar::LineSeparator);
    message.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return message;
}

QTextBlockFormat lineFormat() {
    QTextBlockFormat format;
    // A hanging indent: the first line starts at the time, wrapped lines under the message.
    format.setLeftMargin(messageColumn);
    format.setTextIndent(-messageColumn);
    // One stop for each column after the time, matching the three tabs appendLine writes. The last
    // equals the left margin, so first and wrapped lines of a message align.
    format.setTabPositions({QTextOption::Tab(markColumn, QTextOption::LeftTab),
                            QTextOption::Tab(nameColumn, QTextOption::LeftTab),
                            QTextOption::Tab(messageColumn, QTextOption::LeftTab)});
    format.setTopMargin(1);
    format.setBottomMargin(1);
    return format;
}

QTextCharFormat textFormat(const QColor& colour) {
    QTextCharFormat format;
    format.setFont(Theme::monospacedFont(Theme::TextStyle::caption));
    format.setForeground(colour);
    return format;
}

} // namespace

ConsoleLogView::ConsoleLogView(QWidget* parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("consoleLog"));
    setAccessibleName(QStringLiteral("Console Lines"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without this, the undo history would hold on to lines that were removed from the top.
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    prepareDocument();
}

// Converts to local time first: 14:05:09 UTC shows as 16:05:09 in a zone two hours ahead.
QString ConsoleLogView::timeText(const QDateTime& timestamp) {
    return timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString ConsoleLogView::symbolName(ConsoleLevel level) {
    switch (level) {
    case ConsoleLevel::log: return QStringLiteral("info.circle");
    case ConsoleLevel::warn: return QStringLiteral("exclamationmark.triangle");
    case ConsoleLevel::error: return QStringLiteral("xmark.circle");
    }
    return {};
}

QColor ConsoleLogView::messageColour(ConsoleLevel level) const {
    switch (level) {
    case ConsoleLevel::log: return palette().color(QPalette::Text);
    // Our palette has no yellow that reads on a light background; orange is the warning colour.
    case ConsoleLevel::warn: return Theme::system(Theme::SystemColor::orange);
    case ConsoleLevel::error: return Theme::system(Theme::SystemColor::red);
    }
    return {};
}

void ConsoleLogView::prepareDocument() {
    document()->clear();
    document()->setDocumentMargin(inset);
    // Runs parallel to levels below: the same index must mean the same level in both arrays.
    const QColor marks[] = {Theme::secondary(palette()), Theme::system(Theme::SystemColor::orange),
                            Theme::system(Theme::SystemColor::red)};
    const ConsoleLevel levels[] = {ConsoleLevel::log, ConsoleLevel::warn, ConsoleLevel::error};
    for (int i = 0; i < 3; ++i) {
        const QImage mark =
            Symbols::pixmap(symbolName(levels[i]), markSize, marks[i], devicePixelRatioF()).toImage();
        document()->addResource(QTextDocument::ImageResource, markUrl(levels[i]), mark);
    }
    // An empty document already has one paragraph, which the first entry uses without inserting a
    // block, so it needs the line format here.
    QTextCursor(document()).setBlockFormat(lineFormat());
}

void ConsoleLogView::setEntries(const QList<ConsoleEntry>& entries) {
    // Read before the update changes shown_. The view scrolls only when the last entry is a
    // different one, so setting the same list again leaves the reader's position alone.
    const QUuid lastBefore = shown_.isEmpty() ? QUuid() : shown_.last().id;
    // Zero is a valid answer meaning that nothing fell off the top; only an empty optional leads
    // to a rebuild.
    if (const std::optional<qsizetype> dropped = droppedLines(entries)) {
        removeFirstLines(*dropped);
        for (qsizetype i = shown_.size(); i < entries.size(); ++i) {
            appendLine(entries[i]);
        }
    } else {
        rebuild(entries);
    }
    if (!entries.isEmpty() && entries.last().id != lastBefore) {
        scrollToLastLine();
    }
}

// Finds how many shown lines precede the first new entry, then checks that the rest match by id.
// With A, B, C shown and B, C, D given, one line is dropped, two are kept and the result is 1, so
// setEntries appends only D. With A, C given, three kept lines exceed two entries and the result
// is nothing.
std::optional<qsizetype> ConsoleLogView::droppedLines(const QList<ConsoleEntry>& entries) const {
    if (entries.isEmpty() || shown_.isEmpty()) {
        return std::nullopt;
    }
    qsizetype dropped = 0;
    while (dropped < shown_.size() && shown_[dropped].id != entries.first().id) {
        ++dropped;
    }
    const qsizetype kept = shown_.size() - dropped;
    if (kept == 0 || kept > entries.size()) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < kept; ++i) {
        if (shown_[dropped + i].id != entries[i].id) {
            return std::nullopt;
        }
    }
    return dropped;
}

void ConsoleLogView::rebuild(const QList<ConsoleEntry>& entries) {
    shown_.clear();
    prepareDocument();
    for (const ConsoleEntry& entry : entries) {
        appendLine(entry);
    }
}

// The count must be smaller than the number of lines, which droppedLines ensures by requiring at
// least one kept line. The selection runs to the start of the first kept paragraph, so the removed
// paragraphs' breaks go too.
void ConsoleLogView::removeFirstLines(qsizetype count) {
    if (count == 0) {
        return;
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(count));
    cursor.removeSelectedText();
    shown_.remove(0, count);
}

void ConsoleLogView::appendLine(const ConsoleEntry& entry) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // Tests shown_ rather than the document, so rebuild has to clear shown_ before it appends.
    if (!shown_.isEmpty()) {
        cursor.insertBlock(lineFormat());
    }
    const QColor secondary = Theme::secondary(palette());
    cursor.insertText(timeText(entry.timestamp), textFormat(Theme::tertiary(palette())));
    cursor.insertText(QStringLiteral("\t"), textFormat(secondary));
    QTextImageFormat mark;
    mark.setName(markUrl(entry.level).toString());
    mark.setWidth(markSize);
    mark.setHeight(markSize);
    mark.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    cursor.insertImage(mark);
    const QTextCharFormat nameFormat = textFormat(secondary);
    // Cut to the column width in the font it is drawn with, so a long name cannot run past the
    // message's tab stop.
    const QString name = QFontMetrics(nameFormat.font()).elidedText(entry.scriptName, Qt::ElideRight, nameWidth);
    cursor.insertText(QStringLiteral("\t") + name + QStringLiteral("\t"), nameFormat);
    cursor.insertText(oneParagraph(entry.message), textFormat(messageColour(entry.level)));
    shown_.append(entry);
}

// Gives the line without its mark: the image is one placeholder character between two tabs, and
// the three become one tab, leaving time, name and message. Line separators turn back into new
// lines. An index past the end gives an empty string.
QString ConsoleLogView::lineText(int index) const {
    QString text = document()->findBlockByNumber(index).text();
    text.replace(QStringLiteral("\t") + QChar::ObjectReplacementCharacter + QStringLiteral("\t"),
                 QStringLiteral("\t"));
    return text.replace(QChar::LineSeparator, QLatin1Char('\n'));
}

void ConsoleLogView::scrollToLastLine() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ConsoleLogView::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    // The colours were taken from the palette as the lines were written.
    if (event->type() == QEvent::PaletteChange) {
        // A copy is needed because rebuild clears shown_ before it reads the entries passed by
        // reference.
        const QList<ConsoleEntry> entries = shown_;
        rebuild(entries);
    }
}
