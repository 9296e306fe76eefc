#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class PrivateDesktopSession;

// The running program as a screen reader meets it: the AT-SPI reader scripts (atspi_dump.py,
// tab_walk.py in `toolsFolder`, run with the system Python and its pyatspi) against the
// application named `application` on the session's accessibility bus.
class ScreenReader {
public:
    ScreenReader(const PrivateDesktopSession& session, QString toolsFolder,
                 QString application = QStringLiteral("velmora"));

    static bool available(const QString& toolsFolder);

    struct Node {
        int depth = 0;
        QString role;
        QString name;
        QString description;
        // What its text interface gives (the dump's first 80 characters), when that is not the name.
        QString text;
        bool showing = true;
        bool focused = false;
        bool sensitive = false; // enabled
        QStringList actions;
        QRect at; // on the screen; empty when the node has no extents
    };
    struct Tree {
        QList<Node> nodes;
        int namedControls = -1; // showing controls, as the dump counts them
        int unnamedControls = -1;
        QString unnamedList; // the dump's own list of the unnamed, for a failure message
        QString file;
        // The showing nodes of `role` below the first showing node of `parentRole` named `parentName`.
        QList<Node> showingChildren(const QString& parentRole, const QString& parentName,
                                    const QString& role) const;
        bool hasShowing(const QString& role, const QString& name) const;
        // The name of the first showing node of `role`, e.g. the window's title ("frame").
        QString firstShowingName(const QString& role) const;
        // The first showing node of `role` named `name`; nothing when there is none.
        std::optional<Node> firstShowing(const QString& role, const QString& name) const;
        // Where the first showing node of `role` whose name matches is on the screen; empty if none.
        QRect extentOf(const QString& role, const QString& nameRegex) const;
        // "[role] 'name'" of each named node that has the focus (a list and its current item both may).
        QStringList focus() const;
    };
    // The whole tree of the application's windows, kept as `file`.
    Tree dump(const QString& file) const;
    // Calls the action (default: its first) of the first showing node of `role` whose name matches.
    bool press(const QString& role, const QString& nameRegex, const QString& action = {}) const;
    // Sets the text of the first editable node whose name matches, as a reader's user types it.
    bool setText(const QString& nameRegex, const QString& text) const;
    // Presses `key` (xdotool's name, e.g. "Tab", "shift+Tab", "F6") `count` times and returns where
    // each press put the focus: "[role] 'name'", or an empty entry when no focus event came.
    QStringList walk(const QString& key, int count) const;
    // Waits until the focus, read from the tree, is on `stop` ("[role] 'name'"); the slower but
    // steady way to follow one key press on a busy machine, where an event may come late.
    bool focusBecomes(const QString& stop, const QString& file, int ms = 20000) const;

private:
    QString script(const QString& name) const;

    const PrivateDesktopSession& session_;
    QString tools_;
    QString application_;
};
