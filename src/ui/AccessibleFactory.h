#pragma once

// The program's own accessible interfaces, for widgets whose items the toolkit cannot see (they
// are painted) and for plain top-level widgets (read as windows, not as fillers). Widgets that need
// it install it from their constructors; the first call installs, later ones do nothing. Main thread.
namespace AccessibleFactory {

void install();

} // namespace AccessibleFactory
