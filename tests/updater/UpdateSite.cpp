/*
 * Builds one client site for an end-to-end update run and watches what the programs do in it.
 * prepare must run first: it starts an FTP test server and a signing key, creates the site
 * database and folder, copies the Rastel program and the public key there, and publishes the two
 * packages and a signed list of the newer version. sendNotice then places an encrypted outgoing
 * row of type 9900 on the server, and start launches the site's Dravik. The observers read the
 * site folder's Rastel.log, saida.txt, the tool's marker file and /proc. stop and the destructor
 * end whatever still runs from the folder.
 */
#include "UpdateSite.h"

#include "UpdaterTestSupport.h"
#include "ciphers/clsEncripta.h"
#include "client/transfer/TransferPackage.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ipc/CloseChannel.h"
#include "support/files/TestFiles.h"
#include "support/ftpserver/FtpTestServer.h"
#include "support/process/ScopedVariable.h"
#include "support/sitedb/SiteDatabase.h"
#include "support/twosites/SiteFolder.h"
#include "updater/core/MainMod.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace ciphers;
using namespace dravik;

namespace testing_support {

namespace {

// The client code and taxpayer number are added to the site database in prepare, and sendNotice
// uses them again as the notice's receiver and contribuinte, so the notice is addressed to this
// site.
const QString kCodigo = QStringLiteral("0034");
const QString kContribuinte = QStringLiteral("501234567");
// The caption under which stop posts its close request through the close channel.
const QString kCaption = QStringLiteral("Dravikactualiza");

bool copyProgram(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite an existing file, so the target is removed first.
    QFile::remove(to);
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The processes of this user that run a program of that folder.
QList<qint64> processesIn(const QString &folder)
{
    QList<qint64> pids;
    // /proc/<pid>/exe names resolved paths, so the folder is canonicalised. The trailing slash
    // stops "/x/site" from matching a program in "/x/site2".
    const QString prefix = QDir(QFileInfo(folder).canonicalFilePath()).path() + u'/';
    for (const QFileInfo &p :
         QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        // Entries such as "self" do not parse as numbers and are skipped.
        const qint64 pid = p.fileName().toLongLong(&isPid);
        // Only this user's processes are kept, and only those whose exe link points into the
        // folder.
        if (isPid && p.ownerId() == ::getuid()
            && QFileInfo(p.filePath() + QStringLiteral("/exe")).symLinkTarget().startsWith(prefix))
            pids.append(pid);
    }
    return pids;
}

// A process's start in seconds since the machine started, from /proc.
double startOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; the start time is field 22.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Splitting after ") " puts field 3 at index 0, so field 22 is at index 19. Fewer than 20
    // fields, or a process whose stat cannot be opened, gives 0.
    if (fields.size() < 20)
        return 0;
    // Clock ticks are divided by ticks per second; for example, 12345 ticks at 100 per second give
    // 123.45.
    return fields.at(19).toDouble() / double(::sysconf(_SC_CLK_TCK));
}

} // namespace

// Only stores its arguments. Nothing is made until prepare.
UpdateSite::UpdateSite(QString programFolder, QString newerFolder, QString installedVersion,
                       QString newerVersion, Surroundings surroundings)
    : m_programFolder(std::move(programFolder))
    , m_newerFolder(std::move(newerFolder))
    , m_installedVersion(std::move(installedVersion))
    , m_newerVersion(std::move(newerVersion))
    , m_surroundings(surroundings)
{
}

UpdateSite::~UpdateSite()
{
    killAll();
}

// Waits after the kill so the first process's state is final. The second pass catches the programs
// it started, which outlive the QProcess. It is skipped when prepare failed before the database
// existed.
void UpdateSite::killAll()
{
    if (m_first.state() != QProcess::NotRunning) {
        m_first.kill();
        m_first.waitForFinished();
    }
    if (!m_site)
        return;
    for (const qint64 pid : processesIn(folder()))
        ::kill(pid_t(pid), SIGKILL);
}

QString UpdateSite::folder() const
{
    return m_folder;
}

bool UpdateSite::prepareSurroundings(QString &error)
{
    m_folder = m_site->folder();
    // The minus one is for the joining slash. For example, a 40-character folder with a wanted
    // length of 60 gets "/" and 19 'p's, giving exactly 60.
    const qsizetype missing = m_surroundings.programFolderLength - m_folder.size() - 1;
    if (missing > 0) {
        // The database stays where it is; the site's settings name its folder.
        m_folder += u'/' + QString(missing, u'p');
        if (!QDir().mkpath(m_folder)
            || !QFile::setPermissions(m_folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            error = QStringLiteral("the long program folder could not be made");
            return false;
        }
    }
    if (!m_surroundings.temporaryFolderTaken)
        return true;
    // Each step must succeed in order. The shared folder becomes sticky and world-writable, and
    // the folder named after this user is made there before any program runs.
    const QByteArray own =
        QFile::encodeName(m_shared.path() + QStringLiteral("/dravik-%1").arg(::getuid()));
    // The administrator may enter any folder: another user's is one it does not own.
    const bool taken = ::chmod(QFile::encodeName(m_shared.path()).constData(), 01777) == 0
        && ::mkdir(own.constData(), 0700) == 0
        && (::getuid() == 0 ? ::chown(own.constData(), 65534, 65534) == 0
                            : ::chmod(own.constData(), 0777) == 0);
    // m_home is used as HOME in environment, so it must exist too.
    if (!taken || !m_home.isValid()) {
        error = QStringLiteral("the taken temporary folder could not be made");
        return false;
    }
    return true;
}

QProcessEnvironment UpdateSite::environment() const
{
    QProcessEnvironment env = programEnvironment();
    if (m_surroundings.temporaryFolderTaken) {
        // When the temporary folder is taken, the runtime folder is dropped, and TMPDIR and HOME
        // point at the prepared folders.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), m_shared.path());
        env.insert(QStringLiteral("HOME"), m_home.path());
    }
    return env;
}

// Each step stops at the first failure with error set. m_server, m_key and m_chave made here are
// used later by publishPackages, sendNotice and start.
bool UpdateSite::prepare(QString &error)
{
    m_server = std::make_unique<FtpTestServer>();
    if (!m_server->isRunning()) {
        error = QStringLiteral("the FTP server did not start: ") + m_server->errorText();
        return false;
    }
    m_key = std::make_unique<SigningKey>();
    if (!m_key->valid()) {
        error = QStringLiteral("the openssl tool could not make a key pair");
        return false;
    }
    // This random key, written in base 36, is given to makeSiteFolder and also encrypts the notice
    // in sendNotice.
    m_chave = QString::number(QRandomGenerator::system()->generate64(), 36);
    try {
        m_site = std::make_unique<SiteDatabase>(true);
        m_site->addClient(kCodigo, kContribuinte);
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
        return false;
    }
    if (!prepareSurroundings(error))
        return false;
    const QDir site(folder());
    const QDir programs(m_programFolder);
    // The server's lixo/plwsend folder is where sendNotice places the notice.
    if (!QDir(m_server->rootPath()).mkpath(QStringLiteral("lixo/plwsend"))
        || !QDir(m_server->rootPath()).mkpath(QStringLiteral("lixo/plwreceive"))
        || !makeSiteFolder(folder(), m_programFolder, *m_server, m_chave,
                           QByteArrayLiteral("<actualizaauto>1</actualizaauto>"))
        || !copyProgram(programs.filePath(QStringLiteral("Rastel")),
                        site.filePath(QStringLiteral("Rastel")))
        || !QFile::copy(m_key->publicKeyPath(),
                        site.filePath(QStringLiteral("actualizacoes.pem")))) {
        error = QStringLiteral("the site's program folder could not be made");
        return false;
    }
    // Only when the folder was lengthened does it differ from the database's folder. The sqlite
    // entry of Config.xml then names the database's folder explicitly. The replacement acts only
    // on the exact text "<server>sqlite:</server>".
    if (folder() != m_site->folder()) {
        const QString config = site.filePath(QStringLiteral("Config.xml"));
        QByteArray text = readFile(config);
        text.replace("<server>sqlite:</server>",
                     "<server>sqlite:" + QFile::encodeName(m_site->folder()) + "</server>");
        writeFile(config, text);
    }
    writeRastelIni(folder(), *m_server, QStringLiteral("actualizacoes.pem"));
    // Publishing comes last, once the site folder exists, because the tool script names a file
    // inside it.
    return publishPackages(error);
}

bool UpdateSite::publishPackages(QString &error)
{
    const QDir downloads(downloadsOf(*m_server));
    // The newer build is read whole into the Dravik package. Without it nothing is published.
    QFile newer(QDir(m_newerFolder).filePath(QStringLiteral("Dravik")));
    if (!newer.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("no newer Dravik in ") + m_newerFolder;
        return false;
    }
    const QString dravikZip = downloads.filePath(QStringLiteral("Dravik.zip"));
    const QString zobrintZip = downloads.filePath(QStringLiteral("Zobrint.zip"));
    QString output;
    // Published as a publisher would: the packages, then the signed list of the new version.
    if (!writePackage(dravikZip, {{QStringLiteral("Dravik"), newer.readAll()}})
        || !writePackage(zobrintZip,
                         {{QStringLiteral("zobrint"),
                           toolScript(QDir(folder()).filePath(QStringLiteral("zobrint.marca")))}})
        || !m_key->publish(downloads.path(), QStringLiteral("Dravik"), m_newerVersion,
                           {dravikZip, zobrintZip}, &output)) {
        error = QStringLiteral("the update could not be published: ") + output;
        return false;
    }
    // The publishing script's output is kept for report.
    m_published = output;
    return true;
}

bool UpdateSite::sendNotice(QString &error)
{
    // The notice as the publisher's site would send it: an outgoing row of type 9900.
    try {
        // The publisher's database is made once and reused for later notices.
        if (!m_publisher)
            m_publisher = std::make_unique<SiteDatabase>(true);
        OutboxRow row;
        row.Emissor = QStringLiteral("0012");
        row.Receptor = kCodigo;
        row.Tipo = QStringLiteral("9900");
        row.Contribuinte = kContribuinte;
        clsEncripta cifra;
        row.Conteudo = cifra.Encripta(0, m_chave, QStringLiteral("Nova versão do Dravik"));
        // The returned row number reads the row back as an outgoing row, from which the transfer
        // package is built.
        const int numero = m_publisher->addOutboxRow(row);
        const std::unique_ptr<ado::Connection> connection = m_publisher->connect();
        ado::Recordset rs;
        rs.Open(QStringLiteral("select * from FicheirosEnviar where NumRegisto=%1").arg(numero),
                *connection);
        const OutgoingRow outgoing = OutgoingRow::Read(rs);
        const std::unique_ptr<TransferPackage> package = TransferPackage::FromOutgoingRow(
            outgoing, TransferPackage::OutgoingContent(outgoing, cifra, m_chave), cifra, m_chave);
        const QString target =
            m_server->pathOf(QStringLiteral("lixo/plwsend/") + package->Name().Name());
        if (!QFile::copy(package->PackagePath(), target)) {
            error = QStringLiteral("the notice could not be placed on the server");
            return false;
        }
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

bool UpdateSite::start(QString &error)
{
    // The same environment that stop uses, so both see the same runtime, temporary and home
    // folders.
    m_first.setProcessEnvironment(environment());
    // A file, not a pipe: the programs it starts outlive this process object.
    m_first.setProcessChannelMode(QProcess::MergedChannels);
    m_first.setStandardOutputFile(QDir(folder()).filePath(QStringLiteral("saida.txt")));
    m_first.start(QDir(folder()).filePath(QStringLiteral("Dravik")), {});
    // This only confirms that Dravik was launched, not that it got anywhere.
    if (!m_first.waitForStarted()) {
        error = QStringLiteral("Dravik did not start: ") + m_first.errorString();
        return false;
    }
    return true;
}

bool UpdateSite::waitForLog(const QString &line, int count, std::chrono::seconds limit) const
{
    // A line counts only when it equals the given text exactly after the timestamp. The limit is
    // turned into milliseconds for waitUntil.
    return waitUntil([&] { return logLines().count(line) >= count; },
                     int(std::chrono::milliseconds(limit).count()));
}

QStringList UpdateSite::logLines() const
{
    QStringList lines;
    const QString text =
        QString::fromUtf8(readFile(QDir(folder()).filePath(QStringLiteral("Rastel.log"))));
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
        lines.append(line.mid(20)); // after "yyyy-MM-dd hh:mm:ss "
    return lines;
}

QStringList UpdateSite::balloons() const
{
    QStringList out;
    // The text after this prefix is what each balloon showed.
    const QString prefix = QStringLiteral("Balão TEVRA: ");
    for (const QString &line : logLines()) {
        if (line.startsWith(prefix))
            out.append(line.mid(prefix.size()));
    }
    return out;
}

bool UpdateSite::firstProgramEndedCleanly() const
{
    // False while the first Dravik still runs, after a crash, or after a nonzero exit.
    return m_first.state() == QProcess::NotRunning && m_first.exitStatus() == QProcess::NormalExit
        && m_first.exitCode() == 0;
}

qint64 UpdateSite::runningProgram() const
{
    // Matches the site's Dravik itself, not Rastel or another program in the same folder.
    const QString program = QDir(QFileInfo(folder()).canonicalFilePath()).filePath("Dravik");
    for (const qint64 pid : processesIn(folder())) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == program)
            return pid;
    }
    return 0;
}

double UpdateSite::toolRanAt() const
{
    const QByteArray marker = readFile(QDir(folder()).filePath(QStringLiteral("zobrint.marca")));
    // The marker reads "zobrint " followed by a number. Anything else gives 0.
    return marker.startsWith("zobrint ") ? marker.mid(8).trimmed().toDouble() : 0;
}

double UpdateSite::runningProgramStartedAt() const
{
    const qint64 pid = runningProgram();
    return pid ? startOf(pid) : 0;
}

bool UpdateSite::programReplaced() const
{
    const QFileInfo installed(QDir(folder()).filePath(QStringLiteral("Dravik")));
    // Replaced means the site's Dravik is executable and byte for byte the newer build.
    return installed.isExecutable()
        && readFile(installed.filePath())
        == readFile(QDir(m_newerFolder).filePath(QStringLiteral("Dravik")));
}

bool UpdateSite::stop()
{
    // Nothing from the folder runs, so there is nothing to close.
    if (!runningProgram())
        return true;
    {
        // Looked for as the programs would, in their surroundings.
        const QProcessEnvironment env = environment();
        const auto valueOf = [&env](const char *name) {
            const QString key = QString::fromLatin1(name);
            return env.contains(key) ? std::optional(env.value(key)) : std::nullopt;
        };
        // The variables are set as the programs see them; nullopt stands for one their environment
        // lacks. This way the close request is posted where the programs listen.
        const ScopedVariable runtime("XDG_RUNTIME_DIR", valueOf("XDG_RUNTIME_DIR"));
        const ScopedVariable temporary("TMPDIR", valueOf("TMPDIR"));
        const ScopedVariable home("HOME", valueOf("HOME"));
        platform::CloseChannel::postClose(kCaption, folder());
    }
    // Waits up to 90 seconds for every Dravik of the folder to end.
    return waitUntil([&] { return runningProgram() == 0; }, 90000);
}

QStringList UpdateSite::report() const
{
    QStringList lines;
    lines << QStringLiteral("Site %1 in %2, installed %3, published %4")
                 .arg(kCodigo, folder(), m_installedVersion, m_newerVersion);
    lines << QStringLiteral("Published with scripts/sign-update:");
    for (const QString &line : m_published.split(u'\n', Qt::SkipEmptyParts))
        lines << QStringLiteral("  ") + line;
    lines << QStringLiteral("Rastel's log:");
    for (const QString &line : logLines())
        lines << QStringLiteral("  ") + line;
    lines << QStringLiteral("First Dravik ended through its close channel: %1")
                 .arg(firstProgramEndedCleanly() ? QStringLiteral("yes") : QStringLiteral("no"));
    lines << QStringLiteral("Dravik replaced by the newer build, executable: %1")
                 .arg(programReplaced() ? QStringLiteral("yes") : QStringLiteral("no"));
    // Both times are printed with two decimals; 0.00 means that time was not found.
    lines << QStringLiteral("Support tool ran at %1, the new Dravik started at %2")
                 .arg(toolRanAt(), 0, 'f', 2)
                 .arg(runningProgramStartedAt(), 0, 'f', 2);
    lines << QStringLiteral("Rastel's balloons:");
    for (const QString &b : balloons())
        lines << QStringLiteral("  ") + b;
    return lines;
}

QString UpdateSite::programOutput() const
{
    // Joins the log lines without their timestamps and the programs' merged output.
    return QStringLiteral("--- Rastel.log ---\n") + logLines().join(u'\n')
        + QStringLiteral("\n--- programs' output ---\n")
        + QString::fromLocal8Bit(readFile(QDir(folder()).filePath(QStringLiteral("saida.txt"))));
}

} // namespace testing_support
