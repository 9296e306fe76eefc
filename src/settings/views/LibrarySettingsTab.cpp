/*
 * Shows the library folders as a list of row widgets, with buttons that hand their work to the
 * scanner, the bookmark manager or the verifier. The scanner owns the truth: a paths notification
 * rebuilds the list through reloadFolders, while a status signal only repaints the existing rows
 * through showStatuses. The path stored in each item links selection, rows and statuses. Button
 * states come from updateEnabled, which must follow a change to paths_, the selection or
 * scanning_. Work that may finish after the tab is gone holds it through a QPointer.
 */
#include "settings/views/LibrarySettingsTab.h"

#include "library/MediaScannerManager.h"
#include "library/SecurityBookmarkManager.h"
#include "library/views/AddFolderPanel.h"
#include "library/views/LibraryVerifierView.h"
#include "settings/views/BackupSection.h"
#include "settings/views/LibraryFolderRow.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"
#include "ui/Divider.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The symbol takes its colour from the parent's palette at the moment of creation.
QPushButton* symbolButton(const QString& title, const QString& symbol, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    Symbols::apply(button, symbol, parent->palette().color(QPalette::ButtonText));
    return button;
}

} // namespace

LibrarySettingsTab::LibrarySettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addWidget(header());

    folders_ = new QStackedWidget;
    auto* empty = new QLabel(QStringLiteral("No library folders added yet"));
    empty->setAlignment(Qt::AlignCenter);
    Theme::useSecondaryText(empty);
    list_ = new QListWidget;
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setAccessibleName(QStringLiteral("Music Library Folders"));
    // The page order is relied on by reloadFolders: index 0 is the empty text, index 1 the list.
    folders_->addWidget(empty);
    folders_->addWidget(list_);
    layout->addWidget(folders_, 1);
    layout->addWidget(new Divider(Qt::Horizontal));
    layout->addWidget(actions());

    connect(list_, &QListWidget::itemSelectionChanged, this, &LibrarySettingsTab::updateEnabled);
    // The scanner accessor can be unset, so it is tested before it is called; without it the tab
    // still opens, with no statuses to follow.
    if (services_.scanner) {
        connect(&services_.scanner(), &MediaScannerManager::pathStatusesChanged, this,
                &LibrarySettingsTab::showStatuses);
    }
    NotificationCenter::defaultCenter().addObserver(this, Notifications::libraryPathsChanged,
                                                    [this](const auto&) { reloadFolders(); });
    // Needs the buttons made by header and actions, so it has to stay after both. The constructor
    // adds no folders, so this leaves the folder buttons disabled until reloadFolders fills the
    // list.
    updateEnabled();
}

QWidget* LibrarySettingsTab::header() {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    auto* title = new QLabel(QStringLiteral("Music Library Folders"));
    title->setFont(Theme::font(Theme::TextStyle::headline));
    add_ = symbolButton(QStringLiteral("Add Folder"), QStringLiteral("plus.circle"), this);
    connect(add_, &QPushButton::clicked, this, [this] {
        // The panel may answer after this tab has been destroyed; the callback then finds a null
        // pointer and adds nothing.
        QPointer<LibrarySettingsTab> self(this);
        AddFolderPanel::openPanel(
            [self](const QStringList& folders) {
                if (self && self->services_.scanner) {
                    self->services_.scanner().addSelectedFolders(folders);
                }
            },
            window());
    });
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(add_);
    return box;
}

QWidget* LibrarySettingsTab::actions() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    // Two rows: the five buttons do not fit side by side in the window's width.
    auto* folderButtons = new QHBoxLayout;
    folderButtons->setSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    remove_ = symbolButton(QStringLiteral("Remove Selected"), QStringLiteral("minus.circle.fill"), this);
    updateAccess_ = symbolButton(QStringLiteral("Update Folder Access"), QStringLiteral("lock.open"), this);
    updateAccess_->setToolTip(QStringLiteral("Re-authorize folders to enable metadata editing"));
    scan_ = symbolButton(QStringLiteral("Scan for Changes"), QStringLiteral("arrow.clockwise"), this);
    rescan_ = symbolButton(QStringLiteral("Full Rescan"), QStringLiteral("arrow.clockwise"), this);
    rescan_->setDefault(true);
    verify_ = symbolButton(QStringLiteral("Verify Library"), QStringLiteral("checkmark.shield"), this);
    folderButtons->addWidget(remove_);
    folderButtons->addWidget(updateAccess_);
    folderButtons->addStretch(1);
    layout->addLayout(folderButtons);
    buttons->addStretch(1);
    buttons->addWidget(scan_);
    buttons->addWidget(rescan_);
    buttons->addWidget(verify_);
    layout->addLayout(buttons);
    connect(remove_, &QPushButton::clicked, this, &LibrarySettingsTab::removeSelectedFolders);
    connect(updateAccess_, &QPushButton::clicked, this, &LibrarySettingsTab::updateFolderAccess);
    connect(scan_, &QPushButton::clicked, this, &LibrarySettingsTab::scanForChanges);
    // The rescan goes through a question first, while the plain scan starts at once.
    connect(rescan_, &QPushButton::clicked, this, [this] { present(makeFullRescanConfirmation()); });
    connect(verify_, &QPushButton::clicked, this, [this] { LibraryVerifierView::present(window()); });

    if (services_.backup && services_.backup->isICloudAvailable()) {
        backup_ = new BackupSection(services_);
        // Passes the section's alerts on, so a listener to this tab's alertShown hears of those as
        // well.
        connect(backup_, &BackupSection::alertShown, this, &LibrarySettingsTab::alertShown);
        layout->addWidget(backup_);
    }
    return box;
}

// Rebuilds every row from the scanner's paths. The selection is carried over by path, since the
// old items are deleted; a folder that is no longer listed drops out of it.
void LibrarySettingsTab::reloadFolders() {
    if (!services_.scanner) {
        return;
    }
    MediaScannerManager& scanner = services_.scanner();
    paths_ = scanner.getLibraryPaths();
    // Must be read before clear, which deletes the selected items.
    const QStringList selected = selectedPaths();
    list_->clear();
    for (const QString& path : paths_) {
        auto* item = new QListWidgetItem(list_);
        // The row widget draws the entry, so the item has no text of its own; the path is kept as
        // data for selectedPaths and rowFor.
        item->setData(Qt::UserRole, path);
        item->setData(Qt::AccessibleTextRole, path);
        auto* row = new LibraryFolderRow(path);
        // A list item does not take its size from the widget placed on it, so the row's height has
        // to be given here.
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
        // Selecting an item can run updateEnabled in the middle of the loop; paths_ already holds
        // the new list by then.
        item->setSelected(selected.contains(path));
    }
    folders_->setCurrentIndex(paths_.isEmpty() ? 0 : 1);
    // Paints the statuses already known first, so the new rows are not bare while the refresh
    // below is under way; later changes arrive through pathStatusesChanged.
    showStatuses();
    scanner.refreshPathStatuses();
    updateEnabled();
}

QStringList LibrarySettingsTab::selectedPaths() const {
    QStringList paths;
    for (const QListWidgetItem* item : list_->selectedItems()) {
        paths.append(item->data(Qt::UserRole).toString());
    }
    return paths;
}

// Compares the stored path exactly and returns null when no item has it, so callers must check the
// result.
LibraryFolderRow* LibrarySettingsTab::rowFor(const QString& path) const {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item->data(Qt::UserRole).toString() == path) {
            return qobject_cast<LibraryFolderRow*>(list_->itemWidget(item));
        }
    }
    return nullptr;
}

// Matches statuses to rows by path, not by position, so the two lists may differ in order or
// length. A row without a status falls back to the plain folder look.
void LibrarySettingsTab::showStatuses() {
    if (!services_.scanner) {
        return;
    }
    const QList<LibraryPathStatus> statuses = services_.scanner().pathStatuses();
    for (int i = 0; i < list_->count(); ++i) {
        // The cast is used without a check: every item in this list has to carry a
        // LibraryFolderRow, as reloadFolders arranges.
        auto* row = qobject_cast<LibraryFolderRow*>(list_->itemWidget(list_->item(i)));
        std::optional<LibraryPathStatus> status;
        for (const LibraryPathStatus& s : statuses) {
            if (s.path == row->path()) {
                status = s;
                break;
            }
        }
        row->setStatus(status);
    }
}

// Removing depends on the selection, the other buttons on there being any folder; the two scan
// buttons also wait for scanning_ to clear.
void LibrarySettingsTab::updateEnabled() {
    const bool none = paths_.isEmpty();
    remove_->setEnabled(!list_->selectedItems().isEmpty());
    updateAccess_->setEnabled(!none);
    scan_->setEnabled(!none && !scanning_);
    rescan_->setEnabled(!none && !scanning_);
    verify_->setEnabled(!none);
}

void LibrarySettingsTab::removeSelectedFolders() {
    // Copied as strings before anything is removed: a removal can lead to reloadFolders, which
    // deletes the list items while this loop is still running.
    const QStringList selected = selectedPaths();
    list_->clearSelection();
    for (const QString& path : selected) {
        services_.scanner().removeLibraryPath(path);
    }
    updateEnabled();
}

void LibrarySettingsTab::updateFolderAccess() {
    SecurityBookmarkManager* bookmarks = services_.bookmarks;
    const QStringList active = bookmarks ? bookmarks->activeBookmarks() : QStringList();
    // With no active bookmarks there is nothing to authorize again, so the migration is marked as
    // done and no prompt appears.
    if (active.isEmpty()) {
        services_.preferences->setBool(SecurityBookmarkManager::bookmarkMigrationKey, true);
        return;
    }
    QPointer<LibrarySettingsTab> self(this);
    // Posted to the main queue, so the click handler returns before any dialog opens. The bookmark
    // manager is captured as a plain pointer and must still exist when the block runs.
    DispatchQueue::main().async([self, bookmarks, active] {
        if (!self) {
            return;
        }
        bookmarks->promptReadWriteReauthorization(
            active,
            [self](const SecurityBookmarkManager::Alert& alert) {
                // The result is a button index. If the tab is gone, 1 answers as the second button
                // would, which is one with the reject role.
                return self ? self->presentReauthorizationAlert(alert.title, alert.informativeText,
                                                                alert.buttons)
                            : 1;
            },
            [self](bool, const QStringList& readOnly) {
                // Folders that were made writable need no message; the warning appears only if
                // some stayed read-only.
                if (!self || readOnly.isEmpty()) {
                    return;
                }
                auto* alert =
                    new QMessageBox(QMessageBox::Warning, QStringLiteral("Some Folders Stay Read-Only"),
                                    QStringLiteral("Tags cannot be written in these folders:\n\n") +
                                        readOnly.join(QLatin1Char('\n')),
                                    QMessageBox::Ok, self->window());
                alert->setTextFormat(Qt::PlainText);
                self->present(alert);
            });
    });
}

// Blocks until the user answers and returns the position of the clicked button in the given list:
// for two buttons, 0 is the first and 1 the second. If none of them was clicked, indexOf gives -1.
int LibrarySettingsTab::presentReauthorizationAlert(const QString& title, const QString& text,
                                                    const QStringList& buttons) {
    QMessageBox alert(QMessageBox::Information, title, text, QMessageBox::NoButton, window());
    alert.setTextFormat(Qt::PlainText);
    QList<QAbstractButton*> added;
    for (const QString& button : buttons) {
        // The first button gets the accept role and the rest the reject role, so callers must put
        // the confirming choice first.
        added.append(
            alert.addButton(button, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    // Emitted before exec, which does not return until the box closes. The box lives on the stack,
    // so listeners must not keep the pointer.
    Q_EMIT alertShown(&alert);
    alert.exec();
    return static_cast<int>(added.indexOf(alert.clickedButton()));
}

void LibrarySettingsTab::scanForChanges() {
    startScanJob(false);
}

// Only builds the question; showing it is left to the caller, and present also arranges its
// deletion. The rescan hangs on the button's click, so cancelling needs no handling.
QMessageBox* LibrarySettingsTab::makeFullRescanConfirmation() {
    auto* alert = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Full Rescan?"),
        QStringLiteral(
            "Every track is read again from the files in your library folders. Playlists, play "
            "history, ratings, favourites and play counts are kept for every file that is still there."),
        QMessageBox::NoButton, window());
    QPushButton* rescan = alert->addButton(QStringLiteral("Full Rescan"), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    connect(rescan, &QPushButton::clicked, this, &LibrarySettingsTab::fullRescan);
    return alert;
}

void LibrarySettingsTab::fullRescan() {
    startScanJob(true);
}

void LibrarySettingsTab::startScanJob(bool full) {
    // Disables both scan buttons against a second click. The flag covers only the time until the
    // block posted below runs, not the length of the scan.
    scanning_ = true;
    updateEnabled();
    // Both jobs only queue work on the scanner's own queue, behind any scan still running.
    MediaScannerManager& scanner = services_.scanner();
    if (full) {
        scanner.clearLibrary();
    } else {
        scanner.startScan();
    }
    // Clearing the flag in a posted block lets the current event finish first; the tab may be gone
    // by then, hence the guarded pointer.
    QPointer<LibrarySettingsTab> self(this);
    DispatchQueue::main().async([self] {
        if (self) {
            self->scanning_ = false;
            self->updateEnabled();
        }
    });
}

// Takes over a box made with new: it deletes itself on closing, so a box on the stack must not be
// passed here. The box blocks only its parent window, and open returns at once, before the user
// has answered.
void LibrarySettingsTab::present(QMessageBox* alert) {
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // Listeners get the box before it opens, while it is certain to exist.
    Q_EMIT alertShown(alert);
    alert->open();
}
