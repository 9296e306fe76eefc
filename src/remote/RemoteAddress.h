#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// Which peers the remote control answers, and the address it tells the user to open.
namespace RemoteAddress {

// Loopback, the private IPv4 ranges (10/8, 172.16/12, 192.168/16), link-local (169.254/16), shared
// address space (100.64/10), IPv6 unique-local (fc00::/7) and link-local (fe80::/10); IPv4-mapped
// IPv6 peers are judged as IPv4. Everything else is outside the local network.
bool isLocalNetworkPeer(const QHostAddress& peer);

// The IPv4 address of the interface that holds the default route, else of the first interface
// that is up, not loopback and has one; nothing when no interface has one.
std::optional<QString> localIPAddress();

} // namespace RemoteAddress
