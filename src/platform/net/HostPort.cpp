#include "HostPort.h"

#include <QHostAddress>

namespace platform {

namespace {

bool isNameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || c == u'-' || c == u'_';
}

// Dot-separated labels of letters, digits, "-" and "_", none empty or starting with "-".
// IPv4 addresses are names of this form too.
bool isHostName(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QStringView label : text.tokenize(u'.')) {
        if (label.isEmpty() || label.front() == u'-')
            return false;
        for (const QChar c : label) {
            if (!isNameCharacter(c))
                return false;
        }
    }
    return true;
}

// Hex digits, ":" and "." only (no zone index), and an address the network library reads.
bool isIpv6Address(QStringView text)
{
    if (!text.contains(u':'))
        return false;
    for (const QChar c : text) {
        const bool hex =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex && c != u':' && c != u'.')
            return false;
    }
    QHostAddress address;
    return address.setAddress(text.toString())
        && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isBracketed(QStringView text)
{
    return text.size() > 2 && text.front() == u'[' && text.back() == u']'
        && isIpv6Address(text.sliced(1, text.size() - 2));
}

std::optional<quint16> portNumber(QStringView text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int number = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number = number * 10 + (c.unicode() - u'0');
    }
    if (number < 1 || number > 65535)
        return std::nullopt;
    return static_cast<quint16>(number);
}

} // namespace

bool HostPort::isHost(QStringView text)
{
    return isHostName(text) || isBracketed(text) || isIpv6Address(text);
}

std::optional<HostPort> HostPort::parse(QStringView text)
{
    if (isHost(text))
        return HostPort {text.toString(), std::nullopt};
    // With a port the host before the last colon is a name or a bracketed address: a bare
    // IPv6 address would leave the port ambiguous.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QStringView host = text.first(colon);
    if (!isHostName(host) && !isBracketed(host))
        return std::nullopt;
    const std::optional<quint16> port = portNumber(text.sliced(colon + 1));
    if (!port)
        return std::nullopt;
    return HostPort {host.toString(), port};
}

QString HostPort::urlHost() const
{
    return isIpv6Address(host) ? u'[' + host + u']' : host;
}

QString HostPort::authority(quint16 defaultPort) const
{
    return urlHost() + u':' + QString::number(port.value_or(defaultPort));
}

} // namespace platform
