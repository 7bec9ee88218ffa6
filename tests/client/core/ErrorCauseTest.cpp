// A failure of the site database or of a transfer package is logged with the system's own line,
// then its cause in Portuguese: made here with real failures wherever this machine can make them
// (a SQLite file locked by another connection, read-only, removed or damaged; damaged packages),
// and with the exact texts of SQL Server's driver elsewhere. A full disk is CycleTextTest's.
#include "client/core/ErrorCause.h"
#include "ChildLines.h"
#include "ciphers/clsEncripta.h"
#include "client/core/CycleContext.h"
#include "client/core/CycleText.h"
#include "client/core/SiteConnection.h"
#include "client/transfer/TransferPackage.h"
#include "database/CSql.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "support/TestChild.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/process/SmallFileSystem.h"
#include "support/program/ProgramState.h"
#include "support/zip/RawZip.h"
#include "util/ProgramGlobals.h"

#include "runtime/RtError.h"
#include "runtime/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>

using namespace testing_support;
using namespace dravik;

namespace {

const char *const kFolderVariable = "DRAVIK_TEST_DATABASE_FOLDER";
const QString kPackage = QStringLiteral("E0012R0034T0101N000000000042.plw");
const QString kTextFile = QStringLiteral("E0012R0034T0101N000000000042.txt");

// A site database "Parlow" in the folder, made in SQLite's own journal mode (or in the
// write-ahead mode the program keeps it in), with one table.
void makeDatabase(const QString &folder, bool writeAhead = false)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "causa");
        db.setDatabaseName(folder + QStringLiteral("/Parlow.sqlite"));
        ASSERT_TRUE(db.open());
        if (writeAhead) {
            ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("pragma journal_mode=WAL")));
        }
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("create table Documentos (Dados text)")));
        db.close();
    }
    QSqlDatabase::removeDatabase("causa");
}

void openDatabase(ado::Connection &connection, const QString &folder)
{
    connection.setProgramFolder(folder);
    // SQLite waits this long for a lock before it says the database is locked.
    connection.setConnectionTimeout(1);
    connection.Open(QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;"
                                   "Initial Catalog=Parlow;Data Source=sqlite:"));
}

void insertOneRow(ado::Connection &connection)
{
    connection.Execute(QStringLiteral("insert into Documentos values ('x')"));
}

// The lines a failure leaves in the log when the cycles log it.
QStringList loggedFailure(const std::function<void()> &failing)
{
    RecordingNotifier notifier;
    const rt::ScopedNotifier scoped(&notifier);
    try {
        failing();
        ADD_FAILURE() << "nothing failed";
    } catch (const std::exception &e) {
        CycleText::LogError(e);
    }
    return notifier.log;
}

class ErrorCauseTest : public ProgramStateTest
{
protected:
    QString folder() const { return dir.path(); }
    QTemporaryDir dir;
};

TEST_F(ErrorCauseTest, RealFailuresOfTheSiteDatabaseSayTheirCause)
{
    makeDatabase(folder());
    const QString database = folder() + QStringLiteral("/Parlow.sqlite");

    // Another program holds the write lock.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "outro");
        other.setDatabaseName(database);
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("begin immediate")));
        const QStringList lines = loggedFailure([&] {
            ado::Connection connection;
            openDatabase(connection, folder());
            insertOneRow(connection);
        });
        QSqlQuery(other).exec(QStringLiteral("rollback"));
        other.close();
        ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.at(0), "-2147217900 - database is locked");
        EXPECT_EQ(lines.at(1), "A base de dados está bloqueada por outro programa ou ligação");
    }
    QSqlDatabase::removeDatabase("outro");

    // Bytes that are no database.
    writeFile(database, QByteArray(8192, 'x'));
    const QStringList damaged = loggedFailure([&] {
        ado::Connection connection;
        openDatabase(connection, folder());
        insertOneRow(connection);
    });
    ASSERT_EQ(damaged.size(), 2) << damaged.join('\n').toStdString();
    EXPECT_TRUE(damaged.at(0).startsWith("-2147217900 - ")) << damaged.at(0).toStdString();
    EXPECT_EQ(damaged.at(1), "O ficheiro da base de dados está danificado");
}

// The cycles' line for a database that cannot be opened gets its cause as well.
TEST_F(ErrorCauseTest, ADatabaseFileRemovedIsSaidUnderTheConnectionLine)
{
    makeDatabase(folder());
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/Parlow.sqlite")));
    database::CSql csql;
    util::globals().GlobalCSql = &csql;
    CycleSettings settings;
    settings.SqlServer = QStringLiteral("sqlite:") + folder();
    settings.SqlDatabase = QStringLiteral("Parlow");
    CycleContext context(settings);
    RecordingNotifier notifier;
    const rt::ScopedNotifier scoped(&notifier);
    EXPECT_FALSE(SiteConnection(context).isOpen());
    util::globals().GlobalCSql = nullptr;
    ASSERT_EQ(notifier.log.size(), 2) << notifier.log.join('\n').toStdString();
    EXPECT_TRUE(notifier.log.at(0).startsWith("Conecção: -2147467259 - Não existe o ficheiro"))
        << notifier.log.at(0).toStdString();
    EXPECT_EQ(notifier.log.at(1), "O ficheiro da base de dados não existe");
}

// The process that the next test starts with the database's folder mounted read-only: the
// lines of one failed write on standard output.
TEST_CHILD(ErrorCauseChild, WritesToAReadOnlyDatabase)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    const QStringList lines = loggedFailure([&] {
        ado::Connection connection;
        openDatabase(connection, folder);
        insertOneRow(connection);
    });
    printChildLines(lines);
}

// Read-only for everyone, root included: a read-only mount in a namespace of its own.
TEST_F(ErrorCauseTest, ADatabaseThatCanOnlyBeReadSaysSo)
{
    makeDatabase(folder());
    QString why;
    if (!SmallFileSystem::available(&why))
        GTEST_SKIP() << why.toStdString();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kFolderVariable, folder());
    child.setProcessEnvironment(env);
    child.start(
        QStringLiteral("unshare"),
        QStringList {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro "
                                    "\"$1\" && shift && exec \"$@\""),
                     QStringLiteral("sh"), folder(), QCoreApplication::applicationFilePath()}
            + childArguments("ErrorCauseChild.WritesToAReadOnlyDatabase"));
    const QStringList lines = childLines(child);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString()
                               << child.readAllStandardError().toStdString();
    EXPECT_EQ(lines.at(0), "-2147217900 - attempt to write a readonly database");
    EXPECT_EQ(lines.at(1), "A base de dados só pode ser lida: não há permissão para gravar nela");
}

// Packages as a sender's fault or a damaged transfer leave them, opened as the receive cycle
// opens them.
TEST_F(ErrorCauseTest, DamagedPackagesSayWhatIsWrongWithThem)
{
    QByteArray noise(1001, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), 250);
    QByteArray crcDamaged;
    {
        const QString path = dir.filePath("crc.zip");
        ASSERT_TRUE(writeRawZip(path, {{kTextFile.toLatin1(), noise}}));
        crcDamaged = readFile(path);
        // Within the entry's data, past its local header and name.
        crcDamaged[30 + kTextFile.size() + 500] =
            char(crcDamaged.at(30 + kTextFile.size() + 500) ^ 0x55);
    }
    const auto zipOf = [&](const QList<RawZipEntry> &entries) {
        const QString path = dir.filePath("entrada.zip");
        EXPECT_TRUE(writeRawZip(path, entries));
        return readFile(path);
    };
    struct Case
    {
        const char *what;
        QByteArray package;
        std::function<void(TransferPackage &)> open;
        const char *cause;
    };
    ciphers::clsEncripta cifra;
    const auto unpack = [](TransferPackage &p) {
        p.Unpack();
    };
    const auto readText = [&](TransferPackage &p) {
        p.Unpack();
        p.ReadText(cifra, QStringLiteral("chave"));
    };
    const auto decipher = [&](TransferPackage &p) {
        p.Unpack();
        p.DecipherAttachments(cifra, QStringLiteral("chave"));
    };
    const Case cases[] = {
        {"not a zip", "isto não é um zip", unpack, "O pacote não é um ficheiro zip"},
        {"a damaged entry", crcDamaged, unpack, "O pacote está danificado"},
        {"more than it may unpack to", zipOf({{kTextFile.toLatin1(), QByteArray(3 << 20, '0')}}),
         unpack, "O pacote descomprime-se em mais do que um pacote pode ter"},
        {"no text file", zipOf({{"anexo.pdf", "%PDF"}}), readText,
         "O pacote não traz o ficheiro de texto do documento"},
        {"an attachment that does not decipher",
         zipOf({{kTextFile.toLatin1(), "texto"}, {"anexo.pdf", noise}}), decipher,
         "Um anexo do pacote não se decifra com a chave da rede"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString work = dir.filePath(QString::fromLatin1(c.what).replace(' ', '-'));
        ASSERT_TRUE(QDir().mkpath(work));
        writeFile(work + u'/' + kPackage, c.package);
        const QStringList lines = loggedFailure([&] {
            TransferPackage package(kPackage, work);
            c.open(package);
        });
        ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.at(0).startsWith("321 - ")) << lines.at(0).toStdString();
        EXPECT_EQ(lines.at(1), QString::fromUtf8(c.cause));
    }
}

// What SQL Server's driver and the data layer say where this machine has no server to make the
// failure; and what names no cause known here stays its line alone.
TEST_F(ErrorCauseTest, TheTextsOfTheServerAndOfTheDataLayerSayTheirCause)
{
    struct Case
    {
        int number;
        QString text;
        const char *cause; // nullptr: no cause line
    };
    const Case cases[] = {
        {ado::ErrLoginFailed, "[FreeTDS][SQL Server]Login failed for user 'sa'.",
         "O servidor SQL Server recusou o utilizador ou a password"},
        {ado::ErrLoginFailed, "", "O servidor SQL Server recusou o utilizador ou a password"},
        {ado::ErrLoginFailed,
         "[FreeTDS][SQL Server]Cannot open database \"Parlow\" requested by the login. The login "
         "failed.",
         "A base de dados não existe no servidor SQL Server ou o utilizador não tem acesso a ela"},
        {ado::ErrUnspecified, ado::serverNotFound().description(),
         "O servidor SQL Server não foi encontrado ou não aceita ligações"},
        {ado::ErrUnspecified,
         "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist",
         "O servidor SQL Server não foi encontrado ou não aceita ligações"},
        {ado::ErrCommandFailed, "[FreeTDS][SQL Server]Write to the server failed",
         "A ligação ao servidor SQL Server foi interrompida"},
        {ado::ErrCommandFailed, "[FreeTDS][SQL Server]Read from the server failed",
         "A ligação ao servidor SQL Server foi interrompida"},
        {ado::ErrUnspecified, "[unixODBC][FreeTDS][SQL Server]Communication link failure",
         "A ligação ao servidor SQL Server foi interrompida"},
        {ado::ErrCommandFailed, "[FreeTDS][SQL Server]Adaptive Server connection timed out",
         "O servidor SQL Server não respondeu a tempo"},
        {ado::ErrCommandFailed, "[unixODBC][FreeTDS][SQL Server]Query timeout expired",
         "O servidor SQL Server não respondeu a tempo"},
        {ado::ErrCommandFailed,
         "[FreeTDS][SQL Server]Transaction (Process ID 57) was deadlocked on lock resources with "
         "another process and has been chosen as the deadlock victim. Rerun the transaction.",
         "O servidor SQL Server anulou a transacção num bloqueio mútuo (deadlock) com outro "
         "programa"},
        {ado::ErrCommandFailed, "[FreeTDS][SQL Server]Lock request time out period exceeded.",
         "A base de dados está bloqueada por outro programa ou ligação"},
        {ado::ErrCommandFailed,
         "[FreeTDS][SQL Server]Could not allocate space for object 'dbo.FicheirosRecebe' in "
         "database 'Parlow' because the 'PRIMARY' filegroup is full.",
         "A base de dados não tem espaço livre no servidor SQL Server"},
        {ado::ErrCommandFailed,
         "[FreeTDS][SQL Server]The transaction log for database 'Parlow' is full due to "
         "'LOG_BACKUP'.",
         "A base de dados não tem espaço livre no servidor SQL Server"},
        {ado::ErrCommandFailed,
         "[FreeTDS][SQL Server]The INSERT permission was denied on the object 'FicheirosRecebe', "
         "database 'Parlow', schema 'dbo'.",
         "O utilizador da base de dados não tem permissão para esta operação"},
        {ado::ErrUnspecified, "[unixODBC][Driver Manager]Can't open lib 'FreeTDS' : file not found",
         "O controlador da base de dados não está instalado neste computador"},
        {ado::ErrCommandFailed, "database or disk is full",
         "Não há espaço em disco neste computador"},
        {ado::ErrCommandFailed, "unable to open database file",
         "Não foi possível abrir o ficheiro da base de dados"},
        {ado::ErrUnspecified,
         "The transaction was ended by an earlier failure; nothing of it was committed.",
         "Uma falha anterior anulou a transacção: nada dela foi gravado"},
        {ado::ErrRowNotLocated,
         "Row cannot be located for updating. Some values may have been changed since it was "
         "last read.",
         "O registo foi alterado ou apagado por outro programa depois de lido"},
        // With room in every watched folder (none here), a bare I/O error is no full disk.
        {ado::ErrCommandFailed, "disk I/O error",
         "Erro de leitura ou escrita no disco da base de dados"},
        {rt::ErrFileNotFound, "File not found: /tmp/anexo.pdf",
         "O ficheiro não existe (foi apagado ou movido)"},
        {rt::ErrDeviceIO, "Zip - Não foi possível escrever /tmp/x/anexo.pdf",
         "Não foi possível ler ou gravar o ficheiro neste computador"},
        {rt::ErrDeviceIO,
         "Zip - Não foi possível criar /tmp/x.plw (Write error: No space left on "
         "device)",
         "Não há espaço em disco neste computador"},
        {ado::ErrCommandFailed, "no such table: FicheirosRecebe", nullptr},
        {rt::ErrTypeMismatch, "Type mismatch", nullptr},
        {0, "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        RecordingNotifier notifier;
        const rt::ScopedNotifier scoped(&notifier);
        CycleText::LogError(c.number, c.text);
        QStringList expected {QString::number(c.number) + " - " + c.text};
        if (c.cause)
            expected << QString::fromUtf8(c.cause);
        EXPECT_EQ(notifier.log, expected);
    }
}

// A text of any length is read once: a line of megabytes (a driver that echoes a statement)
// names its cause as a short one does.
TEST_F(ErrorCauseTest, ALongTextIsScannedWhole)
{
    const QString statement = QString(2 << 20, u'a');
    EXPECT_EQ(ErrorCause::Of(ado::ErrCommandFailed, statement + " database is locked"),
              "A base de dados está bloqueada por outro programa ou ligação");
    EXPECT_EQ(ErrorCause::Of(ado::ErrCommandFailed, statement), QString());
}

// While a folder is short of room, only an error of room is a want of room; any other read or
// write failure says so, with the room left beside it as a fact. A disk that fails is no full
// one.
TEST_F(ErrorCauseTest, OnlyAnErrorOfRoomIsAWantOfRoom)
{
    const ErrorCause::ShortOfRoom little {QStringLiteral("/srv/dravik %1%2"), 20 * 1024 * 1024 + 1};
    const ErrorCause::ShortOfRoom none {QStringLiteral("/srv/dravik"), 1024 * 1024 - 1};
    const QString full = QStringLiteral("Não há espaço em disco neste computador");
    const QString disk = QStringLiteral("Erro de leitura ou escrita no disco da base de dados");
    const QString file =
        QStringLiteral("Não foi possível ler ou gravar o ficheiro neste computador");
    const QString littleLeft = QStringLiteral(" (restam 20 MB livres em \"/srv/dravik %1%2\")");
    const QString noneLeft = QStringLiteral(" (resta menos de 1 MB livre em \"/srv/dravik\")");
    struct Case
    {
        int number;
        QString text;
        std::optional<ErrorCause::ShortOfRoom> room;
        QString cause;
    };
    const Case cases[] = {
        // Errors of room, whatever the room.
        {ado::ErrCommandFailed, "database or disk is full", little, full},
        {ado::ErrCommandFailed, "database or disk is full", std::nullopt, full},
        // The data layer's number for a want of room the system's error number told, whatever
        // the words.
        {ado::ErrDiskFull, "disk I/O error", little, full},
        {ado::ErrDiskFull, "disk I/O error", std::nullopt, full},
        {rt::ErrDeviceIO,
         "Zip - Não foi possível criar /tmp/x.plw (Write error: No space left on "
         "device)",
         none, full},
        {ado::ErrCommandFailed,
         "[FreeTDS][SQL Server]Could not allocate space for object "
         "'dbo.FicheirosRecebe' in database 'Parlow' because the 'PRIMARY' filegroup is full.",
         little, "A base de dados não tem espaço livre no servidor SQL Server"},
        // Failures of the disk, with the room beside them.
        {ado::ErrCommandFailed, "disk I/O error", little, disk + littleLeft},
        {ado::ErrCommandFailed, "disk I/O error", none, disk + noneLeft},
        {ado::ErrCommandFailed, "disk I/O error", std::nullopt, disk},
        {rt::ErrDeviceIO, "Zip - Não foi possível escrever /tmp/x/anexo.pdf", none,
         file + noneLeft},
        {rt::ErrDeviceIO, "Não foi possível escrever /tmp/x/anexo.pdf", std::nullopt, file},
        {rt::ErrDeviceIO, "Não foi possível decifrar /tmp/x/anexo.pdf", little, file + littleLeft},
        {rt::ErrDeviceIO, "Não foi possível decifrar /tmp/x/anexo.pdf", std::nullopt, file},
        // Other causes stay what they are.
        {rt::ErrInvalidFileFormat, "Não foi possível decifrar anexo.pdf", none,
         "Um anexo do pacote não se decifra com a chave da rede"},
        {ado::ErrCommandFailed, "database is locked", none,
         "A base de dados está bloqueada por outro programa ou ligação"},
        {ado::ErrCommandFailed, "attempt to write a readonly database", none,
         "A base de dados só pode ser lida: não há permissão para gravar nela"},
        {ado::ErrCommandFailed, "no such table: FicheirosRecebe", none, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ErrorCause::Of(c.number, c.text, c.room), c.cause);
    }
}

// The process that the next test starts on a small file system holding the site database: one
// write that fails though the disk has room for it (past the file size this process may write),
// logged as the cycles log it. Each log line on standard output.
TEST_CHILD(ErrorCauseChild, FailsToWriteBesideRoom)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    CycleText::SetWatchedFolders({folder});
    CycleText::BeginCycle();
    ado::Connection connection;
    openDatabase(connection, folder);
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {256 * 1024, 256 * 1024};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const QStringList lines = loggedFailure([&] {
        connection.Execute(QStringLiteral("insert into Documentos values (randomblob(1000000))"));
    });
    CycleText::SetWatchedFolders({});
    printChildLines(lines);
}

// A write the disk fails while a watched folder is short of room: no full disk, a failure of
// the disk, with the room left as a fact; a folder whose name holds "%" is named as it is.
TEST_F(ErrorCauseTest, AFailingDiskShortOfRoomIsNoFullDisk)
{
    QTemporaryDir site(QDir::tempPath() + QStringLiteral("/dravik %1%2-XXXXXX"));
    ASSERT_TRUE(site.isValid());
    makeDatabase(site.path());
    QProcess child;
    QString why;
    if (!startOnSmallFileSystem(child, "ErrorCauseChild.FailsToWriteBesideRoom", kFolderVariable,
                                site.path(), 4096, &why))
        GTEST_SKIP() << why.toStdString();
    const QStringList lines = childLines(child);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString()
                               << child.readAllStandardError().toStdString();
    EXPECT_EQ(lines.at(0), "-2147217900 - disk I/O error");
    // Room of a few MB, as the small file system has.
    const QString disk = QStringLiteral("Erro de leitura ou escrita no disco da base de dados");
    EXPECT_TRUE(lines.at(1).startsWith(disk + QStringLiteral(" (restam ")))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(" MB livres em \"%1\")").arg(site.path())))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(2).startsWith(
        QStringLiteral("Há pouco espaço livre em \"%1\": restam ").arg(site.path())))
        << lines.at(2).toStdString();
}

// The process that the next test starts on a full file system holding the site database: the
// database opened and one row written, as the cycles do, the lines logged on standard output.
TEST_CHILD(ErrorCauseChild, WritesOnAFullDisk)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    CycleText::SetWatchedFolders({folder});
    CycleText::BeginCycle();
    const QStringList lines = loggedFailure([&] {
        ado::Connection connection;
        openDatabase(connection, folder);
        insertOneRow(connection);
    });
    CycleText::SetWatchedFolders({});
    printChildLines(lines);
}

// A full disk is a want of room by the system's own error number, whatever SQLite's words: in
// write-ahead mode the database cannot even be opened ("disk I/O error", for the log's index
// cannot be made), in its own journal mode it is read and the write is refused.
TEST_F(ErrorCauseTest, AFullDiskIsNoRoomWhateverSqliteCallsIt)
{
    for (const bool writeAhead : {true, false}) {
        SCOPED_TRACE(writeAhead ? "write-ahead" : "journal");
        QTemporaryDir site;
        ASSERT_TRUE(site.isValid());
        makeDatabase(site.path(), writeAhead);
        QProcess child;
        QString why;
        if (!startOnSmallFileSystem(child, "ErrorCauseChild.WritesOnAFullDisk", kFolderVariable,
                                    site.path(), 256, &why, QStringLiteral("enchimento")))
            GTEST_SKIP() << why.toStdString();
        const QStringList lines = childLines(child);
        ASSERT_EQ(lines.size(), 3)
            << lines.join('\n').toStdString() << child.readAllStandardError().toStdString();
        EXPECT_EQ(lines.at(0),
                  writeAhead ? "-2147024784 - disk I/O error"
                             : "-2147024784 - database or disk is full");
        EXPECT_EQ(lines.at(1), "Não há espaço em disco neste computador");
        EXPECT_EQ(lines.at(2), QStringLiteral("Não há espaço livre em \"%1\".").arg(site.path()));
    }
}

} // namespace
