#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The desktop's file chooser through the XDG desktop portal (org.freedesktop.portal.FileChooser) on
// the session bus. It hands back file:// URLs that keep a name's bytes, so it lists and returns files
// whose names are not UTF-8, which Qt's own dialog leaves out.
class PortalFileChooser {
public:
    struct Filter {
        QString name;
        QStringList patterns; // glob patterns such as "*.m3u"
    };

    // Shows the chooser for one existing file, modal to `parentWindow` ("x11:<hex id>" or empty), and
    // waits for it while the calling thread's events are handled. The chosen file's URL; an empty URL
    // when the user cancelled; nothing when no portal answered (the caller shows a dialog of its own).
    // Main thread.
    static std::optional<QUrl> openFile(const QString& parentWindow, const QString& title,
                                        const QList<Filter>& filters);
};
