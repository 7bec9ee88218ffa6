#pragma once

#include "Dialer.h"

namespace platform {

// Dial-up through pppd: the phone-book entries are the peer files of /etc/ppp/peers,
// dialling is "pon ENTRY", hanging up "poff ENTRY", and a connection is up when a ppp
// network interface is up.
class PppDialer final : public Dialer
{
public:
    struct Paths
    {
        QString peersDir = QStringLiteral("/etc/ppp/peers");
        QString pon = QStringLiteral("/usr/bin/pon");
        QString poff = QStringLiteral("/usr/bin/poff");
        QString netDir = QStringLiteral("/sys/class/net");
    };

    PppDialer();
    explicit PppDialer(Paths paths);

    bool dial(const QString &entry, QString &error) override;
    void hangUp(const QString &entry) override;
    bool isConnected(QString &error) override;
    // The peer files of the peers folder, by name.
    QStringList entries() override;

    // The peer file that the entry names, found without regard to case (the configuration
    // keeps entries lower-cased); an exact match wins. Empty when there is none.
    QString findPeer(const QString &entry) const;

private:
    Paths m_paths;
};

} // namespace platform
