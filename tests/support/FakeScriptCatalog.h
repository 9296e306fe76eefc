#pragma once

#include "scripting/ScriptCatalog.h"

#include <QList>
#include <QUuid>

// A script list of the test's own for the Scripts page and menu: it records the runs and switches
// asked of it and, like the engine, flips the switched script and announces every change.
class FakeScriptCatalog : public ScriptCatalog {
    Q_OBJECT
public:
    using ScriptCatalog::ScriptCatalog;

    const QList<ScriptMetadata>& scripts() const override { return scripts_; }
    void runScript(const QUuid& id) override;
    void toggleScript(const QUuid& id) override;

    // Replaces the list and announces it.
    void setScripts(QList<ScriptMetadata> scripts);
    ScriptMetadata& script(int index) { return scripts_[index]; }
    // Announces a change made through script().
    void announce() { emit scriptsChanged(); }

    // A script of the given name, enabled and idle, with an id from its name.
    static ScriptMetadata make(const QString& name, const QString& description = {},
                               const QString& author = {}, std::optional<QString> event = std::nullopt);

    QList<QUuid> runs;
    QList<QUuid> toggles;

private:
    QList<ScriptMetadata> scripts_;
};
