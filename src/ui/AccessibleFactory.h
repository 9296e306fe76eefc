#pragma once

class QAccessibleInterface;
class QLabel;
class QWidget;

// The program's own accessible interfaces, for widgets whose items the toolkit cannot see (they
// are painted), widgets that act like controls without being ones, plain top-level widgets (read
// as windows, not fillers) and labels that head a section. Widgets that need it install it from
// their constructors; the first call installs, later ones do nothing. Main thread.
namespace AccessibleFactory {

using Maker = QAccessibleInterface* (*)(QWidget* widget);

void install();
// Widgets of exactly this class get the interface `maker` makes (installs the factory too).
void add(const char* className, Maker maker);
// The label is read as a heading.
void markHeading(QLabel* label);

} // namespace AccessibleFactory
