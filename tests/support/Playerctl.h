#pragma once

#include <QString>
#include <QStringList>

// playerctl against the player "velmora" on the test run's session bus, while this thread's event
// loop keeps answering D-Bus calls. Standard output and error together, trimmed.
QString playerctl(const QStringList& arguments, int timeoutMs = 10000);
bool havePlayerctl();
