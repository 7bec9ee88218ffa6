/*
 * Runs a document from site A to site B with the real programs, and reports on it. prepare starts
 * the FTP server, links its send folder to its receive folder, makes this run's key and
 * attachment, builds both site folders and databases, and puts one encrypted document in A's
 * outbox. run starts both programs and polls B's inbox. stop closes the programs and collects
 * their exit codes and output. arrivedIntact and report read both databases, so they need a
 * successful prepare, and the exit figures in report are only filled in after stop.
 */
#include "TwoSites.h"
#include "SiteFolder.h"

#include "ciphers/clsEncripta.h"
#include "platform/ipc/CloseChannel.h"
#include "support/files/TestFiles.h"
#include "support/ftpserver/FtpTestServer.h"
#include "support/sitedb/SiteDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

using namespace ciphers;

namespace testing_support {

namespace {

// B's client is registered with this number, and A's outbox row carries the same number.
const QString kContribuinte34 = QStringLiteral("501234567");
const QString kCaption = QStringLiteral("Dravikactualiza");

// A hex digest lets report compare the attachment at A and at B without printing 48 KiB of bytes.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// The text has CRLF, a euro sign and accented letters, so arrivedIntact fails if line endings or
// non-ASCII characters are lost on the way.
const QString TwoSites::Texto = QStringLiteral("Factura 17 de Dezembro\r\nTotal: 1.234,56 € çãõ");

TwoSites::TwoSites(QString programFolder)
    : m_programFolder(std::move(programFolder))
{
    m_a.codigo = QStringLiteral("0012");
    m_b.codigo = QStringLiteral("0034");
}

// Kills any program still running, so a test that fails before stop leaves no process behind;
// waiting after the kill lets QProcess collect the child before it is destroyed.
TwoSites::~TwoSites()
{
    for (Site *site : {&m_a, &m_b}) {
        if (site->process.state() != QProcess::NotRunning) {
            site->process.kill();
            site->process.waitForFinished();
        }
    }
}

bool TwoSites::prepare(QString &error)
{
    m_server = std::make_unique<FtpTestServer>();
    if (!m_server->isRunning()) {
        error = QStringLiteral("the FTP server did not start: ") + m_server->errorText();
        return false;
    }
    // The program's fixed transfer folders; what A uploads, B downloads.
    const QDir root(m_server->rootPath());
    // The link is relative and resolves inside lixo, so whatever is stored through plwsend lands
    // in plwreceive.
    if (!root.mkpath(QStringLiteral("lixo/plwreceive"))
        || !QFile::link(QStringLiteral("plwreceive"),
                        root.filePath(QStringLiteral("lixo/plwsend")))) {
        error = QStringLiteral("the server folders could not be made");
        return false;
    }
    // The network's cipher key, made for this run.
    m_chave = QString::number(QRandomGenerator::system()->generate64(), 36);
    // 48 * 1024 = 49152 bytes.
    m_anexo = patterned(48 * 1024);

    // The database helpers report failure by throwing; the catch turns any std::exception into the
    // error text, so prepare keeps returning a bool.
    try {
        // Short-circuiting skips B when A fails, and error keeps A's reason.
        if (!prepareSite(m_a, error) || !prepareSite(m_b, error))
            return false;
        m_a.db->addClient(m_a.codigo, QStringLiteral("509999999"));
        m_b.db->addClient(m_b.codigo, kContribuinte34);
        OutboxRow row;
        row.Emissor = m_a.codigo;
        row.Receptor = m_b.codigo;
        row.Tipo = QStringLiteral("0101");
        row.Contribuinte = kContribuinte34;
        clsEncripta cifra;
        // The content is stored encrypted with this run's key; arrivedIntact decrypts B's copy
        // with the same key and the same first argument.
        row.Conteudo = cifra.Encripta(0, m_chave, Texto);
        row.NomeFicheiro1 = QStringLiteral("nota.pdf");
        row.Anexo1 = m_anexo;
        m_a.db->addOutboxRow(row);
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

bool TwoSites::prepareSite(Site &site, QString &error)
{
    // B's tables are those of an older release: its program's load brings them up to date.
    site.db = std::make_unique<SiteDatabase>(&site == &m_a);
    // Both folders get the same server and key, so B can decrypt what A encrypted.
    if (!makeSiteFolder(site.db->folder(), m_programFolder, *m_server, m_chave)) {
        error = QStringLiteral("the program folder of site %1 could not be made").arg(site.codigo);
        return false;
    }
    return true;
}

bool TwoSites::start(Site &site, QString &error)
{
    site.process.setProcessEnvironment(programEnvironment());
    // Merged channels put stderr into the stream that stop reads into output.
    site.process.setProcessChannelMode(QProcess::MergedChannels);
    site.process.start(QDir(site.db->folder()).filePath(QStringLiteral("Dravik")), {});
    if (!site.process.waitForStarted()) {
        error = QStringLiteral("Dravik of site %1 did not start: %2")
                    .arg(site.codigo, site.process.errorString());
        return false;
    }
    return true;
}

bool TwoSites::run(std::chrono::seconds limit, QString &error)
{
    if (!start(m_a, error) || !start(m_b, error))
        return false;
    // The loop stops at the first of four conditions. A deadline that expired or a program that
    // ended still returns true; arrivedIntact and report tell these cases apart.
    const QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired() && !documentArrived() && m_a.process.state() == QProcess::Running
           && m_b.process.state() == QProcess::Running) {
        // QProcess learns that a child has ended through events, so without this the state checks
        // would not see it; the sleep keeps the poll near 20 ms instead of spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

void TwoSites::stop()
{
    // Every running program is asked to close before any wait starts, so both shut down at once;
    // neither waits out the other's 90 s.
    for (Site *site : {&m_a, &m_b}) {
        if (site->process.state() == QProcess::Running)
            site->stoppedByCloseChannel =
                platform::CloseChannel::postClose(kCaption, QDir(site->db->folder()).path() + u'/');
    }
    for (Site *site : {&m_a, &m_b}) {
        // A cycle in progress is given its time to finish the document in hand.
        if (!site->process.waitForFinished(90000)) {
            site->process.kill();
            site->process.waitForFinished();
        }
        site->exitCode =
            site->process.exitStatus() == QProcess::NormalExit ? site->process.exitCode() : -1;
        // Output is read only here, so it holds everything the program printed.
        site->output += site->process.readAll();
    }
}

bool TwoSites::documentArrived() const
{
    // Counts any row at all, intact or not, so run stops as soon as something arrives.
    return m_b.db->scalar(QStringLiteral("select count(*) from FicheirosRecebe")).toInt() > 0;
}

bool TwoSites::arrivedIntact() const
{
    const QList<QVariantMap> enviadas =
        m_a.db->rows(QStringLiteral("select * from FicheirosEnviar"));
    const QList<QVariantMap> recebidas =
        m_b.db->rows(QStringLiteral("select * from FicheirosRecebe"));
    // Needs exactly one row on each side; two inbox rows, even matching ones, count as a failure.
    if (enviadas.size() != 1 || recebidas.size() != 1)
        return false;
    clsEncripta cifra;
    const QVariantMap &r = recebidas.front();
    // Checks that A marked its row sent, then the sender's code, the decrypted text and the
    // attachment bytes.
    return enviadas.front().value(QStringLiteral("Enviada")).toString() == QStringLiteral("S")
        && r.value(QStringLiteral("Emissor")).toString() == m_a.codigo
        && cifra.Desencripta(0, m_chave, r.value(QStringLiteral("Conteudo")).toString()) == Texto
        && r.value(QStringLiteral("Anexo1")).toByteArray() == m_anexo;
}

QStringList TwoSites::report() const
{
    QStringList lines;
    const QList<QVariantMap> enviadas =
        m_a.db->rows(QStringLiteral("select * from FicheirosEnviar"));
    const QList<QVariantMap> recebidas =
        m_b.db->rows(QStringLiteral("select * from FicheirosRecebe"));
    // Only the first row of each table is reported.
    if (!enviadas.isEmpty()) {
        const QVariantMap &e = enviadas.front();
        lines << QStringLiteral("Site A (%1): outbox row %2 for %3, Enviada '%4', sent as %5")
                     .arg(m_a.codigo, e.value(QStringLiteral("NumRegisto")).toString(),
                          e.value(QStringLiteral("Receptor")).toString(),
                          e.value(QStringLiteral("Enviada")).toString(),
                          e.value(QStringLiteral("EnviadaNomeFicheiro")).toString());
    }
    if (recebidas.isEmpty()) {
        lines << QStringLiteral("Site B (%1): nothing arrived in its inbox").arg(m_b.codigo);
    } else {
        const QVariantMap &r = recebidas.front();
        clsEncripta cifra;
        lines << QStringLiteral("Site B (%1): inbox row %2 from %3, type %4, file %5")
                     .arg(m_b.codigo, r.value(QStringLiteral("NumRegisto")).toString(),
                          r.value(QStringLiteral("Emissor")).toString(),
                          r.value(QStringLiteral("Tipo")).toString(),
                          r.value(QStringLiteral("RecebidaNomeFicheiro")).toString());
        // CRLF becomes " / " so the text fits on one report line.
        lines << QStringLiteral("Document text at B: \"%1\"")
                     .arg(cifra
                              .Desencripta(0, m_chave,
                                           r.value(QStringLiteral("Conteudo")).toString())
                              .replace(QStringLiteral("\r\n"), QStringLiteral(" / ")));
        lines << QStringLiteral("Attachment %1 SHA-256: A %2, B %3")
                     .arg(r.value(QStringLiteral("NomeFicheiro1")).toString(), sha256(m_anexo),
                          sha256(r.value(QStringLiteral("Anexo1")).toByteArray()));
    }
    // The integer exit codes need chained arg calls, one for each placeholder.
    lines << QStringLiteral("Programs stopped through the close channel: A %1 (exit %2), B %3 "
                            "(exit %4)")
                 .arg(m_a.stoppedByCloseChannel ? QStringLiteral("yes") : QStringLiteral("no"))
                 .arg(m_a.exitCode)
                 .arg(m_b.stoppedByCloseChannel ? QStringLiteral("yes") : QStringLiteral("no"))
                 .arg(m_b.exitCode);
    lines << (arrivedIntact() ? QStringLiteral("The document arrived intact.")
                              : QStringLiteral("The document did NOT arrive intact."));
    return lines;
}

QString TwoSites::programOutput() const
{
    return QStringLiteral("--- site A ---\n") + QString::fromLocal8Bit(m_a.output)
        + QStringLiteral("--- site B ---\n") + QString::fromLocal8Bit(m_b.output);
}

} // namespace testing_support
