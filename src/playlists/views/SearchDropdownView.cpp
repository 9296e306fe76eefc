/*
 * Shows the live state of a SearchManager as a small panel and passes picked items to callbacks.
 * The manager's signals lead to rebuild, which chooses a display, discards the old content, builds
 * the new and fits the height to it. resultList makes the rows, reusing pictures_ from the last
 * list, and fills rows_, which the keyboard selection indexes through selected_. Mouse clicks,
 * activateSelection and screen reader presses emit the same clicked signal of a row, so they end
 * in the same callback. Pictures arrive through callbacks that may outlive both the row and the
 * panel.
 */
#include "playlists/views/SearchDropdownView.h"

#include "metadata/ArtworkManager.h"
#include "playlists/SearchManager.h"
#include "playlists/views/SearchDropdownRow.h"
#include "shared/Formatting.h"
#include "ui/PaletteFollower.h"
#include "ui/AccessibleFactory.h"
#include "ui/Divider.h"
#include "ui/PlainText.h"
#include "ui/PressableAccessible.h"
#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QAccessibleWidget>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int cornerRadius = 10;

void useColour(QWidget* widget, const QColor& colour) {
    PaletteFollower::useTextColour(widget, colour);
}

QString tracksText(std::int64_t count) {
    return QString::number(count) + QStringLiteral(" tracks");
}

// Nothing in the pop-up may take the keyboard from the search field.
void refuseFocus(QWidget* root) {
    root->setFocusPolicy(Qt::NoFocus);
    for (QWidget* child : root->findChildren<QWidget*>()) {
        child->setFocusPolicy(Qt::NoFocus);
    }
}

} // namespace

// A null artwork is allowed: requestPicture then returns early and the rows keep their
// placeholders.
SearchDropdownView::SearchDropdownView(SearchManager& search, ArtworkManager* artwork, QWidget* parent)
    : QFrame(parent), search_(search), artwork_(artwork) {
    setObjectName(QStringLiteral("SearchDropdownView"));
    // A list of results to a screen reader, each row pressed as it is clicked.
    AccessibleFactory::add("SearchDropdownView", [](QWidget* widget) -> QAccessibleInterface* {
        return new QAccessibleWidget(widget, QAccessible::List);
    });
    AccessibleFactory::add("SearchDropdownRow", [](QWidget* widget) -> QAccessibleInterface* {
        auto* row = static_cast<SearchDropdownRow*>(widget);
        auto* item = new PressableAccessible(row, QAccessible::ListItem, [row] { emit row->clicked(); });
        // Asked on demand, so the answer follows the row's present state and nothing has to be
        // reported when the selection moves.
        item->setSelectedQuery([row] { return row->isSelected(); });
        return item;
    });
    setAccessibleName(QStringLiteral("Search Results"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedWidth(panelWidth);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    // Alpha 51 of 255 makes the shadow 20 % black.
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // rebuild reads the whole state afresh, so it does not matter in which order these two signals
    // arrive.
    connect(&search_, &SearchManager::isSearchingChanged, this, &SearchDropdownView::rebuild);
    connect(&search_, &SearchManager::searchResultsChanged, this, &SearchDropdownView::rebuild);
    // Only the no-results line shows the text; the other displays stay as they are while it changes.
    connect(&search_, &SearchManager::searchTextChanged, this, [this] {
        if (display_ == Display::noResults) {
            rebuild();
        }
    });
    // Gives the panel its content and height before the first signal arrives; layout_ has to exist
    // by now.
    rebuild();
}

// A running search outranks results that are already there, so the status line replaces them until
// it ends. pictures_ is not touched by that switch, which lets the next result list still reuse
// the pictures of the last one.
void SearchDropdownView::rebuild() {
    Display display = Display::results;
    if (search_.isSearching()) {
        display = Display::searching;
    } else if (search_.searchResults().isEmpty()) {
        display = Display::noResults;
    }
    display_ = display;
    // New results are new rows: the keyboard starts again from the field.
    rows_.clear();
    // Goes together with rows_, whose pointers would dangle once the old content is deleted: an
    // index kept from the old list would stand for a different row in the new one.
    selected_ = -1;
    if (content_) {
        // Detached at once, deleted later: the click that led here may still be running in a row.
        layout_->removeWidget(content_);
        // Leaving the layout neither hides nor reparents a widget, so both are done by hand;
        // otherwise the old content would stay visible in the panel until its deletion.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    switch (display_) {
    case Display::searching:
        content_ = statusLine();
        break;
    case Display::noResults:
        content_ = messageLine();
        break;
    case Display::results:
        content_ = resultList();
        break;
    }
    layout_->addWidget(content_);
    // Runs once the content is complete, since findChildren sees just the widgets that exist by
    // then. It matters most for the scroll area, which accepts the focus by default.
    refuseFocus(content_);
    fitHeight(content_);
}

QWidget* SearchDropdownView::statusLine() {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("searchingLine"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new Spinner(Spinner::Size::small, line));
    auto* text = new QLabel(QStringLiteral("Searching..."), line);
    text->setFont(Theme::font(Theme::TextStyle::caption));
    useColour(text, Theme::secondary(palette()));
    row->addWidget(text);
    row->addStretch(1);
    return line;
}

QWidget* SearchDropdownView::messageLine() {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("noResultsBox"));
    auto* box = new QVBoxLayout(line);
    box->setContentsMargins(12, 16, 12, 16);
    // The text as typed, blanks and quotes included.
    QLabel* message = PlainText::label(
        QStringLiteral("No results for \"") + search_.searchText() + QStringLiteral("\""), line);
    message->setObjectName(QStringLiteral("noResultsLine"));
    message->setFont(Theme::font(Theme::TextStyle::caption));
    message->setAlignment(Qt::AlignCenter);
    useColour(message, Theme::secondary(palette()));
    box->addWidget(message);
    return line;
}

QWidget* SearchDropdownView::sectionHeader(const QString& symbol, const QString& title, qsizetype count,
                                           QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("sectionHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(4);
    const QColor secondary = Theme::secondary(palette());
    auto* icon = new QLabel(header);
    Symbols::apply(icon, symbol, Theme::pixelSize(Theme::TextStyle::caption2), secondary);
    row->addWidget(icon);
    auto* label = new QLabel(title, header);
    label->setObjectName(QStringLiteral("sectionTitle"));
    AccessibleFactory::markHeading(label);
    label->setFont(Theme::font(Theme::TextStyle::caption, QFont::DemiBold));
    useColour(label, secondary);
    row->addWidget(label);
    // The count is that of the full result, not of the rows shown: 12 tracks give 5 rows and the
    // number 12, while 5 tracks give no number.
    if (count >= countThreshold) {
        auto* number = new QLabel(QString::number(count), header);
        number->setObjectName(QStringLiteral("sectionCount"));
        number->setFont(Theme::font(Theme::TextStyle::caption2));
        useColour(number, Theme::tertiary(palette()));
        row->addWidget(number);
    }
    row->addStretch(1);
    return header;
}

QWidget* SearchDropdownView::resultList() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("resultScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);

    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);

    const SearchResults& results = search_.searchResults();
    QHash<QString, QImage> kept;
    // Moves the old pictures aside and leaves pictures_ empty; keep puts back those whose key
    // shows up again, and the rest vanish with kept. With track:1 and track:2 before and track:2
    // and track:3 now, just track:2 is carried over.
    std::swap(kept, pictures_);
    bool sectionBefore = false;
    // Called at the head of each section that has results. The first call draws nothing, so the
    // list does not open with a divider: with albums and artists but no tracks there is one line,
    // between the two.
    const auto divide = [&] {
        if (sectionBefore) {
            auto* gap = new QWidget(list);
            auto* gapLayout = new QVBoxLayout(gap);
            gapLayout->setContentsMargins(0, 4, 0, 4);
            gapLayout->addWidget(new Divider(Qt::Horizontal, gap));
            column->addWidget(gap);
        }
        sectionBefore = true;
    };
    // Has to run before requestPicture, so that a picture delivered at once is not overwritten by
    // the older one.
    const auto keep = [&](const QString& key, SearchDropdownRow* row) {
        if (kept.contains(key)) {
            row->setPicture(kept.value(key));
            pictures_.insert(key, kept.value(key));
        }
    };

    // A kind without results gets neither header nor divider.
    if (!results.tracks.isEmpty()) {
        divide();
        column->addWidget(sectionHeader(QStringLiteral("music.note"), QStringLiteral("Tracks"),
                                        results.tracks.size(), list));
        // mid stops at the end of the list, so with fewer tracks than the limit all of them are
        // shown.
        for (const Track& track : results.tracks.mid(0, shownTracks)) {
            // The prefix keeps a track and an album with the same id apart, as all three kinds
            // share one hash.
            const QString key = QStringLiteral("track:") + QString::number(track.id);
            auto* row = addRow(column, key,
                               new SearchDropdownRow({QStringLiteral("music.note"), false, track.title,
                                                      track.artistName, formatDuration(track.duration)},
                                                     list));
            row->setObjectName(QStringLiteral("trackRow"));
            row->setAccessibleName(
                QStringLiteral("Track: ") + track.title +
                (track.artistName ? QStringLiteral(" by ") + *track.artistName : QString()));
            keep(key, row);
            // The track is copied into the lambda, which outlives this loop. onTrack_ is read at
            // the time of the click, so the host may set it after the rows are built.
            connect(row, &SearchDropdownRow::clicked, this, [this, track] {
                if (onTrack_) {
                    onTrack_(track);
                }
            });
            // requestPicture calls this lambda only when artwork_ is set, so the pointer is not
            // null inside. An answer that holds no QImage does not reach done, and the row keeps
            // its placeholder or its earlier picture.
            requestPicture(key, row, [artwork = artwork_, track](auto done) {
                artwork->loadTrackArtwork(track, [done](const ArtworkManager::ArtworkResult& r) {
                    if (const QImage* image = std::get_if<QImage>(&r)) {
                        done(*image);
                    }
                });
            });
        }
    }
    if (!results.albums.isEmpty()) {
        divide();
        column->addWidget(sectionHeader(QStringLiteral("opticaldisc.fill"), QStringLiteral("Albums"),
                                        results.albums.size(), list));
        for (const Album& album : results.albums.mid(0, shownAlbums)) {
            const QString key = QStringLiteral("album:") + QString::number(album.id);
            const QString count = tracksText(album.trackCount);
            auto* row = addRow(column, key,
                               new SearchDropdownRow({QStringLiteral("opticaldisc.fill"), false, album.title,
                                                      album.artistName.value_or(count), count},
                                                     list));
            row->setObjectName(QStringLiteral("albumRow"));
            row->setAccessibleName(
                QStringLiteral("Album: ") + album.title +
                (album.artistName ? QStringLiteral(" by ") + *album.artistName : QString()));
            keep(key, row);
            connect(row, &SearchDropdownRow::clicked, this, [this, album] {
                if (onAlbum_) {
                    onAlbum_(album);
                }
            });
            // The lookup goes by title and artist, while the key of the stored picture goes by the
            // album's id.
            requestPicture(key, row, [artwork = artwork_, album](auto done) {
                artwork->loadAlbumArtwork(album.title, album.artistName,
                                          [done](const ArtworkManager::ArtworkResult& r) {
                                              if (const QImage* image = std::get_if<QImage>(&r)) {
                                                  done(*image);
                                              }
                                          });
            });
        }
    }
    if (!results.artists.isEmpty()) {
        divide();
        column->addWidget(sectionHeader(QStringLiteral("person.fill"), QStringLiteral("Artists"),
                                        results.artists.size(), list));
        for (const Artist& artist : results.artists.mid(0, shownArtists)) {
            const QString key = QStringLiteral("artist:") + QString::number(artist.id);
            // Artists alone have a round picture and no trailing detail; their track count takes
            // the second line.
            auto* row = addRow(column, key,
                               new SearchDropdownRow({QStringLiteral("person.fill"), true, artist.name,
                                                      tracksText(artist.trackCount), std::nullopt},
                                                     list));
            row->setObjectName(QStringLiteral("artistRow"));
            row->setAccessibleName(QStringLiteral("Artist: ") + artist.name);
            keep(key, row);
            connect(row, &SearchDropdownRow::clicked, this, [this, artist] {
                if (onArtist_) {
                    onArtist_(artist);
                }
            });
            requestPicture(key, row, [artwork = artwork_, artist](auto done) {
                artwork->loadArtistArtwork(artist.name, [done](const ArtworkManager::ArtworkResult& r) {
                    if (const QImage* image = std::get_if<QImage>(&r)) {
                        done(*image);
                    }
                });
            });
        }
    }
    // Handed over last: Qt wants the widget's layout in place before setWidget, or the list would
    // not show.
    scroll->setWidget(list);
    return scroll;
}

// The sections call this from top to bottom, so the order of appending is the reading order that
// moveSelection steps through.
SearchDropdownRow* SearchDropdownView::addRow(QVBoxLayout* list, const QString& key, SearchDropdownRow* row) {
    row->setProperty("itemKey", key);
    list->addWidget(row);
    rows_.append(row);
    return row;
}

void SearchDropdownView::moveSelection(int step) {
    if (rows_.isEmpty() || step == 0) {
        return;
    }
    int next = selected_ + step;
    // From no selection the start lies just outside the list. With 11 rows, a step of 1 gives 0
    // and a step of -1 gives 11 - 1 = 10. From row 10 a step of 1 gives 11, which is out of range
    // and becomes -1, so the next step down begins at row 0 again.
    if (selected_ < 0) {
        next = step > 0 ? step - 1 : int(rows_.size()) + step;
    }
    select(next >= 0 && next < rows_.size() ? next : -1);
}

// The old row is found through selected_, so its mark has to be cleared before the index changes.
// With -1 the work ends there and no row is marked.
void SearchDropdownView::select(int index) {
    if (SearchDropdownRow* old = selectedRow()) {
        old->setSelected(false);
    }
    selected_ = index;
    SearchDropdownRow* row = selectedRow();
    if (!row) {
        return;
    }
    row->setSelected(true);
    // Rows exist just in the results display, whose content is the scroll area. Zero margins
    // scroll no further than it takes to show the row.
    if (auto* scroll = qobject_cast<QScrollArea*>(content_)) {
        scroll->ensureWidgetVisible(row, 0, 0);
    }
    // The field keeps the focus; a screen reader hears of the row the arrows reached.
    QAccessibleEvent event(row, QAccessible::Selection);
    QAccessible::updateAccessibility(&event);
}

// Both -1 and an index past the end give null, so callers test the pointer instead of the index.
SearchDropdownRow* SearchDropdownView::selectedRow() const {
    return selected_ >= 0 && selected_ < rows_.size() ? rows_[selected_] : nullptr;
}

bool SearchDropdownView::activateSelection() {
    SearchDropdownRow* row = selectedRow();
    if (!row) {
        return false;
    }
    // The handler may lead to a rebuild that empties rows_, so neither the row nor selected_ is
    // used after this signal.
    emit row->clicked();
    return true;
}

void SearchDropdownView::requestPicture(
    const QString& key, SearchDropdownRow* row,
    const std::function<void(std::function<void(const QImage&)>)>& request) {
    if (!artwork_) {
        return;
    }
    // The row may be gone when the picture comes: then it is dropped.
    QPointer<SearchDropdownRow> target(row);
    QPointer<SearchDropdownView> self(this);
    request([target, self, key](const QImage& image) {
        // Both tests are needed: a QPointer turns null when its object is deleted, and pictures_
        // belongs to the panel, not to the row. Storing the image here is what lets the next
        // result list reuse it.
        if (target && self) {
            target->setPicture(image);
            self->pictures_.insert(key, image);
        }
    });
}

// A scroll area's own size hint is bounded and does not follow a long list, so the height comes
// from the widget inside it plus the frame above and below. A list 250 high gives a panel of 250;
// one of 520 is held to 400 and scrolls.
void SearchDropdownView::fitHeight(QWidget* content) {
    int height = content->sizeHint().height();
    if (auto* scroll = qobject_cast<QScrollArea*>(content)) {
        height = scroll->widget()->sizeHint().height() + 2 * scroll->frameWidth();
    }
    setFixedHeight(qMin(height, maximumHeight));
}

void SearchDropdownView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 0.5 wide border falls on each side of the path, so an inset of 0.25 keeps the
    // outer half inside the widget instead of being cut off.
    const QRectF area = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(area, cornerRadius, cornerRadius);
    // A thin veil of the window colour stands for the translucent material.
    painter.fillPath(path, Theme::withOpacity(palette().color(QPalette::Window), 0.94));
    QPen border(Theme::tertiary(palette()));
    border.setWidthF(0.5);
    painter.setPen(border);
    painter.drawPath(path);
}
