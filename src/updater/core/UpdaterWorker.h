#pragma once

#include "platform/ftp/FtpSession.h"
#include "updater/core/PackageInstaller.h"
#include "updater/core/UpdaterSettings.h"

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
    // The code of the error event for a package whose received length differs from the
    // listed one.
    static constexpr int kSizeMismatch = 1100;

    UpdaterWorker(UpdaterSettings account, QString downloadFolder, PackageInstaller::Setup setup,
                  int endDelaySeconds = 2);
    ~UpdaterWorker() override;

    // From any thread: stops the running transfer.
    void cancel();
    // From any thread: true while a command or transfer runs.
    bool busy() const { return m_busy; }

    // Connects, logs in and enters the update folder.
    void connectAccount();
    // Fetches the update list, checks it and, with an update, asks the size of each package.
    void fetchList(const QString &NomePrograma, const QString &VersaoInstalada,
                   const QStringList &packages);
    // Fetches one package (and its signature when packages are verified).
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
    // Reports a failed operation as an error event; a connection lost by it also ends the run.
    void failed(int code, bool wasConnected);
    bool fetchSignature(const QString &name);

    UpdaterSettings m_account;
    QString m_downloadFolder;
    PackageInstaller::Setup m_setup;
    int m_endDelaySeconds;
    platform::FtpSession m_ftp;
    QMap<QString, qint64> m_sizes;
    std::atomic<bool> m_busy = false;
    std::atomic<bool> m_cancel = false;
    bool m_inPackage = false;
    qint64 m_lastProgress = -1;
};

} // namespace rastel
