#pragma once

#include "app/NavigationPath.h"

class QWidget;

// A link whose value is an album or an artist: activating it pushes that page onto the navigation
// path of the main window the widget is in. A widget outside a main window does nothing.
namespace NavigationLink {

void open(const QWidget* from, const NavigationPath::Value& value);

} // namespace NavigationLink
