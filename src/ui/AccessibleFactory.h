#pragma once

class QAccessibleInterface;
class QLabel;
class QWidget;

// The program's own accessible interfaces, for widgets whose items the toolkit cannot see (they
// are painted), widgets that act like controls without being ones, plain top-level widgets (read
// as windows, not fillers), labels that head a section and scroll areas (whose toolkit reading
// fails a reader's stale child index). Every child(index) here answers from the children as they
// are now and gives none past them: the desktop's bridge passes on the reader's index unchecked.
// The program installs it before its first window, widgets that need it from their constructors
// too; the first call installs, later ones do nothing. Main thread.
namespace AccessibleFactory {

using Maker = QAccessibleInterface* (*)(QWidget* widget);

void install();
// Widgets of exactly this class get the interface `maker` makes (installs the factory too).
void add(const char* className, Maker maker);
// The label is read as a heading.
void markHeading(QLabel* label);

} // namespace AccessibleFactory
