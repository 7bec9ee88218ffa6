#pragma once

#include "PackageInstaller.h"
#include "PasswordMask.h"
#include "UpdaterSettings.h"
#include "platform/ftp/FtpSession.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>

namespace rastel {

// The updater's work that waits on the network or the disk, on a thread of its own: one
// connection to the update account for the whole run, the update list and its check, the
// size questions, the packages, and the install. Each step is a call made on the worker's
// thread; what happens comes back as signals, in the order of the update account's events.
class UpdaterWorker : public QObject
{
    Q_OBJECT

public:
    // The codes of the error events for a package that differs from the signed list, and for
    // an update list that is not the publisher's or does not name the packages.
    static constexpr int kSizeMismatch = 1100;
    static constexpr int kNotVerified = 1101;
    // The code for a signed list whose version has not the installed version's form.
    static constexpr int kVersionForm = 1102;
    // The code for an update list or signature that passed the size it may have.
    static constexpr int kTooLarge = 1103;

    UpdaterWorker(UpdaterSettings account, QString downloadFolder, PackageInstaller::Setup setup,
                  int endDelaySeconds = 2);
    ~UpdaterWorker() override;

    // From any thread: stops the running transfer.
    void cancel();
    // From any thread: true while a command or transfer runs.
    bool busy() const { return m_busy; }

    // Connects, logs in and enters the update folder.
    void connectAccount();
    // Fetches the update list and its signature, verifies it with the publisher's key, checks
    // it and, with an update, takes each package's size from it.
    void fetchList(const QString &NomePrograma, const QString &VersaoInstalada,
                   const QStringList &packages);
    // Fetches one package and checks it against the signed list.
    void fetchPackage(const QString &name);
    // Installs the fetched packages, waits the end delay and closes the connection.
    void install(const QStringList &packages);
    void closeConnection();

signals:
    void connected();
    // Every reply line of the server.
    void reply(int code, const QString &text);
    void error(int code, const QString &description);
    // The update list has arrived and is being read.
    void checking();
    void listChecked(bool update, const QString &announcement, qint64 totalBytes);
    // Bytes of the current package so far.
    void progress(qint64 bytes);
    void packageReceived(const QString &name, qint64 bytes);
    void cancelled();
    // A balloon that the install shows.
    void balloon(const QString &text, int iconType, int timeout);
    // The connection has closed: the run ends.
    void disconnected();

private:
    QString localPath(const QString &name) const;
    // Fetches the remote file into the download folder under its name, stopped as soon as more
    // than cap bytes have come (nothing is then left under the name). Ok, kTooLarge, or the
    // failed operation's code (a local file's failure is LocalFileError).
    int fetch(const QString &name, qint64 cap);
    // Reports a failed operation as an error event, what failed said first; a connection lost
    // by it also ends the run.
    void failed(int code, const QString &what, bool wasConnected);
    // A text of the server's or the FTP library's with the account's password masked.
    QString masked(QString text) const;
    // What a failed transfer of name means: missing when the server has no such file.
    QString transferFailure(const QString &name, const QString &missing) const;

    UpdaterSettings m_account;
    PasswordMask m_passwordMask;
    QString m_downloadFolder;
    PackageInstaller::Setup m_setup;
    int m_endDelaySeconds;
    platform::FtpSession m_ftp;
    // The packages as the verified list names them.
    QMap<QString, UpdatePackage> m_listed;
    std::atomic<bool> m_busy = false;
    std::atomic<bool> m_cancel = false;
    bool m_inPackage = false;
    qint64 m_lastProgress = -1;
    // Why the last local file of a fetch failed.
    QString m_localFailure;
};

} // namespace rastel
