/*
 * Runs an FTP server script in a child process for tests and steers it. start() launches it with
 * its output in a log file, reads the chosen port from the log's start line, and confirms that the
 * server greets a connection. Faults, scripted answers, held renames and trickled transfers are
 * all requested by writing files into the work folder passed with --control, each replaced whole
 * through QSaveFile. Signals pause, resume or kill the process, and ensureRunning() starts it
 * again on the port it had.
 */
#include "support/ftpserver/FtpTestServer.h"

#include "support/process/ServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>
#include <QThread>
#include <csignal>

namespace testing_support {

namespace {

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    // Bytes from the system generator, written as hex: 12 bytes give a password of 24 characters.
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toHex());
}

} // namespace

FtpTestServer::FtpTestServer(Mode mode, bool logCommands, int replyDelayMs, int commandDelayMs)
    : m_mode(mode)
    , m_logCommands(logCommands)
    , m_replyDelayMs(replyDelayMs)
    , m_commandDelayMs(commandDelayMs)
    , m_user(QStringLiteral("dravik"))
    , m_password(randomHex(12))
{
    // When the start fails, m_error says why and the port stays 0, so isRunning() is false.
    start();
}

FtpTestServer::~FtpTestServer()
{
    // m_process is null when the temporary folders could not be made.
    if (!m_process)
        return;
    // Continued first: a process frozen by SIGSTOP handles no other signal until SIGCONT.
    if (m_paused)
        resume();
    stopProcess(*m_process);
}

const char *FtpTestServer::modeName(Mode mode)
{
    // Overwrite, and any value not named in the switch, fall through to "overwrite".
    switch (mode) {
    case Mode::Strict:
        return "strict";
    case Mode::AutoRename:
        return "autorename";
    case Mode::Overwrite:
        break;
    }
    return "overwrite";
}

bool FtpTestServer::isRunning() const
{
    // The port is 0 until the start line has been read, so a running process is not enough.
    return m_process && m_process->state() == QProcess::Running && m_port != 0;
}

QString FtpTestServer::hostPort() const
{
    return host() + u':' + QString::number(m_port);
}

QString FtpTestServer::pathOf(const QString &relative) const
{
    return m_root.filePath(relative);
}

QString FtpTestServer::logPath() const
{
    return m_work.filePath(QStringLiteral("ftpserver.log"));
}

QString FtpTestServer::logText() const
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void FtpTestServer::holdRenameTo(const QString &pattern)
{
    // Written whole, so the server never reads half a pattern.
    QSaveFile file(m_work.filePath(QStringLiteral("hold-rename")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(pattern.toUtf8());
        file.commit();
    }
}

QString FtpTestServer::heldRename() const
{
    QFile file(m_work.filePath(QStringLiteral("rename-held")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void FtpTestServer::releaseRename()
{
    QFile::remove(m_work.filePath(QStringLiteral("hold-rename")));
    QFile::remove(m_work.filePath(QStringLiteral("rename-held")));
}

void FtpTestServer::trickle(const QString &command, const QString &pattern, int bytesPerSecond)
{
    QSaveFile file(m_work.filePath(QStringLiteral("trickle")));
    if (!file.open(QIODevice::WriteOnly))
        return;
    // A rate of 0 or less commits an empty file, which ends the trickling.
    if (bytesPerSecond > 0)
        file.write(QStringLiteral("%1 %2 %3")
                       .arg(QString::number(bytesPerSecond), command, pattern)
                       .toUtf8());
    file.commit();
}

void FtpTestServer::startFaults(quint32 seed, double rate, const QStringList &commands,
                                const QStringList &kinds)
{
    // The line is "seed rate [commands [kinds]]"; when only kinds are given, commands become "*"
    // so that the kinds stay the fourth field: seed 7, rate 0.1, kinds {drop} gives "7 0.1 *
    // drop".
    QStringList fields {QString::number(seed), QString::number(rate)};
    if (!commands.isEmpty() || !kinds.isEmpty())
        fields.append(commands.isEmpty() ? QStringLiteral("*") : commands.join(u','));
    if (!kinds.isEmpty())
        fields.append(kinds.join(u','));
    QSaveFile file(m_work.filePath(QStringLiteral("faults")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(fields.join(u' ').toUtf8());
        file.commit();
    }
}

void FtpTestServer::answer(const QString &command, const QString &pattern, Answer how,
                           const QString &reply)
{
    // Indexed by the enum's value, so this order must follow Answer's: NotDone, Done, DoneAfter.
    const char *const ways[] = {"not-done", "done", "done-after"};
    // m_answers holds every line in force, and each call rewrites the whole file with all of them.
    m_answers.append(
        QStringLiteral("%1 %2 %3 %4").arg(command, pattern, QLatin1String(ways[int(how)]), reply));
    // Written whole, so the server never reads half a line.
    QSaveFile file(m_work.filePath(QStringLiteral("answers")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(m_answers.join(u'\n').toUtf8());
        file.commit();
    }
}

void FtpTestServer::stopAnswering()
{
    m_answers.clear();
    QFile::remove(m_work.filePath(QStringLiteral("answers")));
}

void FtpTestServer::stopFaults()
{
    QFile::remove(m_work.filePath(QStringLiteral("faults")));
}

void FtpTestServer::failOnce(const QString &kind, const QString &command, const QString &pattern)
{
    QSaveFile file(m_work.filePath(QStringLiteral("fault-once")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write((kind + u' ' + command + u' ' + pattern).toUtf8());
        file.commit();
    }
}

QStringList FtpTestServer::faultsDone() const
{
    QFile file(m_work.filePath(QStringLiteral("faults-done")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One "KIND CMD NAME" line per fault, empty lines dropped; no file means no faults so far.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool FtpTestServer::ensureRunning()
{
    // The process's state is learnt late: the server's greeting tells whether it is there.
    if (isRunning() && answers())
        return true;
    // The port is kept before it is reset, so the restarted server binds the same one that clients
    // set up with hostPort() still use.
    const quint16 port = m_port;
    // A process that is ending gets up to 3 s to finish; one that does not is killed.
    if (m_process && !m_process->waitForFinished(3000))
        kill();
    m_paused = false;
    m_port = 0;
    start(port);
    return isRunning();
}

bool FtpTestServer::answers() const
{
    QTcpSocket socket;
    socket.connectToHost(host(), m_port);
    // True only when the server connects within 5 s and its first reply begins with the 220
    // greeting.
    return socket.waitForConnected(5000) && socket.waitForReadyRead(5000)
        && socket.readAll().startsWith("220");
}

void FtpTestServer::kill()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    signal(SIGKILL);
    // Waits for the process to end before a restart; a killed process is no longer frozen, so the
    // paused flag is cleared.
    m_process->waitForFinished(3000);
    m_paused = false;
}

void FtpTestServer::pause()
{
    signal(SIGSTOP);
    m_paused = true;
}

void FtpTestServer::resume()
{
    signal(SIGCONT);
    m_paused = false;
}

void FtpTestServer::signal(int number)
{
    // The process id is 0 when no process runs, and kill() with pid 0 would signal the whole
    // process group.
    if (m_process && m_process->processId() > 0)
        ::kill(pid_t(m_process->processId()), number);
}

void FtpTestServer::start(quint16 port)
{
    // A QTemporaryDir is invalid when the folder could not be created.
    if (!m_root.isValid() || !m_work.isValid()) {
        m_error = QStringLiteral("cannot make a temporary folder");
        return;
    }
    m_process = std::make_unique<QProcess>();
    // A file rather than a pipe, so a busy server never blocks on a full pipe.
    m_process->setStandardOutputFile(logPath());
    // Both streams go to one file, so the start line and any errors appear together in the log.
    m_process->setStandardErrorFile(logPath());
    // Port 0: the system picks a free one, and the server's start line names it.
    QStringList arguments {QStringLiteral(DRAVIK_FTP_SERVER_SCRIPT),
                           QStringLiteral("-i"),
                           host(),
                           QStringLiteral("-p"),
                           QString::number(port),
                           QStringLiteral("-d"),
                           m_root.path(),
                           QStringLiteral("-u"),
                           m_user,
                           QStringLiteral("-P"),
                           m_password,
                           QStringLiteral("--mode"),
                           QString::fromLatin1(modeName(m_mode))};
    // The held renames are asked for through files beside the log.
    arguments << QStringLiteral("--control") << m_work.path();
    if (m_logCommands)
        arguments.append(QStringLiteral("--log-commands"));
    if (m_replyDelayMs > 0)
        arguments << QStringLiteral("--reply-delay") << QString::number(m_replyDelayMs);
    if (m_commandDelayMs > 0)
        arguments << QStringLiteral("--command-delay") << QString::number(m_commandDelayMs);
    // startPython fills m_error when the interpreter cannot be started.
    if (!startPython(*m_process, arguments, &m_error))
        return;

    // Compiled once; the capture is the port that the system picked.
    static const QRegularExpression started(
        QStringLiteral(">>> starting FTP server on [^ ]+:(\\d+)"));
    const QDeadlineTimer deadline(15000);
    QString log;
    // Polls every 20 ms for up to 15 s, and stops early if the process exits; the last log read
    // goes into the error text.
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        log = logText();
        const QRegularExpressionMatch match = started.match(log);
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            break;
        }
        QThread::msleep(20);
    }
    if (m_port == 0) {
        m_error = QStringLiteral("the FTP server did not start:\n") + log;
        return;
    }

    // It listens once it has logged its start; the greeting shows that it also answers.
    if (!answers()) {
        // The port is reset so that isRunning() reports the failure.
        m_error = QStringLiteral("the FTP server does not answer on port %1").arg(m_port);
        m_port = 0;
    }
}

} // namespace testing_support
