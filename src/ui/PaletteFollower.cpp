#include "ui/PaletteFollower.h"

#include "ui/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QSet>
#include <QWidget>

namespace {

QSet<PaletteFollower*>& followers() {
    static QSet<PaletteFollower*> all;
    return all;
}

// Counts the application's changes of look.
int lookChanges = 0;

} // namespace

PaletteFollower::PaletteFollower(QWidget* widget) : QObject(widget), widget_(widget) {
    setObjectName(QStringLiteral("paletteFollower"));
    widget->installEventFilter(this);
    followers().insert(this);
}

PaletteFollower::~PaletteFollower() {
    followers().remove(this);
}

void PaletteFollower::refreshAll() {
    ++lookChanges;
    for (PaletteFollower* follower : std::as_const(followers())) {
        follower->schedule();
    }
}

PaletteFollower* PaletteFollower::of(QWidget* widget) {
    if (auto* existing = widget->findChild<PaletteFollower*>(QStringLiteral("paletteFollower"),
                                                             Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new PaletteFollower(widget);
}

QPalette PaletteFollower::inherited(const QWidget* widget) {
    const QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
    return parent ? parent->palette() : QApplication::palette(widget);
}

void PaletteFollower::follow(QWidget* widget, QPalette::ColorRole role, Derive derive) {
    PaletteFollower* follower = of(widget);
    follower->roles_.insert(int(role), std::move(derive));
    follower->apply();
}

void PaletteFollower::onChange(QWidget* widget, const QString& key, std::function<void()> refresh) {
    of(widget)->refreshers_.insert(key, std::move(refresh));
}

void PaletteFollower::useStyleSheet(QWidget* widget, std::function<QString(const QPalette&)> sheet) {
    const auto refresh = [widget, sheet = std::move(sheet)] {
        const QString text = sheet(inherited(widget));
        // Setting the same sheet again would polish the widget again, which changes its palette.
        if (widget->styleSheet() != text) {
            widget->setStyleSheet(text);
        }
    };
    refresh();
    onChange(widget, QStringLiteral("styleSheet"), refresh);
}

PaletteFollower::Derive PaletteFollower::lookColour(const QWidget* widget, const QColor& colour) {
    using Plain = QColor (*)(const QPalette&);
    static const Plain candidates[] = {
        [](const QPalette& p) { return p.color(QPalette::WindowText); },
        [](const QPalette& p) { return p.color(QPalette::ButtonText); },
        [](const QPalette& p) { return p.color(QPalette::Text); },
        [](const QPalette& p) { return p.color(QPalette::HighlightedText); },
        [](const QPalette& p) { return Theme::accent(p); },
        [](const QPalette& p) { return Theme::secondary(p); },
        [](const QPalette& p) { return Theme::tertiary(p); },
    };
    // The caller may have read the colour from the widget's parent or from the application.
    for (const QPalette& palette : {inherited(widget), QApplication::palette()}) {
        for (Plain candidate : candidates) {
            if (candidate(palette) == colour) {
                return candidate;
            }
        }
    }
    return {};
}

void PaletteFollower::useTextColour(QWidget* widget, const QColor& colour) {
    if (Derive derive = lookColour(widget, colour)) {
        follow(widget, QPalette::WindowText, std::move(derive));
        return;
    }
    // A fixed colour (an error's red) replaces one that followed the look before.
    if (auto* existing = widget->findChild<PaletteFollower*>(QStringLiteral("paletteFollower"),
                                                             Qt::FindDirectChildrenOnly)) {
        existing->roles_.remove(int(QPalette::WindowText));
    }
    QPalette own = inherited(widget);
    own.setResolveMask(0);
    own.setColor(QPalette::WindowText, colour);
    widget->setPalette(own);
}

void PaletteFollower::forget(QWidget* widget, const QString& key) {
    if (auto* existing = widget->findChild<PaletteFollower*>(QStringLiteral("paletteFollower"),
                                                             Qt::FindDirectChildrenOnly)) {
        existing->refreshers_.remove(key);
    }
}

bool PaletteFollower::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && !applying_) {
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::ParentChange:
            schedule();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PaletteFollower::schedule() {
    // The change reaches the widgets one by one, in no set order: the parent may not have its new
    // palette yet. Worked out once the whole change is through.
    // One pending run is enough, unless the look changed since it was asked for: a run asked for
    // while a widget was being made can come before the change has reached the widget's parents.
    if (scheduled_ && scheduledAt_ == lookChanges) {
        return;
    }
    scheduled_ = true;
    scheduledAt_ = lookChanges;
    QMetaObject::invokeMethod(
        this,
        [this, at = lookChanges] {
            if (at != scheduledAt_) {
                return; // a later run is pending
            }
            scheduled_ = false;
            apply();
        },
        Qt::QueuedConnection);
}

void PaletteFollower::apply() {
    applying_ = true;
    if (!roles_.isEmpty()) {
        const QPalette from = inherited(widget_);
        // Only the derived roles are the widget's own; the rest keeps following the parent.
        QPalette own = from;
        own.setResolveMask(0);
        for (auto it = roles_.cbegin(); it != roles_.cend(); ++it) {
            own.setColor(QPalette::ColorRole(it.key()), it.value()(from));
        }
        widget_->setPalette(own);
    }
    for (const auto& refresh : std::as_const(refreshers_)) {
        refresh();
    }
    applying_ = false;
}
