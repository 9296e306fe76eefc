/*
 * Shows the effect chain as one row per position and turns row clicks, buttons and drags into
 * edits of the chain manager. The edits don't redraw the rows themselves: the manager's signals
 * come back to refreshRows, which hands every row its slot again. The view's own state is three
 * optional positions: the selected one, the one the picker is adding to and the one being dragged.
 * A plug-in insertion goes further, rebuilding each active engine and finishing once all of them
 * are done.
 */
#include "effects/views/EffectChainView.h"

#include "audio/engine/AudioEngine.h"
#include "effects/AUPluginInfo.h"
#include "effects/AUPluginSlot.h"
#include "effects/BuiltInEffectManager.h"
#include "effects/EffectChainManager.h"
#include "effects/JoinCounter.h"
#include "effects/views/AUPluginPickerView.h"
#include "effects/views/AUPluginWindowManager.h"
#include "effects/views/EffectSlotView.h"
#include "ui/Divider.h"
#include "ui/SegmentedControl.h"
#include "ui/Theme.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Positions run from 0 to kSlotCount - 1, so -1 (what rowAt gives for "no row") fails here.
bool inRange(int index) {
    return index >= 0 && index < EffectChainManager::kSlotCount;
}

} // namespace

EffectChainView::EffectChainView(AudioEffectsContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("EffectChainView"));
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Effect Chain"), this);
    title->setFont(Theme::font(Theme::TextStyle::headline));
    title->setContentsMargins(12, 8, 12, 8);
    column->addWidget(title);
    column->addWidget(new Divider(Qt::Horizontal, this));

    auto* scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Effect Chain"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsBox_ = new QWidget(scroll);
    auto* list = new QVBoxLayout(rowsBox_);
    list->setContentsMargins(8, 6, 8, 6);
    list->setSpacing(4);
    // A row keeps its index for life, so the actions capture i by value; when the chain is
    // reordered, the slots move between the rows.
    for (int i = 0; i < EffectChainManager::kSlotCount; ++i) {
        EffectSlotView::Actions actions{
            [this, i] { openPicker(i); },
            [this, i] { removeSlot(i); },
            [this, i] { toggleBypass(i); },
            [this, i] { openPluginEditor(i); },
        };
        auto* row = new EffectSlotView(i, std::move(actions), rowsBox_);
        connect(row, &EffectSlotView::rowClicked, this, &EffectChainView::clickRow);
        connect(row, &EffectSlotView::dragRequested, this, &EffectChainView::startDrag);
        list->addWidget(row);
        rows_.push_back(row);
    }
    list->addStretch(1);
    scroll->setWidget(rowsBox_);
    column->addWidget(scroll, 1);

    connect(&context_.chain, &EffectChainManager::effectSlotsChanged, this, &EffectChainView::refreshRows);
    // A built-in slot's bypass is its manager's switch, which the panes flip too.
    for (EffectSlotType type :
         {EffectSlotType::eq, EffectSlotType::reverb, EffectSlotType::delay, EffectSlotType::timePitch}) {
        connect(context_.effects.manager(type), &BuiltInEffectManager::isEnabledChanged, this,
                &EffectChainView::refreshRows);
    }
    // The signals report later changes only, so the first fill is done by hand.
    refreshRows();
}

// Deleted while the members still exist: the popup's destroyed handler uses popup_ and
// addingSlot_, which would be gone if the base class deleted its children first.
EffectChainView::~EffectChainView() {
    delete popup_;
}

EffectSlotView* EffectChainView::row(int index) const {
    return inRange(index) ? rows_[static_cast<std::size_t>(index)] : nullptr;
}

AUPluginPickerView* EffectChainView::picker() const {
    return picker_;
}

// An index out of range counts as no selection. The rows are updated before the signal, so a
// listener finds them already in step, and setting the same value again emits nothing.
void EffectChainView::setExpandedSlotIndex(std::optional<int> index) {
    if (index && !inRange(*index)) {
        index.reset();
    }
    if (index == expandedSlotIndex_) {
        return;
    }
    expandedSlotIndex_ = index;
    for (EffectSlotView* row : rows_) {
        row->setSelected(expandedSlotIndex_ == row->index());
    }
    Q_EMIT expandedSlotIndexChanged();
}

// Also runs when only a bypass switch changed: setSlot then keeps the row's widgets and just
// recolours them.
void EffectChainView::refreshRows() {
    const EffectChainManager::Slots positions = context_.chain.effectSlots();
    for (EffectSlotView* row : rows_) {
        row->setSlot(positions[static_cast<std::size_t>(row->index())]);
        row->setSelected(expandedSlotIndex_ == row->index());
    }
}

// ---- the picker

void EffectChainView::openPicker(int index) {
    if (!inRange(index)) {
        return;
    }
    closePicker();
    // Set after closePicker, which clears it.
    addingSlot_ = index;
    // A popup of its own, next to the column (not the row), made anew each time.
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("AddEffectPopover"));
    // A click outside also closes the popup, without passing through closePicker; the deletion
    // then reaches the destroyed handler below, which clears addingSlot_.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* box = new QVBoxLayout(popup);
    box->setContentsMargins(1, 1, 1, 1);
    // Both callbacks keep the index the picker was opened for. selectBuiltIn closes the picker
    // itself; insertPlugin doesn't, so its callback does.
    picker_ = new AUPluginPickerView(
        index, [this, index](EffectSlotType type) { selectBuiltIn(index, type); },
        [this, index](const AUPluginInfo& info) {
            insertPlugin(index, info);
            closePicker();
        },
        context_.pluginCatalogue(), popup);
    box->addWidget(picker_);
    popup->adjustSize();
    // Deletion after a close is deferred, so a newer popup may already be open. If the picker
    // moves from position 2 to 5, the old popup dies while popup_ holds the new one, and
    // addingSlot_ stays 5.
    connect(popup, &QObject::destroyed, this, [this, popup] {
        if (popup_ == popup || !popup_) {
            addingSlot_.reset();
        }
    });
    popup_ = popup;
    // A popup is placed in screen coordinates: 2 pixels right of the column's edge and 20 below
    // its top.
    const QPoint topRight = mapToGlobal(QPoint(width(), 0));
    popup->move(topRight.x() + 2, topRight.y() + 20);
    popup->show();
    picker_->tabs()->setFocus();
}

// popup_ is emptied before close(), so a nested call finds nothing left to close. Does no harm
// when no picker is open.
void EffectChainView::closePicker() {
    addingSlot_.reset();
    if (popup_) {
        QWidget* popup = popup_;
        popup_ = nullptr;
        popup->close();
    }
}

void EffectChainView::selectBuiltIn(int index, EffectSlotType type) {
    context_.chain.addBuiltInEffect(type, index);
    closePicker();
    // Plug-ins are selected by insertPlugin instead.
    if (inRange(index) && type != EffectSlotType::auPlugin) {
        setExpandedSlotIndex(index);
    }
}

void EffectChainView::insertPlugin(int index, const AUPluginInfo& info) {
    if (!inRange(index)) {
        return;
    }
    auto slot = std::make_shared<AUPluginSlot>(info.id, info.name, info.manufacturerName);
    context_.chain.setSlot(index, slot);
    // The right pane follows to the new plug-in's controls, also when its position was selected.
    if (expandedSlotIndex_ == index) {
        Q_EMIT expandedSlotIndexChanged();
    } else {
        setExpandedSlotIndex(index);
    }
    const std::vector<std::shared_ptr<AudioEngine>> engines = context_.chain.activeEngines();
    if (engines.empty()) {
        // It is made when playback next attaches the chain; nothing to wait for.
        context_.chain.saveChain();
        return;
    }
    // Saved only once the plug-in runs in every engine, so the file never names a slot whose
    // state was not taken yet.
    const std::shared_ptr<JoinCounter> group = JoinCounter::make();
    for (const auto& engine : engines) {
        // Entered before the rebuild gets the group, so an engine that finishes at once is already
        // counted.
        group->enter();
        context_.chain.rebuildEngineWithPlugins(engine, group);
    }
    // The callback holds the manager, not this view, so the insertion is finished even if the view
    // has gone by then; if the manager has gone, nothing happens.
    QPointer<EffectChainManager> manager(&context_.chain);
    group->notify([manager] {
        if (manager) {
            manager->finishAudioUnitInsertion({});
        }
    });
}

// ---- row actions

void EffectChainView::removeSlot(int index) {
    if (!inRange(index)) {
        return;
    }
    context_.chain.removeSlot(index);
    // Removing another position leaves the selection where it is.
    if (expandedSlotIndex_ == index) {
        setExpandedSlotIndex(std::nullopt);
    }
}

void EffectChainView::toggleBypass(int index) {
    context_.chain.toggleBypass(index);
}

void EffectChainView::openPluginEditor(int index) {
    if (!inRange(index)) {
        return;
    }
    // The cast gives null for an empty position and for a built-in effect alike; neither has a
    // plug-in window.
    const auto slot = std::dynamic_pointer_cast<AUPluginSlot>(
        context_.chain.effectSlots()[static_cast<std::size_t>(index)]);
    if (!slot) {
        return;
    }
    // The provider may be unset, so the engine can be null. The local shared pointer keeps the
    // engine alive during the call, which takes a raw one.
    const std::shared_ptr<AudioEngine> engine = context_.currentEngine ? context_.currentEngine() : nullptr;
    // Beside the effects window, so the chain's bypass switches stay in view.
    context_.pluginWindows().openWindow(slot, engine.get(), window());
}

// A plug-in's row opens its window and leaves the selection alone. A built-in's row toggles: with
// 3 selected, clicking 3 clears the selection and clicking 5 moves it there. Empty positions are
// ignored.
void EffectChainView::clickRow(int index) {
    if (!inRange(index)) {
        return;
    }
    const auto slot = context_.chain.effectSlots()[static_cast<std::size_t>(index)];
    if (!slot) {
        return;
    }
    if (slot->slotType() == EffectSlotType::auPlugin) {
        openPluginEditor(index);
        return;
    }
    setExpandedSlotIndex(expandedSlotIndex_ == index ? std::nullopt : std::optional<int>(index));
}

// ---- drag and drop

void EffectChainView::beginDrag(int index) {
    if (inRange(index)) {
        draggingIndex_ = index;
    }
}

bool EffectChainView::performDrop(int targetIndex, const QObject* source) {
    // Only a drag of one of our own rows counts: text dropped from another program never moves
    // a slot, whatever index an earlier drag left behind.
    if (!isOwnRow(source) || !draggingIndex_ || *draggingIndex_ == targetIndex || !inRange(targetIndex)) {
        return false;
    }
    const int from = *draggingIndex_;
    // Cleared before the move, so one drag moves one slot at most.
    draggingIndex_.reset();
    context_.chain.moveSlot(from, targetIndex);
    return true;
}

void EffectChainView::endDrag() {
    draggingIndex_.reset();
}

void EffectChainView::startDrag(int index) {
    beginDrag(index);
    // The row is the drag's source, which performDrop later checks through isOwnRow.
    auto* drag = new QDrag(row(index));
    auto* mime = new QMimeData;
    // The text only gets the drag past the enter and move handlers; the position to move comes
    // from draggingIndex_.
    mime->setText(QString::number(index));
    drag->setMimeData(mime);
    drag->setPixmap(row(index)->grab());
    drag->setHotSpot(QPoint(16, row(index)->height() / 2));
    // Blocks until the drag ends, with dropEvent running inside it, so beginDrag must come before
    // and endDrag after.
    drag->exec(Qt::MoveAction);
    // However the drag ended (dropped, cancelled, taken elsewhere), no position stays recorded.
    endDrag();
}

// Compares addresses only; a drag from another program has a null source and matches no row.
bool EffectChainView::isOwnRow(const QObject* source) const {
    for (const EffectSlotView* row : rows_) {
        if (source == row) {
            return true;
        }
    }
    return false;
}

// The rows sit inside the scroll area, so each is mapped into this view's coordinates first. The
// gaps between rows give -1.
int EffectChainView::rowAt(const QPoint& position) const {
    for (const EffectSlotView* row : rows_) {
        if (row->isVisible() && QRect(row->mapTo(this, QPoint(0, 0)), row->size()).contains(position)) {
            return row->index();
        }
    }
    return -1;
}

// Accepted for text anywhere in the column, since Qt sends no move events after a refused enter;
// dragMoveEvent then narrows it to the rows.
void EffectChainView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void EffectChainView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText() && rowAt(event->position().toPoint()) >= 0) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void EffectChainView::dropEvent(QDropEvent* event) {
    const int target = rowAt(event->position().toPoint());
    // Text from elsewhere gets this far, but performDrop turns it down and the event is ignored.
    if (target >= 0 && performDrop(target, event->source())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}
