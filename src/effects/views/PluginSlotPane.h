#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class AUPluginSlot;
class GenericAUParameterView;
class QPushButton;

// The right pane of the effects editor for a plug-in position: the note that its own window edits it,
// a button that opens that window, and the generic controls of its ports (looked up off the main
// thread), which follow values set elsewhere while shown.
class PluginSlotPane : public QWidget {
    Q_OBJECT
public:
    PluginSlotPane(std::shared_ptr<AUPluginSlot> slot, std::function<void()> openWindow, QWidget* parent);

    // Null until the plug-in's ports are known.
    GenericAUParameterView* controls() const { return controls_; }
    QPushButton* openButton() const { return open_; }

Q_SIGNALS:
    void controlsShown();

private:
    void describe();

    std::shared_ptr<AUPluginSlot> slot_;
    QPushButton* open_ = nullptr;
    GenericAUParameterView* controls_ = nullptr;
    QTimer refresh_;
};
