/*
 * Asks the desktop portal over D-Bus for one file and turns its asynchronous answer into a
 * blocking call. openFile() subscribes to the Response signal of a request path it works out
 * beforehand, sends OpenFile, then runs a nested event loop until a response, a failed call or the
 * loss of the portal ends it. The filter structs and their streaming operators give Qt the D-Bus
 * signature of the filters option. Other events of the calling thread run during the wait, so
 * callers must tolerate re-entry.
 */
#include "platform/PortalFileChooser.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QRandomGenerator>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// One rule of a filter, as the portal takes it: kind 0 is a glob pattern, 1 a MIME type.
struct FilterRule {
    uint kind = 0;
    QString pattern;
};
struct Filter {
    QString name;
    QList<FilterRule> rules;
};

} // namespace

Q_DECLARE_METATYPE(FilterRule)
Q_DECLARE_METATYPE(Filter)

namespace {

// The fields go out in this order inside one structure, which gives the D-Bus signature (us);
// reordering or retyping them changes what the portal receives.
QDBusArgument& operator<<(QDBusArgument& argument, const FilterRule& rule) {
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}

// openFile() only sends filters, but registering a type with Qt D-Bus needs both streaming
// directions.
const QDBusArgument& operator>>(const QDBusArgument& argument, FilterRule& rule) {
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}

// The rules nest as an array, so one filter has the signature (sa(us)) and the whole list
// a(sa(us)).
QDBusArgument& operator<<(QDBusArgument& argument, const Filter& filter) {
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Filter& filter) {
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

// The types must be registered before the list is marshalled, or Qt D-Bus cannot send them;
// repeating this on each call does no harm. Each pattern becomes a rule of kind 0: a filter
// "Lists" with "*.m3u" and "*.m3u8" turns into ("Lists", [(0, "*.m3u"), (0, "*.m3u8")]).
QList<Filter> portalFilters(const QList<PortalFileChooser::Filter>& filters) {
    qDBusRegisterMetaType<FilterRule>();
    qDBusRegisterMetaType<QList<FilterRule>>();
    qDBusRegisterMetaType<Filter>();
    qDBusRegisterMetaType<QList<Filter>>();
    QList<Filter> converted;
    for (const PortalFileChooser::Filter& filter : filters) {
        Filter portal{filter.name, {}};
        for (const QString& pattern : filter.patterns) {
            portal.rules.append({0, pattern});
        }
        converted.append(portal);
    }
    return converted;
}

// The portal answers on a request object whose path it derives from our bus name and this token;
// listening there before asking means the answer cannot come before we listen.
QString requestPath(const QDBusConnection& bus, const QString& token) {
    // Drops the leading colon and turns dots into underscores: bus name ":1.42" with token
    // "velmora7" gives a path ending in /request/1_42/velmora7.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// Receives the request's Response signal.
class ResponseReceiver : public QObject {
    Q_OBJECT
public:
    // Stays empty until a Response arrives, which tells a real answer from a wait that ended some
    // other way.
    std::optional<uint> code;
    QStringList uris;
    QEventLoop loop;

public Q_SLOTS:
    void response(uint response, const QVariantMap& results) {
        code = response;
        uris = results.value(QStringLiteral("uris")).toStringList();
        loop.quit();
    }
};

} // namespace

std::optional<QUrl> PortalFileChooser::openFile(const QString& parentWindow, const QString& title,
                                                const QList<Filter>& filters) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    // The random number keeps the request paths of separate calls apart; a token may hold only
    // characters that are valid in an object path.
    const QString token = QStringLiteral("velmora%1").arg(QRandomGenerator::global()->generate());
    ResponseReceiver receiver;
    const QString path = requestPath(bus, token);
    if (!bus.connect(kService, path, kRequestInterface, QStringLiteral("Response"), &receiver,
                     SLOT(response(uint, QVariantMap)))) {
        return std::nullopt;
    }
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("modal"), true},
                        {QStringLiteral("multiple"), false}};
    if (!filters.isEmpty()) {
        options.insert(QStringLiteral("filters"), QVariant::fromValue(portalFilters(filters)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("OpenFile"));
    call << parentWindow << title << options;
    // Sent without blocking, so the reply, the Response signal and the loss of the portal are all
    // handled by the one loop below.
    QDBusPendingCallWatcher watcher(bus.asyncCall(call));
    QString listening = path;
    bool refused = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &receiver, [&](QDBusPendingCallWatcher* w) {
        // The method reply only names the request object; the chosen file comes later with
        // Response. A reply with the expected path therefore leaves the loop running.
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            refused = true; // no portal on this bus, or it has no file chooser
            receiver.loop.quit();
        } else if (reply.value().path() != listening) {
            // A portal older than handle_token names its own request object.
            bus.disconnect(kService, listening, kRequestInterface, QStringLiteral("Response"), &receiver,
                           SLOT(response(uint, QVariantMap)));
            listening = reply.value().path();
            bus.connect(kService, listening, kRequestInterface, QStringLiteral("Response"), &receiver,
                        SLOT(response(uint, QVariantMap)));
        }
    });
    // A portal that goes away never answers.
    QDBusServiceWatcher gone(kService, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &receiver.loop, &QEventLoop::quit);
    receiver.loop.exec();
    // Uses the path subscribed last, which differs from the computed one if the portal named its
    // own request object.
    bus.disconnect(kService, listening, kRequestInterface, QStringLiteral("Response"), &receiver,
                   SLOT(response(uint, QVariantMap)));
    if (refused || !receiver.code) {
        return std::nullopt;
    }
    // 0: chosen; 1: cancelled by the user; 2: ended otherwise (the chooser failed), for Qt's dialog.
    if (*receiver.code == 2) {
        return std::nullopt;
    }
    // A cancelled chooser and a success without any URI both give an empty URL, which is distinct
    // from the empty optional that sends the caller to its own dialog.
    if (*receiver.code != 0 || receiver.uris.isEmpty()) {
        return QUrl();
    }
    return QUrl(receiver.uris.first());
}

#include "PortalFileChooser.moc"
