#pragma once

#include "app/AppServices.h"
#include "models/Track.h"
#include "ui/CardFrame.h"

#include <QList>

class SearchTrackRow;

// The Tracks section of the results page: one row per track in a card. The list is one Tab stop
// (the row the keyboard was last on, the first at the start); Down, Up, Home and End move the focus
// between rows and Return plays the focused one, as its click does.
class SearchTrackList : public CardFrame {
    Q_OBJECT
public:
    SearchTrackList(const QList<Track>& tracks, const AppServices& services, QWidget* parent = nullptr);

    const QList<SearchTrackRow*>& rows() const { return rows_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool moveFocus(SearchTrackRow* from, int key);
    void makeTabStop(SearchTrackRow* row);

    QList<SearchTrackRow*> rows_;
};
