#pragma once

#include "scripting/ScriptMetadata.h"

#include <QWidget>

class ElidedLabel;
class QLabel;
class QToolButton;
class ScriptCatalog;
class ToggleSwitch;

// One script on the Scripts page: its switch, its name with the status mark, its description and
// author, and at the end the event it follows or the button that runs it once. Every change goes
// through the catalog; the row only shows the script it was last given. Main thread.
class ScriptRowView : public QWidget {
    Q_OBJECT
public:
    ScriptRowView(ScriptCatalog& catalog, const ScriptMetadata& script, QWidget* parent = nullptr);

    void setScript(const ScriptMetadata& script);
    const ScriptMetadata& script() const { return script_; }

    ToggleSwitch* enabledSwitch() const { return switch_; }
    QLabel* nameLabel() const { return name_; }
    // Shows "circle.fill" while running, "exclamationmark.triangle.fill" after an error; hidden when idle.
    QLabel* statusMark() const { return status_; }
    ElidedLabel* descriptionLabel() const { return description_; }
    QLabel* authorLabel() const { return author_; }
    QLabel* eventBadge() const { return event_; }
    QToolButton* runButton() const { return run_; }

private:
    void buildInformation(QLayout* row);
    void buildEnd(QLayout* row);
    void showStatus(const ScriptStatus& status);

    ScriptCatalog& catalog_;
    ScriptMetadata script_;
    ToggleSwitch* switch_;
    QLabel* name_;
    QLabel* status_;
    ElidedLabel* description_;
    QLabel* author_;
    QLabel* event_;
    QToolButton* run_;
};
