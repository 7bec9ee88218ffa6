#pragma once

#include "TransferSitesFixture.h"

#include "support/files/TestFiles.h"
#include "support/standalone/StandaloneSteps.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <numeric>

// Two sites (A 0012 sends to B 0034) on a server that logs every command, where the tests
// leave files that are no package, as another site or a broken server may; and what the
// server was asked for and sent, read from its log.
class JunkOnTheServer : public TransferSites
{
protected:
    static inline const QString kContribuinte34 = QStringLiteral("501234567");

    void SetUp() override
    {
        useServer(m_server);
        b.db.addClient("0034", kContribuinte34);
        a.db.addClient("0012", "509999999");
    }

    // Writes a file of this many bytes that is no package into the shared folder.
    void junk(const QString &name, qint64 size, int seed = 1)
    {
        testing_support::writeNoiseFile(caminhoNoServidor(name), size, seed);
    }
    // Moves the file's time an hour on, as a file written anew at a later moment: a listing
    // then tells it changed, whatever its size.
    void changedLater(const QString &name)
    {
        QFile f(caminhoNoServidor(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(f.fileTime(QFileDevice::FileModificationTime).addSecs(3600),
                                  QFileDevice::FileModificationTime));
    }
    static QString junkName(int i)
    {
        return QStringLiteral("E0099R0034T0101N%1.plw").arg(i, 12, 10, QChar(u'0'));
    }

    // The commands of a kind the server received, by the name they gave.
    QHash<QString, qsizetype> commands(const QString &verb) const
    {
        const QString prefix = QStringLiteral("<- ") + verb + u' ';
        QHash<QString, qsizetype> n;
        const QString log = server->logText();
        for (const QStringView line : QStringView(log).split(u'\n')) {
            const qsizetype at = line.indexOf(prefix);
            if (at >= 0)
                ++n[line.mid(at + prefix.size()).toString()];
        }
        return n;
    }
    qsizetype commands(const QString &verb, const QString &name) const
    {
        return commands(verb).value(name);
    }
    static qsizetype total(const QHash<QString, qsizetype> &counts)
    {
        return std::accumulate(counts.cbegin(), counts.cend(), qsizetype(0));
    }
    // How often the server was asked to send the file.
    qsizetype downloads(const QString &name) const
    {
        return commands(QStringLiteral("RETR"), name);
    }
    // The bytes the server sent in its downloads (of the one file, when named).
    qint64 bytesSent(const QString &name = QString()) const
    {
        qint64 sent = 0;
        const QString mark = QStringLiteral(" bytes=");
        const QString file = u'/' + name + QStringLiteral(" completed=");
        const QString log = server->logText();
        for (const QStringView line : QStringView(log).split(u'\n')) {
            if (!line.contains(QStringLiteral("RETR "))
                || !line.contains(QStringLiteral(" completed="))
                || (!name.isEmpty() && !line.contains(file)))
                continue;
            const qsizetype at = line.lastIndexOf(mark);
            if (at >= 0)
                sent += line.mid(at + mark.size()).toLongLong();
        }
        return sent;
    }
    qsizetype stored() const { return b.db.scalar("select count(*) from FicheirosRecebe").toInt(); }
    // A receive cycle of the site started again: a new engine, whose memory of refused files is
    // read from its file.
    void receiveAfterRestart(Site &site)
    {
        dravik::TransferEngine restarted;
        restarted.useFlags(site.flags);
        use(site);
        {
            dravik::CycleContext context(dravik::CycleSettings::FromGlobals());
            restarted.ReceiveFiles(context);
        }
        restarted.CloseFtpSession();
        testing_support::EndCycleCommunicationState();
    }

    testing_support::FtpTestServer m_server {testing_support::FtpTestServer::Mode::Overwrite, true};
    Site a;
    Site b;
};
