#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace platform {

// A server as an operator writes it: a host name, an IPv4 address or an IPv6 address,
// then an optional ":port" (1 to 65535). An IPv6 address takes brackets when a port follows
// ("[::1]:2121"); without a port it may stand bare ("::1"). Nothing else is taken: no blanks,
// no user, path or scheme, so an address built from it can never be reshaped.
struct HostPort
{
    // The host as written: a name, an IPv4 address, or an IPv6 address in brackets when it
    // was written in them.
    QString host;
    // The port when one was written.
    std::optional<quint16> port;

    // The text's host and port; nothing when the text is not in the form above.
    static std::optional<HostPort> parse(QStringView text);
    // True when the text is a host alone, in the form above without a port.
    static bool isHost(QStringView text);

    // The host as it goes into a URL: an IPv6 address always in brackets.
    QString urlHost() const;
    // "host:port" for a URL, with the port written or else the one given.
    QString authority(quint16 defaultPort) const;
};

} // namespace platform
