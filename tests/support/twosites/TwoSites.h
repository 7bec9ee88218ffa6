#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

namespace testing_support {

class FtpTestServer;
class SiteDatabase;

// Two sites of the network on this machine, run by the real Dravik programs: site A (code
// 0012) has one pending document with an attachment for site B (code 0034); an FTP server
// on 127.0.0.1 stands in for the central server, its download folder reaching its upload
// folder as the central routing would. Each site is a program folder of its own with the
// program, its site settings and "Config.xml" on an embedded SQLite database; B's tables
// lack the attachment columns and Actividade until its program upgrades them.
class TwoSites
{
public:
    // programFolder holds the built Dravik.
    explicit TwoSites(QString programFolder);
    ~TwoSites();
    TwoSites(const TwoSites &) = delete;
    TwoSites &operator=(const TwoSites &) = delete;

    // The server, the two site folders and A's document. False with the reason in error.
    bool prepare(QString &error);
    // Starts both programs and lets their schedulers run until B's inbox holds the
    // document, a program ends, or the limit passes. False when a program did not start.
    bool run(std::chrono::seconds limit, QString &error);
    // Ends both programs through the close channel of "Dravikactualiza".
    void stop();

    bool arrivedIntact() const;
    // What happened, in a few lines.
    QStringList report() const;
    // The programs' own output, for a failure's diagnosis.
    QString programOutput() const;

    static const QString Texto;

private:
    struct Site
    {
        QString codigo;
        std::unique_ptr<SiteDatabase> db;
        QProcess process;
        QByteArray output;
        int exitCode = -1;
        bool stoppedByCloseChannel = false;
    };

    bool prepareSite(Site &site, QString &error);
    bool start(Site &site, QString &error);
    bool documentArrived() const;

    QString m_programFolder;
    QString m_chave;
    QByteArray m_anexo;
    std::unique_ptr<FtpTestServer> m_server;
    Site m_a;
    Site m_b;
};

} // namespace testing_support
