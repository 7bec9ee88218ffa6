#pragma once

#include "updater/core/CBalloonToolTipNotify.h"
#include "updater/core/UpdaterSettings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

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

// One "aplicacoes" entry of an update list; an attribute left null is not written.
struct ListEntry
{
    QString filename;
    QString filever;
    QString filedate = QStringLiteral("2006-12-07");
    QString filetime = QStringLiteral("10:30");
    QString descricao = QStringLiteral("Cliente de transferências");
    QString filesize = QStringLiteral("1000");
};
QByteArray updateListXml(const QList<ListEntry> &entries);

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
    // Runs the signing script on the packages; false with its output when it fails.
    bool sign(const QStringList &packages, QString *output = nullptr) const;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// A copy of the system's sleep program under another name: a process whose own executable
// carries that name, which ignores every close message.
bool copySleepProgram(const QString &path);

// A zip of the given files (name and content), written by the project's zip layer.
bool writePackage(const QString &zipPath, const QList<std::pair<QString, QByteArray>> &files);

// A shell script that appends "zobrint <seconds since boot>" to a marker file and sleeps a
// second, as the support tool.
QByteArray toolScript(const QString &markerPath);

} // namespace testing_support
