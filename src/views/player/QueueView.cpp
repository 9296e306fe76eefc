/*
 * Keeps the panel in step with the now-playing state: both of its change signals lead to
 * refresh(), which rewrites the count, the button, the table and the visible page from one read of
 * the queue. Edits travel the other way, from the table's callbacks or the confirmed "Clear" to
 * the queue and player services, and no handler touches the shown rows itself. The header and both
 * pages have to be built before the first refresh(), which writes to their widgets.
 */
#include "views/player/QueueView.h"

#include "app/tables/QueueTableView.h"
#include "playback/NowPlayingManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "shared/Formatting.h"
#include "ui/PaletteFollower.h"
#include "ui/Divider.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The lambda keeps its own copy of `opacity`, so it stays valid after this call returns, and it
// works the colour out from the palette it is handed instead of fixing one here.
void setSecondary(QWidget* widget, double opacity = 1.0) {
    PaletteFollower::follow(widget, QPalette::WindowText, [opacity](const QPalette& p) {
        return Theme::withOpacity(Theme::secondary(p), opacity);
    });
}

} // namespace

QueueView::QueueView(const AppServices& services, QWidget* parent) : QWidget(parent), services_(services) {
    // All three are used later without another null check, nowPlaying already by the refresh()
    // that ends this constructor.
    Q_ASSERT(services_.nowPlaying && services_.player && services_.queue);
    setObjectName(QStringLiteral("QueueView"));
    setMinimumWidth(minimumPanelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(new Divider(Qt::Horizontal, this));
    // body_ has to exist before buildPlaceholder() runs, since that makes its page a child of it.
    body_ = new QStackedWidget(this);
    table_ = new QueueTableView(services_, body_);
    placeholder_ = buildPlaceholder();
    body_->addWidget(table_);
    body_->addWidget(placeholder_);
    column->addWidget(body_, 1);

    // Only play passes through playTrack() and its range check; moves and removals hand the
    // table's positions to the queue service as they come.
    table_->setOnPlayTrack([this](int index) { playTrack(index); });
    table_->setOnReorder([this](int from, int to) { services_.queue->moveTrack(from, to); });
    table_->setOnRemove([this](int index) { services_.queue->removeTrack(index); });

    connect(services_.nowPlaying, &NowPlayingManager::queueChanged, this, &QueueView::refresh);
    connect(services_.nowPlaying, &NowPlayingManager::currentTrackIndexChanged, this, &QueueView::refresh);
    // The signals tell only of later changes, so the state that already exists is read once by
    // hand.
    refresh();
}

QWidget* QueueView::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("queueHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 10, 12, 10);
    auto* icon = new QLabel(header);
    Symbols::apply(icon, QStringLiteral("music.note.list"), Theme::pixelSize(Theme::TextStyle::headline) + 2,
                   palette().color(QPalette::WindowText));
    row->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Up Next"), header);
    title->setObjectName(QStringLiteral("queueTitle"));
    title->setFont(Theme::font(Theme::TextStyle::headline));
    row->addWidget(title);
    row->addStretch(1);
    // refresh() writes to count_ and clear_ without a null check, so both must be set while the
    // header is built.
    count_ = new QLabel(header);
    count_->setObjectName(QStringLiteral("queueCount"));
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(Theme::font(Theme::TextStyle::caption));
    setSecondary(count_);
    row->addWidget(count_);
    clear_ = new QToolButton(header);
    clear_->setObjectName(QStringLiteral("clearQueue"));
    clear_->setText(QStringLiteral("Clear"));
    clear_->setAutoRaise(true);
    clear_->setFont(Theme::font(Theme::TextStyle::caption));
    // HexArgb writes #AARRGGBB, so a translucent secondary colour keeps its alpha; the default
    // name() would drop it.
    PaletteFollower::useStyleSheet(clear_, [](const QPalette& p) {
        return QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
            .arg(Theme::secondary(p).name(QColor::HexArgb));
    });
    connect(clear_, &QToolButton::clicked, this, &QueueView::showClearConfirmation);
    row->addWidget(clear_);
    return header;
}

QWidget* QueueView::buildPlaceholder() {
    auto* page = new QWidget(body_);
    page->setObjectName(QStringLiteral("queuePlaceholder"));
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    // This stretch and the equal one after the hint share the spare height, which centres the
    // group vertically.
    column->addStretch(1);
    auto* icon = new QLabel(page);
    Symbols::apply(icon, QStringLiteral("music.note.list"), 80,
                   Theme::withOpacity(Theme::secondary(palette()), 0.5));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(QStringLiteral("Queue is Empty"), page);
    heading->setFont(Theme::font(Theme::TextStyle::title3, QFont::Medium));
    setSecondary(heading);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(QStringLiteral("Add tracks to start playing"), page);
    hint->setFont(Theme::font(Theme::TextStyle::subheadline));
    setSecondary(hint);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// The cast gives %lld the exact type it expects, whatever integer qsizetype is on the platform.
QString QueueView::countText(qsizetype count) {
    return cfmt("%lld tracks", static_cast<long long>(count));
}

// Null when no box exists: the QPointer clears itself once the closed box has been deleted.
QMessageBox* QueueView::clearConfirmation() const {
    return confirmation_;
}

bool QueueView::showsTable() const {
    return body_->currentWidget() == table_;
}

// The table is given the queue even when it is empty, so no old rows are left behind the
// placeholder. A negative current index means no current track: -1 becomes nullopt, while 0 marks
// the first row.
void QueueView::refresh() {
    const QList<Track>& queue = services_.nowPlaying->queue();
    const int current = services_.nowPlaying->currentTrackIndex();
    count_->setText(countText(queue.size()));
    clear_->setVisible(!queue.isEmpty());
    table_->setQueue(queue, current >= 0 ? std::optional<int>(current) : std::nullopt);
    body_->setCurrentWidget(queue.isEmpty() ? placeholder_ : static_cast<QWidget*>(table_));
}

// Checks against the queue as published now, not against the rows the table drew. With three
// tracks, 0 to 2 are played, and -1 and 3 return without a call.
void QueueView::playTrack(int index) {
    if (index < 0 || index >= services_.nowPlaying->queue().size()) {
        return;
    }
    // By position: the same track may stand in the queue more than once.
    services_.player->playQueueIndex(index);
}

// Asks without blocking: open() returns at once and the answer arrives through the button's
// signal. While a box exists, another request does nothing, so two can't be stacked.
void QueueView::showClearConfirmation() {
    if (confirmation_) {
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Clear Queue"),
                                QStringLiteral("Are you sure you want to clear the queue?"), QMessageBox::NoButton,
                                this);
    PlainText::prepare(*box);
    box->setObjectName(QStringLiteral("clearQueueAlert"));
    // Closing deletes the box, which in turn clears confirmation_ and lets the next request open a
    // new one.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* clear = box->addButton(QStringLiteral("Clear"), QMessageBox::DestructiveRole);
    // Enter and Escape both land on Cancel, so a stray key leaves the queue as it is.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Cancel needs no handler, as closing the box is all it does. With `this` as context, the
    // connection ends with the view.
    connect(clear, &QPushButton::clicked, this, [this] { services_.queue->clearQueue(); });
    confirmation_ = box;
    box->open();
}
