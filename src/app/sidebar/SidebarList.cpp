/*
 * Fills a list widget with typed rows and turns mouse, keyboard and drag input into chosen items
 * and hook calls. Rows carry only a kind and an id in their data roles; sidebarItem() and
 * playlistOf() look the rest up in playlists_ and stations_, the copies that rebuild() stores. Two
 * ids outlive the rows, hovered_ for the delete button and dropTarget_ for the highlight, and are
 * matched to the new rows after a rebuild. Changes the owner makes run with signals blocked, so
 * itemChosen stands for a user's choice or an accessibility action.
 */
#include "app/sidebar/SidebarList.h"

#include "app/sidebar/SidebarListAccessible.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace {

using Kind = SidebarItem::Kind;

// One fixed page. A section's entries must stand together in the table, since rebuild() starts a
// header each time the section differs from the row before.
struct FixedRow {
    const char* section;
    const char* title;
    const char* symbol;
    Kind kind;
};

const FixedRow fixedRows[] = {
    {"Library", "Home", "house.fill", Kind::home},
    {"Library", "Artists", "person.2.fill", Kind::artists},
    {"Library", "Albums", "opticaldisc.fill", Kind::albums},
    {"Library", "Songs", "music.note", Kind::songs},
    {"Library", "Browser", "rectangle.split.3x1", Kind::columnBrowser},
    {"Library", "Folders", "folder.fill", Kind::folders},
    {"Discover", "Recently Added", "clock.fill", Kind::recentlyAdded},
    {"Discover", "Liked Songs", "heart.fill", Kind::favorites},
    {"Discover", "Statistics", "chart.bar.fill", Kind::stats},
    {"Discover", "Recently Opened", "arrow.down.doc", Kind::recentlyOpened},
    {"Tools", "Scripts", "applescript", Kind::scripts},
};

// The drop target's row is laid on a rounded accent wash before the usual drawing.
class SidebarRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.data(SidebarList::dropTargetRole).toBool()) {
            // Saved and restored so that the pen, brush and antialiasing do not carry over into
            // the usual drawing.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(Theme::withOpacity(Theme::accent(option.palette), 0.15));
            // Inset by 2 pixels at each side: a row 200 wide gets a wash 196 wide, with corners of
            // radius 4.
            painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 0, -2, 0), 4, 4);
            painter->restore();
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
};

} // namespace

SidebarList::SidebarList(QWidget* parent) : QListWidget(parent) {
    SidebarListAccessible::install(); // headers as headings, rows that open their page when pressed
    setObjectName(QStringLiteral("sidebarList"));
    setAccessibleName(QStringLiteral("Sidebar"));
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(16, 16));
    // Without tracking, move events come only while a button is held, and hovering would not show
    // the delete button.
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setItemDelegate(new SidebarRowDelegate(this));
    // A child of the viewport, so it shares the coordinates of visualItemRect() and lies over the
    // rows.
    delete_ = new QToolButton(viewport());
    delete_->setObjectName(QStringLiteral("deletePlaylist"));
    delete_->setAutoRaise(true);
    delete_->setToolTip(QStringLiteral("Delete"));
    delete_->setAccessibleName(QStringLiteral("Delete Playlist"));
    delete_->setIconSize(QSize(12, 12));
    Symbols::apply(delete_, QStringLiteral("xmark.circle.fill"), Theme::secondary(palette()));
    delete_->hide();
    connect(delete_, &QToolButton::clicked, this, [this] {
        // The row is looked up at the click, so a playlist that has gone since the button was
        // placed gives null and nothing is removed.
        const Playlist* playlist = hovered_ ? playlistOf(rowForPlaylist(*hovered_)) : nullptr;
        if (playlist && hooks_.remove) {
            hooks_.remove(*playlist);
        }
    });
    connect(this, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        // Focus coming in may make a row current by itself; that is not a choice.
        if (focusingIn_) {
            return;
        }
        if (const std::optional<SidebarItem> item = sidebarItem(current)) {
            emit itemChosen(*item);
        }
    });
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* clicked) {
        const std::optional<SidebarItem> item = sidebarItem(clicked);
        // A click on a new row has already been reported by currentItemChanged, at the press. With
        // Home current, a click on Albums finds currentAtPress_ at Home and adds nothing; a second
        // click on Albums finds Albums there and reports it again.
        if (item && clicked == currentAtPress_) {
            emit itemChosen(*item);
        }
    });
    // Scrolling moves the hovered row, so the button's place is worked out again.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeDeleteButton(); });
}

void SidebarList::addHeader(const QString& title) {
    auto* header = new QListWidgetItem(title, this);
    // Without flags the header can be neither selected nor made current by the arrow keys.
    // headers() also knows header rows by this.
    header->setFlags(Qt::NoItemFlags);
    header->setFont(Theme::font(Theme::TextStyle::subheadline, QFont::DemiBold));
    header->setForeground(Theme::secondary(palette()));
}

// Icons and header text have their colours fixed when set, so each is set again from the current
// palette. A row without a symbol counts as a header only if it also has no kind, so a station
// with an empty icon name is left alone.
void SidebarList::tintRows() {
    const QColor headerColour = Theme::secondary(palette());
    const QColor tint = Theme::accent(palette());
    const QColor selectedTint = palette().color(QPalette::HighlightedText);
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* row = item(i);
        const QString symbol = row->data(symbolRole).toString();
        if (!symbol.isEmpty()) {
            row->setIcon(Symbols::icon(symbol, tint, selectedTint));
        } else if (!row->data(kindRole).isValid()) {
            row->setForeground(headerColour);
        }
    }
}

void SidebarList::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    // Headers and symbols carry colours of their own: drawn again in the new look.
    if (event->type() == QEvent::PaletteChange) {
        tintRows();
    }
}

// Replaces all rows from fresh copies of the data. With two playlists and no stations the list
// gets 17 rows: 11 fixed pages, their 3 headers, the Playlists header and the 2 playlists. The
// Playlists header appears even with no playlists, the Radio header only with stations.
void SidebarList::rebuild(const QList<Playlist>& playlists, const QList<RadioStation>& stations) {
    // Clearing changes the current row, which would otherwise be reported as a choice.
    const QSignalBlocker blocker(this);
    // Cleared because the old row is deleted below, and a new row could even get the same address
    // and pass for it.
    currentAtPress_ = nullptr; // the rows are new
    playlists_ = playlists;
    stations_ = stations;
    clear();
    const QColor tint = Theme::accent(palette());
    const QColor selectedTint = palette().color(QPalette::HighlightedText);
    const auto addRow = [&](const QString& title, const QString& symbol) {
        auto* row = new QListWidgetItem(title, this);
        row->setIcon(Symbols::icon(symbol, tint, selectedTint));
        // Kept so that tintRows() can draw the icon again after a palette change.
        row->setData(symbolRole, symbol);
        return row;
    };
    QString section;
    for (const FixedRow& fixed : fixedRows) {
        if (section != QLatin1String(fixed.section)) {
            section = QString::fromLatin1(fixed.section);
            addHeader(section);
        }
        addRow(QString::fromLatin1(fixed.title), QString::fromLatin1(fixed.symbol))
            ->setData(kindRole, int(fixed.kind));
    }
    addHeader(QStringLiteral("Playlists"));
    for (const Playlist& playlist : playlists_) {
        QListWidgetItem* row =
            addRow(playlist.name, playlist.isSmartPlaylist ? QStringLiteral("gearshape.2")
                                                           : QStringLiteral("music.note.list"));
        row->setData(kindRole, int(Kind::playlist));
        row->setData(playlistIdRole, qint64(playlist.id));
        // A rebuild in the middle of a drag keeps the highlight on the same playlist. An empty
        // dropTarget_ equals no id.
        row->setData(dropTargetRole, dropTarget_ == playlist.id);
    }
    if (!stations_.isEmpty()) {
        addHeader(QStringLiteral("Radio"));
        for (const RadioStation& station : stations_) {
            QListWidgetItem* row = addRow(station.name, station.icon);
            row->setData(kindRole, int(Kind::radio));
            row->setData(stationIdRole, station.id);
        }
    }
    // The hovered playlist may be gone. If it is still there, its row may have moved, which the
    // call below takes care of.
    if (hovered_ && !rowForPlaylist(*hovered_)) {
        setHovered(std::nullopt);
    }
    placeDeleteButton();
}

// Turns a row's kind and id back into an item. Headers have no kind and give none, as does an id
// that is no longer in the stored lists. For fixed pages the kind alone is enough.
std::optional<SidebarItem> SidebarList::sidebarItem(const QListWidgetItem* row) const {
    if (!row || !row->data(kindRole).isValid()) {
        return std::nullopt;
    }
    const auto kind = static_cast<Kind>(row->data(kindRole).toInt());
    if (kind == Kind::playlist) {
        const Playlist* playlist = playlistOf(row);
        return playlist ? std::optional(SidebarItem::playlist(*playlist)) : std::nullopt;
    }
    if (kind == Kind::radio) {
        const QString id = row->data(stationIdRole).toString();
        for (const RadioStation& station : stations_) {
            if (station.id == id) {
                return SidebarItem::radio(station);
            }
        }
        return std::nullopt;
    }
    return SidebarItem(kind);
}

// The pointer leads into playlists_ and holds only until the next rebuild() replaces that list.
// Code that keeps a playlist longer has to copy it.
const Playlist* SidebarList::playlistOf(const QListWidgetItem* row) const {
    if (!row || !row->data(playlistIdRole).isValid()) {
        return nullptr;
    }
    const std::int64_t id = row->data(playlistIdRole).toLongLong();
    for (const Playlist& playlist : playlists_) {
        if (playlist.id == id) {
            return &playlist;
        }
    }
    return nullptr;
}

void SidebarList::showSelection(const std::optional<SidebarItem>& selection) {
    // The owner is setting the highlight here, so it must not come back as a choice.
    const QSignalBlocker blocker(this);
    QListWidgetItem* row = nullptr;
    // Stops at the first match. With no selection the loop does not run and row stays null.
    for (int i = 0; selection && i < count() && !row; ++i) {
        if (sidebarItem(item(i)) == *selection) {
            row = item(i);
        }
    }
    setCurrentItem(row);
    // A selection that has no row in this list leaves nothing highlighted.
    if (!row) {
        clearSelection();
    }
}

// Finds the first row of the kind, so for playlists or radio it is the topmost one.
QListWidgetItem* SidebarList::rowFor(Kind kind) const {
    for (int i = 0; i < count(); ++i) {
        // The validity test keeps headers out: their missing kind would read as 0 and could match
        // a real one.
        if (item(i)->data(kindRole).isValid() && item(i)->data(kindRole).toInt() == int(kind)) {
            return item(i);
        }
    }
    return nullptr;
}

QListWidgetItem* SidebarList::rowForPlaylist(std::int64_t id) const {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(playlistIdRole).isValid() && item(i)->data(playlistIdRole).toLongLong() == id) {
            return item(i);
        }
    }
    return nullptr;
}

QListWidgetItem* SidebarList::rowForStation(const QString& id) const {
    for (int i = 0; i < count(); ++i) {
        // A row without a station id reads as an empty string, so an empty id must not match.
        if (item(i)->data(stationIdRole).toString() == id && !id.isEmpty()) {
            return item(i);
        }
    }
    return nullptr;
}

QStringList SidebarList::headers() const {
    QStringList titles;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->flags() == Qt::NoItemFlags) {
            titles << item(i)->text();
        }
    }
    return titles;
}

void SidebarList::setHovered(std::optional<std::int64_t> id) {
    if (hovered_ == id) {
        return;
    }
    hovered_ = id;
    placeDeleteButton();
}

// Puts the button on the hovered playlist's row, or hides it when there is none. Called whenever
// the hover, the rows, the scroll position or the size changes.
void SidebarList::placeDeleteButton() {
    QListWidgetItem* row = hovered_ ? rowForPlaylist(*hovered_) : nullptr;
    if (!row) {
        delete_->hide();
        return;
    }
    const QRect rect = visualItemRect(row);
    const QSize size = delete_->sizeHint();
    // Four pixels in from the right and centred in height. For a row from x 0 to 199 and y 100 to
    // 127 with a 20 by 20 button, x is 199 - 20 - 4 = 175 and y is 113 - 10 = 103.
    delete_->setGeometry(rect.right() - size.width() - 4, rect.center().y() - size.height() / 2, size.width(),
                         size.height());
    delete_->show();
}

void SidebarList::mousePressEvent(QMouseEvent* event) {
    // Taken before the base class handles the press, because that is what moves the current row.
    currentAtPress_ = currentItem();
    QListWidget::mousePressEvent(event);
}

// The activation keys report the current row again even though it has not changed. With a modifier
// held, or with no row that stands for an item, the key goes to the base class.
void SidebarList::keyPressEvent(QKeyEvent* event) {
    const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                           event->key() == Qt::Key_Space;
    if (activates && event->modifiers() == Qt::NoModifier) {
        if (const std::optional<SidebarItem> item = sidebarItem(currentItem())) {
            emit itemChosen(*item);
            event->accept();
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

void SidebarList::focusInEvent(QFocusEvent* event) {
    // Set only around the base call, which makes a row current if none is; currentItemChanged
    // arrives inside it.
    focusingIn_ = true;
    QListWidget::focusInEvent(event);
    focusingIn_ = false;
}

void SidebarList::mouseMoveEvent(QMouseEvent* event) {
    QListWidget::mouseMoveEvent(event);
    const QListWidgetItem* row = itemAt(event->position().toPoint());
    const Playlist* playlist = playlistOf(row);
    // Only playlist rows count as hovered; over any other row the button goes away.
    setHovered(playlist ? std::optional(playlist->id) : std::nullopt);
}

void SidebarList::leaveEvent(QEvent* event) {
    QListWidget::leaveEvent(event);
    // The delete button lies inside the list, so moving the pointer onto it does not end the
    // hover.
    setHovered(std::nullopt);
}

void SidebarList::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    placeDeleteButton();
}

// The menu deletes itself on closing. Its actions hold a copy of the playlist, because the list
// may be rebuilt while the menu is open.
QMenu* SidebarList::playlistMenu(const Playlist& playlist) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Rename..."), this, [this, playlist] {
        if (hooks_.rename) {
            hooks_.rename(playlist);
        }
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete"), this, [this, playlist] {
        if (hooks_.remove) {
            hooks_.remove(playlist);
        }
    });
    return menu;
}

void SidebarList::contextMenuEvent(QContextMenuEvent* event) {
    // itemAt() expects viewport coordinates, so the global position is mapped to the viewport and
    // not to the list.
    const Playlist* playlist = playlistOf(itemAt(viewport()->mapFromGlobal(event->globalPos())));
    if (!playlist) {
        // Left unaccepted, the event can go on to the parent widget.
        event->ignore();
        return;
    }
    playlistMenu(*playlist)->popup(event->globalPos());
    event->accept();
}

const Playlist* SidebarList::dropPlaylistAt(const QPoint& point) const {
    const Playlist* playlist = playlistOf(itemAt(point));
    // A smart playlist shows what its rules match; entries written to it would never show.
    return playlist && !playlist->isSmartPlaylist ? playlist : nullptr;
}

void SidebarList::setDropTarget(std::optional<std::int64_t> id) {
    if (dropTarget_ == id) {
        return;
    }
    const std::optional<std::int64_t> previous = dropTarget_;
    // Stored before the rows are updated, as the comparison below uses it. Going from playlist 3
    // to 5, row 3 gets false and row 5 gets true; an empty id on either side is skipped.
    dropTarget_ = id;
    for (const std::optional<std::int64_t>& changed : {previous, id}) {
        if (QListWidgetItem* row = changed ? rowForPlaylist(*changed) : nullptr) {
            row->setData(dropTargetRole, dropTarget_ == changed);
        }
    }
}

void SidebarList::dragEnterEvent(QDragEnterEvent* event) {
    // Files are the window's to open, wherever they are dropped.
    if (event->mimeData()->hasText() && !event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        // Highlights the first row at once. It may also ignore the event when that row takes no
        // drops, and Qt sends no move events after an ignored enter, hence the accept that
        // follows.
        dragMoveEvent(event);
        event->accept(); // moving on to another row may find one that takes it
    } else {
        event->ignore();
    }
}

void SidebarList::dragMoveEvent(QDragMoveEvent* event) {
    const Playlist* playlist =
        event->mimeData()->hasText() ? dropPlaylistAt(event->position().toPoint()) : nullptr;
    setDropTarget(playlist ? std::optional(playlist->id) : std::nullopt);
    if (playlist) {
        event->acceptProposedAction();
    } else {
        // Passing the row's rectangle says that the answer is the same anywhere in it, so Qt need
        // not ask again until the pointer leaves the row.
        event->ignore(visualRect(indexAt(event->position().toPoint())));
    }
}

void SidebarList::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTarget(std::nullopt);
    event->accept();
}

void SidebarList::dropEvent(QDropEvent* event) {
    const Playlist* playlist =
        event->mimeData()->hasText() ? dropPlaylistAt(event->position().toPoint()) : nullptr;
    // The highlight ends whether or not the drop is taken. This leaves playlists_ alone, so the
    // pointer still holds.
    setDropTarget(std::nullopt);
    if (!playlist) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Copied because the hook may lead to a rebuild, which replaces the list the pointer leads
    // into.
    const Playlist target = *playlist;
    if (hooks_.dropText) {
        hooks_.dropText(target, event->mimeData()->text());
    }
}
