#pragma once

#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemView;

// Keeps an item view's current item only while the view has the keyboard focus. A screen reader
// reads the current cell as focused; left current after the focus moved on, the cell went on
// announcing a focus it no longer had. The item is put back when the focus returns, so the keyboard
// goes on where it was. A menu opened over the view keeps it.
class CurrentItemFocus : public QObject {
    Q_OBJECT
public:
    static void install(QAbstractItemView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CurrentItemFocus(QAbstractItemView* view);

    QAbstractItemView* view_;
    QPersistentModelIndex kept_;
};
