/*
 * Fills a main window with one of two faces, a placeholder for an empty library or the main
 * layout, each built when first needed. A library check, made at the first showing and again after
 * library notifications, picks the face. The sidebar selection, navigation path, panel flags and
 * search text are kept here, so they can be set before the layout exists and are carried into it
 * when it is built. Widgets report through signals and callbacks, the state changes, and
 * showPage(), showPath() and updateSidePanel() push it back out to them.
 */
#include "app/ContentView.h"

#include "app/DetailColumn.h"
#include "app/EmptyMusicLibraryView.h"
#include "app/MainLayout.h"
#include "app/SidePanel.h"
#include "app/WindowTint.h"
#include "app/sidebar/Sidebar.h"
#include "library/ExternalTrackManager.h"
#include "library/MediaScannerManager.h"
#include "library/SecurityBookmarkManager.h"
#include "playback/NowPlayingManager.h"
#include "playback/PlayerManager.h"
#include "playlists/SearchManager.h"
#include "playlists/views/SearchDropdownView.h"
#include "playlists/views/SearchResultsView.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"
#include "ui/KeyDispatcher.h"
#include "ui/SearchTextField.h"
#include "ui/ToolbarFieldOwner.h"
#include "views/player/KeyboardShortcutsView.h"
#include "views/player/NowPlayingView.h"
#include "views/player/PlaybackCommands.h"
#include "views/player/PlayerControlBar.h"
#include "views/player/QueueView.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// A QPointer turns null when its view is destroyed, so active() cannot return a dangling pointer
// from here.
QPointer<ContentView> ContentView::lastActive_;

// Only the stack and the search manager are made here; the faces wait for a first showing or a
// getter. search_ reads services_ and not the parameter, which has been moved from, so the class
// has to declare services_ first.
ContentView::ContentView(AppServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)),
      search_(new SearchManager(services_.database ? *services_.database : DatabaseManager::shared(), this)) {
    if (services_.preferences) {
        // Written straight to the member, because setShowNowPlaying() would store the value again.
        // Without a stored value the panel shows.
        showNowPlaying_ = services_.preferences->boolValue(showNowPlayingKey).value_or(true);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    faces_ = new QStackedWidget(this);
    layout->addWidget(faces_);
    // Every change of the search text runs the search and may show its pop-up, which lives in the
    // main layout.
    connect(search_, &SearchManager::searchTextChanged, this, [this](const QString& text) {
        // The call after this one finds its text equal to the manager's, so it goes on to search
        // instead of setting the text again.
        builtMainLayout()->searchField()->setBoundText(text);
        searchTextChanged(text);
    });
    observeNotifications();
    qApp->installEventFilter(this); // the mouse's back button, wherever in the window it is pressed
}

// Asking for a face may create it, even through a const view, hence the const_cast here and in the
// getters below that build something.
EmptyMusicLibraryView* ContentView::placeholder() const {
    return const_cast<ContentView*>(this)->builtPlaceholder();
}

EmptyMusicLibraryView* ContentView::builtPlaceholder() {
    if (!placeholder_) {
        placeholder_ = new EmptyMusicLibraryView(EmptyMusicLibraryView::EmptyStateContext::mainWindow,
                                                 services_.scanner, faces_);
        faces_->addWidget(placeholder_);
        // If the main layout is already in the stack, adding a page does not switch to it, so the
        // page is selected by hand when its face is the one wanted.
        if (face_ == Face::placeholder) {
            faces_->setCurrentWidget(placeholder_);
        }
    }
    return placeholder_;
}

MainLayout* ContentView::mainLayout() const {
    return const_cast<ContentView*>(this)->builtMainLayout();
}

WindowTint* ContentView::tint() const {
    // Called for its side effect: the member returned next is set only while the layout is built.
    // The getters below that begin this way do so for the same reason.
    mainLayout();
    return tint_;
}

PlayerControlBar* ContentView::controlBar() const {
    mainLayout();
    return controlBar_;
}

QueueView* ContentView::queueView() const {
    mainLayout();
    return const_cast<ContentView*>(this)->builtQueueView();
}

// Without a control bar the playback services are incomplete, so no queue view is made and the
// result is null.
QueueView* ContentView::builtQueueView() {
    // Made when the panel first shows the queue (hidden at start, it was a sixth of the layout).
    if (!queueView_ && controlBar_) {
        queueView_ = new QueueView(services_);
        main_->sidePanel()->setQueueView(queueView_);
    }
    return queueView_;
}

SearchDropdownView* ContentView::searchDropdown() const {
    mainLayout();
    return dropdown_;
}

MainLayout* ContentView::builtMainLayout() {
    if (!main_) {
        buildMainLayout();
    }
    return main_;
}

// The order of steps matters. main_ is assigned first because the helpers read it, and showPage(),
// showPath() and updateSidePanel() return early while it is null. addPlayerViews() precedes
// updateSidePanel(), which can build the queue view only once controlBar_ is set. connectSearch()
// precedes showPage() so that the search page has its builder when the selection is a search.
void ContentView::buildMainLayout() {
    // Built the first time it is needed: a window over an empty library starts with the
    // placeholder alone, and the main layout's pages, panels and player views are most of a
    // window's widgets.
    main_ = new MainLayout(services_, faces_);
    main_->detailColumn()->setServices(services_);
    main_->detailColumn()->setSelect([this](const SidebarItem& item) { setSelection(item); });
    tint_ = new WindowTint(main_);
    if (NowPlayingManager* nowPlaying = services_.nowPlaying) {
        connect(nowPlaying, &NowPlayingManager::dominantColorChanged, this,
                [this, nowPlaying] { tint_->setColor(nowPlaying->dominantColor()); });
        // The signal reports only later changes, so the colour already in force is set once by
        // hand.
        tint_->setColor(nowPlaying->dominantColor());
        main_->sidePanel()->setNowPlayingView(new NowPlayingView(services_));
    }
    connectMainLayout();
    addPlayerViews();
    connectSearch();
    // The text may have been set before the field existed. From here on the two-way binding keeps
    // them equal.
    main_->searchField()->setBoundText(search_->searchText());
    showPage();
    // Pages opened before the layout was built go on top of the base page that showPage() has just
    // put in.
    if (!path_.isEmpty()) {
        showPath();
    }
    updateSidePanel();
    // Added once whole: the first widget of a stack becomes its current one and is shown at once.
    if (face_ == Face::placeholder) {
        // Put in first, the placeholder takes the current place and main_ joins behind it. When
        // the main face is wanted, setFace() selects main_ after this function returns.
        builtPlaceholder();
    }
    faces_->addWidget(main_);
}

ContentView::~ContentView() {
    // The handlers added in observeNotifications() capture `this`, so they are removed under the
    // same observer pointer before the view is gone.
    NotificationCenter::defaultCenter().removeObservers(this);
}

// Tries the active window itself, then a view inside it, then the view whose window was last
// activated. A command given while a settings window is in front therefore still finds its target.
// The result is null if no view has been activated yet or the last one has been destroyed.
ContentView* ContentView::active() {
    if (QWidget* window = QApplication::activeWindow()) {
        if (auto* view = qobject_cast<ContentView*>(window)) {
            return view;
        }
        if (auto* view = window->findChild<ContentView*>()) {
            return view;
        }
    }
    return lastActive_;
}

void ContentView::connectMainLayout() {
    connect(main_->sidebar(), &Sidebar::itemChosen, this,
            [this](const SidebarItem& item) { setSelection(item); });
    main_->setAcceptDrops(true); // its events reach eventFilter through the application-wide filter
    KeyDispatcher::shared().registerHandler(KeyDispatcher::Scope::window, main_,
                                            [this](QKeyCombination key) { return handleKeyDown(key); });
    connect(main_->searchField(), &SearchTextField::boundTextEdited, search_, &SearchManager::setSearchText);
    connect(main_->searchField(), &SearchTextField::submitted, this, &ContentView::returnInSearchField);
    connect(main_->searchField(), &SearchTextField::stepRequested, this, [this](int step) {
        // Arrow steps act only while the pop-up shows; otherwise they are dropped.
        if (dropdown_ && dropdown_->isVisible()) {
            dropdown_->moveSelection(step);
        }
    });
    connect(main_->backButton(), &QToolButton::clicked, this, &ContentView::goBack);
    auto* back = new QAction(QStringLiteral("Back"), this);
    back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    // The action is added to main_, so the key works while the focus is in main_ or a widget below
    // it, and not in another window.
    back->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QAction::triggered, this, &ContentView::goBack);
    main_->addAction(back);
}

void ContentView::addPlayerViews() {
    // The bar needs all four services. With one missing, controlBar_ is left unset, which
    // builtQueueView() and updateSidePanel() test for.
    if (!services_.nowPlaying || !services_.player || !services_.queue || !services_.progress) {
        return;
    }
    controlBar_ = new PlayerControlBar(services_, main_->controlBarSlot());
    main_->controlBarSlot()->layout()->addWidget(controlBar_);
    // The bar reads and changes the flags through these callbacks, so its changes take the same
    // route as any other: the setter, then updateSidePanel(), which refreshes the buttons.
    controlBar_->setPanelFlags({[this] { return showQueue_; }, [this](bool show) { setShowQueue(show); },
                                [this] { return showNowPlaying_; },
                                [this](bool show) { setShowNowPlaying(show); }});
}

void ContentView::connectSearch() {
    // The field and the manager's text are bound both ways (the manager's side in the constructor).
    dropdown_ = new SearchDropdownView(*search_, services_.artwork, main_);
    dropdown_->setOnTrackSelected([this](const Track& track) { playSearchTrack(track); });
    dropdown_->setOnAlbumSelected([this](const Album& album) { openSearchAlbum(album); });
    dropdown_->setOnArtistSelected([this](const Artist& artist) { openSearchArtist(artist); });
    dropdown_->hide();
    main_->setSearchPopup(dropdown_);
    main_->splitter()->installEventFilter(this); // the pop-up follows the split view's corner
    connect(qApp, &QApplication::focusChanged, this, &ContentView::searchFocusChanged);
    // The results page is built over the same SearchManager as the field and the pop-up, so all of
    // them show one search.
    main_->detailColumn()->setPageBuilder(DetailRoute::Page::search, [this](const DetailRoute&) -> QWidget* {
        return new SearchResultsView(*search_, services_);
    });
}

void ContentView::observeNotifications() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, Notifications::libraryDidUpdate,
                       [this](const Notification&) { refreshLibraryEmptyLater(); });
    center.addObserver(this, Notifications::libraryPathsChanged, [this](const Notification&) {
        if (face() == Face::mainLayout) {
            refreshLibraryEmpty();
            return;
        }
        // The placeholder gives the new folder's row a moment before it asks.
        QPointer<ContentView> self(this);
        // The window may close during the wait. The QPointer is then null and the delayed work
        // does nothing.
        DispatchQueue::main().asyncAfter(pathsChangedDelaySeconds, [self] {
            if (self) {
                self->refreshLibraryEmpty();
            }
        });
    });
    // Commands for "the window" reach every window; only the active one acts.
    center.addObserver(this, Notifications::toggleQueue, [this](const Notification&) {
        if (active() == this) {
            toggleQueue();
        }
    });
    // One handler serves both notifications, since the name is passed along with the object. While
    // the placeholder shows, the && skips the call and the path stays as it was. The column is
    // redrawn only when handleNavigate() returns true.
    const auto navigate = [this](const Notification& notification) {
        if (face() == Face::mainLayout && path_.handleNavigate(notification.name, notification.object)) {
            showPath();
        }
    };
    center.addObserver(this, Notifications::navigateToAlbum, navigate);
    center.addObserver(this, Notifications::navigateToArtist, navigate);
}

// Asks and shows the answer before it returns, after telling libraryCheck_ to invalidate. Without
// a scanner service the library counts as empty; that test comes first because calling an empty
// std::function throws.
void ContentView::refreshLibraryEmpty() {
    libraryCheck_.invalidate();
    showLibraryEmpty(!services_.scanner || services_.scanner().isLibraryEmpty());
}

void ContentView::refreshLibraryEmptyLater() {
    if (!services_.scanner) {
        refreshLibraryEmpty();
        return;
    }
    // The work holds the database, which outlives the scanner and the window.
    DatabaseManager* db = &services_.scanner().database();
    // The query captures only the database pointer. The view is touched in the second callback
    // alone.
    libraryCheck_.run([db] { return MediaScannerManager::isLibraryEmpty(*db); },
                      [this](bool empty) { showLibraryEmpty(empty); });
}

// Both kinds of check end here. Setting checkedLibrary_ keeps showEvent() from asking again at
// later showings.
void ContentView::showLibraryEmpty(bool empty) {
    checkedLibrary_ = true;
    isLibraryEmpty_ = empty;
    setFace(isLibraryEmpty_ ? Face::placeholder : Face::mainLayout);
}

// face_ is written before anything is built, because buildMainLayout() and builtPlaceholder() read
// it. The widget is built and selected even when the face is unchanged, since at the first check
// it may not exist yet. The title and the signal follow only a real change.
void ContentView::setFace(Face face) {
    const bool changed = face != face_;
    face_ = face;
    // Only the face asked for is built: the first check, made at the first showing, builds one of them.
    faces_->setCurrentWidget(face == Face::mainLayout ? static_cast<QWidget*>(builtMainLayout())
                                                      : builtPlaceholder());
    if (!changed) {
        return;
    }
    // The title depends on the face, so it is brought up to date before listeners hear of the
    // change.
    updateTitle();
    emit faceChanged(face);
}

// Choosing a base page drops the pages pushed on the last one. The path is cleared before
// showPage(), whose updateTitle() would otherwise still report something to go back to. An empty
// selection or a search item leaves the pop-up alone.
void ContentView::setSelection(const std::optional<SidebarItem>& selection) {
    selection_ = selection;
    if (selection_ && selection_->kind() != SidebarItem::Kind::search) {
        setShowSearchDropdown(false);
    }
    path_.clear();
    showPage(); // the column keeps the page when only the carried value changed (a renamed playlist)
    showPath();
}

void ContentView::showPage() {
    if (!main_) {
        return; // the layout shows the selection when it is built
    }
    main_->sidebar()->showSelection(selection_);
    main_->detailColumn()->showRoute(DetailRoute::forSelection(selection_));
    // The toolbar shows the field of the page on top, so it is looked up again after the route has
    // changed.
    main_->setPageField(ToolbarFieldOwner::fieldOf(main_->detailColumn()->topPage()));
    updateTitle();
}

void ContentView::showPath() {
    if (!main_) {
        return; // as showPage()
    }
    // The whole path is handed over, not a single step, so opening a page, going back and clearing
    // all use this one call.
    main_->detailColumn()->showPath(path_);
    main_->setPageField(ToolbarFieldOwner::fieldOf(main_->detailColumn()->topPage()));
    updateTitle();
}

// The album is added to the current path, so Back returns to the page the search was started from.
// The pop-up is hidden explicitly, which does not depend on clear() reporting a change of text.
// openSearchArtist() works the same way.
void ContentView::openSearchAlbum(const Album& album) {
    search_->clear();
    setShowSearchDropdown(false);
    path_.append(album);
    showPath();
}

void ContentView::openSearchArtist(const Artist& artist) {
    search_->clear();
    setShowSearchDropdown(false);
    path_.append(artist);
    showPath();
}

void ContentView::push(const NavigationPath::Value& value) {
    path_.append(value);
    showPath();
}

// The button, Alt+Left and the mouse's back button all end here. On an empty path the base page
// stays, because earlier sidebar selections are not remembered.
void ContentView::goBack() {
    if (path_.isEmpty()) {
        return;
    }
    path_.removeLast();
    showPath();
}

QString ContentView::pageTitle() const {
    if (face() != Face::mainLayout) {
        return {};
    }
    return main_->detailColumn()->title().value_or(QString());
}

// The layout is told each time, because the way back can appear or vanish while the title stays
// the same. Opening a page with the same title as the one below it, for example, updates the
// layout but emits nothing.
void ContentView::updateTitle() {
    const QString title = pageTitle();
    if (main_) {
        main_->showTitle(title, !path_.isEmpty());
    }
    if (title != shownTitle_) {
        shownTitle_ = title;
        emit pageTitleChanged(title);
    }
}

void ContentView::setShowQueue(bool show) {
    showQueue_ = show;
    updateSidePanel();
}

// Only this flag is stored as a preference; the queue's flag lasts no longer than the view.
void ContentView::setShowNowPlaying(bool show) {
    showNowPlaying_ = show;
    if (services_.preferences) {
        services_.preferences->setBool(showNowPlayingKey, show);
    }
    updateSidePanel();
}

void ContentView::updateSidePanel() {
    if (!main_) {
        return; // as showPage()
    }
    // The queue view is made before update() so that the panel has it when told to show it. While
    // the queue is hidden it is not built.
    if (showQueue_) {
        builtQueueView();
    }
    main_->sidePanel()->update(showQueue_, showNowPlaying_);
    // The flags also change from outside the bar, as when the toggleQueue notification arrives, so
    // its buttons are refreshed here and not at the click.
    if (controlBar_) {
        controlBar_->refreshPanelButtons();
    }
}

QString ContentView::searchText() const {
    return search_->searchText();
}

// A new text takes two passes. With "a" stored and "ab" passed in, the first pass stores "ab" and
// returns; the manager's signal brings "ab" back, and the second pass finds the texts equal,
// searches and shows the pop-up. An empty text is searched too, but hides the pop-up.
void ContentView::searchTextChanged(const QString& text) {
    if (text != search_->searchText()) {
        search_->setSearchText(text); // comes back here through the manager's change
        return;
    }
    search_->performSearch();
    setShowSearchDropdown(!text.isEmpty());
}

void ContentView::submitSearch() {
    if (search_->searchText().isEmpty()) {
        return;
    }
    // Hidden here because setSelection() leaves the pop-up alone when the item chosen is the
    // search.
    setShowSearchDropdown(false);
    setSelection(SidebarItem(SidebarItem::Kind::search));
}

void ContentView::returnInSearchField() {
    // A row the arrows selected is picked as a click picks it; otherwise Return opens the results page.
    if (dropdown_ && dropdown_->isVisible() && dropdown_->activateSelection()) {
        return;
    }
    submitSearch();
}

// Without a player nothing plays, but the search is still cleared and its pop-up closed.
void ContentView::playSearchTrack(const Track& track) {
    if (services_.player) {
        services_.player->playTrack(track);
    }
    search_->clear();
    setShowSearchDropdown(false);
}

void ContentView::focusSearchField() {
    SearchTextField* field = builtMainLayout()->searchField();
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll(); // typing replaces the last search
}

void ContentView::dismissSearchDropdown() {
    if (showSearchDropdown_) {
        setShowSearchDropdown(false);
    }
}

void ContentView::searchFocusChanged(QWidget* old, QWidget* now) {
    // Tabbing out of the field is the keyboard's click elsewhere: the pop-up would otherwise hang over
    // the control that now has the keyboard. A window that merely lost activation keeps it.
    SearchTextField* field = main_ ? main_->searchField() : nullptr;
    // Qt passes a null `now` when the focus leaves the application. That and a move to another
    // window count as lost activation, not as leaving the field.
    if (!field || !now || now->window() != field->window()) {
        return;
    }
    // The focus may sit in a child of the field, so both count as being in it. A move from the
    // field to a widget inside the pop-up does not close it.
    const auto inField = [field](QWidget* w) { return w && (w == field || field->isAncestorOf(w)); };
    if (inField(old) && !inField(now) && !(dropdown_ && dropdown_->isAncestorOf(now))) {
        dismissSearchDropdown();
    }
}

// The flag holds what was asked for and `visible` what comes of it. After Ctrl+F in an empty field
// the flag is true while nothing shows, and the pop-up appears once there is text.
void ContentView::setShowSearchDropdown(bool show) {
    showSearchDropdown_ = show;
    // The field keeps the keyboard: showing and hiding the pop-up never moves the focus.
    const bool visible = showSearchDropdown_ && !search_->searchText().isEmpty();
    if (visible) {
        // The text can be set before the layout exists, so this makes sure there is a pop-up to
        // place. Placing and raising come before showing, so it does not flash up at an old
        // position.
        builtMainLayout();
        placeSearchDropdown();
        dropdown_->raise();
    }
    if (dropdown_) {
        dropdown_->setVisible(visible);
    }
}

void ContentView::placeSearchDropdown() {
    const QRect area = main_->splitter()->geometry();
    // QRect::right() is left + width - 1, so the 1 is added back to get the true edge. For a split
    // view at x 0 and 1000 wide, the left edge becomes 999 + 1 - 16 - panelWidth, which is 984 -
    // panelWidth and leaves 16 pixels free on the right.
    dropdown_->move(area.right() + 1 - 16 - SearchDropdownView::panelWidth, area.top() + 4);
}

bool ContentView::dismissesSearchDropdown(QObject* watched, QEvent* event) const {
    // A press that reaches the split view (or the pop-up) itself went through every widget under the
    // pointer untaken: no button, row, field or grid wanted it.
    return event->type() == QEvent::MouseButtonPress && showSearchDropdown_ && main_ &&
           (watched == main_->splitter() || watched == dropdown_);
}

void ContentView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only activation is recorded, so this view stays the fallback of active() after a window
    // without a view comes to the front.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        lastActive_ = this;
    }
}

// The first check waits for the first showing, so creating a view does not by itself use the
// scanner. A library notification may already have made the check, and then it is not repeated
// here.
void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!checkedLibrary_) {
        refreshLibraryEmpty();
    }
}

// Installed on the application, this sees the events of every object in the GUI thread, so each
// step begins with cheap tests of pointer or type. Moving and hiding the pop-up let the event
// continue; only a handled drag or drop and the back button return true and stop it.
bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    if (main_ && watched == main_->splitter() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeSearchDropdown();
    }
    if (dismissesSearchDropdown(watched, event)) {
        dismissSearchDropdown();
    }
    if (main_ && watched == main_ && handleMainLayoutEvent(event)) {
        return true;
    }
    // Mouse presses are also delivered to QWindow objects, so isWidgetType() has to come before
    // the cast to QWidget. Comparing windows keeps a press in one window from moving another one
    // back.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::BackButton &&
        static_cast<QWidget*>(watched)->window() == window() && face() == Face::mainLayout) {
        goBack();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// True means the event is used up. Showing returns false so that the layout still receives the
// event itself.
bool ContentView::handleMainLayoutEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        // A spontaneous show comes from the window system, as when a minimised window is restored,
        // and does not count as an appearance.
        if (!event->spontaneous()) {
            mainLayoutAppeared();
        }
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QList<QUrl> urls = drag->mimeData()->urls();
        // One local file is enough to accept the drag; the drop then keeps the local files and
        // leaves out the rest. A file dragged together with a web link is accepted, and only the
        // file is opened.
        const bool files =
            services_.externalTracks &&
            std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
        files ? drag->acceptProposedAction() : drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        QList<QUrl> files;
        for (const QUrl& url : drop->mimeData()->urls()) {
            if (url.isLocalFile()) {
                files << url;
            }
        }
        if (!services_.externalTracks || files.isEmpty()) {
            drop->ignore();
            return true;
        }
        // Accepted at once; the import reads the files on its own queue, all of them in one request.
        drop->acceptProposedAction();
        services_.externalTracks->openFiles(files);
        return true;
    }
    default:
        return false;
    }
}

// Runs each time the program shows the layout, not just the first time, so the list of failed
// folders is read afresh.
void ContentView::mainLayoutAppeared() {
    if (!services_.bookmarks) {
        return;
    }
    const QStringList failed = services_.bookmarks->failedBookmarkPaths();
    if (failed.isEmpty()) {
        return;
    }
    failedBookmarkPaths_ = failed.join(QLatin1Char('\n'));
    presentBookmarkAlert();
}

void ContentView::presentBookmarkAlert() {
    if (bookmarkAlert_) {
        return; // still on screen from an earlier appearance
    }
    showBookmarkAlert_ = true;
    auto* alert = new QMessageBox(QMessageBox::Warning, bookmarkAlertTitle,
                                  bookmarkAlertMessage + failedBookmarkPaths_, QMessageBox::NoButton, this);
    alert->setTextFormat(Qt::PlainText); // folder names
    alert->setWindowModality(Qt::WindowModal);
    // The dialog deletes itself once closed. open() returns without waiting for an answer, so the
    // choice is handled in the finished signal below.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* settings = alert->addButton(QStringLiteral("Open Settings"), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Dismiss"), QMessageBox::RejectRole);
    connect(alert, &QMessageBox::finished, this, [this, alert, settings] {
        showBookmarkAlert_ = false;
        // Dismissing the alert in any other way only clears the flag. The button alone does
        // nothing more when no settings callback was supplied.
        if (alert->clickedButton() == settings && services_.showSettings) {
            services_.showSettings(SettingsTab::library); // where the folders are
        }
    });
    bookmarkAlert_ = alert;
    alert->open();
}

// The flag also follows the sheet: closing it by hand clears the flag through its finished signal.
// Asking for the sheet while it is open keeps that one instead of stacking a second.
void ContentView::setShowKeyboardShortcuts(bool show) {
    if (!show) {
        if (shortcutsSheet_) {
            shortcutsSheet_->close();
        }
        showKeyboardShortcuts_ = false;
        return;
    }
    showKeyboardShortcuts_ = true;
    if (shortcutsSheet_) {
        return;
    }
    auto* sheet = new KeyboardShortcutsView(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { showKeyboardShortcuts_ = false; });
    shortcutsSheet_ = sheet;
    sheet->open();
}

// True means the key was used; false leaves it to others. The handler is registered while the
// layout is being built, so main_ is already set when it runs.
bool ContentView::handleKeyDown(QKeyCombination key) {
    if (face() != Face::mainLayout || !main_->isVisible()) {
        return false;
    }
    // Modifiers compare for equality: Shift+Space or Ctrl+Shift+/ are someone else's.
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    if ((key.key() == Qt::Key_F || key.key() == Qt::Key_L) && modifiers == Qt::ControlModifier) {
        focusSearchField();
        // If the field still holds the last search, its pop-up comes back at once.
        setShowSearchDropdown(true);
        return true;
    }
    if (key.key() == Qt::Key_F6 && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        // The argument is true without Shift, so F6 moves forward through the regions and Shift+F6
        // moves back.
        main_->focusNextRegion(modifiers == Qt::NoModifier);
        return true;
    }
    if (key.key() == Qt::Key_Slash && modifiers == Qt::ControlModifier) {
        setShowKeyboardShortcuts(true);
        return true;
    }
    // A free Space is used up even when there is no player, so it goes no further.
    if (key.key() == Qt::Key_Space && modifiers == Qt::NoModifier && KeyDispatcher::spaceIsFree()) {
        if (services_.player) {
            PlaybackCommands::togglePlayPause(*services_.player);
        }
        return true;
    }
    return false;
}

KeyboardShortcutsView* ContentView::keyboardShortcutsSheet() const {
    return shortcutsSheet_;
}

QMessageBox* ContentView::bookmarkAlert() const {
    return bookmarkAlert_;
}
