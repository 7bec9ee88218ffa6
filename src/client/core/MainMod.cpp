#include "MainMod.h"

#include "ConfigFile.h"
#include "CycleText.h"
#include "LogColour.h"
#include "MainHost.h"
#include "PackageFolders.h"
#include "SiteSettings.h"

#include "database/EmbeddedDatabases.h"
#include "platform/ipc/CloseChannel.h"
#include "platform/ipc/InstanceLock.h"
#include "platform/ipc/WorkFolder.h"
#include "platform/mail/MailJob.h"
#include "platform/net/HostPort.h"
#include "util/EDiv.h"
#include "util/ModDiversos.h"
#include "util/ProgramGlobals.h"

#include "runtime/ProgramName.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <sys/stat.h>

using namespace database;
using namespace util;

namespace dravik {

namespace {

// A step that found the program folder full says so itself.
struct NoRoom : rt::Error
{
    using rt::Error::Error;
};

void writeToStderr(const QString &text)
{
    const QByteArray line = (rt::programName() + QStringLiteral(": ") + text + u'\n').toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

// Whether a user other than the owner (and its group) can read the file: it grants others
// reading, and every folder above it lets others through.
bool readableByOthers(const QString &file)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !(st.st_mode & S_IROTH))
        return false;
    for (QString folder = QFileInfo(file).absolutePath();;) {
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return true;
        folder = parent;
    }
}

// The wait before a start that lacks room tries again. The tests' environment may shorten it
// (DRAVIK_TEST_ROOM_RETRY_MS), so that a full disk is tried without waiting seconds.
std::chrono::milliseconds roomRetry()
{
    bool set = false;
    const int ms = qEnvironmentVariableIntValue("DRAVIK_TEST_ROOM_RETRY_MS", &set);
    if (set && ms > 0)
        return std::chrono::milliseconds(ms);
    return MainMod::kRoomRetry;
}

} // namespace

MainMod::MainMod(MainHost &host)
    : m_host(host)
{
}

MainMod::~MainMod()
{
    CycleText::SetWatchedFolders({});
    removeWorkFolder();
}

MainMod::Started MainMod::Main(const QString &programFile, const QStringList &arguments)
{
    m_starting = true;
    const struct StartingFlag
    {
        bool &starting;
        ~StartingFlag() { starting = false; }
    } startingFlag {m_starting};
    m_waitingForRoom = false;
    m_channelFailureLogged = false;
    m_channelFailure.clear();
    m_startNoticeShown = false;
    createProgramObjects();

    // One running copy per program folder; a refused copy leaves everything as it found it.
    const QString appPath = ProgramFolder(programFile);
    m_lock = std::make_unique<platform::InstanceLock>(rt::programName(), appPath);
    bool otherCopy = false;
    const std::optional<bool> locked = untilRoom(appPath, [this, &otherCopy] {
        if (m_lock->tryLock())
            return true;
        // A lock whose holder is gone is no other copy: it stays only because it could not be
        // taken over, which needs a file written beside it.
        const bool stale = m_lock->heldByOtherCopy() && !m_lock->holderRuns();
        otherCopy = m_lock->heldByOtherCopy() && !stale;
        if (otherCopy)
            return false;
        // No room for the lock file is the only failure worth waiting for.
        if (m_lock->folderLacksRoom())
            throw NoRoom(rt::ErrDeviceIO, stale ? m_lock->staleLockText() : lockFailureMessage());
        // The holder may have ended just now.
        return stale && m_lock->tryLock();
    });
    if (!locked)
        return failedStart(QString());
    if (!*locked) {
        QString message = secondInstanceMessage();
        if (!otherCopy)
            message = m_lock->heldByOtherCopy()
                ? m_lock->staleLockText() + u' ' + lockFailureMessage()
                : lockFailureMessage();
        m_lock.reset();
        m_closeChannel.reset();
        showStartFailure(message);
        releaseProgramObjects();
        return otherCopy ? Started::Refused : Started::Failed;
    }
    // The close message is heard from the first moment this copy owns the folder.
    openCloseChannel(appPath);
    makeWorkFolder(appPath);

    const QString commandLine = arguments.join(QLatin1Char(' '));
    try {
        const std::optional<bool> existed = untilRoom(appPath, [&] {
            const SiteSettings site = SiteSettings::Load(appPath + SiteSettings::fileName());
            setProgramDefaults(appPath, commandLine, site);
            CheckRegionalSettings();
            MakeConfigFilePrivate();
            return ensureConfigFile(appPath);
        });
        if (!existed || m_endRequested)
            return failedStart(QString());
        m_host.LoadMainWindow();
        if (!*existed)
            m_host.ShowConfigWindow();
        watchRoom();
        warnIfSiteDatabaseIsOpenToOthers();
        // The updater cannot end a program it cannot reach: the operator must know at once.
        if (!m_channelFailure.isEmpty())
            m_host.ShowStartNotice(QString(), m_channelFailure);
    } catch (const rt::Error &e) {
        return failedStart(e.description());
    } catch (const std::exception &e) {
        // Anything else (a damaged value that a library could not take) must end in a message
        // rather than abort the program.
        return failedStart(QStringLiteral("O programa não pôde iniciar por um erro inesperado: %1")
                               .arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return failedStart(QStringLiteral("O programa não pôde iniciar por um erro inesperado."));
    }
    // Asked for while the main window loaded: it ends as a running program does, once the
    // event loop runs.
    if (m_endRequested)
        frmActualiza_QueryUnload();
    return Started::Running;
}

bool MainMod::ensureConfigFile(const QString &appPath)
{
    try {
        return EnsureConfigFile();
    } catch (const rt::Error &e) {
        // A file the program can read but not write back (a link into a folder the site's user
        // cannot write, a file made read-only) still holds the operator's settings: the program
        // runs with them, and says why they were not written where the operator looks. A folder
        // without room waits for room, as every step of the start does.
        if (!ConfigFileReadable() || platform::InstanceLock::lacksRoom(appPath))
            throw;
        QString why = e.description();
        if (why.endsWith(u'.'))
            why.chop(1);
        rt::notifier().logLine(QStringLiteral("%1. O programa usa a configuração que o ficheiro "
                                              "tem, e não poderá gravar alterações nela até "
                                              "poder gravar o ficheiro.")
                                   .arg(why),
                               LogColour::kFailure);
        return true;
    }
}

std::optional<bool> MainMod::untilRoom(const QString &appPath, const std::function<bool()> &step)
{
    for (;;) {
        try {
            const bool result = step();
            if (m_waitingForRoom) {
                m_waitingForRoom = false;
                const QString text =
                    QStringLiteral("Há de novo espaço livre na pasta do programa \"%1\": o "
                                   "início continua.")
                        .arg(appPath);
                rt::notifier().logLine(text, 0);
                writeToStderr(text);
            }
            return result;
        } catch (const rt::Error &e) {
            // Anything but a full program folder is the start's failure, as it was.
            const bool full = dynamic_cast<const NoRoom *>(&e) != nullptr
                || platform::InstanceLock::lacksRoom(appPath);
            if (!full)
                throw;
            if (!waitForRoom(appPath, e.description()))
                return std::nullopt;
        }
    }
}

bool MainMod::waitForRoom(const QString &appPath, const QString &why)
{
    if (!m_waitingForRoom) {
        m_waitingForRoom = true;
        const QString text =
            QStringLiteral("%1\nNão há espaço livre na pasta do programa \"%2\": o início é "
                           "tentado de novo a cada %3 segundos, até haver espaço.")
                .arg(why, appPath, QString::number(kRoomRetry.count()));
        rt::notifier().logLine(text, LogColour::kFailure);
        writeToStderr(text);
        // No window shows yet: without its icon the program would seem not to have started.
        m_startNoticeShown = true;
        m_host.ShowStartNotice(
            QStringLiteral("%1: não há espaço livre na pasta do programa \"%2\"; o início espera "
                           "até haver espaço.")
                .arg(rt::programName(), appPath),
            text);
    }
    // Nobody may be there to answer a message: the updater's close message and the system's
    // end must still reach the program while it waits.
    openCloseChannel(appPath);
    QEventLoop wait;
    m_roomWait = &wait;
    QTimer::singleShot(roomRetry(), &wait, &QEventLoop::quit);
    if (!m_endRequested)
        wait.exec();
    m_roomWait = nullptr;
    return !m_endRequested;
}

MainMod::Started MainMod::failedStart(const QString &message)
{
    // A message of its own only when no end was asked for meanwhile.
    if (!m_endRequested)
        showStartFailure(message);
    if (m_startNoticeShown)
        m_host.RemoveTrayIcon();
    m_closeChannel.reset();
    removeWorkFolder();
    m_lock.reset();
    releaseProgramObjects();
    return m_endRequested ? Started::Ended : Started::Failed;
}

void MainMod::showStartFailure(const QString &message)
{
    // Whatever started the program (a session, the updater) may keep what it writes there.
    writeToStderr(message);
    rt::notifier().messageBox(message, rt::applicationTitle(), rt::mb::OkOnly | rt::mb::Critical);
}

QString MainMod::lockFailureMessage() const
{
    return m_lock->failureText();
}

QString MainMod::workFolder() const
{
    return m_workFolder && m_workFolder->isValid() ? m_workFolder->path() : QString();
}

void MainMod::makeWorkFolder(const QString &appPath)
{
    // Under the instance lock no other run of this folder makes or removes one meanwhile.
    const QString temporary = QDir::tempPath();
    platform::WorkFolder::RemoveLeftovers(rt::programName(), appPath, temporary);
    m_workFolder = std::make_unique<platform::WorkFolder>(rt::programName(), appPath, temporary);
    // Without it every package makes a folder of its own.
    PackageFolders::SetWorkFolder(workFolder());
    platform::MailJob::SetWorkFolder(workFolder());
}

void MainMod::removeWorkFolder()
{
    if (!m_workFolder)
        return;
    PackageFolders::SetWorkFolder(QString());
    platform::MailJob::SetWorkFolder(QString());
    m_workFolder.reset();
}

void MainMod::RequestEnd()
{
    if (!m_starting) {
        frmActualiza_QueryUnload();
        return;
    }
    m_endRequested = true;
    if (m_roomWait)
        m_roomWait->quit();
    m_host.CloseStartMessages();
}

void MainMod::GiveBackBeforeLeaving()
{
    m_closeChannel.reset();
    removeWorkFolder();
    m_lock.reset();
}

void MainMod::EndApplication()
{
    releaseAndEnd();
}

void MainMod::frmActualiza_QueryUnload()
{
    m_host.RemoveTrayIcon();
    releaseAndEnd();
}

void MainMod::releaseAndEnd()
{
    // One end at a time: a second close while the first waits for the cycle changes nothing.
    if (m_ending)
        return;
    m_ending = true;
    m_host.BeforeRelease([this] {
        releaseProgramObjects();
        m_host.EndProcess();
    });
}

bool MainMod::HasOption(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.startsWith(u'-'))
            return true;
    }
    return false;
}

bool MainMod::AsksForHelp(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")
            || argument == QLatin1String("-?"))
            return true;
    }
    return false;
}

QString MainMod::Usage()
{
    return QStringLiteral("Utilização: ") + rt::programName()
        + QStringLiteral(" [servidor[:porta]]\n"
                         "\n"
                         "  servidor[:porta]  o servidor FTP central a usar em vez do indicado em "
                         "FtpHost no\n"
                         "                    ficheiro ")
        + SiteSettings::fileName() + QStringLiteral(" da pasta do programa.\n");
}

QString MainMod::ProgramFolder(const QString &programFile)
{
    QString folder = QFileInfo(programFile).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString MainMod::FtpHostFor(const QString &commandLine, const QString &defaultHost)
{
    const QString trimmed = rt::trim(commandLine);
    const QString host = trimmed.isEmpty() ? defaultHost : trimmed;
    // The host goes into the FTP session's address: nothing that could add a user, path or
    // scheme to it.
    const bool valid = platform::HostPort::parse(host).has_value();
    if (!valid)
        throw rt::Error(rt::ErrInvalidCall,
                        QStringLiteral("O servidor FTP \"%1\" não é válido: indique \"servidor\" "
                                       "ou \"servidor:porta\".")
                            .arg(host));
    return host;
}

void MainMod::createProgramObjects()
{
    ProgramGlobals &g = globals();
    g.GlobalEDiv = std::make_unique<EDiv>();
    g.GlobalCSql = m_host.CreateCSql();
}

void MainMod::releaseProgramObjects()
{
    ProgramGlobals &g = globals();
    g.GlobalEDiv.reset();
    if (g.GlobalCSql) {
        g.GlobalCSql = nullptr;
        m_host.ReleaseCSql();
    }
}

void MainMod::setProgramDefaults(const QString &appPath, const QString &commandLine,
                                 const SiteSettings &site)
{
    ProgramGlobals &g = globals();
    g.SqlDatabase = QStringLiteral("Parlow");
    g.SqlSegurancaIntegrada = false;
    g.VerdadeiroListView = true;
    g.ChaveCifra = site.ChaveCifra;
    g.AccessSuperUsers = site.AccessSuperUsers;
    g.TimeServer = site.TimeServer;
    g.AppPath = appPath;
    // The main window's load replaces these from "Config.xml" before any connection.
    g.SqlLogin.clear();
    g.SqlPassword.clear();
    g.SqlServer.clear();
    g.FtpHost = FtpHostFor(commandLine, site.FtpHost);
    g.FtpUser = site.FtpUser;
    g.FtpPassword = site.FtpPassword;
    g.FtpPastaEnvio = QStringLiteral("lixo/plwreceive");
    g.FtpPastaRecepcao = QStringLiteral("lixo/plwsend");
}

void MainMod::watchRoom()
{
    const ProgramGlobals &g = globals();
    QStringList folders;
    if (EmbeddedDatabases::isEmbedded(g.SqlServer)) {
        try {
            folders
                << QFileInfo(EmbeddedDatabases::fileOf(g.SqlServer, g.SqlDatabase)).absolutePath();
        } catch (const rt::Error &) {
            // No file can have that name: its connection says so.
        }
    }
    folders << QDir::cleanPath(g.AppPath) << workFolder();
    CycleText::SetWatchedFolders(folders);
}

void MainMod::warnIfSiteDatabaseIsOpenToOthers()
{
    const ProgramGlobals &g = globals();
    if (!EmbeddedDatabases::isEmbedded(g.SqlServer))
        return;
    const QString database = EmbeddedDatabases::existingFileOf(g.SqlServer, g.SqlDatabase);
    if (database.isEmpty())
        return;
    QStringList open;
    for (const QString &file :
         {database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm")}) {
        if (readableByOthers(file))
            open << QStringLiteral("\"%1\"").arg(file);
    }
    if (open.isEmpty())
        return;
    const QString text =
        QStringLiteral("A base de dados do posto pode ser lida por outros utilizadores desta "
                       "máquina: %1. Guarda os documentos recebidos e enviados e os seus anexos; "
                       "torne-a só do utilizador do programa (por exemplo, \"chmod 600\" nesses "
                       "ficheiros, ou \"chmod 700\" na sua pasta).")
            .arg(open.join(QStringLiteral(", ")));
    rt::notifier().logLine(text, LogColour::kFailure);
    writeToStderr(text);
}

void MainMod::openCloseChannel(const QString &appPath)
{
    if (!m_closeChannel)
        m_closeChannel = std::make_unique<platform::CloseChannel>(actualizaCaption(), appPath,
                                                                  [this] { RequestEnd(); });
    // Tried again while a start waits for room; said once.
    if (m_closeChannel->listen() || m_channelFailureLogged)
        return;
    m_channelFailureLogged = true;
    const QString text =
        QStringLiteral("Não foi possível abrir o canal de fecho de \"%1\": %2. O actualizador "
                       "não conseguirá terminar o programa para o actualizar.")
            .arg(actualizaCaption(), m_closeChannel->errorString());
    rt::notifier().logLine(text, LogColour::kFailure);
    writeToStderr(text);
    m_channelFailure = text;
}

} // namespace dravik
