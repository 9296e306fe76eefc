#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ScriptCatalog;
class ScriptReferenceWindow;
class ScriptRowView;

// The Scripts page: one row per script of the catalog, in its order, or a hint to add scripts when
// there are none; below, "Open Scripts Folder", "Script Reference" (the API, in a window of its own)
// and "Script Console". The page keeps no state of its
// own and follows the catalog as it changes. Without a catalog it shows the empty state. Main thread.
class ScriptsView : public QWidget {
    Q_OBJECT
public:
    explicit ScriptsView(ScriptCatalog* catalog, QWidget* parent = nullptr);

    // Opens the Scripts folder in the file manager; a missing folder is not made here, and a
    // failure shows nothing.
    static void openScriptsFolder();

    bool showsEmptyState() const;
    QWidget* emptyState() const { return empty_; }
    QList<ScriptRowView*> rows() const;
    QPushButton* openFolderButton() const { return openFolder_; }
    QPushButton* referenceButton() const { return reference_; }
    QPushButton* consoleButton() const { return console_; }
    // Shows the one reference window, made on first use; none before.
    void showReference();
    ScriptReferenceWindow* referenceWindow() const;

private:
    QWidget* makeEmptyState();
    QWidget* makeList();
    QLayout* makeBar();
    void refresh();

    QPointer<ScriptCatalog> catalog_;
    QStackedWidget* content_;
    QWidget* empty_;
    QWidget* list_;
    QVBoxLayout* rowsLayout_;
    QList<ScriptRowView*> rows_;
    QPushButton* openFolder_;
    QPushButton* reference_;
    QPushButton* console_;
    QPointer<ScriptReferenceWindow> referenceWindow_;
};
