#pragma once

#include "updater/core/CBalloonToolTipNotify.h"
#include "updater/core/UpdateList.h"
#include "updater/core/UpdaterSettings.h"

#include "platform/ipc/CloseChannel.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace testing_support {

class FtpTestServer;

// Lets events run until the condition holds or the limit passes; the condition's last answer.
template<typename Condition> bool waitUntil(Condition condition, int limitMs = 30000)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Lets the worker thread that the object owns (a QThread child) do everything asked of it so far,
// and lets its answers arrive: what has not happened by then was never started. False when there
// is no such thread or it stays busy past the limit.
bool settleWorker(const QObject &owner, int limitMs = 30000);

// Records what the updater asks of its notification icon; click() and clickBalloon() play
// the user's clicks.
class RecordingBalloon final : public rastel::CBalloonToolTipNotify
{
    Q_OBJECT

public:
    struct Balloon
    {
        QString text;
        QString title;
        std::int32_t iconType;
        int timeoutMs;
    };

    QList<Balloon> balloons;
    int adds = 0;
    int removes = 0;
    int modifies = 0;
    bool shown = false;

    QStringList texts() const;
    void click() { emit Click(); }
    void clickBalloon() { emit BalloonClick(); }

protected:
    void addIcon() override;
    void removeIcon() override;
    void modifyIcon() override { ++modifies; }
    void showBalloon(const QString &text, const QString &title, std::int32_t iconType,
                     int timeoutMs) override;
};

// One "aplicacoes" entry of an update list with its packages; an attribute left null is not
// written.
struct ListEntry
{
    QString filename;
    QString filever;
    QList<rastel::UpdatePackage> pacotes = {};
    QString filedate = QStringLiteral("2006-12-07");
    QString filetime = QStringLiteral("10:30");
    QString descricao = QStringLiteral("Cliente de transferências");
    QString filesize = QStringLiteral("1000");
};
QByteArray updateListXml(const QList<ListEntry> &entries);
// A package as a list binds the file at path: its name, size and SHA-256.
rastel::UpdatePackage listedPackage(const QString &path);
// The same for each file of a folder, by name.
QList<rastel::UpdatePackage> listedPackages(const QString &folder, const QStringList &names);

// The update account on the FTP test server: its "downloads" folder, and the settings that
// reach it.
rastel::UpdaterSettings accountOf(const FtpTestServer &server);
QString downloadsOf(const FtpTestServer &server);
// Writes a settings file that reaches the server (mode 0600); publicKeyFile may be empty.
void writeRastelIni(const QString &programFolder, const FtpTestServer &server,
                    const QString &publicKeyFile = QString());

// An Ed25519 key pair made by the openssl tool, and the signing script of the source tree.
class SigningKey
{
public:
    SigningKey();
    bool valid() const { return m_valid; }
    QString privateKeyPath() const { return m_dir.filePath(QStringLiteral("private.pem")); }
    QString publicKeyPath() const { return m_dir.filePath(QStringLiteral("public.pem")); }
    QByteArray publicKeyPem() const;
    // Signs the file into signaturePath (path + ".sig" when empty) with the openssl tool.
    bool signFile(const QString &path, const QString &signaturePath = QString()) const;
    // Writes the update list of the entries into folder and signs it.
    bool publishList(const QString &folder, const QList<ListEntry> &entries) const;
    // Runs the publishing script: a signed list of the program's version with the packages,
    // in folder. False with its output when it fails.
    bool publish(const QString &folder, const QString &program, const QString &version,
                 const QStringList &packages, QString *output = nullptr) const;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// Every file and folder below a folder with its content ("<pasta>" for a folder), so that
// "nothing changed" can be checked whole.
QMap<QString, QByteArray> snapshot(const QString &root);

// A copy of the system's sleep program under another name: a process whose own executable
// carries that name, which ignores every close message.
bool copySleepProgram(const QString &path);

// A zip of the given files (name and content), written by the project's zip layer.
bool writePackage(const QString &zipPath, const QList<std::pair<QString, QByteArray>> &files);

// The script of a program that records its start (RecordingProgram), as a package would carry
// it; a comment may follow, to tell two versions apart.
QByteArray recordingScript(const QByteArray &comment = QByteArray());

// A shell script, as the support tool, that runs a fifth of a second and then appends
// "zobrint <seconds since boot>" to a marker file: a program started before that time was not
// made to wait for the tool.
QByteArray toolScript(const QString &markerPath);

// The caption through which the updater closes the program.
inline const QString kProgramCaption = QStringLiteral("Dravikactualiza");

// A program of the install folder that is running: a copy of sleep under its name, and the
// close channel of its window answered by the test's thread.
class ClosableProgram
{
public:
    struct Behaviour
    {
        // Its window takes close messages.
        bool listens = true;
        // It ends when asked to close, after this delay; never when negative.
        int closeDelayMs = 0;
        // It ends by itself after this many seconds.
        int lifeSeconds = 60;
    };

    ClosableProgram(const QString &folder, bool obeysClose)
        : ClosableProgram(folder, Behaviour {true, obeysClose ? 0 : -1})
    {
    }
    ClosableProgram(const QString &folder, Behaviour behaviour)
        : m_channel(kProgramCaption, folder, [this, behaviour] {
            ++closes;
            if (behaviour.closeDelayMs == 0)
                m_process.kill();
            else if (behaviour.closeDelayMs > 0)
                QTimer::singleShot(behaviour.closeDelayMs, &m_process,
                                   [this] { m_process.kill(); });
        })
    {
        const QString program = QDir(folder).filePath("Dravik");
        if (copySleepProgram(program))
            m_process.start(program, {QString::number(behaviour.lifeSeconds)});
        m_process.waitForStarted();
        if (behaviour.listens)
            m_channel.listen();
    }
    ~ClosableProgram()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // An end the event loop has not yet heard of counts: the installer may have seen it first.
    bool running()
    {
        return m_process.state() == QProcess::Running && !m_process.waitForFinished(0);
    }
    int closes = 0;

private:
    QProcess m_process;
    platform::CloseChannel m_channel;
};

} // namespace testing_support
