#pragma once

#include "effects/views/EffectPaneFrame.h"

#include <QStringList>

class EffectControlRow;
class QComboBox;
class ReverbManager;

// The built-in reverb's pane: the room type (the thirteen parameter sets) and the mix.
class ReverbView : public EffectPaneFrame {
    Q_OBJECT
public:
    static const QStringList& typeNames();

    explicit ReverbView(ReverbManager& reverb, QWidget* parent = nullptr);

    QComboBox* typeMenu() const { return type_; }
    EffectControlRow* mixRow() const { return mix_; }

private:
    void refresh();

    ReverbManager& reverb_;
    QComboBox* type_;
    EffectControlRow* mix_;
};
