#include "ui/CurrentItemFocus.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QItemSelectionModel>

void CurrentItemFocus::install(QAbstractItemView* view) {
    new CurrentItemFocus(view);
}

CurrentItemFocus::CurrentItemFocus(QAbstractItemView* view) : QObject(view), view_(view) {
    view->installEventFilter(this);
}

bool CurrentItemFocus::eventFilter(QObject* watched, QEvent* event) {
    // Cast, not compared: a view being destroyed is only a QWidget by the time its focus goes.
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    QItemSelectionModel* selection = view == view_ ? view->selectionModel() : nullptr;
    if (!selection) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && selection->currentIndex().isValid()) {
            kept_ = selection->currentIndex();
            // The selection stays as it is; only the current item goes.
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
    } else if (event->type() == QEvent::FocusIn) {
        // Before the view's own focus-in, which would otherwise make the first row current.
        if (kept_.isValid() && !selection->currentIndex().isValid()) {
            selection->setCurrentIndex(kept_, QItemSelectionModel::NoUpdate);
        }
        kept_ = QPersistentModelIndex();
    }
    return QObject::eventFilter(watched, event);
}
