/*
 * A modal form that edits a working copy of a smart playlist's criteria. The constructor builds
 * the widgets, fills them from the playlist, and only then connects the edit signals and asks for
 * the first count. After that, each edit of the rules, the matching, the limit or the order
 * updates criteria_ and goes through criteriaChanged, which refreshes the Save button and the
 * preview count. The database is used here only to count matches; save hands the name and criteria
 * to the callback, which has to do the storing.
 */
#include "playlists/views/SmartPlaylistEditorView.h"

#include "database/PlaylistDAO.h"
#include "playlists/views/SmartPlaylistRuleRow.h"
#include "shared/Formatting.h"
#include "shared/UnicodeText.h"
#include "ui/Divider.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int sheetWidth = 600;
constexpr int sheetHeight = 500;
// Gives "Name:" and "Match" the same width, so the controls after them start at the same x
// position.
constexpr int labelWidth = 80;
constexpr int margin = 16;

QLabel* trailingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(labelWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The name is trimmed of the space separators and tabs only; line breaks stay.
} // namespace

// The database is held by reference and the preview count uses its address, so it must outlive the
// dialog.
SmartPlaylistEditorView::SmartPlaylistEditorView(DatabaseManager& db,
                                                 std::optional<Playlist> existingPlaylist,
                                                 SaveCallback onSave, QWidget* parent)
    : QDialog(parent), db_(db), onSave_(std::move(onSave)) {
    setWindowModality(Qt::WindowModal);
    // Has to come before buildHeader, which copies the window title into the visible heading.
    setWindowTitle(existingPlaylist ? QStringLiteral("Edit Smart Playlist")
                                    : QStringLiteral("New Smart Playlist"));
    setFixedSize(sheetWidth, sheetHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(new Divider(Qt::Horizontal, this));
    layout->addWidget(buildBody(), 1);
    layout->addWidget(new Divider(Qt::Horizontal, this));
    layout->addWidget(buildFooter());

    // Needs the fields that the build methods create, so it cannot run earlier.
    loadExistingPlaylist(existingPlaylist);
    // The reactions to edits are connected only now, so the loaded values do not count as edits.
    connect(nameField_, &QLineEdit::textChanged, this, &SmartPlaylistEditorView::updateSaveEnabled);
    connect(limitCheck_, &QCheckBox::toggled, this, &SmartPlaylistEditorView::setHasLimit);
    connect(limitField_, &QLineEdit::textEdited, this, &SmartPlaylistEditorView::setLimitText);
    connect(orderPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index counts positions in allCases(), the order in which buildLimitRow fills the
        // picker. An index outside it, such as -1 for no selection, leaves the current order
        // unchanged.
        criteria_.orderBy = SmartPlaylistOrders::allCases().value(index, criteria_.orderBy);
        criteriaChanged();
    });
    // clicked fires for the user's clicks but not for setChecked, so setting the buttons from code
    // does not count as an edit.
    connect(allButton_, &QToolButton::clicked, this, [this] { setMatchAll(true); });
    connect(anyButton_, &QToolButton::clicked, this, [this] { setMatchAll(false); });
    // Loading has triggered neither of these, so the button and the count get their first state
    // here.
    updateSaveEnabled();
    updatePreviewCount();
}

// Returns at once, as open() does not wait for the dialog; the outcome arrives through onSave. The
// dialog deletes itself on closing, so the caller must not delete it or use the pointer after
// that.
SmartPlaylistEditorView* SmartPlaylistEditorView::present(QWidget* parent, DatabaseManager& db,
                                                          std::optional<Playlist> existingPlaylist,
                                                          SaveCallback onSave) {
    auto* sheet = new SmartPlaylistEditorView(db, std::move(existingPlaylist), std::move(onSave), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

// Reads a whole decimal number with an optional sign; no value means no limit. "25" gives 25 and
// "-3" gives -3, as the range is not checked here. An empty text, "12a" and " 5" fail the pattern.
std::optional<std::int64_t> SmartPlaylistEditorView::readLimit(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // Digits alone do not make a number fit: "9223372036854775808" is one above the 64-bit maximum
    // and gives no value.
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

// The close button rejects the dialog just as Cancel does, so the callback is not called and the
// edits are dropped.
QWidget* SmartPlaylistEditorView::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(margin, margin, margin, margin);
    auto* title = new QLabel(windowTitle(), header);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(Theme::font(Theme::TextStyle::headline));
    row->addWidget(title);
    row->addStretch(1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    Symbols::apply(close, QStringLiteral("xmark.circle.fill"), Theme::secondary(palette()));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return header;
}

// The sheet has a fixed size, so the body scrolls once the rules need more height; header and
// footer stay outside the scroll area and remain in view.
QWidget* SmartPlaylistEditorView::buildBody() {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(16);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(trailingLabel(QStringLiteral("Name:"), content));
    nameField_ = new QLineEdit(content);
    nameField_->setObjectName(QStringLiteral("nameField"));
    nameField_->setPlaceholderText(QStringLiteral("Smart Playlist Name"));
    nameRow->addWidget(nameField_, 1);
    column->addLayout(nameRow);
    column->addWidget(new Divider(Qt::Horizontal, content));
    column->addWidget(buildMatchRow());

    // The rows get a container of their own. deleteRule searches only its direct children, and
    // rows can come and go without disturbing the rest of the column.
    auto* rules = new QWidget(content);
    rulesLayout_ = new QVBoxLayout(rules);
    rulesLayout_->setContentsMargins(0, 0, 0, 0);
    rulesLayout_->setSpacing(8);
    column->addWidget(rules);

    auto* addRuleButton = new QToolButton(content);
    addRuleButton->setObjectName(QStringLiteral("addRuleButton"));
    addRuleButton->setAutoRaise(true);
    addRuleButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addRuleButton->setText(QStringLiteral("Add Rule"));
    Symbols::apply(addRuleButton, QStringLiteral("plus.circle"), Theme::accent(palette()));
    // addRule does not report the change itself, because loading uses it too, before the dialog is
    // ready to count.
    connect(addRuleButton, &QToolButton::clicked, this, [this] {
        addRule();
        criteriaChanged();
    });
    column->addWidget(addRuleButton, 0, Qt::AlignLeft);
    column->addWidget(new Divider(Qt::Horizontal, content));
    column->addWidget(buildLimitRow());

    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(6);
    auto* info = new QLabel(content);
    Symbols::apply(info, QStringLiteral("info.circle"), 14, Theme::secondary(palette()));
    countRow->addWidget(info);
    countLabel_ = new QLabel(content);
    countLabel_->setObjectName(QStringLiteral("countLabel"));
    countLabel_->setFont(Theme::font(Theme::TextStyle::subheadline));
    Theme::useSecondaryText(countLabel_);
    // Shows the starting value until the first count is delivered. The cast is needed because %lld
    // expects long long, which std::int64_t is not on every platform.
    countLabel_->setText(cfmt("Matches %lld tracks", static_cast<long long>(previewCount_)));
    countRow->addWidget(countLabel_);
    countRow->addStretch(1);
    column->addLayout(countRow);
    column->addStretch(1);

    scroll->setWidget(content);
    return scroll;
}

QWidget* SmartPlaylistEditorView::buildMatchRow() {
    auto* match = new QWidget(this);
    auto* row = new QHBoxLayout(match);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(trailingLabel(QStringLiteral("Match"), match));
    auto* segments = new SegmentedControl({QStringLiteral("all"), QStringLiteral("any")}, match);
    segments->setFixedWidth(100);
    // The indices follow the list of labels above: 0 is "all", 1 is "any". Changing the order
    // there would swap the meaning of the two buttons.
    allButton_ = segments->button(0);
    anyButton_ = segments->button(1);
    allButton_->setObjectName(QStringLiteral("allButton"));
    anyButton_->setObjectName(QStringLiteral("anyButton"));
    row->addWidget(segments);
    row->addWidget(new QLabel(QStringLiteral("of the following rules:"), match));
    row->addStretch(1);
    return match;
}

QWidget* SmartPlaylistEditorView::buildLimitRow() {
    auto* limit = new QWidget(this);
    auto* row = new QHBoxLayout(limit);
    row->setContentsMargins(0, 0, 0, 0);
    limitCheck_ = new QCheckBox(QStringLiteral("Limit to"), limit);
    limitCheck_->setObjectName(QStringLiteral("limitCheck"));
    row->addWidget(limitCheck_);

    // The field and the sort order are there only while the box is ticked.
    limitDetails_ = new QWidget(limit);
    auto* details = new QHBoxLayout(limitDetails_);
    details->setContentsMargins(0, 0, 0, 0);
    limitField_ = new QLineEdit(limitDetails_);
    limitField_->setObjectName(QStringLiteral("limitField"));
    limitField_->setFixedWidth(60);
    details->addWidget(limitField_);
    details->addWidget(new QLabel(QStringLiteral("tracks, sorted by"), limitDetails_));
    orderPicker_ = new QComboBox(limitDetails_);
    orderPicker_->setObjectName(QStringLiteral("orderPicker"));
    orderPicker_->setFixedWidth(180);
    // Filled in the order of allCases(), so a picker index equals a position in that list. Loading
    // and the change handler both rely on this.
    for (SmartPlaylistOrder order : SmartPlaylistOrders::allCases()) {
        orderPicker_->addItem(SmartPlaylistOrders::displayName(order));
    }
    details->addWidget(orderPicker_);
    limitDetails_->setVisible(false);
    row->addWidget(limitDetails_);
    row->addStretch(1);
    return limit;
}

QWidget* SmartPlaylistEditorView::buildFooter() {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(margin, margin, margin, margin);
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Cancel would then take
    // over the Return key when focused. This way Return in a text field goes to Save, and does
    // nothing while Save is disabled.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    saveButton_ = new QPushButton(QStringLiteral("Save"), footer);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    saveButton_->setDefault(true);
    connect(saveButton_, &QPushButton::clicked, this, &SmartPlaylistEditorView::save);
    row->addWidget(saveButton_);
    return footer;
}

// Starts from the default criteria and replaces them only if the stored JSON can be read. If it is
// missing or cannot be parsed, the name is still filled in and the form shows the defaults.
void SmartPlaylistEditorView::loadExistingPlaylist(const std::optional<Playlist>& existing) {
    if (existing) {
        nameField_->setText(existing->name);
        if (existing->smartCriteria) {
            if (std::optional<SmartPlaylistCriteria> stored =
                    SmartPlaylistCriteria::fromJson(*existing->smartCriteria)) {
                criteria_ = *stored;
                // The tick box has no field of its own in the criteria; it is derived from whether
                // a limit is present.
                hasLimit_ = criteria_.limit.has_value();
                if (hasLimit_) {
                    limitCount_ = QString::number(*criteria_.limit);
                }
            }
        }
    }
    // These rules are already in criteria_, so only their rows are added; addRule would append
    // them a second time.
    for (const SmartPlaylistRule& rule : std::as_const(criteria_.rules)) {
        addRow(rule);
    }
    // The form opens with at least one row, so a new playlist has a rule to fill in at once.
    if (criteria_.rules.isEmpty()) {
        addRule();
    }
    (criteria_.matchAll ? allButton_ : anyButton_)->setChecked(true);
    limitCheck_->setChecked(hasLimit_);
    limitDetails_->setVisible(hasLimit_);
    limitField_->setText(limitCount_);
    // An order that is not in the list gives -1, which leaves the picker without a selection while
    // criteria_ keeps its value.
    orderPicker_->setCurrentIndex(
        static_cast<int>(SmartPlaylistOrders::allCases().indexOf(criteria_.orderBy)));
}

// The stored rule and the one in the row are separate copies with the same id. updateRule and
// deleteRule use that id to find their way from the row back to the stored rule.
void SmartPlaylistEditorView::addRule() {
    SmartPlaylistRule rule;
    rule.field = SmartPlaylistField::artistName;
    rule.comparison = SmartPlaylistComparison::contains;
    criteria_.rules.append(rule);
    addRow(rule);
}

// Only makes the row and connects it; the rule must already be in criteria_, or later edits in the
// row would find nothing to update.
void SmartPlaylistEditorView::addRow(const SmartPlaylistRule& rule) {
    auto* row = new SmartPlaylistRuleRow(rule, rulesLayout_->parentWidget());
    connect(row, &SmartPlaylistRuleRow::ruleChanged, this, &SmartPlaylistEditorView::updateRule);
    connect(row, &SmartPlaylistRuleRow::deleteRequested, this, &SmartPlaylistEditorView::deleteRule);
    rulesLayout_->addWidget(row);
}

// Removes the rule and its row by id, so positions do not matter. The last rule can be deleted
// too; Save is then disabled until another is added.
void SmartPlaylistEditorView::deleteRule(const QUuid& id) {
    criteria_.rules.removeIf([&id](const SmartPlaylistRule& rule) { return rule.id == id; });
    const QList<SmartPlaylistRuleRow*> rows =
        rulesLayout_->parentWidget()->findChildren<SmartPlaylistRuleRow*>(Qt::FindDirectChildrenOnly);
    for (SmartPlaylistRuleRow* row : rows) {
        if (row->rule().id == id) {
            rulesLayout_->removeWidget(row);
            // The row is still emitting deleteRequested at this point, so it must not be destroyed
            // before control has returned to it.
            row->deleteLater();
        }
    }
    criteriaChanged();
}

// The row sends its complete rule, which replaces the stored one with the same id. An unknown id
// changes nothing, though a new count is still asked for.
void SmartPlaylistEditorView::updateRule(const SmartPlaylistRule& rule) {
    for (SmartPlaylistRule& stored : criteria_.rules) {
        if (stored.id == rule.id) {
            stored = rule;
        }
    }
    criteriaChanged();
}

// The typed text survives in limitCount_ while the box is unticked. With "25" in the field,
// unticking clears the limit and ticking again brings back 25 without retyping.
void SmartPlaylistEditorView::setHasLimit(bool hasLimit) {
    hasLimit_ = hasLimit;
    limitDetails_->setVisible(hasLimit);
    criteria_.limit = hasLimit ? readLimit(limitCount_) : std::nullopt;
    criteriaChanged();
}

// Text that is not a number leaves the criteria without a limit, so while the field is empty or
// half typed the preview counts without one.
void SmartPlaylistEditorView::setLimitText(const QString& text) {
    limitCount_ = text;
    criteria_.limit = readLimit(text);
    criteriaChanged();
}

void SmartPlaylistEditorView::setMatchAll(bool matchAll) {
    // A click on the segment that is already active would otherwise start a count for unchanged
    // criteria.
    if (criteria_.matchAll == matchAll) {
        return;
    }
    criteria_.matchAll = matchAll;
    criteriaChanged();
}

// For changes that can alter the matches. The name cannot, so its field is connected to
// updateSaveEnabled alone and typing a name starts no count.
void SmartPlaylistEditorView::criteriaChanged() {
    updateSaveEnabled();
    updatePreviewCount();
}

// Used both to enable Save and to read the name on saving, so the two agree on what counts as
// empty.
QString SmartPlaylistEditorView::trimmedName() const {
    return UnicodeText::trimBlanks(nameField_->text());
}

void SmartPlaylistEditorView::updateSaveEnabled() {
    saveButton_->setEnabled(!trimmedName().isEmpty() && !criteria_.rules.isEmpty());
}

void SmartPlaylistEditorView::updatePreviewCount() {
    // One count at a time: while one runs, edits only mark it stale, and its answer starts the next.
    if (counting_) {
        countIsStale_ = true;
        return;
    }
    // Set before the run starts, so that a result, however soon it arrives, clears the flag after
    // it was set and not before.
    counting_ = true;
    countIsStale_ = false;
    countDelivery_.run(
        [db = &db_, criteria = criteria_] { return PlaylistDAO(*db).getSmartPlaylistTrackCount(criteria); },
        [this](std::int64_t count) { countDelivered(count); });
}

// The answer to outdated criteria is dropped without being shown. If edits A, B and C come
// quickly, A is counted, B and C only set the stale flag, and A's answer starts one count with the
// criteria as they are after C; B is never counted by itself.
void SmartPlaylistEditorView::countDelivered(std::int64_t count) {
    // Cleared first, because updatePreviewCount would otherwise see a running count and return
    // without starting the next.
    counting_ = false;
    if (countIsStale_) {
        updatePreviewCount();
        return;
    }
    previewCount_ = count;
    countLabel_->setText(cfmt("Matches %lld tracks", static_cast<long long>(count)));
    emit previewCountChanged(count);
}

// Repeats the condition of the Save button, so a call from elsewhere cannot store a playlist
// without a name or rules.
void SmartPlaylistEditorView::save() {
    const QString name = trimmedName();
    if (name.isEmpty() || criteria_.rules.isEmpty()) {
        return;
    }
    // An unticked box means no limit, whatever text the hidden field still holds.
    if (!hasLimit_) {
        criteria_.limit = std::nullopt;
    }
    // Calling an empty std::function would throw. The callback gets the name and criteria but not
    // the playlist, so when one is being edited, the callback has to know which.
    if (onSave_) {
        onSave_(name, criteria_);
    }
    // Comes last, since a dialog made by present is deleted after it closes. It closes as accepted
    // with or without a callback.
    accept();
}
