#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace testing_support {

class FtpTestServer;
class SiteDatabase;
class SigningKey;

// How the machine around an update site is set up.
struct SiteSurroundings
{
    // The site's program folder has a path of at least this many bytes (0: a short one).
    qsizetype programFolderLength = 0;
    // The session gives no runtime folder, and another user has made the user's own folder in
    // the shared temporary folder (TMPDIR, open to all) first. The programs then run with a home
    // folder of their own.
    bool temporaryFolderTaken = false;
};

// One site on this machine that updates itself, run by the real programs: an FTP server on
// 127.0.0.1 stands in for the central server and for the update account; the site's program
// folder holds this build's Dravik and Rastel, with automatic update on; the update account
// publishes a Dravik one revision newer and a support tool, both signed, with the public key
// in the site's settings.
class UpdateSite
{
public:
    using Surroundings = SiteSurroundings;

    // programFolder holds the built programs, newerFolder the newer Dravik.
    UpdateSite(QString programFolder, QString newerFolder, QString installedVersion,
               QString newerVersion, Surroundings surroundings = {});
    // Ends whatever still runs from the site's folder.
    ~UpdateSite();
    UpdateSite(const UpdateSite &) = delete;
    UpdateSite &operator=(const UpdateSite &) = delete;

    // The server, the published update and the site's folder. False with the reason in error.
    bool prepare(QString &error);
    // Starts the site's Dravik.
    bool start(QString &error);
    // Puts an update notice for the site where its Dravik polls.
    bool sendNotice(QString &error);
    // Waits until the updater's log holds that line count times, or the limit passes.
    bool waitForLog(const QString &line, int count, std::chrono::seconds limit) const;
    // Ends the running Dravik through its close channel; true when it ended.
    bool stop();

    QString folder() const;
    // The updater's log lines without their dates, and the balloons among them.
    QStringList logLines() const;
    QStringList balloons() const;
    // The Dravik that this object started has ended, with exit code 0.
    bool firstProgramEndedCleanly() const;
    // The site's running Dravik: its process id, 0 when none runs.
    qint64 runningProgram() const;
    // When the support tool wrote its marker, and when the running Dravik started, in seconds
    // since the machine started (0 when unknown).
    double toolRanAt() const;
    double runningProgramStartedAt() const;
    bool programReplaced() const;
    QStringList report() const;
    QString programOutput() const;

private:
    bool publishPackages(QString &error);
    bool prepareSurroundings(QString &error);
    QProcessEnvironment environment() const;
    void killAll();

    QString m_programFolder;
    QString m_newerFolder;
    QString m_installedVersion;
    QString m_newerVersion;
    Surroundings m_surroundings;
    // The site's program folder, and what the surroundings need: the shared temporary folder
    // and the home folder.
    QString m_folder;
    QTemporaryDir m_shared;
    QTemporaryDir m_home;
    QString m_chave;
    // What the publishing script said.
    QString m_published;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<SiteDatabase> m_site;
    // Where the notices come from: the outbox of the site that publishes updates.
    std::unique_ptr<SiteDatabase> m_publisher;
    std::unique_ptr<SigningKey> m_key;
    QProcess m_first;
};

} // namespace testing_support
