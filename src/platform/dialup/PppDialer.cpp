#include "PppDialer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace platform {

namespace {
constexpr unsigned kIffUp = 0x1; // <linux/if.h>
}

PppDialer::PppDialer()
    : PppDialer(Paths {})
{
}

PppDialer::PppDialer(Paths paths)
    : m_paths(std::move(paths))
{
}

QString PppDialer::findPeer(const QString &entry) const
{
    if (entry.isEmpty())
        return QString();
    // Only names listed in the peers folder are ever passed on, so an entry can never
    // reach another path or an option of pon.
    const QStringList peers = QDir(m_paths.peersDir).entryList(QDir::Files, QDir::Name);
    if (peers.contains(entry))
        return entry;
    for (const QString &peer : peers) {
        if (peer.compare(entry, Qt::CaseInsensitive) == 0)
            return peer;
    }
    return QString();
}

QStringList PppDialer::entries()
{
    return QDir(m_paths.peersDir).entryList(QDir::Files, QDir::Name);
}

bool PppDialer::dial(const QString &entry, QString &error)
{
    const QString peer = findPeer(entry);
    if (peer.isEmpty()) {
        error = QStringLiteral("A ligação Dial-Up \"%1\" não existe em %2")
                    .arg(entry, m_paths.peersDir);
        return false;
    }
    if (!QProcess::startDetached(m_paths.pon, {peer})) {
        error = QStringLiteral("Não foi possível executar %1").arg(m_paths.pon);
        return false;
    }
    return true;
}

void PppDialer::hangUp(const QString &entry)
{
    const QString peer = findPeer(entry);
    if (!peer.isEmpty())
        QProcess::startDetached(m_paths.poff, {peer});
}

bool PppDialer::isConnected(QString &error)
{
    const QDir net(m_paths.netDir);
    if (!net.exists()) {
        error =
            QStringLiteral("Não foi possível ler o estado das ligações em %1").arg(m_paths.netDir);
        return false;
    }
    // pppd creates its pppN interface for the link and raises it once the network
    // protocol is up.
    const QStringList interfaces =
        net.entryList({QStringLiteral("ppp*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : interfaces) {
        QFile flags(net.filePath(name + QStringLiteral("/flags")));
        if (!flags.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const unsigned value = QString::fromLatin1(flags.readAll()).trimmed().toUInt(&ok, 16);
        if (ok && (value & kIffUp))
            return true;
    }
    return false;
}

} // namespace platform
