#pragma once

#include "effects/views/EffectPaneFrame.h"

class DelayManager;
class EffectControlRow;

// The built-in delay's pane: time, feedback, mix and the low-pass cut-off of the echoes, each
// written into the shared manager on every move.
class DelayView : public EffectPaneFrame {
    Q_OBJECT
public:
    explicit DelayView(DelayManager& delay, QWidget* parent = nullptr);

    EffectControlRow* timeRow() const { return time_; }
    EffectControlRow* feedbackRow() const { return feedback_; }
    EffectControlRow* mixRow() const { return mix_; }
    EffectControlRow* cutoffRow() const { return cutoff_; }

private:
    void refresh();

    DelayManager& delay_;
    EffectControlRow* time_;
    EffectControlRow* feedback_;
    EffectControlRow* mix_;
    EffectControlRow* cutoff_;
};
