/*
 * Lets the user find, add and apply a cover for one album. The first showing fills in the query
 * and searches; the results go into the model, and updateResultsArea() picks the page from
 * isSearching_, the row count and the text. Pasted, dropped and chosen pictures are added at the
 * front of the same model and selected. selected_ and isSaving_ drive the footer, so a change to
 * either must be followed by updateFooter(). Slow work runs on a worker queue and returns to the
 * main thread, where a QPointer tells whether the view still exists.
 */
#include "metadata/views/ArtworkPickerView.h"

#include "metadata/ArtworkManager.h"
#include "metadata/ArtworkSearchService.h"
#include "metadata/ArtworkWebRequests.h"
#include "metadata/MusicBrainzSpacer.h"
#include "metadata/views/ArtworkOptionCell.h"
#include "metadata/views/ArtworkOptionListModel.h"
#include "platform/HttpClient.h"
#include "platform/PortalFileChooser.h"
#include "shared/DispatchQueue.h"
#include "shared/FilePathCodec.h"
#include "ui/Divider.h"
#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/filechooser/FileChooserDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 16;
constexpr int kGridSpacing = 12;
constexpr int kMinColumn = 140;
constexpr int kMaxColumn = 180;
// The values are indexes into the stacked widget, so they must keep the order in which
// makeResults() adds the pages, with the grid last.
enum Page { searchingPage, emptyPage, promptPage, gridPage };

// Other white space, such as a line break, stays. Text of blanks alone gives an empty string: the
// first loop runs to the end and the second has nothing left to cut.
QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) {
        ++start;
    }
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    return text.mid(start, end - start);
}

QLabel* textLabel(const QString& text, Theme::TextStyle style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Titles and names come from tags; left to detect the format itself, a label would render text
    // that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(style));
    return label;
}

// Gives a null image when the file can't be read. The decoding can take long, so call it from a
// worker.
QImage readImageFile(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// The desktop portal's chooser first, else our own; both keep a name's bytes. Pictures only.
QString pictureFileFromChooser(QWidget* parent) {
    const QStringList suffixes{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                               QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("bmp"),
                               QStringLiteral("tif"),  QStringLiteral("tiff")};
    QStringList patterns;
    for (const QString& suffix : suffixes) {
        patterns << QStringLiteral("*.") + suffix;
    }
    const QString title = QStringLiteral("Choose Artwork");
    // The portal wants the parent window's id in hexadecimal, and it has this form on X11 only: id
    // 60817415 becomes "x11:3a00007". Elsewhere the parent is left empty.
    const QString portalParent = parent && QGuiApplication::platformName() == QLatin1String("xcb")
                                     ? QStringLiteral("x11:%1").arg(parent->window()->winId(), 0, 16)
                                     : QString();
    // Only a missing value leads on to our own dialog. A value is final, even if its path is
    // empty, which the caller takes as no choice.
    if (const std::optional<QUrl> chosen =
            PortalFileChooser::openFile(portalParent, title, {{QStringLiteral("Images"), patterns}})) {
        return FilePathCodec::localPath(*chosen);
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    FileChooserDialog::Options options;
    options.title = title;
    // The Pictures folder may be set but not exist on disk; the home folder stands in for it.
    options.startFolder = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    options.suffixes = suffixes;
    options.fileKind = QStringLiteral("pictures");
    return FileChooserDialog::chooseFile(parent, options);
}

// Shrinks to fit and never enlarges: were the side 300, a 1200 × 600 picture would become 300 ×
// 150. A null image has no width or height and comes back as it is.
QImage gridCopy(const QImage& image) {
    const int side = ArtworkSearchService::kThumbnailSize;
    return image.width() <= side && image.height() <= side
               ? image
               : image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The 64-point rounded square of the present cover: the picture cropped to fill it, or a disc.
QPixmap roundedCover(const QImage& image, qreal ratio) {
    // The pixmap holds 64 × ratio real pixels, 128 a side at ratio 2, while the drawing below goes
    // on in 64-point coordinates because the ratio is set before the painter opens.
    QPixmap pixmap(QSize(64, 64) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, 64, 64), 8, 8);
    painter.setClipPath(shape);
    if (image.isNull()) {
        painter.fillRect(QRectF(0, 0, 64, 64), Theme::withOpacity(Theme::secondary(), 0.2));
        painter.drawPixmap(QRectF(20, 20, 24, 24),
                           Symbols::pixmap(QStringLiteral("opticaldisc.fill"), 24, Theme::secondary(), ratio), QRectF());
    } else {
        // The larger ratio fills the square: 600 × 300 is scaled by 64 / 300 to 128 × 64 and drawn
        // from x = 32 - 64 = -32, so the clip cuts 32 points off the left and right.
        const double scale = std::max(64.0 / image.width(), 64.0 / image.height());
        const QSizeF size = QSizeF(image.size()) * scale;
        painter.drawImage(QRectF(QPointF(32 - size.width() / 2, 32 - size.height() / 2), size), image);
    }
    // Painting has to end before the pixmap is returned.
    painter.end();
    return pixmap;
}

// The picture Apply saves: the option's own, else its file, else its web address (http or https only).
QImage fetchFullImage(const ArtworkOption& option) {
    // Pasted, dropped and chosen pictures carry their full image, so they need no second read. In
    // every branch a null image means that the picture could not be had.
    if (!option.localImage.isNull()) {
        return option.localImage;
    }
    if (!option.fullURL) {
        return {};
    }
    if (option.fullURL->isLocalFile()) {
        return readImageFile(option.fullURL->toLocalFile());
    }
    const HttpRequest request = ArtworkWebRequests::image(*option.fullURL);
    if (!request.url.isValid()) {
        return {};
    }
    // This waits for the reply and so blocks its thread; applySelection() calls it on a worker.
    const auto decoded = ArtworkWebRequests::decodeImage(HttpClient::shared().sendAndWait(request));
    return std::holds_alternative<QImage>(decoded) ? std::get<QImage>(decoded) : QImage();
}

} // namespace

ArtworkPickerView::ArtworkPickerView(const Album& album, Dependencies deps, std::function<void()> onDismiss,
                                     QWidget* parent)
    : QWidget(parent), album_(album), deps_(deps), onDismiss_(std::move(onDismiss)),
      model_(new ArtworkOptionListModel(this)), cell_(new ArtworkOptionCell(this)) {
    if (!deps_.spacer) {
        deps_.spacer = &MusicBrainzSpacer::shared();
    }
    searchService_ = std::make_unique<ArtworkSearchService>(*deps_.database, *deps_.spacer);
    setAcceptDrops(true);
    setMinimumSize(500, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The builders create the widgets that updateResultsArea() and updateFooter() use, so those
    // two run at the end of the constructor.
    layout->addWidget(makeHeader());
    layout->addWidget(new Divider(Qt::Horizontal, this));
    layout->addWidget(makeSearchRow());
    layout->addWidget(new Divider(Qt::Horizontal, this));
    layout->addWidget(makeResults(), 1);
    layout->addWidget(new Divider(Qt::Horizontal, this));
    layout->addWidget(makeFooter());
    auto* paste = new QShortcut(QKeySequence::Paste, this);
    // The shortcut works whichever child has the focus, so it also catches a paste meant for the
    // search field, and the handler has to tell the two apart.
    paste->setContext(Qt::WidgetWithChildrenShortcut);
    connect(paste, &QShortcut::activated, this, [this] {
        // Text pasted into the search field stays the field's.
        if (search_->hasFocus() && !QApplication::clipboard()->mimeData()->hasImage()) {
            search_->paste();
            return;
        }
        pasteFromClipboard();
    });
    updateResultsArea();
    updateFooter();
}

// Destroying the search services needs their complete type, which is included here.
ArtworkPickerView::~ArtworkPickerView() = default;

// Without an artist the joined text starts with a blank, which the trim removes: " Gold" becomes
// "Gold". handleSearchResults() compares the field with this text to tell whether the user edited
// it.
QString ArtworkPickerView::defaultQuery(const Album& album) {
    return trimmedSpacesAndTabs(album.artistName.value_or(QString()) + QLatin1Char(' ') + album.title);
}

// ---- layout

QWidget* ArtworkPickerView::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    row->setSpacing(16);
    cover_ = new QLabel(header);
    cover_->setFixedSize(64, 64);
    cover_->setAccessibleName(QStringLiteral("Current artwork"));
    // Puts up the disc until prepare() has the album's present cover, if there is one.
    setCurrentArtwork({});
    row->addWidget(cover_);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(textLabel(album_.title, Theme::TextStyle::headline, header));
    if (album_.artistName) {
        QLabel* artist = textLabel(*album_.artistName, Theme::TextStyle::subheadline, header);
        Theme::useSecondaryText(artist);
        names->addWidget(artist);
    }
    names->addStretch();
    row->addLayout(names);
    row->addStretch();
    auto* paste = new QPushButton(QStringLiteral("Paste"), header);
    Symbols::apply(paste, QStringLiteral("doc.on.clipboard"), palette().color(QPalette::ButtonText));
    paste->setToolTip(QStringLiteral("Paste image from clipboard (Ctrl+V)"));
    paste->setAccessibleName(QStringLiteral("Paste"));
    connect(paste, &QPushButton::clicked, this, &ArtworkPickerView::pasteFromClipboard);
    chooseFile_ = new QPushButton(chooseFileTitle, header);
    Symbols::apply(chooseFile_, QStringLiteral("folder"), palette().color(QPalette::ButtonText));
    chooseFile_->setToolTip(QStringLiteral("Add a picture from a file"));
    chooseFile_->setAccessibleName(QStringLiteral("Choose File"));
    connect(chooseFile_, &QPushButton::clicked, this, &ArtworkPickerView::chooseImageFile);
    row->addWidget(chooseFile_, 0, Qt::AlignTop);
    row->addWidget(paste, 0, Qt::AlignTop);
    return header;
}

QWidget* ArtworkPickerView::makeSearchRow() {
    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(kMargin, 8, kMargin, 8);
    row->setSpacing(8);
    auto* glass = new QLabel(area);
    Symbols::apply(glass, QStringLiteral("magnifyingglass"), 14, Theme::secondary());
    row->addWidget(glass);
    search_ = new QLineEdit(area);
    search_->setFrame(false);
    search_->setPlaceholderText(QStringLiteral("Search artwork..."));
    search_->setAccessibleName(QStringLiteral("Search artwork"));
    // The filter sees Return before the field does, so the key can't travel up to keyPressEvent()
    // and apply the selection.
    search_->installEventFilter(this);
    row->addWidget(search_, 1);
    clear_ = new QToolButton(area);
    clear_->setAutoRaise(true);
    clear_->setAccessibleName(QStringLiteral("Clear search"));
    Symbols::apply(clear_, QStringLiteral("xmark.circle.fill"), Theme::secondary());
    clear_->setVisible(false);
    connect(clear_, &QToolButton::clicked, this, [this] { search_->clear(); });
    row->addWidget(clear_);
    auto* go = new QPushButton(QStringLiteral("Search"), area);
    go->setAutoDefault(false);
    connect(go, &QPushButton::clicked, this, &ArtworkPickerView::performSearch);
    row->addWidget(go);
    // With no rows in the model, the text decides between the prompt and "No artwork found", so
    // the page is chosen again at each change.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        updateResultsArea();
    });
    return area;
}

QWidget* ArtworkPickerView::makeResults() {
    results_ = new QStackedWidget(this);
    // The message pages are filled when first shown: the picker opens on "Searching...", and the
    // other pages' symbols and texts would only lengthen the opening.
    for (int page = searchingPage; page < gridPage; ++page) {
        results_->addWidget(new QWidget(results_));
    }
    grid_ = new QListView(results_);
    grid_->setViewMode(QListView::IconMode);
    grid_->setMovement(QListView::Static);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setUniformItemSizes(true);
    // The selection is kept in the model by option id and drawn by the delegate, not by the view.
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setAccessibleName(QStringLiteral("Artwork candidates"));
    grid_->setModel(model_);
    grid_->setItemDelegate(cell_);
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) {
        selectOption(model_->option(index.row()).id);
    });
    // Keyboard activation selects too. Where one click sends both signals, selecting the same
    // option twice changes nothing.
    connect(grid_, &QListView::activated, this, [this](const QModelIndex& index) {
        selectOption(model_->option(index.row()).id);
    });
    // The standard margin around the grid; the cells' own spacing adds half a gap on each side.
    auto* gridPageWidget = new QWidget(results_);
    auto* margins = new QVBoxLayout(gridPageWidget);
    // 16 - 12 / 2 = 10 here, plus the 6 from the cell's half gap, makes the 16 of the other rows.
    // The right side is 0, so the scroll bar sits at the edge.
    margins->setContentsMargins(kMargin - kGridSpacing / 2, kMargin - kGridSpacing / 2, 0, 0);
    margins->addWidget(grid_);
    results_->addWidget(gridPageWidget);
    return results_;
}

// While the picker is hidden the page is only chosen; showEvent() fills the one that is current
// when it appears.
void ArtworkPickerView::showPage(int page) {
    if (isVisible()) {
        fillPage(page);
    }
    results_->setCurrentIndex(page);
}

void ArtworkPickerView::fillPage(int page) {
    QWidget* widget = results_->widget(page);
    // A layout marks a page as filled, so filling it again does nothing; the grid page is built in
    // full by makeResults().
    if (page == gridPage || widget->layout()) {
        return;
    }
    auto* column = new QVBoxLayout(widget);
    column->setSpacing(8);
    column->addStretch();
    auto add = [&](QWidget* item) {
        item->setParent(widget);
        column->addWidget(item, 0, Qt::AlignHCenter);
        item->show(); // at once, not a main-loop turn later as for a child added to a shown widget
    };
    if (page == searchingPage) {
        add(new Spinner(Spinner::Size::regular));
        add(textLabel(QStringLiteral("Searching..."), Theme::TextStyle::body, nullptr));
    } else if (page == emptyPage) {
        emptySymbol_ = new QLabel;
        add(emptySymbol_);
        emptyHeadline_ = textLabel(QString(), Theme::TextStyle::headline, nullptr);
        Theme::useSecondaryText(emptyHeadline_);
        add(emptyHeadline_);
        emptyCaption_ = textLabel(QString(), Theme::TextStyle::caption, nullptr);
        Theme::useTertiaryText(emptyCaption_);
        add(emptyCaption_);
        // Runs after the symbol, headline and caption exist, because updateEmptyPage() tests the
        // headline alone before it uses the three of them.
        updateEmptyPage();
    } else {
        auto* symbol = new QLabel;
        Symbols::apply(symbol, QStringLiteral("arrow.up.doc"), Theme::pixelSize(Theme::TextStyle::largeTitle) * 2,
                       Theme::secondary());
        add(symbol);
        QLabel* prompt =
            textLabel(QStringLiteral("Search for artwork or drag an image here"), Theme::TextStyle::subheadline, nullptr);
        Theme::useSecondaryText(prompt);
        add(prompt);
    }
    column->addStretch();
}

QWidget* ArtworkPickerView::makeFooter() {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    selectedRow_ = new QWidget(footer);
    auto* selected = new QHBoxLayout(selectedRow_);
    selected->setContentsMargins(0, 0, 0, 0);
    selected->setSpacing(4);
    QLabel* caption = textLabel(QStringLiteral("Selected:"), Theme::TextStyle::caption, selectedRow_);
    Theme::useSecondaryText(caption);
    selected->addWidget(caption);
    selectedSource_ = textLabel(QString(), Theme::TextStyle::caption, selectedRow_);
    selectedSource_->setFont(Theme::font(Theme::TextStyle::caption, QFont::Medium));
    selected->addWidget(selectedSource_);
    selectedDimensions_ = textLabel(QString(), Theme::TextStyle::caption2, selectedRow_);
    Theme::useTertiaryText(selectedDimensions_);
    selected->addWidget(selectedDimensions_);
    row->addWidget(selectedRow_);
    status_ = textLabel(QString(), Theme::TextStyle::caption, footer);
    status_->setPalette([&] {
        QPalette p = status_->palette();
        p.setColor(QPalette::WindowText, Theme::system(Theme::SystemColor::red));
        return p;
    }());
    status_->setWordWrap(true);
    row->addWidget(status_, 1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { onDismiss_(); });
    row->addWidget(cancel);
    apply_ = new QPushButton(QStringLiteral("Apply"), footer);
    apply_->setAutoDefault(false);
    // updateFooter() empties the button's text while saving; the minimum of 60 + 2 × 16 = 92 keeps
    // room for the spinner, so the button does not collapse.
    apply_->setMinimumWidth(60 + 2 * kMargin);
    apply_->setAccessibleName(QStringLiteral("Apply"));
    // The layout inside the button keeps the spinner centred where the text was.
    auto* applyLayout = new QHBoxLayout(apply_);
    applyLayout->setContentsMargins(0, 0, 0, 0);
    applySpinner_ = new Spinner(Spinner::Size::small, apply_);
    applySpinner_->hide();
    applyLayout->addWidget(applySpinner_, 0, Qt::AlignCenter);
    connect(apply_, &QPushButton::clicked, this, &ArtworkPickerView::applySelection);
    row->addWidget(apply_);
    return footer;
}

// A null image shows the disc. Real covers are drawn anew each time and do not enter the pixmap
// cache.
void ArtworkPickerView::setCurrentArtwork(const QImage& image) {
    const qreal ratio = devicePixelRatioF();
    if (!image.isNull()) {
        cover_->setPixmap(roundedCover(image, ratio));
        return;
    }
    // Every opening shows the disc first: it is drawn once per colour and scale.
    const QString key = QStringLiteral("artwork-picker-disc-%1-%2").arg(Theme::secondary().rgba()).arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = roundedCover({}, ratio);
        QPixmapCache::insert(key, pixmap);
    }
    cover_->setPixmap(pixmap);
}

// Fits as many columns as the least width allows, then shares out the rest. A viewport of 700
// gives width 688, columns 700 / 152 = 4 and cells of (688 - 36) / 4 = 163. With few columns the
// share can pass 180 and is cut there; a viewport too narrow for one column still gets one of 140.
void ArtworkPickerView::layoutGrid() {
    const int width = grid_->viewport()->width() - kGridSpacing;
    const int columns = std::max(1, (width + kGridSpacing) / (kMinColumn + kGridSpacing));
    const int cellWidth = std::clamp((width - (columns - 1) * kGridSpacing) / columns, kMinColumn, kMaxColumn);
    cell_->setCellWidth(cellWidth);
    // The cell's height follows from its width, so the width must be set first.
    grid_->setGridSize(QSize(cellWidth + kGridSpacing, cell_->cellHeight() + kGridSpacing));
}

void ArtworkPickerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutGrid();
}

// ---- state shown

QString ArtworkPickerView::searchText() const { return search_->text(); }
void ArtworkPickerView::setSearchText(const QString& text) { search_->setText(text); }
const QList<ArtworkOption>& ArtworkPickerView::results() const { return model_->options(); }
QString ArtworkPickerView::statusText() const { return status_->text(); }

// Names the page on show rather than the flags: a network error is reported only when the empty
// page is up, not when some results arrived in spite of it.
QString ArtworkPickerView::resultsState() const {
    switch (results_->currentIndex()) {
    case searchingPage: return QStringLiteral("searching");
    case emptyPage: return networkError_ ? QStringLiteral("networkError") : QStringLiteral("empty");
    case promptPage: return QStringLiteral("prompt");
    default: return QStringLiteral("grid");
    }
}

// A running search comes first, even if the model still holds the last results. Call this after a
// change to isSearching_, networkError_ or the rows.
void ArtworkPickerView::updateResultsArea() {
    if (isSearching_) {
        showPage(searchingPage);
    } else if (model_->rowCount() == 0 && !search_->text().isEmpty()) {
        // The page may have been filled for the other outcome, so its words are set anew before it
        // shows.
        updateEmptyPage();
        showPage(emptyPage);
    } else if (model_->rowCount() == 0) {
        showPage(promptPage);
    } else {
        showPage(gridPage);
        // The width may have changed while another page was showing, so the columns are worked out
        // again.
        layoutGrid();
    }
}

void ArtworkPickerView::updateEmptyPage() {
    if (!emptyHeadline_) {
        return; // filled when first shown
    }
    Symbols::apply(emptySymbol_, networkError_ ? QStringLiteral("wifi.slash") : QStringLiteral("photo.on.rectangle.angled"),
                   Theme::pixelSize(Theme::TextStyle::largeTitle) * 2, Theme::secondary());
    emptyHeadline_->setText(networkError_ ? QStringLiteral("Network error") : QStringLiteral("No artwork found"));
    emptyCaption_->setText(networkError_ ? QStringLiteral("Check your internet connection and try again")
                                         : QStringLiteral("Try adjusting the search terms"));
}

// Brings the footer in line with selected_ and isSaving_. Return in keyPressEvent() goes by the
// Apply button's enabled state, so that state must be current.
void ArtworkPickerView::updateFooter() {
    selectedRow_->setVisible(selected_.has_value());
    if (selected_) {
        selectedSource_->setText(rawValue(selected_->source));
        selectedDimensions_->setText(selected_->dimensions ? QLatin1Char('(') + *selected_->dimensions + QLatin1Char(')')
                                                           : QString());
        selectedDimensions_->setVisible(selected_->dimensions.has_value());
    }
    apply_->setEnabled(selected_.has_value() && !isSaving_);
    apply_->setText(isSaving_ ? QString() : QStringLiteral("Apply"));
    applySpinner_->setVisible(isSaving_);
}

// Keeps a copy of the option, so the choice does not depend on the model's list staying the same.
// An earlier message in the status line is cleared, as it belonged to the last attempt.
void ArtworkPickerView::selectOption(const QUuid& id) {
    for (const ArtworkOption& option : model_->options()) {
        if (option.id == id) {
            selected_ = option;
        }
    }
    model_->setSelectedId(selected_ ? selected_->id : QUuid());
    status_->clear();
    updateFooter();
}

// ---- first showing and searching

void ArtworkPickerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The search runs once per picker: showing it again after it was hidden keeps the results and
    // the text.
    if (!prepared_) {
        prepared_ = true;
        prepare();
    }
    // Fills the page that was chosen while the picker was hidden; one that is filled already is
    // left alone.
    fillPage(results_->currentIndex());
}

// isSearching_ is set by the same blank test that performSearch() makes. Were they to differ, a
// blank text could leave the searching page up with no search to end it.
void ArtworkPickerView::prepare() {
    const QString text = album_.artistName ? *album_.artistName + QLatin1Char(' ') + album_.title : album_.title;
    // The search starts right below: the text's change shows "Searching...", not "No artwork found".
    isSearching_ = !trimmedSpacesAndTabs(text).isEmpty();
    search_->setText(text);
    // The artwork manager is optional. Without it, or when it finds no picture, the disc stays.
    if (deps_.artwork) {
        QPointer<ArtworkPickerView> self(this);
        deps_.artwork->loadAlbumArtwork(album_.title, album_.artistName, [self](const ArtworkManager::ArtworkResult& r) {
            if (self && std::holds_alternative<QImage>(r)) {
                self->setCurrentArtwork(std::get<QImage>(r));
            }
        });
    }
    performSearch();
}

// The first search goes by the album's own title and artist whatever the field says; an edited
// text is used in handleSearchResults(). A blank field starts nothing.
void ArtworkPickerView::performSearch() {
    if (trimmedSpacesAndTabs(search_->text()).isEmpty()) {
        return;
    }
    isSearching_ = true;
    // The old rows stay in the model until the new ones arrive, but the choice among them is
    // dropped now, which also turns Apply off.
    selected_.reset();
    model_->setSelectedId({});
    updateFooter();
    updateResultsArea();
    QPointer<ArtworkPickerView> self(this);
    searchService_->search(album_.title, album_.artistName, [self](const QList<ArtworkOption>& options, bool failed) {
        if (self) {
            self->handleSearchResults(options, failed);
        }
    });
}

void ArtworkPickerView::handleSearchResults(const QList<ArtworkOption>& options, bool failed) {
    const QString text = search_->text();
    // The field is read when the results arrive, so an edit made during the search counts. With
    // "Abba Gold" as the default, "Gold live" leads to a second search for that title with no
    // artist.
    if (text == defaultQuery(album_)) {
        model_->setOptions(options);
        networkError_ = failed;
        isSearching_ = false;
        updateResultsArea();
        return;
    }
    // The user edited the text: search it as a title too, on a service of its own.
    secondaryService_ = std::make_unique<ArtworkSearchService>(*deps_.database, *deps_.spacer);
    QPointer<ArtworkPickerView> self(this);
    // The first results travel along in the callback. Until the merge isSearching_ stays true, so
    // the grid does not show half a result.
    secondaryService_->search(text, std::nullopt, [self, options, failed](const QList<ArtworkOption>& second, bool secondFailed) {
        if (self) {
            self->mergeSearchResults(options, failed, second, secondFailed);
        }
    });
}

void ArtworkPickerView::mergeSearchResults(const QList<ArtworkOption>& first, bool firstFailed,
                                           const QList<ArtworkOption>& second, bool secondFailed) {
    // The first list keeps its order and wins over the second: keys a, b and then b, c give a, b,
    // c.
    QSet<QString> keys;
    for (const ArtworkOption& option : first) {
        keys.insert(option.mergeKey());
    }
    QList<ArtworkOption> merged = first;
    for (const ArtworkOption& option : second) {
        if (!keys.contains(option.mergeKey())) {
            merged << option;
        }
    }
    model_->setOptions(merged);
    // One failed search is enough to set this, but the message appears only if the merged list is
    // empty.
    networkError_ = firstFailed || secondFailed;
    isSearching_ = false;
    updateResultsArea();
}

// ---- pictures from outside

void ArtworkPickerView::insertUserImage(const QImage& image, const QString& label, const std::optional<QUrl>& file) {
    // Scaling a large picture for the grid is no work for the main thread.
    QPointer<ArtworkPickerView> self(this);
    // The image must not be null; the callers test it. Only the scaling is done here, the full
    // picture being kept for Apply.
    DispatchQueue::global().async([self, image, label, file] {
        ArtworkOption option;
        option.source = ArtworkSource::userFile;
        option.thumbnailURL = file;
        option.fullURL = file;
        option.localImage = image;
        // With a thumbnail of its own the option never needs a load by the model.
        option.thumbnail = gridCopy(image);
        option.label = label;
        option.dimensions = ArtworkOption::dimensionsText(image.size());
        DispatchQueue::main().async([self, option] {
            if (self) {
                // The order matters: selectOption() looks the id up in the model, so the row must
                // be there first. Last, the page changes to the grid if the list was empty.
                self->model_->insertFront(option);
                self->selectOption(option.id);
                self->updateResultsArea();
            }
        });
    });
}

// A clipboard without a picture gives a null image, and nothing happens.
void ArtworkPickerView::pasteFromClipboard() {
    const QImage image = QApplication::clipboard()->image();
    if (!image.isNull()) {
        insertUserImage(image, QStringLiteral("Pasted Image"), std::nullopt);
    }
}

// For a file named notes.txt the text reads “notes.txt” is not a picture that can be read.
QString ArtworkPickerView::notAPictureText(const QString& fileName) {
    return QStringLiteral("\u201c%1\u201d is not a picture that can be read.").arg(fileName);
}

void ArtworkPickerView::chooseImageFile() {
    // A function set in chooseImageFile_ takes the place of the dialogs. An empty path means that
    // nothing was chosen.
    const QString path = chooseImageFile_ ? chooseImageFile_(window()) : pictureFileFromChooser(window());
    if (!path.isEmpty()) {
        addImageFile(path);
    }
}

// The message of an earlier file goes at once; the picture is decoded on a worker and its result,
// good or bad, is handled on the main thread.
void ArtworkPickerView::addImageFile(const QString& path) {
    status_->clear();
    QPointer<ArtworkPickerView> self(this);
    DispatchQueue::global().async([self, path] {
        const QImage image = readImageFile(path);
        DispatchQueue::main().async([self, image, path] {
            if (!self) {
                return;
            }
            // This form is for the label and the message only; the address below is made from the
            // path itself.
            const QString name = FilePathCodec::shownName(QFileInfo(path).fileName());
            if (image.isNull()) {
                self->status_->setText(notAPictureText(name));
                return;
            }
            self->insertUserImage(image, name, QUrl::fromLocalFile(path));
        });
    });
}

void ArtworkPickerView::dragEnterEvent(QDragEnterEvent* event) {
    // An address list is accepted without a look at what it holds; dropEvent() sorts out what can
    // be used. Without the acceptance no drop would follow.
    if (event->mimeData()->hasImage() || event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        isDragTargeted_ = true;
        update();
    }
}

void ArtworkPickerView::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    isDragTargeted_ = false;
    update();
}

void ArtworkPickerView::dropEvent(QDropEvent* event) {
    isDragTargeted_ = false;
    update();
    event->acceptProposedAction();
    const QMimeData* data = event->mimeData();
    // Picture data goes first, and addresses that come with it are then ignored, so one dragged
    // picture is not added twice.
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            insertUserImage(image, QStringLiteral("Dropped Image"), std::nullopt);
        }
        return;
    }
    QPointer<ArtworkPickerView> self(this);
    // Each file is read by its own task, so the rows come in the order in which the reads finish,
    // and the last to arrive is the one selected.
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            continue; // only files: a dropped web address is not fetched
        }
        DispatchQueue::global().async([self, url] {
            const QImage image = readImageFile(url.toLocalFile());
            // A dropped file that is no picture is passed over without a message, so a mixed drop
            // still adds its pictures.
            if (image.isNull()) {
                return;
            }
            DispatchQueue::main().async([self, image, url] {
                if (self) {
                    self->insertUserImage(image, QFileInfo(url.toLocalFile()).fileName(), url);
                }
            });
        });
    }
}

void ArtworkPickerView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The three drag handlers change this flag and call update(), which brings the frame up or
    // takes it down.
    if (!isDragTargeted_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Theme::accent(palette());
    QPainterPath shape;
    // The inset of 4 leaves room for the outline, which is 3 wide and reaches 1.5 beyond the
    // shape.
    shape.addRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 8, 8);
    painter.fillPath(shape, Theme::withOpacity(accent, 0.1));
    painter.setPen(QPen(accent, 3));
    painter.drawPath(shape);
}

// ---- keys

bool ArtworkPickerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            performSearch();
            return true; // Return in the field searches and never applies
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Escape closes the picker like Cancel. Return is used up here even when Apply is off, so it does
// not go on to the parent.
void ArtworkPickerView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        onDismiss_();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (apply_->isEnabled()) {
            applySelection();
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// ---- Apply

void ArtworkPickerView::applySelection() {
    // The guard holds for calls that do not come from the button, and keeps a second save from
    // starting beside the first.
    if (!selected_ || isSaving_) {
        return;
    }
    isSaving_ = true;
    status_->clear();
    updateFooter();
    QPointer<ArtworkPickerView> self(this);
    // Copied here because the worker must not reach into the view, which may go at any time. The
    // manager itself has to outlive the task.
    ArtworkManager* artwork = deps_.artwork;
    // The album and the option are copied too, so choosing another picture during the save does
    // not change what is written.
    DispatchQueue::global().async([self, artwork, album = album_, option = *selected_] {
        // Downloading, decoding and the file writes (TagLib may rewrite every track) stay off the
        // main thread; Cancel does not stop them.
        const QImage image = fetchFullImage(option);
        ArtworkSaveResult result;
        if (!image.isNull() && artwork) {
            result = artwork->saveAlbumArtwork(album, image);
        }
        // Only plain results cross to the main thread; if the picker was closed meanwhile, they
        // are dropped.
        DispatchQueue::main().async([self, gotImage = !image.isNull(), result] {
            if (self) {
                self->finishApply(gotImage, result.wroteAnything(), result.failedFiles);
            }
        });
    });
}

// Sorts the outcome from worst to best: no picture, nothing written, some files failed, all well.
// Only the last closes the picker; after the others Apply is on again for another try.
void ArtworkPickerView::finishApply(bool gotImage, bool wroteAnything, const QStringList& failedFiles) {
    isSaving_ = false;
    updateFooter();
    if (!gotImage) {
        return; // the picture could not be fetched: the picker stays as it was
    }
    if (!wroteAnything) {
        status_->setText(saveFailedText);
        return;
    }
    if (!failedFiles.isEmpty()) {
        // File names without folders keep the line short: /m/a.flac and /m/b.flac are listed as
        // "a.flac, b.flac".
        QStringList names;
        for (const QString& path : failedFiles) {
            names << QFileInfo(path).fileName();
        }
        status_->setText(QStringLiteral("The artwork could not be saved into: ") + names.join(QStringLiteral(", ")));
        return;
    }
    onDismiss_();
}
