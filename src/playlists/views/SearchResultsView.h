#pragma once

#include "app/AppServices.h"

#include <QScrollArea>

class QVBoxLayout;
class SearchManager;

// The full results of the window's last search: "Searching..." while it runs, the no-results or
// enter-a-term state, or the Tracks, Albums and Artists sections with every match. It only reads the
// search manager and redraws whenever the manager publishes.
class SearchResultsView : public QScrollArea {
    Q_OBJECT
public:
    enum class State { searching, empty, results };

    SearchResultsView(SearchManager& search, const AppServices& services, QWidget* parent = nullptr);

    State state() const { return state_; }

private:
    void rebuild();
    QWidget* searchingState();
    QWidget* emptyState();
    QWidget* resultsState();
    QWidget* section(const QString& symbol, const QString& title, qsizetype count, QWidget* content,
                     QWidget* parent);
    QWidget* trackList(QWidget* parent);
    QWidget* albumGrid(QWidget* parent);
    QWidget* artistGrid(QWidget* parent);

    SearchManager& search_;
    AppServices services_;
    State state_ = State::empty;
    QWidget* content_ = nullptr;
};
