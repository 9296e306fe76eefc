/*
 * Draws one chain position and turns mouse and keyboard input into an action or a signal. setSlot
 * swaps between two sets of child widgets, empty and filled, and refreshColours then applies
 * whatever depends on the bypass state or the palette. Labels and symbols let the mouse through,
 * so a press on them reaches the row, which decides between click and drag. Border, selection and
 * focus ring are painted by the row itself.
 */
#include "effects/views/EffectSlotView.h"

#include "effects/EffectSlot.h"
#include "shared/Formatting.h"
#include "shared/UnicodeText.h"
#include "ui/ElidedLabel.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kRadius = 6;
constexpr double kBypassedOpacity = 0.45;
constexpr double kSelectedBackground = 0.12;

// Splits into characters as a reader sees them, so a letter and its combining accent stay
// together. The finder returns -1 past the end, which stops the loop; an empty text gives an empty
// list.
QStringList graphemes(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

QLabel* symbolLabel(const QString& symbol, int size, const QColor& tint, QWidget* parent) {
    auto* label = new QLabel(parent);
    Symbols::apply(label, symbol, size, tint);
    // Lets presses through to the row, so a drag can start on the handle.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel* textLabel(const QString& text, Theme::TextStyle style, QWidget* parent) {
    auto* label = new ElidedLabel(text, parent);
    label->setFont(Theme::font(style));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

EffectSlotView::EffectSlotView(int index, Actions actions, QWidget* parent)
    : QWidget(parent), index_(index), actions_(std::move(actions)), layout_(new QHBoxLayout(this)),
      opacity_(new QGraphicsOpacityEffect(this)) {
    // Counted from 1, like the number shown: index 0 is "EffectSlotView1".
    setObjectName(QStringLiteral("EffectSlotView%1").arg(index + 1));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout_->setContentsMargins(10, 6, 10, 6);
    opacity_->setOpacity(1.0);
    // Switched off rather than left at full opacity, so a row that isn't bypassed is painted
    // directly.
    opacity_->setEnabled(false);
    setGraphicsEffect(opacity_);
    buildEmptyLook();
}

QString EffectSlotView::spacedName(const QString& name) {
    if (name.contains(QLatin1Char(' '))) {
        return name;
    }
    const QStringList chars = graphemes(name);
    QString out;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const QString& c = chars.at(i);
        // A capital starts a word after a small letter, or after another capital when a small
        // letter follows. In "XYCompressor", Y is followed by C and gets no blank, but C follows Y
        // and precedes "o", giving "XY Compressor". "MyEQ" becomes "My EQ". After a digit nothing
        // is split.
        if (i > 0 && UnicodeText::isUpperCaseCharacter(c)) {
            const QString& before = chars.at(i - 1);
            const bool nextIsLower =
                i + 1 < chars.size() && UnicodeText::isLowerCaseCharacter(chars.at(i + 1));
            if (UnicodeText::isLowerCaseCharacter(before) ||
                (UnicodeText::isUpperCaseCharacter(before) && nextIsLower)) {
                out += QLatin1Char(' ');
            }
        }
        out += c;
    }
    return out;
}

void EffectSlotView::setSlot(std::shared_ptr<EffectSlot> slot) {
    // Compared by identity: the same slot object, or empty again, keeps its widgets.
    const bool sameLook = lookBuilt_ && slot == slot_;
    // Stored before the rebuild, since buildFilledLook reads slot_.
    slot_ = std::move(slot);
    if (!sameLook) {
        clearLook();
        if (slot_) {
            buildFilledLook();
        } else {
            buildEmptyLook();
        }
    }
    // Runs for an unchanged slot too, because its bypass state may have changed.
    refreshColours();
}

void EffectSlotView::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

bool EffectSlotView::isDimmed() const {
    return opacity_->isEnabled() && opacity_->opacity() < 1.0;
}

QSize EffectSlotView::sizeHint() const {
    return {200, 40};
}

// Later, not now: the look may change from inside one of its own buttons' clicks.
void EffectSlotView::clearLook() {
    const auto retire = [](QWidget* widget) {
        if (widget) {
            // Hidden at once, so the old widgets don't show beside the new ones until they are
            // deleted.
            widget->hide();
            widget->deleteLater();
        }
    };
    while (QLayoutItem* item = layout_->takeAt(0)) {
        retire(item->widget());
        // Taking a nested layout out of the row leaves its widgets alive, so the name and maker
        // labels are retired one by one. One level is enough for the layouts built here.
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* innerItem = inner->takeAt(0)) {
                retire(innerItem->widget());
                delete innerItem;
            }
        }
        delete item;
    }
    // refreshColours and the accessors use these, and must not reach widgets that are waiting for
    // deletion.
    number_ = name_ = maker_ = nullptr;
    openUI_ = bypass_ = remove_ = nullptr;
}

void EffectSlotView::buildEmptyLook() {
    lookBuilt_ = true;
    layout_->setSpacing(6);
    layout_->addWidget(symbolLabel(QStringLiteral("plus"), 10, Theme::secondary(palette()), this));
    QLabel* add = textLabel(QStringLiteral("Add Effect"), Theme::TextStyle::caption, this);
    Theme::useSecondaryText(add);
    layout_->addWidget(add);
    layout_->addStretch(1);
    number_ = textLabel(cfmt("%lld", static_cast<long long>(index_) + 1), Theme::TextStyle::caption2, this);
    layout_->addWidget(number_);
    setAccessibleName(QStringLiteral("Add Effect"));
    setAccessibleDescription(QStringLiteral("Position %1").arg(index_ + 1));
    setToolTip({});
    setCursor(Qt::PointingHandCursor);
}

// Needs a slot in slot_ and a layout already emptied by clearLook.
void EffectSlotView::buildFilledLook() {
    lookBuilt_ = true;
    layout_->setSpacing(8);
    QLabel* handle = symbolLabel(QStringLiteral("line.3.horizontal"), 10, Theme::secondary(palette()), this);
    handle->setFixedWidth(16);
    handle->setAlignment(Qt::AlignCenter);
    layout_->addWidget(handle);
    number_ = textLabel(cfmt("%lld", static_cast<long long>(index_) + 1), Theme::TextStyle::caption2, this);
    // A fixed width keeps the names of all filled rows aligned.
    number_->setFixedWidth(14);
    Theme::useSecondaryText(number_);
    layout_->addWidget(number_);

    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    const QString shownName = spacedName(slot_->displayName());
    name_ = textLabel(shownName, Theme::TextStyle::body, this);
    QFont nameFont = name_->font();
    nameFont.setPixelSize(12);
    nameFont.setWeight(QFont::Medium);
    name_->setFont(nameFont);
    maker_ = textLabel(slot_->manufacturerName(), Theme::TextStyle::caption2, this);
    Theme::useSecondaryText(maker_);
    names->addWidget(name_);
    names->addWidget(maker_);
    layout_->addLayout(names, 1);

    // Other slot types leave openUI_ null, which refreshColours checks.
    if (slot_->slotType() == EffectSlotType::auPlugin) {
        openUI_ = addButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Open Plugin UI"),
                            actions_.onOpenUI);
    }
    // No help text yet: it reads "Enable" or "Bypass" by state, and refreshColours sets it right
    // after the build.
    bypass_ = addButton(QStringLiteral("power"), {}, actions_.onBypass);
    remove_ = addButton(QStringLiteral("xmark"), QStringLiteral("Remove"), actions_.onRemove);
    setAccessibleName(shownName);
    setAccessibleDescription(slot_->manufacturerName());
    setCursor(Qt::ArrowCursor);
}

QToolButton* EffectSlotView::addButton(const QString& symbol, const QString& help,
                                       const std::function<void()>& action) {
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setIconSize(QSize(12, 12));
    button->setFixedSize(18, 18);
    // Reached with Tab, but a mouse click doesn't move the focus to the button.
    button->setFocusPolicy(Qt::TabFocus);
    button->setProperty(Symbols::propertyName, symbol);
    if (!help.isEmpty()) {
        button->setToolTip(help);
        button->setAccessibleName(help);
    }
    // The action is copied into the connection, and an empty one makes the click do nothing.
    connect(button, &QToolButton::clicked, this, [action] {
        if (action) {
            action();
        }
    });
    layout_->addWidget(button);
    return button;
}

// Colours and the bypass state follow the slot and the palette (light or dark look).
void EffectSlotView::refreshColours() {
    const QPalette& pal = palette();
    // Only the empty row's number is coloured here; a filled row's number got its secondary colour
    // when it was built.
    if (number_ && !slot_) {
        QPalette p = number_->palette();
        p.setColor(QPalette::WindowText, Theme::tertiary(pal));
        number_->setPalette(p);
    }
    const bool bypassed = slot_ && slot_->isBypassed();
    opacity_->setOpacity(bypassed ? kBypassedOpacity : 1.0);
    opacity_->setEnabled(bypassed);
    if (openUI_) {
        Symbols::apply(openUI_, QStringLiteral("slider.horizontal.3"),
                       Theme::system(Theme::SystemColor::blue));
    }
    if (bypass_) {
        Symbols::apply(bypass_, QStringLiteral("power"),
                       bypassed ? Theme::secondary(pal) : Theme::accent(pal));
        const QString help = bypassed ? QStringLiteral("Enable") : QStringLiteral("Bypass");
        bypass_->setToolTip(help);
        bypass_->setAccessibleName(help);
    }
    if (remove_) {
        Symbols::apply(remove_, QStringLiteral("xmark"), Theme::secondary(pal));
    }
    update();
}

void EffectSlotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the one-pixel border falls on whole pixels: a 200 by 40 row is
    // outlined from 0.5 to 199.5 and 39.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Emptiness comes first, so an empty row shows its dashes even when it is selected.
    if (!slot_) {
        QPen pen(Theme::withOpacity(Theme::secondary(palette()), 0.4), 1);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, kRadius, kRadius);
    } else if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(Theme::accent(palette()), kSelectedBackground));
        painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    }
    // Drawn last and one pixel further in, so it stays visible over the border or the selection.
    if (hasFocus()) {
        painter.setPen(QPen(Theme::withOpacity(Theme::accent(palette()), 0.7), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }
}

void EffectSlotView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    pressPos_ = event->position().toPoint();
    event->accept();
}

void EffectSlotView::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes: 6 across and 4 down count as 10.
    if (pressed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the signal, since the list may run the whole drag inside it, and so that
        // a later release is not taken for a click.
        pressed_ = false;
        Q_EMIT dragRequested(index_);
    }
}

void EffectSlotView::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the row cancels the click, as does a drag that has already started.
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        activate();
    }
}

void EffectSlotView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void EffectSlotView::changeEvent(QEvent* event) {
    // Symbols and the empty number are coloured from the palette at the time, so they are redone
    // when it changes. refreshColours sets palettes on children only, so it doesn't trigger this
    // again.
    if (event->type() == QEvent::PaletteChange) {
        refreshColours();
    }
    QWidget::changeEvent(event);
}

// Shared by mouse and keyboard. An empty row calls onAdd directly, while a filled one emits
// rowClicked and leaves the choice to the list.
void EffectSlotView::activate() {
    if (!slot_) {
        if (actions_.onAdd) {
            actions_.onAdd();
        }
        return;
    }
    Q_EMIT rowClicked(index_);
}
