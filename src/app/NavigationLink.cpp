#include "app/NavigationLink.h"

#include "app/ContentView.h"

#include <QWidget>

namespace NavigationLink {

void open(const QWidget* from, const NavigationPath::Value& value) {
    for (const QWidget* widget = from; widget; widget = widget->parentWidget()) {
        if (auto* view = qobject_cast<ContentView*>(const_cast<QWidget*>(widget))) {
            view->pushPage(value);
            return;
        }
    }
}

} // namespace NavigationLink
