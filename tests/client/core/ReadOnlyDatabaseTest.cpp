// A site database that this program's user cannot write, as a site has it after its file was
// made read-only for a while: the cycles run as that user, for root writes any file.
#include "TransferSitesFixture.h"

#include "client/core/CycleContext.h"
#include "support/TestChild.h"
#include "support/files/TestFiles.h"
#include "support/process/UnprivilegedChild.h"
#include "support/standalone/StandaloneSteps.h"

#include <QDir>
#include <cstdio>
#include <sys/stat.h>

using namespace util;
using namespace dravik;

using testing_support::UnprivilegedChild;

namespace {

const QString Contribuinte34 = QStringLiteral("501234567");

// One half of a cycle of the site in DRAVIK_CHILD_SITE, with the transfer account in the
// environment; each line it logs goes to standard output after "LOG ".
TEST_CHILD(TransferHalfChild, Runs)
{
    const testing_support::ProgramState program;
    testing_support::RecordingNotifier notifier;
    const rt::ScopedNotifier installed(&notifier);
    database::CSql csql;
    ProgramGlobals &g = globals();
    g.GlobalCSql = &csql;
    g.SqlServer = QStringLiteral("sqlite:");
    g.SqlDatabase = QStringLiteral("Parlow");
    g.AppPath = qEnvironmentVariable("DRAVIK_CHILD_SITE") + u'/';
    g.FtpHost = qEnvironmentVariable("DRAVIK_CHILD_FTP_HOST");
    g.FtpUser = qEnvironmentVariable("DRAVIK_CHILD_FTP_USER");
    g.FtpPassword = qEnvironmentVariable("DRAVIK_CHILD_FTP_PASSWORD");
    g.FtpPastaEnvio = g.FtpPastaRecepcao = qEnvironmentVariable("DRAVIK_CHILD_FTP_FOLDER");
    g.ChaveCifra = qEnvironmentVariable("DRAVIK_CHILD_KEY");
    {
        TransferEngine engine;
        {
            CycleContext context(CycleSettings::FromGlobals());
            if (qEnvironmentVariable("DRAVIK_CHILD_HALF") == QStringLiteral("send"))
                engine.SendFiles(context);
            else
                engine.ReceiveFiles(context);
        }
        engine.CloseFtpSession();
    }
    testing_support::EndCycleCommunicationState();
    for (const QString &line : notifier.log)
        std::printf("LOG %s\n", line.toUtf8().constData());
    for (const QString &line : notifier.status)
        std::printf("STATUS %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class ReadOnlyDatabaseTest : public TransferSites
{
protected:
    void SetUp() override
    {
        QString why;
        if (!UnprivilegedChild::possible(&why))
            GTEST_SKIP() << why.toStdString();
        useServer(ftp);
    }

    // The site's database and folder, handed to the child's user (its program runs as that
    // user), in write-ahead mode as the program keeps it; nothing holds its -wal and -shm.
    void giveToChild(const Site &site)
    {
        ASSERT_TRUE(child.giveToChild(site.db.folder()));
        ASSERT_TRUE(child.giveToChild(site.db.file()));
        site.db.connect();
        for (const char *suffix : {"-wal", "-shm"})
            ASSERT_FALSE(QFile::exists(site.db.file() + suffix)) << suffix;
    }
    static void setMode(const QString &path, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    }

    // One half of a cycle of the site, run as the child's user: what it logged and showed.
    struct Run
    {
        QStringList log;
        QStringList status;
        QString output;
    };
    Run run(const Site &site, const char *half)
    {
        Run r;
        const int exit = child.run("TransferHalfChild.Runs",
                                   {{"DRAVIK_CHILD_HALF", QString::fromLatin1(half)},
                                    {"DRAVIK_CHILD_SITE", site.db.folder()},
                                    {"DRAVIK_CHILD_FTP_HOST", globals().FtpHost},
                                    {"DRAVIK_CHILD_FTP_USER", globals().FtpUser},
                                    {"DRAVIK_CHILD_FTP_PASSWORD", globals().FtpPassword},
                                    {"DRAVIK_CHILD_FTP_FOLDER", pasta},
                                    {"DRAVIK_CHILD_KEY", QString::fromLatin1(Chave)}},
                                   &r.output);
        EXPECT_EQ(exit, 0) << r.output.toStdString();
        for (const QString &line : r.output.split(u'\n')) {
            if (line.startsWith(QStringLiteral("LOG ")))
                r.log << line.mid(4);
            else if (line.startsWith(QStringLiteral("STATUS ")))
                r.status << line.mid(7);
        }
        return r;
    }

    // After the failure's line at `at`: the database's words naming the file and its mend,
    // then the cause in Portuguese.
    static void expectWhyNotWritten(const QStringList &log, qsizetype at, const QString &file)
    {
        const QString technical = log.value(at + 1);
        EXPECT_TRUE(technical.contains("attempt to write a readonly database"))
            << technical.toStdString();
        EXPECT_TRUE(technical.contains("chmod u+rw '" + file + "'")) << technical.toStdString();
        EXPECT_EQ(log.value(at + 2),
                  "A base de dados só pode ser lida: não há permissão para gravar nela");
    }

    testing_support::FtpTestServer ftp;
    UnprivilegedChild child;
};

// The file made read-only for one cycle: SQLite made its -wal and -shm read-only too. While the
// file cannot be written nothing goes up (its row could not be marked, so it would go at every
// cycle); once the file can, the cycle gives the two their mode back, and the row goes and is
// marked.
TEST_F(ReadOnlyDatabaseTest, NothingGoesUpWhileItCannotBeMarkedAndTheSiteMendsItself)
{
    Site a;
    a.db.addOutboxRow(documento("0012", "0034", "0101", Contribuinte34, "0012 documento"));
    giveToChild(a);
    setMode(a.db.file(), 0400);

    const Run readOnly = run(a, "send");
    const qsizetype at = readOnly.log.indexOf(
        "A base de dados não pode ser gravada: nenhum documento será enviado enquanto não puder "
        "ser marcado como enviado.");
    ASSERT_GE(at, 0) << readOnly.output.toStdString();
    expectWhyNotWritten(readOnly.log, at, a.db.file());
    EXPECT_EQ(readOnly.log.size(), 3) << readOnly.output.toStdString();
    // The server was not even reached.
    EXPECT_FALSE(readOnly.status.contains("Efectuando Ligação ao Site FTP Tevra"));
    EXPECT_EQ(noServidor(), QStringList {});
    for (const char *suffix : {"-wal", "-shm"})
        ASSERT_EQ(testing_support::fileMode(a.db.file() + suffix), 0400) << suffix;
    EXPECT_EQ(a.db.scalar("select Enviada from FicheirosEnviar").toString(), "N");

    // Only the database file is mended, as an operator would.
    setMode(a.db.file(), 0600);
    const Run mended = run(a, "send");
    EXPECT_EQ(mended.log, QStringList {}) << mended.output.toStdString();
    EXPECT_EQ(noServidor().size(), 1);
    EXPECT_EQ(a.db.scalar("select Enviada from FicheirosEnviar").toString(), "S");
}

// A document received into a database that cannot be written: the system's line, then why.
TEST_F(ReadOnlyDatabaseTest, AReceivedDocumentThatCannotBeStoredSaysWhy)
{
    Site a;
    Site b;
    b.db.addClient("0034", Contribuinte34);
    a.db.addOutboxRow(documento("0012", "0034", "0101", Contribuinte34, "0012 documento"));
    send(a);
    const QString nome = noServidor().value(0);
    ASSERT_FALSE(nome.isEmpty()) << notifier.log.join('\n').toStdString();
    giveToChild(b);
    setMode(b.db.file(), 0400);

    const Run r = run(b, "receive");
    const qsizetype at = r.log.indexOf("Ficheiro " + nome + " não Inserido na base de dados!");
    ASSERT_GE(at, 0) << r.output.toStdString();
    expectWhyNotWritten(r.log, at, b.db.file());
    EXPECT_EQ(r.log.value(at + 3), "Não Foi Possível Receber o Ficheiro " + nome);
    EXPECT_EQ(noServidor(), QStringList {nome});
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 0);
}

} // namespace
