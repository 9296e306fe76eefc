#pragma once

#include "app/AppServices.h"
#include "app/NavigationPath.h"
#include "app/SidebarItem.h"
#include "models/Track.h"
#include "ui/AsyncDelivery.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class EmptyMusicLibraryView;
class KeyboardShortcutsView;
class MainLayout;
class PlayerControlBar;
class QueueView;
class QMessageBox;
class QStackedWidget;
class SearchDropdownView;
class SearchManager;
class WindowTint;

// The root of a main window: the empty-library placeholder or the main layout, and the window's
// own state (selection, panel flags, navigation path, search text). Every main window has one, with
// state of its own. Main thread.
class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class Face { placeholder, mainLayout };
    static inline const QString showNowPlayingKey = QStringLiteral("showNowPlayingPanel");
    static constexpr double pathsChangedDelaySeconds = 0.5;
    static inline const QString bookmarkAlertTitle = QStringLiteral("Library Folder Access Lost");
    static inline const QString bookmarkAlertMessage =
        QStringLiteral("Some library folders could not be accessed and need to be re-added:\n");

    explicit ContentView(AppServices services, QWidget* parent = nullptr);
    ~ContentView() override;

    // The view of the active main window, or of the one active last when none is.
    static ContentView* active();

    Face face() const { return face_; }
    // Built on its first call or when the library turns out to be empty: a window over a library with
    // tracks never shows it.
    EmptyMusicLibraryView* placeholder() const;
    // The main layout and what lives in it are built on the first call of any of these, or when
    // the library turns out not to be empty; the queue panel on its first showing or call.
    MainLayout* mainLayout() const;
    WindowTint* tint() const;
    // Null when the window was given no player (tests of the window alone).
    PlayerControlBar* controlBar() const;
    QueueView* queueView() const;

    const std::optional<SidebarItem>& selection() const { return selection_; }
    // A choice of the user (sidebar, Return in the search field): shows the page's own root, so
    // pages pushed over the old one go.
    void setSelection(const std::optional<SidebarItem>& selection);
    bool showQueue() const { return showQueue_; }
    void setShowQueue(bool show);
    void toggleQueue() { setShowQueue(!showQueue_); }
    bool showNowPlaying() const { return showNowPlaying_; }
    // Stored under "showNowPlayingPanel" on every change.
    void setShowNowPlaying(bool show);

    // True until the first check, then what the scanner says.
    bool isLibraryEmpty() const { return isLibraryEmpty_; }
    bool hasCheckedLibrary() const { return checkedLibrary_; }
    void refreshLibraryEmpty();
    // The same check with the answer delivered later, for notices a scan posts while it still writes:
    // the database queue may be busy for a long while, and the window must not wait behind it.
    void refreshLibraryEmptyLater();

    const NavigationPath& navigationPath() const { return path_; }
    void openSearchAlbum(const Album& album);
    void openSearchArtist(const Artist& artist);
    // A navigation link: the album or artist page goes on top of the pages shown.
    void push(const NavigationPath::Value& value);
    void goBack();
    // The title of the page on screen; empty for the no-selection text and the placeholder.
    QString pageTitle() const;

    // The window's own search, bound to the toolbar field.
    SearchManager& searchManager() const { return *search_; }
    SearchDropdownView* searchDropdown() const;
    QString searchText() const;
    // Runs after every change of the search text: searches, and shows or hides the pop-up.
    void searchTextChanged(const QString& text);
    void submitSearch();
    // Return in the field: picks the pop-up's selected row, or submits the search.
    void returnInSearchField();
    void playSearchTrack(const Track& track);
    bool showSearchDropdown() const { return showSearchDropdown_; }
    // Ctrl+F and Ctrl+L: the keyboard goes to the toolbar's search, its text selected.
    void focusSearchField();
    void dismissSearchDropdown();

    bool showKeyboardShortcuts() const { return showKeyboardShortcuts_; }
    // Presents the shortcuts sheet over the window (once: a second call while it is open does nothing).
    void setShowKeyboardShortcuts(bool show);
    KeyboardShortcutsView* keyboardShortcutsSheet() const;
    bool showBookmarkAlert() const { return showBookmarkAlert_; }
    const QString& failedBookmarkPaths() const { return failedBookmarkPaths_; }
    QMessageBox* bookmarkAlert() const;

    // The window's own keys while the main layout is on screen; true when the key was taken.
    bool handleKeyDown(QKeyCombination key);

Q_SIGNALS:
    void faceChanged(ContentView::Face face);
    void pageTitleChanged(const QString& title);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLibraryEmpty(bool empty);
    EmptyMusicLibraryView* builtPlaceholder();
    MainLayout* builtMainLayout();
    QueueView* builtQueueView();
    void buildMainLayout();
    void observeNotifications();
    void connectMainLayout();
    void addPlayerViews();
    void mainLayoutAppeared();
    void presentBookmarkAlert();
    bool handleMainLayoutEvent(QEvent* event);
    void setFace(Face face);
    void showPage();
    void showPath();
    void updateSidePanel();
    void updateTitle();
    void connectSearch();
    void setShowSearchDropdown(bool show);
    void placeSearchDropdown();
    bool dismissesSearchDropdown(QObject* watched, QEvent* event) const;
    void searchFocusChanged(QWidget* old, QWidget* now);

    AppServices services_;
    QStackedWidget* faces_;
    Face face_ = Face::placeholder;
    EmptyMusicLibraryView* placeholder_ = nullptr;
    MainLayout* main_ = nullptr;
    WindowTint* tint_ = nullptr;
    PlayerControlBar* controlBar_ = nullptr;
    QueueView* queueView_ = nullptr;

    std::optional<SidebarItem> selection_ = SidebarItem(SidebarItem::Kind::home);
    bool showQueue_ = false;
    bool showNowPlaying_ = true;
    bool isLibraryEmpty_ = true;
    bool checkedLibrary_ = false;
    // The later checks: an answer that comes after a newer check was made is dropped.
    AsyncDelivery libraryCheck_{this};
    bool showSearchDropdown_ = false;
    NavigationPath path_;
    bool showKeyboardShortcuts_ = false;
    bool showBookmarkAlert_ = false;
    QString failedBookmarkPaths_;
    SearchManager* search_;
    SearchDropdownView* dropdown_ = nullptr;
    QPointer<KeyboardShortcutsView> shortcutsSheet_;
    QPointer<QMessageBox> bookmarkAlert_;
    QString shownTitle_;

    static QPointer<ContentView> lastActive_;
};
