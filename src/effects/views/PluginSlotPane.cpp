/*
 * Shows a plug-in's name and the button for its window at once, then adds the generic controls
 * when the port lookup has finished. The lookup runs on the global queue and hands its ports back
 * to the main queue, where the widgets are made. Only then does the timer start, polling the
 * slot's values through the controls.
 */
#include "effects/views/PluginSlotPane.h"

#include "audio/lv2/Lv2World.h"
#include "effects/AUPluginSlot.h"
#include "effects/views/AUPluginPanel.h"
#include "effects/views/GenericAUParameterView.h"
#include "shared/DispatchQueue.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PluginSlotPane::PluginSlotPane(std::shared_ptr<AUPluginSlot> slot, std::function<void()> openWindow,
                               QWidget* parent)
    : QWidget(parent), slot_(std::move(slot)) {
    setObjectName(QStringLiteral("PluginSlotPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(12, 0, 12, 0);
    // The parameter has been moved from, so the slot is read through the member from here on.
    QLabel* name = PlainText::label(slot_->componentName(), this);
    name->setObjectName(QStringLiteral("pluginName"));
    name->setFont(Theme::font(Theme::TextStyle::headline));
    top->addWidget(name, 1);
    open_ = new QPushButton(QStringLiteral("Open Plugin UI"), this);
    open_->setAccessibleName(QStringLiteral("Open Plugin UI"));
    Symbols::apply(open_, QStringLiteral("slider.horizontal.3"), palette().color(QPalette::ButtonText));
    connect(open_, &QPushButton::clicked, this, [openWindow = std::move(openWindow)] {
        // An empty std::function throws when called, so without a callback a click does nothing.
        if (openWindow) {
            openWindow();
        }
    });
    top->addWidget(open_);
    column->addLayout(top);
    auto* note = new QLabel(QStringLiteral("Open floating panel to edit"), this);
    note->setObjectName(QStringLiteral("noteText"));
    note->setContentsMargins(12, 0, 12, 0);
    note->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::useSecondaryText(note);
    column->addWidget(note);
    // Only the interval is set here; describe starts the timer once there are controls to refresh.
    refresh_.setInterval(AUPluginPanel::tickMs);
    connect(&refresh_, &QTimer::timeout, this, [this] {
        // The timer keeps running while the pane is hidden but skips the work, so the values catch
        // up at the first tick after it is shown again.
        if (controls_ && isVisible()) {
            controls_->refresh();
        }
    });
    describe();
}

void PluginSlotPane::describe() {
    QPointer<PluginSlotPane> self(this);
    // The URI is copied before the job is queued, so the background part never touches the pane or
    // its slot. The guarded pointer is only carried through and is first tested back on the main
    // queue.
    DispatchQueue::global().async([self, uri = slot_->lv2Uri()] {
        const std::optional<Lv2PluginDescription> description = Lv2World::shared().describe(uri);
        // A plug-in that cannot be described gives an empty list, which the parameter view turns
        // into its "No UI available" message.
        std::vector<Lv2ControlPort> ports = description ? description->controls : std::vector<Lv2ControlPort>{};
        DispatchQueue::main().async([self, ports = std::move(ports)] {
            // The pane may have been deleted while the lookup ran; the result is then dropped.
            if (!self) {
                return;
            }
            self->controls_ = new GenericAUParameterView(self->slot_, ports, self);
            self->layout()->addWidget(self->controls_);
            self->controls_->show(); // made after the pane was shown
            self->refresh_.start();
            Q_EMIT self->controlsShown();
        });
    });
}
