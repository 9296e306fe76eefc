/*
 * Walks up the parent chain, starting at `from` itself, and pushes the value onto the nearest
 * ContentView it meets.
 */
#include "app/NavigationLink.h"

#include "app/ContentView.h"

#include <QWidget>

namespace NavigationLink {

bool push(QWidget* from, const NavigationPath::Value& value) {
    for (QWidget* w = from; w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<ContentView*>(w)) {
            view->push(value);
            return true;
        }
    }
    return false;
}

} // namespace NavigationLink
