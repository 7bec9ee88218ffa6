// The transfer engine's send and receive cycles (TransferEngine alone, no window) against lftp
// doing the same FTP commands on the same files, against a local pyftpdlib server. Run by hand:
//   transfer_cycle_bench [--sizes 100,1000] [--rounds 3] [--inbox] [--attachments] [--distant]
//                        [--delay MS] [--memory] [--only commands|memory|listing]
// Prints one table: the median of the rounds for each measure. With --delay the server carries
// out each command MS ms late, as over a line with that round trip, and the table gives beside
// the times the commands each side sent per document. --only listing measures the memory and
// time of a listing of 300 MiB, as a server without bounds may send one.

#include "ciphers/clsEncripta.h"
#include "client/core/AbrirBaseDados.h"
#include "client/core/CommunicationState.h"
#include "client/core/CycleContext.h"
#include "client/core/SchedulerFlags.h"
#include "client/core/SchemaUpgrade.h"
#include "client/transfer/TransferEngine.h"
#include "client/transfer/TransferLimits.h"
#include "client/transfer/TransferPackage.h"
#include "database/CSql.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ftp/FtpSession.h"
#include "platform/process/Allocator.h"
#include "support/TestDoubles.h"
#include "support/ftpserver/FtpTestServer.h"
#include "support/program/ProgramState.h"
#include "support/rawserver/RawReplyServer.h"
#include "support/sitedb/SiteDatabase.h"
#include "util/BoundCommand.h"
#include "util/ProgramGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace database;

using namespace util;

using namespace ciphers;
using namespace dravik;

namespace {

using testing_support::FtpTestServer;
using testing_support::OutboxRow;
using testing_support::SiteDatabase;

constexpr const char *kCipherKey = "chave-da-rede-de-medida";
const QString kSender = QStringLiteral("0012");
const QString kReceiver = QStringLiteral("0034");
const QString kReceiverTaxpayer = QStringLiteral("501234567");
const QString kDocumentType = QStringLiteral("0101");
constexpr int kTextSize = 2048;
constexpr int kInboxRows = 20000;
constexpr int kInboxDocuments = 1000;
constexpr int kAttachmentDocuments = 200;
constexpr int kAttachmentSizes[] = {200 * 1024, 2 * 1024 * 1024};
// A distant site: every reply of its server comes this long after the command.
constexpr int kDistantReplyDelayMs = 20;
constexpr int kDistantDocuments = 50;
// Documents of the scenario whose server takes a given time per command (--delay).
constexpr int kDelayedDocuments = 150;
constexpr int kCommandDocuments = 100;
// A 20 MiB attachment, less the room its package adds: neither cycle takes a package over
// TransferLimits::kMaximumSize.
constexpr int kMemoryAttachmentSize = 20 * 1024 * 1024 - 4096;
// Long enough for the server to finish the last session and the disk to settle, short
// enough to keep a run of all scenarios within minutes.
constexpr int kDrainMs = 2000;

// What the engine logs and shows; its log lines (failures, notices) go with a failure.
testing_support::RecordingNotifier engineNotifier;

QString engineLog()
{
    return engineNotifier.log.join(u'\n');
}

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "transfer_cycle_bench: %s\nengine log:\n%s\n", qPrintable(why),
                 qPrintable(engineLog()));
    std::exit(1);
}

quint32 nextRandom(quint32 &x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// A document text of about kTextSize characters, different for each index; its first four
// characters are the header field the receivers read.
QString documentText(int index)
{
    quint32 x = 2463534242u + quint32(index);
    QString text = kSender + QStringLiteral("Factura %1\r\n").arg(index);
    while (text.size() < kTextSize)
        text += QStringLiteral("Artigo %1;Quantidade %2;Preço %3,%4 €\r\n")
                    .arg(nextRandom(x) % 100000)
                    .arg(nextRandom(x) % 1000)
                    .arg(nextRandom(x) % 10000)
                    .arg(nextRandom(x) % 100, 2, 10, QChar(u'0'));
    return text.left(kTextSize);
}

// Bytes that do not compress, so a package keeps the attachment's size.
QByteArray randomBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 88172645u + quint32(seed);
    for (char &b : bytes)
        b = char(nextRandom(x) & 0xFF);
    return bytes;
}

// One site: its SQLite database, with the table the cycles record failures in, and engine.
struct Site
{
    Site()
        : db(true)
    {
        if (!db.exec(QStringLiteral(
                "create table Actividade (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                "Erro_Comunicacao smallint null, Erro_Comunicacao_Descricao varchar (50) null)")))
            fail(QStringLiteral("cannot create the Actividade table"));
        engine.useFlags(flags);
    }
    SiteDatabase db;
    SchedulerFlags flags;
    TransferEngine engine;
};

// Sites A (sender, 0012) and B (receiver, 0034) on one server folder.
struct SitePair
{
    SitePair()
    {
        a.db.addClient(kSender, QStringLiteral("509999999"));
        b.db.addClient(kReceiver, kReceiverTaxpayer);
        // As Dravik does when it starts: the inbox's index comes with the upgrade.
        for (const Site *site : {&a, &b}) {
            site->db.use();
            CycleContext context(CycleSettings::FromGlobals());
            UpgradeDatabaseSchema(context);
        }
    }
    Site a;
    Site b;
};

void addDocuments(Site &site, int count, int attachmentSize)
{
    clsEncripta cipher;
    for (int i = 0; i < count; ++i) {
        OutboxRow row;
        row.Emissor = kSender;
        row.Receptor = kReceiver;
        row.Tipo = kDocumentType;
        row.Contribuinte = kReceiverTaxpayer;
        row.Conteudo = cipher.Encripta(0, QString::fromLatin1(kCipherKey), documentText(i));
        if (attachmentSize > 0) {
            row.NomeFicheiro1 = QStringLiteral("anexo%1.pdf").arg(i);
            row.Anexo1 = randomBytes(attachmentSize, i);
        }
        site.db.addOutboxRow(row);
    }
}

// Rows already received from another sender, as an inbox in use holds them.
void fillInbox(Site &site, int rows)
{
    const bool ok = site.db.exec(
        QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
            "insert into FicheirosRecebe (Emissor, Receptor, Data, NumDocumento, Tipo, "
            "Conteudo, Recebida, RecebidaData, RecebidaNomeFicheiro, Processada, "
            "Contribuinte, IntegracaoAutomatica, Modulo) select '0099', '%2', '', '', "
            "'%3', hex(randomblob(1400)), 'S', '2026-12-01', "
            "'E0099R%2T%3N' || substr('000000000000' || i, -12) || '.plw', 'S', "
            "'%4', 'N', 1 from n")
            .arg(rows)
            .arg(kReceiver, kDocumentType, kReceiverTaxpayer));
    if (!ok)
        fail(QStringLiteral("cannot fill the inbox"));
}

int inboxCount(const Site &site)
{
    return site.db.scalar(QStringLiteral("select count(*) from FicheirosRecebe")).toInt();
}

QStringList filesIn(const QString &path)
{
    return QDir(path).entryList(QDir::Files, QDir::Name);
}

// Between timed sides: the server's closed data connections linger in TIME_WAIT and the
// last side's writes are still going to disk; neither should fall on the next side.
void drain()
{
    ::sync();
    QThread::msleep(kDrainMs);
}

void pointAt(const Site &site)
{
    site.db.use();
}

// One half of the cycle (SendFiles or ReceiveFiles) on the site, timed in ms.
double timeEngine(Site &site, void (TransferEngine::*half)(CycleContext &))
{
    pointAt(site);
    QElapsedTimer timer;
    timer.start();
    double ms = 0;
    {
        CycleContext context(CycleSettings::FromGlobals());
        (site.engine.*half)(context);
        site.engine.CloseFtpSession();
        ms = double(timer.nsecsElapsed()) / 1e6;
        EndCycleCommunicationState(context);
    }
    return ms;
}

double timeEngineSend(Site &site)
{
    return timeEngine(site, &TransferEngine::SendFiles);
}

double timeEngineReceive(Site &site)
{
    return timeEngine(site, &TransferEngine::ReceiveFiles);
}

// lftp in one session: each upload goes to x_<name> and is renamed to <name>, as the send
// cycle does; each download is fetched and then renamed to x_<name> on the server, as the
// receive cycle marks a file fetched. FEAT, SIZE and the time-stamp commands are off so that
// lftp sends nothing more per file than the engine (it would set each upload's time and ask
// each download's size and time); TLS is not tried.
double timeLftp(const FtpTestServer &server, const QString &folder, const QString &localDir,
                const QStringList &names, bool upload, const QString &scriptPath)
{
    QString script = QStringLiteral("set ftp:use-feat no\n"
                                    "set ftp:ssl-allow no\n"
                                    "set ftp:use-site-utime no\n"
                                    "set ftp:use-site-utime2 no\n"
                                    "set ftp:use-mdtm no\n"
                                    "set ftp:use-size no\n"
                                    "set cmd:fail-exit yes\n"
                                    "set net:max-retries 1\n"
                                    "set ftp:passive-mode yes\n"
                                    "set xfer:clobber yes\n");
    script += QStringLiteral("open -u %1,%2 ftp://%3\n")
                  .arg(server.user(), server.password(), server.hostPort());
    script += QStringLiteral("cd %1\nlcd %2\n").arg(folder, localDir);
    for (const QString &name : names) {
        if (upload)
            script += QStringLiteral("put %1 -o x_%1\nmv x_%1 %1\n").arg(name);
        else
            script += QStringLiteral("get %1\nmv %1 x_%1\n").arg(name);
    }
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script.toUtf8()) < 0)
        fail(QStringLiteral("cannot write ") + scriptPath);
    file.close();

    QProcess lftp;
    QElapsedTimer timer;
    timer.start();
    lftp.start(QStringLiteral("lftp"), {QStringLiteral("-f"), scriptPath});
    if (!lftp.waitForFinished(-1) || lftp.exitStatus() != QProcess::NormalExit
        || lftp.exitCode() != 0)
        fail(QStringLiteral("lftp failed: ") + QString::fromLocal8Bit(lftp.readAllStandardError()));
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Result
{
    QString measure;
    double engine = NAN;
    double lftp = NAN;
};

// Each round's time per document, in ms, of the four sides of one scenario; and, when the
// server logs its commands, the commands per document of each side.
struct Timings
{
    std::vector<double> engineSend, lftpSend, engineReceive, lftpReceive;
    std::vector<double> engineSendCommands, lftpSendCommands, engineReceiveCommands,
        lftpReceiveCommands;
};

class Bench
{
public:
    // With commandDelayMs the server carries out each command that late, and logs every
    // command, so that each side's commands are counted as well.
    explicit Bench(int rounds, int replyDelayMs = 0, int commandDelayMs = 0)
        : m_rounds(rounds)
        , m_countCommands(commandDelayMs > 0)
        , m_server(FtpTestServer::Mode::Overwrite, m_countCommands, replyDelayMs, commandDelayMs)
    {
        if (!m_server.isRunning())
            fail(m_server.errorText());
        if (!m_work.isValid())
            fail(QStringLiteral("cannot make a temporary folder"));
        ProgramGlobals &g = globals();
        g.GlobalCSql = &m_csql;
        g.FtpHost = m_server.hostPort();
        g.FtpUser = m_server.user();
        g.FtpPassword = m_server.password();
        g.ChaveCifra = QString::fromLatin1(kCipherKey);
        EndCycleCommunicationState(CycleContext(CycleSettings::FromGlobals()));
    }

    // Sends count documents from A and receives them at B, and lftp does the same with the
    // same package files, each side timed; R rounds, each on fresh sites and folders.
    Timings run(int count, int attachmentSize, int inboxRows)
    {
        Timings t;
        for (int round = 1; round <= m_rounds; ++round) {
            const QString tag = QStringLiteral("n%1a%2i%3r%4")
                                    .arg(count)
                                    .arg(attachmentSize)
                                    .arg(inboxRows)
                                    .arg(round);
            const QString engineFolder = QStringLiteral("engine_") + tag;
            const QString lftpFolder = QStringLiteral("lftp_") + tag;
            const QString packages = m_work.filePath(QStringLiteral("packages_") + tag);
            const QString fetched = m_work.filePath(QStringLiteral("fetched_") + tag);
            for (const QString &path : {m_server.pathOf(lftpFolder), packages, fetched})
                if (!QDir().mkpath(path))
                    fail(QStringLiteral("cannot make ") + path);
            useFolder(engineFolder);

            SitePair sites;
            addDocuments(sites.a, count, attachmentSize);
            if (inboxRows > 0)
                fillInbox(sites.b, inboxRows);

            drain();
            skipCommands();
            t.engineSend.push_back(timeEngineSend(sites.a) / count);
            tallyCommands(t.engineSendCommands, count);
            const QStringList sent = filesIn(m_server.pathOf(engineFolder));
            expect(sent.size() == count && !sent.first().startsWith(QStringLiteral("x_")),
                   QStringLiteral("the engine sent %1 of %2 files").arg(sent.size()).arg(count));
            for (const QString &name : sent)
                QFile::copy(m_server.pathOf(engineFolder + u'/' + name), packages + u'/' + name);

            drain();
            skipCommands();
            t.lftpSend.push_back(timeLftp(m_server, lftpFolder, packages, sent, true, scriptPath())
                                 / count);
            tallyCommands(t.lftpSendCommands, count);
            expect(filesIn(m_server.pathOf(lftpFolder)) == sent,
                   QStringLiteral("lftp did not leave the files under their own names"));

            drain();
            skipCommands();
            t.engineReceive.push_back(timeEngineReceive(sites.b) / count);
            tallyCommands(t.engineReceiveCommands, count);
            expect(inboxCount(sites.b) == inboxRows + count,
                   QStringLiteral("the engine stored %1 of %2 documents")
                       .arg(inboxCount(sites.b) - inboxRows)
                       .arg(count));

            drain();
            skipCommands();
            t.lftpReceive.push_back(
                timeLftp(m_server, lftpFolder, fetched, sent, false, scriptPath()) / count);
            tallyCommands(t.lftpReceiveCommands, count);
            expect(filesIn(fetched) == sent, QStringLiteral("lftp did not fetch every file"));

            std::fprintf(stderr, "%s done\n", qPrintable(tag));
            // The round's files are no longer needed; the disk stays small.
            QDir(m_server.pathOf(engineFolder)).removeRecursively();
            QDir(m_server.pathOf(lftpFolder)).removeRecursively();
            QDir(packages).removeRecursively();
            QDir(fetched).removeRecursively();
        }
        return t;
    }

    QString serverPath(const QString &folder) const { return m_server.pathOf(folder); }
    // A fresh folder on the server, which both sites' cycles then use.
    void useFolder(const QString &folder)
    {
        if (!QDir().mkpath(m_server.pathOf(folder)))
            fail(QStringLiteral("cannot make the server folder ") + folder);
        globals().FtpPastaEnvio = folder;
        globals().FtpPastaRecepcao = folder;
    }

private:
    QString scriptPath() const { return m_work.filePath(QStringLiteral("lftp.cmd")); }
    // What the server logged before a timed side is not that side's.
    void skipCommands()
    {
        if (m_countCommands)
            m_logOffset = QFileInfo(m_server.logPath()).size();
    }
    // The commands of the side just timed, per document, once the server has logged its last.
    void tallyCommands(std::vector<double> &perDocument, int count);
    static void expect(bool ok, const QString &what)
    {
        if (!ok)
            fail(what);
    }

    int m_rounds;
    bool m_countCommands;
    FtpTestServer m_server;
    qint64 m_logOffset = 0;
    QTemporaryDir m_work;
    CSql m_csql;
};

void addTimings(std::vector<Result> &results, const QString &what, const Timings &t)
{
    results.push_back({QStringLiteral("send ") + what + QStringLiteral(" (ms/doc)"),
                       median(t.engineSend), median(t.lftpSend)});
    if (!t.engineSendCommands.empty())
        results.push_back({QStringLiteral("send ") + what + QStringLiteral(" (commands/doc)"),
                           median(t.engineSendCommands), median(t.lftpSendCommands)});
    results.push_back({QStringLiteral("receive ") + what + QStringLiteral(" (ms/doc)"),
                       median(t.engineReceive), median(t.lftpReceive)});
    if (!t.engineReceiveCommands.empty())
        results.push_back({QStringLiteral("receive ") + what + QStringLiteral(" (commands/doc)"),
                           median(t.engineReceiveCommands), median(t.lftpReceiveCommands)});
}

// The commands the server received since the given offset of its log, by verb.
QMap<QString, int> commandsSince(const QString &logPath, qint64 &offset)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        fail(QStringLiteral("cannot read ") + logPath);
    QMap<QString, int> verbs;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine();
        const qsizetype at = line.indexOf("] <- ");
        if (at < 0)
            continue;
        const QByteArray command = line.mid(at + 5).trimmed();
        verbs[QString::fromLatin1(command.split(' ').first().toUpper())] += 1;
    }
    offset = log.pos();
    return verbs;
}

int total(const QMap<QString, int> &verbs)
{
    int sum = 0;
    for (const int n : verbs)
        sum += n;
    return sum;
}

void Bench::tallyCommands(std::vector<double> &perDocument, int count)
{
    if (!m_countCommands)
        return;
    QThread::msleep(500);
    perDocument.push_back(double(total(commandsSince(m_server.logPath(), m_logOffset))) / count);
}

QString perFile(const QMap<QString, int> &verbs, int files)
{
    QStringList parts;
    for (auto it = verbs.cbegin(); it != verbs.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.key()).arg(double(it.value()) / files, 0, 'g', 3);
    return parts.join(QStringLiteral(", "));
}

// FTP commands per file on each side, from the log of a server that logs every command
// (slower, so not the one timed). One round: the count does not vary.
void countCommands(std::vector<Result> &results, QStringList &notes)
{
    FtpTestServer server(FtpTestServer::Mode::Overwrite, true);
    if (!server.isRunning())
        fail(server.errorText());
    QTemporaryDir work;
    ProgramGlobals &g = globals();
    g.FtpHost = server.hostPort();
    g.FtpUser = server.user();
    g.FtpPassword = server.password();
    g.FtpPastaEnvio = QStringLiteral("engine");
    g.FtpPastaRecepcao = QStringLiteral("engine");
    const QString packages = work.filePath(QStringLiteral("packages"));
    const QString fetched = work.filePath(QStringLiteral("fetched"));
    const QString script = work.filePath(QStringLiteral("lftp.cmd"));
    for (const QString &path : {server.pathOf(QStringLiteral("engine")),
                                server.pathOf(QStringLiteral("lftp")), packages, fetched})
        QDir().mkpath(path);

    SitePair sites;
    addDocuments(sites.a, kCommandDocuments, 0);
    qint64 offset = QFileInfo(server.logPath()).size();
    // Waits for the server to log the session's last commands before reading.
    auto settled = [&] {
        QThread::msleep(500);
        return commandsSince(server.logPath(), offset);
    };

    timeEngineSend(sites.a);
    const QMap<QString, int> engineSend = settled();
    const QStringList sent = filesIn(server.pathOf(QStringLiteral("engine")));
    if (sent.size() != kCommandDocuments)
        fail(QStringLiteral("the engine sent %1 files").arg(sent.size()));
    for (const QString &name : sent)
        QFile::copy(server.pathOf(QStringLiteral("engine/") + name), packages + u'/' + name);
    timeLftp(server, QStringLiteral("lftp"), packages, sent, true, script);
    const QMap<QString, int> lftpSend = settled();
    timeEngineReceive(sites.b);
    const QMap<QString, int> engineReceive = settled();
    if (inboxCount(sites.b) != kCommandDocuments)
        fail(QStringLiteral("the engine stored %1 documents").arg(inboxCount(sites.b)));
    timeLftp(server, QStringLiteral("lftp"), fetched, sent, false, script);
    const QMap<QString, int> lftpReceive = settled();

    const int n = kCommandDocuments;
    results.push_back({QStringLiteral("FTP commands per file, send (%1 docs)").arg(n),
                       double(total(engineSend)) / n, double(total(lftpSend)) / n});
    results.push_back({QStringLiteral("FTP commands per file, receive (%1 docs)").arg(n),
                       double(total(engineReceive)) / n, double(total(lftpReceive)) / n});
    notes << QStringLiteral("send, engine:    ") + perFile(engineSend, n)
          << QStringLiteral("send, lftp:      ") + perFile(lftpSend, n)
          << QStringLiteral("receive, engine: ") + perFile(engineReceive, n)
          << QStringLiteral("receive, lftp:   ") + perFile(lftpReceive, n);
}

qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Runs work in a forked child and returns how far the child's resident memory rose above
// what it held when it started, in bytes. The peak (VmHWM) is reset in the child, which
// would otherwise inherit the parent's.
qint64 peakRise(const std::function<void()> &work)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        fail(QStringLiteral("pipe failed"));
    const pid_t child = ::fork();
    if (child < 0)
        fail(QStringLiteral("fork failed"));
    if (child == 0) {
        ::close(pipeEnds[0]);
        qint64 rise = -1;
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly) && clear.write("5") == 1) {
            clear.close();
            const qint64 before = statusKb("VmRSS");
            work();
            rise = (statusKb("VmHWM") - before) * 1024;
        }
        // The parent cannot see the child's log: a failed cycle shows here.
        if (!engineNotifier.log.isEmpty())
            std::fprintf(stderr, "engine log of the measured cycle:\n%s\n",
                         qPrintable(engineLog()));
        const ssize_t written = ::write(pipeEnds[1], &rise, sizeof rise);
        ::_exit(written == sizeof rise ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    qint64 rise = -1;
    if (::read(pipeEnds[0], &rise, sizeof rise) != sizeof rise)
        rise = -1;
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (rise < 0)
        fail(QStringLiteral("the memory of the child could not be measured"));
    return rise;
}

// The package of the site's first outbox row, built by the engine's own packer, put in the
// server folder under its own name. The send cycle builds a package this large but keeps it
// for the night (over TransferLimits::kSendLimit), so the receive side gets it this way.
void placePackage(Site &site, const QString &serverFolder)
{
    pointAt(site);
    ado::Connection conn;
    std::int32_t errorNumber = 0;
    QString errorText;
    if (!AbrirBaseDadosSemAviso(conn, CycleSettings::FromGlobals(), errorNumber, errorText))
        fail(QStringLiteral("cannot open the site database"));
    {
        const std::unique_ptr<ado::Recordset> row = BoundCommand::query(
            conn, QStringLiteral("Select * from FicheirosEnviar where NumRegisto=?"),
            {rt::Variant(1.0)});
        clsEncripta cipher;
        const OutgoingRow outgoing = OutgoingRow::Read(*row);
        const std::unique_ptr<TransferPackage> package = TransferPackage::FromOutgoingRow(
            outgoing,
            TransferPackage::OutgoingContent(outgoing, cipher, QString::fromLatin1(kCipherKey)),
            cipher, QString::fromLatin1(kCipherKey));
        if (!QFile::copy(package->PackagePath(), serverFolder + u'/' + package->Name().Name()))
            fail(QStringLiteral("cannot put the large package on the server"));
    }
    FecharBaseDados(conn);
}

// Peak memory of sending and of receiving one document with a 20 MiB attachment, as a
// multiple of the attachment's size. The send cycle builds the package and then holds it for
// the night; the receive cycle fetches, unpacks and stores it.
void measureMemory(Bench &bench, std::vector<Result> &results)
{
    const QString folder = QStringLiteral("memory");
    bench.useFolder(folder);
    SitePair sites;
    addDocuments(sites.a, 1, kMemoryAttachmentSize);
    drain();
    const qint64 sendRise = peakRise([&] { timeEngineSend(sites.a); });
    placePackage(sites.a, bench.serverPath(folder));
    drain();
    const qint64 receiveRise = peakRise([&] { timeEngineReceive(sites.b); });
    if (inboxCount(sites.b) != 1)
        fail(QStringLiteral("the document with the large attachment was not received"));
    results.push_back({QStringLiteral("peak memory rise, send 20 MiB attachment (x size)"),
                       double(sendRise) / kMemoryAttachmentSize, NAN});
    results.push_back({QStringLiteral("peak memory rise, receive 20 MiB attachment (x size)"),
                       double(receiveRise) / kMemoryAttachmentSize, NAN});
}

// Peak memory (as a multiple of the listing) and time of a listing of 300 MiB in three shapes:
// names the receive cycle's mask takes, names it does not, and one line without an end. The
// child prints what the listing returned and how many names it passed on.
void measureListing(std::vector<Result> &results)
{
    constexpr qint64 kListing = qint64(300) << 20;
    const QString mask = QStringLiteral("E????R0034T????N????????????.plw");
    const auto lines = [&](const char *name) {
        QByteArray listing;
        listing.reserve(kListing + 256);
        for (int n = 0; listing.size() < kListing; ++n)
            listing += "type=file;size=1000;modify=20240102030405; "
                + QString::fromLatin1(name).arg(n, 12, 10, QChar(u'0')).toLatin1() + "\r\n";
        return listing;
    };
    const struct
    {
        const char *what;
        QByteArray verb;
        std::function<QByteArray()> make;
    } shapes[] = {
        {"names the mask takes", "MLSD",
         [&] {
             return lines("E0012R0034T0101N%1.plw");
         }},
        {"names the mask leaves", "MLSD",
         [&] {
             return lines("E0012R0077T0101N%1.plw");
         }},
        {"one line without an end", "LIST",
         [] {
             return QByteArray(kListing, 'x');
         }},
    };
    for (const auto &shape : shapes) {
        const testing_support::RawReplyServer server(testing_support::RawReplyServer::Protocol::Ftp,
                                                     shape.verb, shape.make());
        if (!server.isRunning())
            fail(server.error());
        drain();
        const qint64 rise = peakRise([&] {
            platform::FtpSession ftp;
            ftp.setHostName(server.hostPort());
            ftp.setUserName(QStringLiteral("bench"));
            ftp.setPassword(QStringLiteral("bench"));
            qint64 listed = 0;
            ftp.setFileListHandler([&](const platform::FtpFileEntry &) { ++listed; });
            QElapsedTimer timer;
            timer.start();
            const int result = ftp.connect() == 0 ? ftp.listFiles(mask) : -1;
            std::fprintf(stderr, "listing of %s: result %d, %lld names passed on, %lld ms\n%s\n",
                         shape.what, result, static_cast<long long>(listed),
                         static_cast<long long>(timer.elapsed()), qPrintable(ftp.failureCause()));
        });
        results.push_back(
            {QStringLiteral("peak memory rise, listing of 300 MiB, %1 (MB)").arg(shape.what),
             double(rise) / 1e6, NAN});
    }
}

QString cell(double value)
{
    return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', 2);
}

void printTable(const std::vector<Result> &results, int rounds, const QStringList &notes)
{
    int width = 8;
    for (const Result &r : results)
        width = std::max(width, int(r.measure.size()));
    std::printf("median of %d rounds\n", rounds);
    std::printf("%-*s %10s %10s %8s\n", width, "measure", "engine", "lftp", "ratio");
    for (const Result &r : results)
        std::printf("%-*s %10s %10s %8s\n", width, qPrintable(r.measure),
                    qPrintable(cell(r.engine)), qPrintable(cell(r.lftp)),
                    qPrintable(cell(r.engine / r.lftp)));
    if (!notes.isEmpty())
        std::printf("\ncommands per file by verb (the session's own spread over the files):\n%s\n",
                    qPrintable(notes.join(u'\n')));
    std::fflush(stdout);
}

void usage()
{
    std::fprintf(stderr,
                 "usage: transfer_cycle_bench [--sizes 100,1000] [--rounds 3] [--inbox] "
                 "[--attachments] [--distant] [--delay MS] [--memory] "
                 "[--only commands|memory|listing]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    platform::keepFreedMemoryForReuse(); // as Dravik does at start
    QCoreApplication app(argc, argv);
    std::vector<int> sizes {100, 1000};
    int rounds = 3;
    bool inbox = false;
    bool attachments = false;
    bool distant = false;
    int delayMs = 0;
    bool memory = false;
    QString only;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        auto value = [&] {
            if (++i >= args.size())
                usage();
            return args[i];
        };
        if (arg == QStringLiteral("--sizes")) {
            sizes.clear();
            // An empty list runs only the scenarios named by the other options.
            for (const QString &s : value().split(u',', Qt::SkipEmptyParts)) {
                bool ok = false;
                sizes.push_back(s.toInt(&ok));
                if (!ok || sizes.back() <= 0)
                    usage();
            }
        } else if (arg == QStringLiteral("--rounds")) {
            rounds = value().toInt();
            if (rounds <= 0)
                usage();
        } else if (arg == QStringLiteral("--inbox")) {
            inbox = true;
        } else if (arg == QStringLiteral("--attachments")) {
            attachments = true;
        } else if (arg == QStringLiteral("--distant")) {
            distant = true;
        } else if (arg == QStringLiteral("--delay")) {
            bool ok = false;
            delayMs = value().toInt(&ok);
            if (!ok || delayMs <= 0)
                usage();
        } else if (arg == QStringLiteral("--memory")) {
            memory = true;
        } else if (arg == QStringLiteral("--only")) {
            only = value();
            if (only != QStringLiteral("commands") && only != QStringLiteral("memory")
                && only != QStringLiteral("listing"))
                usage();
        } else {
            usage();
        }
    }
    if (QStandardPaths::findExecutable(QStringLiteral("lftp")).isEmpty())
        fail(QStringLiteral("lftp is missing (scripts/setup-deps installs it)"));

    testing_support::ProgramState program;
    testing_support::FixedClock clock; // a weekday afternoon, outside the engine's night window
    rt::ScopedClock installedClock {&clock};
    rt::ScopedNotifier installedNotifier {&engineNotifier};
    Bench bench(rounds);
    std::vector<Result> results;
    QStringList notes;

    if (only == QStringLiteral("commands")) {
        countCommands(results, notes);
        printTable(results, 1, notes);
        return 0;
    }
    if (only == QStringLiteral("listing")) {
        measureListing(results);
        printTable(results, 1, notes);
        return 0;
    }
    if (only == QStringLiteral("memory")) {
        measureMemory(bench, results);
        printTable(results, 1, notes);
        return 0;
    }
    for (const int n : sizes)
        addTimings(results, QStringLiteral("%1 docs").arg(n), bench.run(n, 0, 0));
    if (inbox)
        addTimings(results,
                   QStringLiteral("%1 docs, inbox of %2").arg(kInboxDocuments).arg(kInboxRows),
                   bench.run(kInboxDocuments, 0, kInboxRows));
    if (attachments)
        for (const int size : kAttachmentSizes)
            addTimings(results,
                       QStringLiteral("%1 docs, %2 KB attachment")
                           .arg(kAttachmentDocuments)
                           .arg(size / 1024),
                       bench.run(kAttachmentDocuments, size, 0));
    if (memory)
        measureMemory(bench, results);
    // Last: the distant and the delayed server take the settings' host for good.
    if (delayMs > 0) {
        Bench delayed(rounds, 0, delayMs);
        addTimings(results,
                   QStringLiteral("%1 docs, server takes %2 ms per command")
                       .arg(kDelayedDocuments)
                       .arg(delayMs),
                   delayed.run(kDelayedDocuments, 0, 0));
    }
    if (distant) {
        Bench far(rounds, kDistantReplyDelayMs);
        addTimings(results,
                   QStringLiteral("%1 docs, server replies after %2 ms")
                       .arg(kDistantDocuments)
                       .arg(kDistantReplyDelayMs),
                   far.run(kDistantDocuments, 0, 0));
    }
    printTable(results, rounds, notes);
    return 0;
}
