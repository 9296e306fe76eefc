/*
 * Builds one floating editor window around a slot and keeps it in step with the slot's values. A
 * show method fills the layout, present() places the window, and showing it starts the ticker that
 * sends changed values to the embedded UI or refreshes the generic view. Values come back from the
 * UI through the writeControl callback, and sentToUi_ records what the UI already shows, so that
 * neither direction echoes the other. Closing drops the UI first and then leaves the panel's
 * deletion to the event loop.
 */
#include "effects/views/AUPluginPanel.h"

#include "audio/lv2/Lv2UiInstance.h"
#include "effects/AUPluginSlot.h"
#include "effects/views/GenericAUParameterView.h"
#include "platform/X11WindowSize.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDefaultUiWidth = 400;
constexpr int kDefaultUiHeight = 300;
// The rate the UI is told the host runs at; only a hint for its own drawing.
constexpr double kUiSampleRate = 48000;

QWidget* placeholder(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("pluginNotLoaded"));
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* icon = new QLabel(box);
    icon->setObjectName(QStringLiteral("pluginNotLoadedSymbol"));
    Symbols::apply(icon, QStringLiteral("exclamationmark.triangle"), 40, Theme::secondary(box->palette()));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel* text = PlainText::label(QStringLiteral("Plugin not loaded"), box);
    text->setObjectName(QStringLiteral("pluginNotLoadedText"));
    text->setFont(Theme::font(Theme::TextStyle::headline));
    Theme::useSecondaryText(text);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

} // namespace

AUPluginPanel::AUPluginPanel(std::shared_ptr<AUPluginSlot> slot)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), slot_(std::move(slot)) {
    setObjectName(QStringLiteral("AUPluginPanel"));
    setWindowTitle(PlainText::windowTitle(slot_->componentName()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ticker_.setInterval(tickMs);
    connect(&ticker_, &QTimer::timeout, this, &AUPluginPanel::tick);
}

// Covers a panel that is deleted without being closed, as the window manager's destructor does.
// After a close the UI is already gone and this changes nothing.
AUPluginPanel::~AUPluginPanel() {
    releaseUi();
}

// Nothing added earlier is taken out, so a panel is to be filled once.
void AUPluginPanel::setContent(QWidget* content, Content kind) {
    layout()->addWidget(content);
    content_ = kind;
}

void AUPluginPanel::showPlaceholder() {
    setContent(placeholder(this), Content::placeholder);
    resize(fallbackWidth, fallbackHeight);
}

void AUPluginPanel::showGenericView(const std::vector<Lv2ControlPort>& ports) {
    generic_ = new GenericAUParameterView(slot_, ports, this);
    setContent(generic_, Content::genericView);
    resize(fallbackWidth, fallbackHeight);
}

bool AUPluginPanel::showPluginUi(const Lv2PluginDescription& description) {
    if (!description.x11Ui) {
        return false;
    }
    container_ = new QWidget(this);
    container_->setObjectName(QStringLiteral("pluginUiContainer"));
    // The UI is embedded by window id, so the container needs a native window of its own.
    container_->setAttribute(Qt::WA_NativeWindow);
    container_->setFocusPolicy(Qt::StrongFocus);
    container_->setAccessibleName(slot_->componentName());
    // Set before the UI is made, so that a write during its creation would already find its port.
    uiPorts_ = description.controls;
    Lv2UiInstance::Callbacks callbacks;
    callbacks.writeControl = [this](int portIndex, float value) {
        for (const Lv2ControlPort& port : uiPorts_) {
            if (port.portIndex == portIndex) {
                // With 0.5 written to port 3, the next tick reads 0.5 from the slot, finds it
                // equal and sends nothing. Had the slot kept 0.4 instead, the tick would send 0.4
                // back to the UI.
                sentToUi_[portIndex] = value; // the UI shows it already
                slot_->setParameter(port.symbol, value);
            }
        }
    };
    callbacks.resize = [this](int width, int height) {
        if (container_ && width > 0 && height > 0) {
            container_->setFixedSize(width, height);
        }
    };
    auto made =
        Lv2UiInstance::create(description.uri, *description.x11Ui, std::uintptr_t(container_->winId()),
                              kUiSampleRate, std::move(callbacks));
    if (!made) {
        qWarning().noquote() << "The plug-in's own editor could not be shown:" << made.errorMessage();
        // The panel is left empty with content_ untouched, so the caller can put the generic view
        // into this same panel.
        delete container_;
        container_ = nullptr;
        return false;
    }
    ui_ = std::move(made).value();
    const QSize size = uiSize();
    container_->setFixedSize(size);
    setContent(container_, Content::pluginUi);
    resize(size);
    return true;
}

QSize AUPluginPanel::uiSize() const {
    if (ui_->requestedWidth() > 0 && ui_->requestedHeight() > 0) {
        return {ui_->requestedWidth(), ui_->requestedHeight()};
    }
    // A UI that asked for nothing may still have made its window at its own size.
    const QSize own = X11WindowSize::of(ui_->window());
    // A window of 1 by 1 counts as not sized yet and gives the 400 by 300 default.
    return own.width() > 1 && own.height() > 1 ? own : QSize(kDefaultUiWidth, kDefaultUiHeight);
}

// QRect::right() is the last pixel inside, hence each "+ 1". On a screen 1000 wide starting at 0,
// a 360 wide panel beside an anchor at 100 with width 200 goes to 299 + 1 + 8 = 308. With the
// anchor at 700 the right side would end at 1268, so the panel goes left, to 700 - 8 - 360 = 332.
QPoint AUPluginPanel::besidePosition(const QRect& anchor, const QSize& size, const QRect& available) {
    int x = anchor.right() + 1 + besideGap;
    if (x + size.width() > available.right() + 1) {
        const int left = anchor.left() - besideGap - size.width();
        // When neither side fits, the panel is pushed against the screen's right edge; one wider
        // than the screen starts at its left edge instead.
        x = left >= available.left() ? left : std::max(available.left(), available.right() + 1 - size.width());
    }
    // The inner max keeps the upper bound from falling below the lower one for a panel taller than
    // the screen, which std::clamp does not allow.
    const int y = std::clamp(anchor.top(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}

void AUPluginPanel::present(const QWidget* beside) {
    QScreen* screen = beside && beside->isVisible() ? beside->screen() : QGuiApplication::primaryScreen();
    if (screen && beside && beside->isVisible()) {
        move(besidePosition(beside->frameGeometry(), frameGeometry().size(), screen->availableGeometry()));
    } else if (screen) {
        const QPoint centre = screen->availableGeometry().center();
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
    show();
    raise();
    activateWindow();
}

void AUPluginPanel::tick() {
    if (generic_) {
        generic_->refresh();
    }
    if (!ui_) {
        return;
    }
    for (const Lv2ControlPort& port : uiPorts_) {
        const std::optional<float> value = slot_->parameter(port.symbol);
        const auto sent = sentToUi_.find(port.portIndex);
        // NaN differs even from itself, so without the finite test it would be sent again at every
        // tick.
        if (value && std::isfinite(*value) && (sent == sentToUi_.end() || sent->second != *value)) {
            // Recorded before the call, so that a write the UI makes from inside portEvent is not
            // overwritten by this older value.
            sentToUi_[port.portIndex] = *value;
            ui_->portEvent(port.portIndex, *value);
        }
    }
    if (!ui_->idle()) {
        // Closing resets ui_, so nothing after this may use it.
        close(); // the UI asked to be closed
    }
}

void AUPluginPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ticker_.start();
    // The first values go out at once instead of one interval later.
    tick();
}

void AUPluginPanel::hideEvent(QHideEvent* event) {
    ticker_.stop();
    QWidget::hideEvent(event);
}

void AUPluginPanel::releaseUi() {
    ticker_.stop();
    ui_.reset(); // the UI's window goes before the window it lives in
}

void AUPluginPanel::closeForRemoval() {
    // Set before close(), because closeEvent reads it to hold back closed(), which the window
    // manager answers with a save.
    removing_ = true;
    close();
}

// Deletion waits for the event loop because close() can be called from tick(), which is still
// running in this object. Receivers of closed() still find the panel alive, but its UI is gone.
void AUPluginPanel::closeEvent(QCloseEvent* event) {
    releaseUi();
    event->accept();
    if (!removing_) {
        Q_EMIT closed();
    }
    deleteLater();
}
