#pragma once

#include "app/NavigationPath.h"

class QWidget;

// What a tile or link does when activated: pushes its album or artist onto the navigation path of
// the main window it sits in. False when the widget is in no main window (a widget on its own).
namespace NavigationLink {
bool push(QWidget* from, const NavigationPath::Value& value);
}
