/*
 * Keeps a script list in memory and logs what is asked of it. Changes to the list go out through
 * scriptsChanged, so a view under test refreshes as it would with real scripts.
 */
#include "support/FakeScriptCatalog.h"

void FakeScriptCatalog::runScript(const QUuid& id) {
    runs.append(id);
}

void FakeScriptCatalog::toggleScript(const QUuid& id) {
    // Logged even when no script has this id; then no signal follows.
    toggles.append(id);
    for (ScriptMetadata& script : scripts_) {
        if (script.id == id) {
            script.isEnabled = !script.isEnabled;
            emit scriptsChanged();
        }
    }
}

void FakeScriptCatalog::setScripts(QList<ScriptMetadata> scripts) {
    scripts_ = std::move(scripts);
    emit scriptsChanged();
}

ScriptMetadata FakeScriptCatalog::make(const QString& name, const QString& description, const QString& author,
                                       std::optional<QString> event) {
    ScriptMetadata script;
    script.filePath = QStringLiteral("/scripts/") + name + QStringLiteral(".js");
    // Derived from the name alone, so equal names share an id.
    script.id = QUuid::createUuidV5(QUuid(), name);
    script.name = name;
    script.description = description;
    script.author = author;
    script.event = std::move(event);
    return script;
}
