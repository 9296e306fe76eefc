/*
 * Puts the log above a bar with the entry count and Clear, and fills both from the console's own
 * list. Clear only asks the console to empty itself; the lines and the count change in refresh,
 * which runs on each entriesChanged and once at construction.
 */
#include "scripting/views/ScriptConsoleView.h"

#include "scripting/ScriptConsoleManager.h"
#include "scripting/views/ConsoleLogView.h"
#include "ui/Divider.h"
#include "ui/PlainText.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ScriptConsoleView::ScriptConsoleView(ScriptConsoleManager& console, QWidget* parent)
    : QWidget(parent), console_(console) {
    setObjectName(QStringLiteral("ScriptConsoleView"));
    setMinimumSize(400, 200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    log_ = new ConsoleLogView(this);
    layout->addWidget(log_, 1);
    layout->addWidget(new Divider(Qt::Horizontal, this));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 6, 12, 6);
    count_ = PlainText::label(QString(), this);
    count_->setObjectName(QStringLiteral("consoleCount"));
    count_->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::useSecondaryText(count_);
    bar->addWidget(count_);
    bar->addStretch(1);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setFont(Theme::font(Theme::TextStyle::callout));
    connect(clear_, &QPushButton::clicked, this, [this] { console_.clear(); });
    bar->addWidget(clear_);
    layout->addLayout(bar);

    connect(&console_, &ScriptConsoleManager::entriesChanged, this, &ScriptConsoleView::refresh);
    // Entries logged before the view existed sent it no signal, so the first fill is done by hand,
    // once log_ and count_ are made.
    refresh();
}

// Hands over the whole list each time; setEntries works out which lines are new.
void ScriptConsoleView::refresh() {
    const QList<ConsoleEntry>& entries = console_.entries();
    log_->setEntries(entries);
    // One text for every count, one line included.
    PlainText::setLabelText(count_, QStringLiteral("%1 entries").arg(entries.size()));
}
