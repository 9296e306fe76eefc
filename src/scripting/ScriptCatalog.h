#pragma once

#include "scripting/ScriptMetadata.h"

#include <QList>
#include <QObject>
#include <QUuid>

// What the Scripts page and the Scripts menu see of the scripting engine: the published list of
// scripts and the two commands. Main thread only. Views take this rather than the engine, so they can
// be shown over a list of their own.
class ScriptCatalog : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // In display order.
    virtual const QList<ScriptMetadata>& scripts() const = 0;
    // Runs the script again in a fresh context; an unknown id does nothing.
    virtual void runScript(const QUuid& id) = 0;
    // Flips the enabled flag and makes or drops the script's context; an unknown id does nothing.
    virtual void toggleScript(const QUuid& id) = 0;

signals:
    // Emitted after every change of scripts(): a reload, a status, a switch.
    void scriptsChanged();
};
