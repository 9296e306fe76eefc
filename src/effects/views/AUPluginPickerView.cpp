/*
 * Shows the built-in effects on one page and the catalogue's plug-ins on another, and hands a
 * click to the matching callback. The plug-in list follows from pluginManager_ and searchText_
 * alone: the constructor, a catalogue signal and a changed search all run rebuildPluginList(),
 * which filters the makers, then each maker's plug-ins, and makes new rows. The filters are static
 * and take their input as arguments, so they work without a widget. Both pages must exist before
 * the first rebuild, since making them creates the label and layout it fills.
 */
#include "effects/views/AUPluginPickerView.h"

#include "shared/UnicodeText.h"
#include "ui/Divider.h"
#include "ui/PaletteFollower.h"
#include "ui/PlainText.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A full-width flat row with a symbol and a plain-text title.
QToolButton* rowButton(const QString& symbol, const QColor& tint, const QString& title, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setIconSize(QSize(16, 16));
    // Qt reads an ampersand in button text as a shortcut marker but not in an accessible name, so
    // only the text goes through PlainText::actionTitle.
    button->setText(PlainText::actionTitle(title));
    button->setAccessibleName(title);
    // A tool button takes focus by Tab alone by default; this lets a click give it focus too.
    button->setFocusPolicy(Qt::StrongFocus);
    Symbols::apply(button, symbol, tint);
    return button;
}

} // namespace

// Built at the first call and kept for the whole run, so the reference stays valid. The order here
// is the order of the rows on the page.
const QList<AUPluginPickerView::BuiltIn>& AUPluginPickerView::builtIns() {
    static const QList<BuiltIn> rows = {
        {QStringLiteral("Equalizer"), QStringLiteral("slider.vertical.3"), EffectSlotType::eq},
        {QStringLiteral("Reverb"), QStringLiteral("waveform.path"), EffectSlotType::reverb},
        {QStringLiteral("Delay"), QStringLiteral("repeat"), EffectSlotType::delay},
        {QStringLiteral("Pitch / Speed"), QStringLiteral("metronome"), EffectSlotType::timePitch},
    };
    return rows;
}

// The plug-in manager is held by reference and must outlive the picker. The slot index is only
// kept for the caller to read back; nothing here acts on it.
AUPluginPickerView::AUPluginPickerView(int slotIndex, std::function<void(EffectSlotType)> onSelectBuiltIn,
                                       std::function<void(const AUPluginInfo&)> onSelectAU,
                                       AUPluginManager& pluginManager, QWidget* parent)
    : QWidget(parent), slotIndex_(slotIndex), onSelectBuiltIn_(std::move(onSelectBuiltIn)),
      onSelectAU_(std::move(onSelectAU)), pluginManager_(pluginManager) {
    setObjectName(QStringLiteral("AUPluginPickerView"));
    setFixedSize(kWidth, kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    tabs_ = new SegmentedControl({QStringLiteral("Built-in"), QStringLiteral("LV2 Plug-ins")}, this);
    auto* tabsBox = new QHBoxLayout;
    tabsBox->setContentsMargins(10, 10, 10, 10);
    tabsBox->addWidget(tabs_);
    column->addLayout(tabsBox);
    column->addWidget(new Divider(Qt::Horizontal, this));

    // The pages are added in the order of the tab titles, because the tab index is passed straight
    // on as the page index.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(makeBuiltInList());
    pages_->addWidget(makePluginTab());
    column->addWidget(pages_, 1);

    connect(tabs_, &SegmentedControl::currentIndexChanged, pages_, &QStackedWidget::setCurrentIndex);
    tabs_->setCurrentIndex(0);
    // Both signals are needed: the rows come from the grouped catalogue, while the empty-state
    // text also depends on the flat list. If one is updated before the other, the later signal
    // puts the view right.
    connect(&pluginManager_, &AUPluginManager::pluginsByManufacturerChanged, this,
            &AUPluginPickerView::rebuildPluginList);
    connect(&pluginManager_, &AUPluginManager::availablePluginsChanged, this,
            &AUPluginPickerView::rebuildPluginList);
    rebuildPluginList();
}

int AUPluginPickerView::selectedTab() const {
    return tabs_->currentIndex();
}

void AUPluginPickerView::setSelectedTab(int tab) {
    tabs_->setCurrentIndex(tab);
}

// Typing, the clear button and outside callers all end up here. While typing, the field already
// holds the text, so setText is skipped and the cursor stays where it is. An unchanged search
// returns early and keeps the present rows.
void AUPluginPickerView::setSearchText(const QString& text) {
    if (search_->text() != text) {
        search_->setText(text);
    }
    if (searchText_ == text) {
        return;
    }
    searchText_ = text;
    clear_->setVisible(!text.isEmpty());
    rebuildPluginList();
}

QWidget* AUPluginPickerView::makeBuiltInList() {
    auto* page = new QWidget(this);
    auto* list = new QVBoxLayout(page);
    list->setContentsMargins(6, 4, 6, 4);
    list->setSpacing(0);
    for (const BuiltIn& row : builtIns()) {
        QToolButton* button = rowButton(row.icon, palette().color(QPalette::WindowText), row.name, page);
        button->setContentsMargins(0, 2, 0, 2);
        const EffectSlotType type = row.type;
        connect(button, &QToolButton::clicked, this, [this, type] {
            // A picker made without this callback ignores the click.
            if (onSelectBuiltIn_) {
                onSelectBuiltIn_(type);
            }
        });
        list->addWidget(button);
        builtInRows_ << button;
    }
    // Takes up the spare height, so that the rows stay together at the top.
    list->addStretch(1);
    return page;
}

// Makes the search bar and, below it, results_ with two pages: the empty-state label at index 0
// and the scrolling list at index 1. rebuildPluginList() switches between them and relies on that
// order.
QWidget* AUPluginPickerView::makePluginTab() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(page);
    bar->setAutoFillBackground(true);
    PaletteFollower::follow(bar, QPalette::Window,
                            [](const QPalette& p) { return Theme::controlBackground(p); });
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(10, 6, 10, 6);
    auto* glass = new QLabel(bar);
    Symbols::apply(glass, QStringLiteral("magnifyingglass"), 10, Theme::secondary(palette()));
    barRow->addWidget(glass);
    search_ = new QLineEdit(bar);
    search_->setPlaceholderText(QStringLiteral("Search…"));
    search_->setAccessibleName(QStringLiteral("Search"));
    search_->setFrame(false);
    QFont font = search_->font();
    font.setPixelSize(12);
    search_->setFont(font);
    barRow->addWidget(search_, 1);
    clear_ = new QToolButton(bar);
    clear_->setAutoRaise(true);
    clear_->setIconSize(QSize(10, 10));
    clear_->setAccessibleName(QStringLiteral("Clear"));
    clear_->setToolTip(QStringLiteral("Clear"));
    Symbols::apply(clear_, QStringLiteral("xmark.circle.fill"), Theme::secondary(palette()));
    // The search starts empty; from then on setSearchText() shows the button only while there is
    // text to clear.
    clear_->setVisible(false);
    barRow->addWidget(clear_);
    column->addWidget(bar);
    column->addWidget(new Divider(Qt::Horizontal, page));

    results_ = new QStackedWidget(page);
    emptyState_ = new QLabel(results_);
    emptyState_->setAlignment(Qt::AlignCenter);
    emptyState_->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::useSecondaryText(emptyState_);
    results_->addWidget(emptyState_);
    auto* scroll = new QScrollArea(results_);
    scroll->setAccessibleName(QStringLiteral("LV2 Plug-ins"));
    // The content takes the width of the viewport, so the expanding rows fill it and no horizontal
    // scroll bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listContent_ = new QWidget(scroll);
    listLayout_ = new QVBoxLayout(listContent_);
    listLayout_->setContentsMargins(6, 4, 6, 4);
    listLayout_->setSpacing(0);
    scroll->setWidget(listContent_);
    results_->addWidget(scroll);
    column->addWidget(results_, 1);

    // textEdited fires for the user's edits but not for setText(), so setSearchText() does not
    // call itself when it fills the field.
    connect(search_, &QLineEdit::textEdited, this, &AUPluginPickerView::setSearchText);
    connect(clear_, &QToolButton::clicked, this, [this] { setSearchText(QString()); });
    return page;
}

QList<AUPluginInfo> AUPluginPickerView::filteredPlugins(const AUPluginManager::ByManufacturer& groups,
                                                        const QString& manufacturer, const QString& search) {
    // An unknown maker gives an empty list.
    const QList<AUPluginInfo> all = groups.value(manufacturer);
    if (search.isEmpty()) {
        return all;
    }
    QList<AUPluginInfo> kept;
    for (const AUPluginInfo& info : all) {
        // A match on the maker keeps all plug-ins that carry that maker's name, whatever their own
        // names are. Searching "rev" keeps "Big Reverb" from any maker.
        if (info.name.contains(search, Qt::CaseInsensitive) ||
            info.manufacturerName.contains(search, Qt::CaseInsensitive)) {
            kept << info;
        }
    }
    return kept;
}

QStringList AUPluginPickerView::filteredManufacturers(const AUPluginManager::ByManufacturer& groups,
                                                      const QString& search) {
    QStringList kept;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        // With an empty search each maker is kept without looking at its plug-ins; otherwise at
        // least one of them must pass the same filter that later makes the rows, so no header
        // stands alone.
        if (search.isEmpty() || !filteredPlugins(groups, it.key(), search).isEmpty()) {
            kept << it.key();
        }
    }
    // Normalising lets an accented letter compare the same whether it is stored as one code point
    // or as a letter plus a combining mark. Only the comparison uses that form; the returned names
    // stay as they were, so they still work as keys.
    std::sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) {
        return UnicodeText::compareCodePoints(UnicodeText::nfc(a), UnicodeText::nfc(b)) < 0;
    });
    return kept;
}

// The catalogue is tested first: with nothing installed, a search for "rev" still says that no
// plug-ins were found, not that there are no results.
QString AUPluginPickerView::emptyStateText(bool catalogueEmpty, const QStringList& manufacturers) {
    if (catalogueEmpty) {
        return QStringLiteral("No LV2 plug-ins found");
    }
    if (manufacturers.isEmpty()) {
        return QStringLiteral("No results");
    }
    return {};
}

QStringList AUPluginPickerView::shownPluginRows() const {
    return shownRows_;
}

QString AUPluginPickerView::shownEmptyState() const {
    // The label keeps its last text while the list is shown, so the text counts only when its page
    // is the current one.
    return results_->currentWidget() == emptyState_ ? emptyState_->text() : QString();
}

// Everything is derived afresh from the catalogue and the search text: nothing is cached.
void AUPluginPickerView::rebuildPluginList() {
    // Deleting a layout item does not delete its widget, so both are handled. The widget is hidden
    // at once because deleteLater() acts only back in the event loop; that delay also keeps a row
    // alive if its own click sets off the rebuild. The trailing stretch has no widget and is just
    // deleted.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Cleared together with the widgets, since the pointers would dangle, and before the early
    // return, so that an empty state reports no rows.
    pluginRows_.clear();
    shownRows_.clear();
    const AUPluginManager::ByManufacturer& groups = pluginManager_.pluginsByManufacturer();
    const QStringList makers = filteredManufacturers(groups, searchText_);
    const QString empty = emptyStateText(pluginManager_.availablePlugins().isEmpty(), makers);
    if (!empty.isEmpty()) {
        emptyState_->setText(empty);
        results_->setCurrentWidget(emptyState_);
        return;
    }
    for (const QString& maker : makers) {
        QLabel* header = PlainText::label(maker, listContent_);
        header->setFont(Theme::font(Theme::TextStyle::subheadline, QFont::DemiBold));
        Theme::useSecondaryText(header);
        header->setContentsMargins(4, 6, 4, 2);
        listLayout_->addWidget(header);
        for (const AUPluginInfo& info : filteredPlugins(groups, maker, searchText_)) {
            QToolButton* row = rowButton(QStringLiteral("puzzlepiece"), Theme::secondary(palette()),
                                         info.name, listContent_);
            QFont font = row->font();
            font.setPixelSize(12);
            row->setFont(font);
            // The plug-in info is captured by value, because the list it comes from is a temporary
            // that ends with the loop.
            connect(row, &QToolButton::clicked, this, [this, info] {
                if (onSelectAU_) {
                    onSelectAU_(info);
                }
            });
            listLayout_->addWidget(row);
            pluginRows_ << row;
            // Grows in step with pluginRows_, so the same index means the same row in both;
            // makers' headers are in neither.
            shownRows_ << maker + QStringLiteral(": ") + info.name;
        }
    }
    listLayout_->addStretch(1);
    results_->setCurrentIndex(1);
}
