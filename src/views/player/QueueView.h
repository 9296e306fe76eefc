#pragma once

#include "app/AppServices.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QMessageBox;
class QStackedWidget;
class QToolButton;
class QueueTableView;

// The "Up Next" side panel: the queue's length, "Clear" with its confirmation, and the queue table,
// or a placeholder while the queue is empty. It feeds the table from the now-playing mirror and
// turns the table's callbacks into calls on the queue and the player. Main thread.
class QueueView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumPanelWidth = 280;

    // Needs the services' nowPlaying, player and queue; database and artwork for drops and covers.
    explicit QueueView(const AppServices& services, QWidget* parent = nullptr);

    // "%lld tracks", plural also for one and none.
    static QString countText(qsizetype count);

    // Plays the entry at `index` of the published queue; an index outside it does nothing.
    void playTrack(int index);
    void showClearConfirmation();

    QLabel* countLabel() const { return count_; }
    QToolButton* clearButton() const { return clear_; }
    QueueTableView* table() const { return table_; }
    QWidget* placeholder() const { return placeholder_; }
    bool showsTable() const;
    // The confirmation while it is open.
    QMessageBox* clearConfirmation() const;

private:
    QWidget* buildHeader();
    QWidget* buildPlaceholder();
    void refresh();

    AppServices services_;
    QLabel* count_ = nullptr;
    QToolButton* clear_ = nullptr;
    QStackedWidget* body_;
    QueueTableView* table_;
    QWidget* placeholder_;
    QPointer<QMessageBox> confirmation_;
};
