/*
 * Tells the desktop what the application is and which files it takes. Everything except the MIME
 * types is a constant answered inline. The false capability flags belong to the empty slots below,
 * so a flag and its slot have to change together.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>

// org.mpris.MediaPlayer2: who we are. We neither quit nor raise on request.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(QObject* parent);

    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Velmora"); }
    QString desktopEntry() const { return QStringLiteral("velmora"); }
    // Has to agree with MprisPlayerAdaptor::OpenUri, which answers anything but a local file with
    // an error.
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    // The audio types of the desktop entry.
    QStringList supportedMimeTypes() const;

public Q_SLOTS:
    void Raise() {}
    void Quit() {}
};
