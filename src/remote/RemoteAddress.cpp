/*
 * Judges whether a peer belongs to the local network and finds an IPv4 address of this machine.
 * The judgement is plain arithmetic: IPv4 is compared with a fixed set of network prefixes, IPv6
 * by its leading bits. The lookup tries the interface named by the kernel's routing table first
 * and then walks the interfaces, so an unreadable table does not end the search.
 */
#include "remote/RemoteAddress.h"

#include <QFile>
#include <QNetworkInterface>

namespace RemoteAddress {
namespace {

bool inRange(quint32 address, quint32 network, int prefixLength) {
    // Shifting a 32-bit value by 32 is undefined, so prefix 0 is handled apart. Prefix 12 gives
    // 0xFFF00000, which turns 0xAC140101 into 0xAC100000, a match.
    const quint32 mask = prefixLength == 0 ? 0 : ~quint32(0) << (32 - prefixLength);
    return (address & mask) == (network & mask);
}

bool isLocalIPv4(quint32 a) {
    return inRange(a, 0x7F000000, 8) || inRange(a, 0x0A000000, 8) || inRange(a, 0xAC100000, 12) ||
           inRange(a, 0xC0A80000, 16) || inRange(a, 0xA9FE0000, 16) || inRange(a, 0x64400000, 10);
}

// The interface whose route has destination 0.0.0.0, from the kernel's IPv4 routing table.
QString defaultRouteInterface() {
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly)) {
        return {};
    }
    routes.readLine(); // the column titles
    while (!routes.atEnd()) {
        const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
        // The second column is the destination in hex; the first such row wins.
        if (fields.size() > 1 && fields[1] == "00000000") {
            return QString::fromLatin1(fields[0]);
        }
    }
    return {};
}

std::optional<QString> ipv4Of(const QNetworkInterface& interface) {
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
            return entry.ip().toString();
        }
    }
    return std::nullopt;
}

} // namespace

bool isLocalNetworkPeer(const QHostAddress& peer) {
    bool isIPv4 = false;
    // Succeeds for IPv4-mapped IPv6 too, so those peers never reach the IPv6 tests below.
    const quint32 v4 = peer.toIPv4Address(&isIPv4);
    if (isIPv4) {
        return isLocalIPv4(v4);
    }
    if (peer.protocol() != QAbstractSocket::IPv6Protocol) {
        return false;
    }
    if (peer.isLoopback()) {
        return true;
    }
    const Q_IPV6ADDR bytes = peer.toIPv6Address();
    const bool uniqueLocal = (bytes[0] & 0xFE) == 0xFC;
    // Ten leading bits count: 0xFEBF passes, 0xFEC0 does not.
    const bool linkLocal = bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
    return uniqueLocal || linkLocal;
}

std::optional<QString> localIPAddress() {
    const QString routed = defaultRouteInterface();
    if (!routed.isEmpty()) {
        if (std::optional<QString> address = ipv4Of(QNetworkInterface::interfaceFromName(routed))) {
            return address;
        }
    }
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && !flags.testFlag(QNetworkInterface::IsLoopBack)) {
            if (std::optional<QString> address = ipv4Of(interface)) {
                return address;
            }
        }
    }
    return std::nullopt;
}

} // namespace RemoteAddress
