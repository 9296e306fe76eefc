#pragma once

#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

#include <QObject>
#include <QStringList>
#include <QTest>

// The playlist notifications in the order they arrive, as "name action playlistId [trackId|trackIds]",
// in one log that a test may also write its callbacks into.
class PlaylistEvents {
public:
    PlaylistEvents() {
        for (const QString& name : {Notifications::playlistsChanged, Notifications::playlistContentChanged}) {
            NotificationCenter::defaultCenter().addObserver(&owner_, name, [this](const Notification& n) {
                QString entry = n.name + QLatin1Char(' ') + n.userInfo.value("action").toString() +
                                QLatin1Char(' ') +
                                QString::number(n.userInfo.value("playlistId").toLongLong());
                if (n.userInfo.contains("trackId")) {
                    entry += QLatin1Char(' ') + QString::number(n.userInfo.value("trackId").toLongLong());
                }
                if (n.userInfo.contains("trackIds")) {
                    QStringList ids;
                    for (qint64 id : n.userInfo.value("trackIds").value<QList<qint64>>()) {
                        ids << QString::number(id);
                    }
                    entry += QStringLiteral(" [") + ids.join(',') + QLatin1Char(']');
                }
                log << entry;
            });
        }
    }
    // Lets every main-queue block queued so far (and those they queue) run.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(20);
        }
    }
    QStringList log;

private:
    QObject owner_;
};
