#include "QtSqlBackend.h"

#include "AdoTypes.h"
#include "ConnectionText.h"
#include "SqlServerTransaction.h"
#include "SqlTokenizer.h"
#include "SqliteDialect.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ado {

namespace {

QAtomicInteger<quint64> g_nextConnection;

// SQLite files this program holds open, with the number of connections to each.
QMutex g_openFilesMutex;
QHash<QString, int> &openFiles()
{
    static QHash<QString, int> files;
    return files;
}

QString canonicalPath(const QString &file)
{
    const QString c = QFileInfo(file).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(file).absoluteFilePath() : c;
}

constexpr int kCommandTimeout = 120; // seconds
constexpr int kPageCacheKiB = 8 * 1024; // SQLite's page cache, per connection
constexpr qsizetype kStatementCacheSize = 64; // per connection; the engine uses about twenty

// ODBC SQL types (sql.h) to the object model's types.
int typeFromOdbc(int sqlType)
{
    switch (sqlType) {
    case 1:
        return adChar;
    case 12:
        return adVarChar;
    case -1:
        return adLongVarChar;
    case -8:
    case -9:
        return adVarWChar;
    case -10:
        return adLongVarWChar;
    case 2:
    case 3:
        return adNumeric;
    case 4:
        return adInteger;
    case 5:
        return adSmallInt;
    case -6:
        return adTinyInt;
    case -5:
        return adBigInt;
    case 7:
        return adSingle;
    case 6:
    case 8:
        return adDouble;
    case -7:
        return adBoolean;
    case -2:
        return adBinary;
    case -3:
        return adVarBinary;
    case -4:
        return adLongVarBinary;
    case 9:
    case 91:
        return adDate;
    case 11:
    case 93:
        return adDBTimeStamp;
    default:
        return 0;
    }
}

int typeFromMeta(const QMetaType &meta)
{
    switch (meta.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
        return adInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return adBigInt;
    case QMetaType::Short:
        return adSmallInt;
    case QMetaType::Double:
        return adDouble;
    case QMetaType::Float:
        return adSingle;
    case QMetaType::Bool:
        return adBoolean;
    case QMetaType::QByteArray:
        return adLongVarBinary;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return adDBTimeStamp;
    case QMetaType::QString:
        return adVarChar;
    default:
        return 0;
    }
}

int typeFromValue(const rt::Variant &v)
{
    switch (v.type()) {
    case rt::Variant::Type::Integer:
        return adSmallInt;
    case rt::Variant::Type::Long:
        return adInteger;
    case rt::Variant::Type::Single:
        return adSingle;
    case rt::Variant::Type::Double:
        return adDouble;
    case rt::Variant::Type::Currency:
        return adCurrency;
    case rt::Variant::Type::Date:
        return adDBTimeStamp;
    case rt::Variant::Type::Boolean:
        return adBoolean;
    case rt::Variant::Type::Bytes:
        return adLongVarBinary;
    default:
        return adVarChar;
    }
}

// Above this, a value read is worth compiling its statement again to let it go.
constexpr qsizetype kLargeValueBytes = 64 * 1024;

bool holdsLargeValue(const ResultTable &r)
{
    for (const QList<rt::Variant> &row : r.rows)
        for (const rt::Variant &v : row)
            if ((v.type() == rt::Variant::Type::Bytes && v.toBytes().size() > kLargeValueBytes)
                || (v.type() == rt::Variant::Type::String
                    && v.toString().size() > kLargeValueBytes / 2))
                return true;
    return false;
}

rt::Variant fromQt(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return rt::Variant::null();
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return rt::Variant::fromInteger(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return rt::Variant(v.toDouble());
    case QMetaType::Bool:
        return rt::Variant::fromBool(v.toBool());
    case QMetaType::QByteArray:
        return rt::Variant::fromBytes(v.toByteArray());
    case QMetaType::QDate:
        return rt::Variant::fromDateTime(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QDateTime:
        return rt::Variant::fromDateTime(v.toDateTime());
    default:
        return rt::Variant(v.toString());
    }
}

QVariant toQt(const BoundValue &b)
{
    const rt::Variant &v = b.value;
    switch (v.type()) {
    case rt::Variant::Type::Empty:
    case rt::Variant::Type::Null:
        if (isBinaryType(b.type))
            return QVariant(QMetaType::fromType<QByteArray>());
        if (b.type == adInteger || b.type == adSmallInt || b.type == adBigInt)
            return QVariant(QMetaType::fromType<int>());
        if (b.type == adDouble || b.type == adNumeric || b.type == adSingle)
            return QVariant(QMetaType::fromType<double>());
        return QVariant(QMetaType::fromType<QString>());
    case rt::Variant::Type::Integer:
    case rt::Variant::Type::Long:
        return QVariant(v.toInt32());
    case rt::Variant::Type::Single:
    case rt::Variant::Type::Double:
    case rt::Variant::Type::Currency:
        return QVariant(v.toDouble());
    case rt::Variant::Type::Date:
        return QVariant(v.toDateTime());
    case rt::Variant::Type::Boolean:
        return QVariant(v.toBool());
    case rt::Variant::Type::Bytes:
        return QVariant(v.toBytes());
    case rt::Variant::Type::String:
        return QVariant(v.toString());
    }
    return {};
}

// SQLite makes the "-wal" and "-shm" files beside a database with the database file's mode,
// and keeps them from one connection to the next: made while the file could only be read, they
// stay so once the file is mended, and then no connection can write.
constexpr const char *kCompanionSuffixes[] = {"-wal", "-shm"};

bool canReadAndWrite(const QByteArray &path)
{
    return ::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) == 0;
}

// Gives the companions of a database this process can write, when they are its own and it
// cannot read and write them, the database file's mode. Follows no link.
void mendCompanionModes(const QString &file)
{
    const QByteArray database = QFile::encodeName(file);
    struct stat databaseStat = {};
    if (::stat(database.constData(), &databaseStat) != 0 || !canReadAndWrite(database))
        return;
    // The owner, who the companions' owner is, must read and write them whatever the mode.
    const mode_t mode = (databaseStat.st_mode & 0777) | S_IRUSR | S_IWUSR;
    for (const char *suffix : kCompanionSuffixes) {
        const int fd = ::open((database + suffix).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st = {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && (st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) {
            // Through the descriptor, so that the file changed is the one looked at.
            ::chmod(("/proc/self/fd/" + QByteArray::number(fd)).constData(), mode);
        }
        ::close(fd);
    }
}

QString quotedForShell(const QString &path)
{
    QString quoted = path;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString userName()
{
    const struct passwd *const pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
}

// What keeps this process from writing the database file: the files of the database it cannot
// read and write, or a folder in which it cannot make them, with the commands that mend them;
// empty when it can write them all, or when none of that would help.
QString whyNotWritable(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    const QByteArray folderPath = QFile::encodeName(folder);
    // No mode mends a file system mounted read-only: the driver's words stand alone.
    struct statvfs fs = {};
    if (::statvfs(folderPath.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0)
        return {};
    const QString user = userName();
    QStringList cannot;
    QStringList othersOwn;
    for (const char *suffix : {"", kCompanionSuffixes[0], kCompanionSuffixes[1]}) {
        const QString path = file + QLatin1String(suffix);
        const QByteArray encoded = QFile::encodeName(path);
        struct stat st = {};
        if (::lstat(encoded.constData(), &st) != 0 || canReadAndWrite(encoded))
            continue;
        cannot << quotedForShell(path);
        if (st.st_uid != ::geteuid())
            othersOwn << quotedForShell(path);
    }
    QStringList parts;
    if (!cannot.isEmpty()) {
        const QString mend = QStringLiteral("chmod u+rw ") + cannot.join(u' ');
        parts << (othersOwn.isEmpty()
                      ? QStringLiteral("o utilizador \"%1\" não pode ler e gravar %2; corrija "
                                       "com: %3")
                            .arg(user, cannot.join(QStringLiteral(", ")), mend)
                      : QStringLiteral("o utilizador \"%1\" não pode ler e gravar %2; corrija "
                                       "como root com: chown %1 %3 && %4")
                            .arg(user, cannot.join(QStringLiteral(", ")), othersOwn.join(u' '),
                                 mend));
    }
    // SQLite makes the companions in the folder, and removes the log when it is done with it.
    if (::faccessat(AT_FDCWD, folderPath.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        parts << QStringLiteral("o utilizador \"%1\" não pode criar ficheiros na pasta %2; "
                                "corrija com: chmod u+rwx %2")
                     .arg(user, quotedForShell(folder));
    return parts.join(QStringLiteral("; "));
}

// Texts of SQLite's that permissions on the database's files or folder may explain.
bool mayBeAccess(const QString &text)
{
    return text.contains(QLatin1String("readonly database"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("unable to open database file"), Qt::CaseInsensitive);
}

// The SQLite connection under a Qt one, while it is open.
sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.isOpen() ? db.driver()->handle() : QVariant();
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        ? *static_cast<sqlite3 *const *>(handle.constData())
        : nullptr;
}

// The primary result code of the connection's last failure.
int lastFailure(sqlite3 *h)
{
    return h ? sqlite3_extended_errcode(h) & 0xff : SQLITE_OK;
}

// Whether the connection's last failure was the disk's: an I/O error or a full disk.
bool diskFailed(sqlite3 *h)
{
    const int code = lastFailure(h);
    return code == SQLITE_IOERR || code == SQLITE_FULL;
}

// Whether the connection's last failure was for want of room. SQLite says a full disk as such
// where it writes the database, but as an I/O error where it sizes the write-ahead log's index:
// the system's error number tells, which SQLite keeps for its I/O errors alone.
bool lackedRoom(sqlite3 *h)
{
    const int code = lastFailure(h);
    if (code == SQLITE_FULL)
        return true;
    if (code != SQLITE_IOERR && code != SQLITE_CANTOPEN)
        return false;
    const int system = sqlite3_system_errno(h);
    return system == ENOSPC || system == EDQUOT;
}

qsizetype countPlaceholders(const QList<SqlTokenizer::Token> &tokens)
{
    qsizetype n = 0;
    for (const auto &t : tokens)
        n += t.is("?") ? 1 : 0;
    return n;
}

} // namespace

QtSqlBackend::QtSqlBackend()
    : m_name(QStringLiteral("dravik-ado-%1").arg(g_nextConnection.fetchAndAddRelaxed(1)))
{
}

QtSqlBackend::~QtSqlBackend()
{
    close();
}

bool QtSqlBackend::isSqliteFileOpen(const QString &file)
{
    const QString path = canonicalPath(file);
    QMutexLocker l(&g_openFilesMutex);
    return openFiles().value(path) > 0;
}

void QtSqlBackend::createSqliteFile(const QString &file, int number)
{
    const QByteArray path = QFile::encodeName(file);
    // O_EXCL: never a file or link that someone else made first.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The mask may have taken more than the others' rights.
    const bool made = fd >= 0 && ::fchmod(fd, 0600) == 0;
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
        if (!made)
            ::unlink(path.constData());
    }
    if (!made) {
        throw rt::Error(
            number, QStringLiteral("%1: %2").arg(file, QString::fromLocal8Bit(strerror(error))));
    }
}

QString QtSqlBackend::kind() const
{
    return m_sqlite ? QStringLiteral("sqlite") : QStringLiteral("odbc");
}

void QtSqlBackend::fail(int number, const QString &text) const
{
    if (m_inTransaction && !m_transactionEnded && !transactionOpenOnServer())
        m_transactionEnded = true;
    QString clean = text.trimmed();
    if (!m_password.isEmpty())
        clean.replace(m_password, QStringLiteral("****"));
    // SQLite names no file: the operator is told which of the database's files this program
    // cannot write, and how to mend them.
    if (m_sqlite && !m_databaseFile.isEmpty() && mayBeAccess(clean)) {
        const QString why = whyNotWritable(m_databaseFile);
        if (!why.isEmpty())
            clean += QStringLiteral(" — ") + why;
    }
    throw rt::Error(number, clean);
}

void QtSqlBackend::failDriver(int number, const QString &text) const
{
    // Judged before anything else runs on the connection.
    if (m_sqlite && lackedRoom(sqliteHandle(QSqlDatabase::database(m_name, false))))
        number = ErrDiskFull;
    fail(number, text);
}

void QtSqlBackend::open(const ConnectionTarget &target, const QString &password, int loginTimeout)
{
    close();
    m_sqlite = target.kind == ConnectionTarget::Kind::Sqlite;
    m_password = password;
    m_databaseFile = m_sqlite ? target.sqliteFile : QString();
    if (m_sqlite && !QFileInfo(target.sqliteFile).isFile()) {
        // As a server would: a database that does not exist is not created by opening it. The
        // operator is told which file was looked for.
        fail(ErrUnspecified,
             QStringLiteral("Não existe o ficheiro \"%1\" da base de dados \"%2\".")
                 .arg(QDir::toNativeSeparators(target.sqliteFile), target.database));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            m_sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"), m_name);
        if (!db.isValid())
            fail(ErrUnspecified, QStringLiteral("The database driver is not available."));
        QString dbText;
        if (m_sqlite) {
            // A database that was read-only once is writable again as soon as its file is.
            mendCompanionModes(target.sqliteFile);
            dbText = target.sqliteFile;
            db.setConnectOptions(
                QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(1, loginTimeout) * 1000));
        } else {
            dbText = target.odbcText;
            if (target.odbcTakesPassword)
                dbText += QStringLiteral(";PWD=") + ConnectionText::odbcValue(password);
            // The login is bounded by the connection timeout; every later request by the
            // command timeout that connections receive once open.
            db.setConnectOptions(
                QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                    .arg(QString::number(loginTimeout), QString::number(kCommandTimeout)));
        }
        db.setDatabaseName(dbText);
        const bool ok = db.open();
        db.setDatabaseName(QString()); // keep no password in memory longer than needed
        if (!ok) {
            const QSqlError e = db.lastError();
            QString text = e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
            const bool login = text.contains(QLatin1String("Login failed"), Qt::CaseInsensitive)
                || e.nativeErrorCode().contains(QLatin1String("28000"))
                || e.nativeErrorCode().contains(QLatin1String("18456"));
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            fail(login ? ErrLoginFailed : ErrUnspecified, text);
        }
    }
    m_open = true;
    if (!m_sqlite) {
        const QSqlDriver::DbmsType dbms =
            QSqlDatabase::database(m_name, false).driver()->dbmsType();
        m_transactSql = dbms == QSqlDriver::MSSqlServer || dbms == QSqlDriver::Sybase;
    }
    if (m_sqlite) {
        // Write-ahead logging: a commit appends to one log file instead of creating and
        // deleting a rollback journal, and readers do not wait for writers. With full
        // syncing the log is flushed to disk before a commit returns, so a committed document
        // survives a crash or a power cut as it did with the journal. A database that cannot
        // change its mode (another program holds it in a transaction) keeps the one it has.
        QSqlQuery pragma(QSqlDatabase::database(m_name, false));
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
            && diskFailed(sqliteHandle(QSqlDatabase::database(m_name, false)))) {
            // A disk that fails or is full may still let the database be read in the mode it
            // has; one that cannot be read at all cannot be opened, as a server would say.
            if (!pragma.exec(QStringLiteral("PRAGMA schema_version"))
                && diskFailed(sqliteHandle(QSqlDatabase::database(m_name, false)))) {
                const QString text = pragma.lastError().databaseText();
                pragma.finish();
                failDriver(ErrUnspecified, text);
            }
        }
        pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        // Room for the pages a group of received documents writes, and for a row read again to
        // be marked sent: pages spilled from a full cache under an open savepoint are also
        // copied to a rollback file.
        pragma.exec(QStringLiteral("PRAGMA cache_size=-%1").arg(kPageCacheKiB));
        pragma.finish();
        m_sqliteFile = canonicalPath(target.sqliteFile);
        QMutexLocker l(&g_openFilesMutex);
        ++openFiles()[m_sqliteFile];
    }
}

void QtSqlBackend::close()
{
    m_transactSql = false;
    m_inTransaction = false;
    m_ranInTransaction = false;
    m_transactionEnded = false;
    // Prepared queries hold the Qt connection; they go before it does.
    m_prepared.clear();
    m_translated.clear();
    if (!m_sqliteFile.isEmpty()) {
        QMutexLocker l(&g_openFilesMutex);
        if (--openFiles()[m_sqliteFile] <= 0)
            openFiles().remove(m_sqliteFile);
        m_sqliteFile.clear();
    }
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_open = false;
}

ResultTable QtSqlBackend::readResult(QSqlQuery &q) const
{
    if (!q.isSelect())
        return ResultTable::noRows(q.numRowsAffected());
    ResultTable r;
    r.hasColumns = true;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) {
        r.names.append(rec.fieldName(i));
        const QSqlField f = rec.field(i);
        r.types.append(m_sqlite ? typeFromMeta(f.metaType()) : typeFromOdbc(f.typeID()));
    }
    while (q.next()) {
        QList<rt::Variant> row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row.append(fromQt(q.value(i)));
        r.rows.append(std::move(row));
    }
    // Columns without a declared type (expressions) take the type of their first value.
    for (qsizetype c = 0; c < r.types.size(); ++c) {
        if (m_sqlite && r.types[c] == adVarChar && !r.rows.isEmpty()) {
            for (const auto &row : r.rows) {
                if (!row[c].isNull()) {
                    r.types[c] = typeFromValue(row[c]);
                    break;
                }
            }
        }
        if (r.types[c] == 0)
            r.types[c] = adVarChar;
    }
    return r;
}

QList<ResultTable> QtSqlBackend::runOne(const QString &sql, QList<BoundValue> &binds,
                                        qsizetype firstBind, qsizetype bindCount)
{
    if (!m_open)
        raise(ErrInvalidConnection);
    if (m_sqlite) {
        // SQLite compiles a statement in about the time it takes to run a small one: the
        // engine's few statements are compiled once per connection and run again.
        QSqlQuery &q = prepared(sql);
        for (qsizetype i = 0; i < bindCount; ++i)
            q.bindValue(int(i), toQt(binds[firstBind + i]));
        if (!q.exec()) {
            const QSqlError e = q.lastError();
            q.finish();
            failDriver(ErrCommandFailed,
                       e.databaseText().isEmpty() ? e.driverText() : e.databaseText());
        }
        ResultTable r = readResult(q);
        q.finish(); // no read left open between statements
        // The driver keeps the last row it read until its statement runs again: a statement
        // that brought a large value (an attachment) is not kept, so that the value goes
        // with the record set that holds it.
        if (holdsLargeValue(r))
            m_prepared.remove(sql);
        return {r};
    }
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    bool ok = false;
    if (bindCount > 0) {
        ok = q.prepare(sql);
        for (qsizetype i = 0; ok && i < bindCount; ++i)
            q.addBindValue(toQt(binds[firstBind + i]));
        ok = ok && q.exec();
    } else {
        ok = q.exec(sql);
    }
    if (!ok) {
        const QSqlError e = q.lastError();
        fail(ErrCommandFailed, e.databaseText().isEmpty() ? e.driverText() : e.databaseText());
    }
    QList<ResultTable> out;
    do {
        out.append(readResult(q));
    } while (q.nextResult());
    return out;
}

QSqlQuery &QtSqlBackend::prepared(const QString &sql)
{
    if (auto found = m_prepared.find(sql); found != m_prepared.end())
        return found.value();
    if (m_prepared.size() >= kStatementCacheSize)
        m_prepared.clear();
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        const QSqlError e = q.lastError();
        failDriver(ErrCommandFailed,
                   e.databaseText().isEmpty() ? e.driverText() : e.databaseText());
    }
    return m_prepared.insert(sql, q).value();
}

const QList<QtSqlBackend::TranslatedPart> &QtSqlBackend::translated(const QString &sql)
{
    if (auto found = m_translated.constFind(sql); found != m_translated.constEnd())
        return found.value();
    if (m_translated.size() >= kStatementCacheSize)
        m_translated.clear();
    QList<TranslatedPart> parts;
    const QList<SqlTokenizer::Token> all = SqlTokenizer::tokenize(sql);
    try {
        // Before the split: the server refuses the whole batch, and a comment left open
        // would otherwise stand alone as a statement that runs nothing.
        SqliteDialect::checkComplete(all);
    } catch (const rt::Error &e) {
        TranslatedPart part;
        part.refusal = e;
        parts.append(std::move(part));
        return m_translated.insert(sql, std::move(parts)).value();
    }
    for (const auto &tokens : SqlTokenizer::statements(all)) {
        TranslatedPart part;
        part.placeholders = countPlaceholders(tokens);
        try {
            part.statement = SqliteDialect::translate(SqlTokenizer::join(tokens));
        } catch (const rt::Error &e) {
            // Raised when the statement is reached, after the ones before it ran.
            part.refusal = e;
        }
        parts.append(std::move(part));
    }
    return m_translated.insert(sql, std::move(parts)).value();
}

void QtSqlBackend::checkTransaction()
{
    // On SQLite the question costs nothing: every statement and step makes sure it still runs
    // inside the transaction, and not in one of its own that SQLite would start for it.
    if (m_sqlite && m_inTransaction && !m_transactionEnded && !transactionOpenOnServer())
        m_transactionEnded = true;
    if (m_transactionEnded)
        raiseTransactionEnded();
    m_ranInTransaction = m_inTransaction;
}

QList<ResultTable> QtSqlBackend::execute(const QString &sql, QList<BoundValue> &binds)
{
    checkTransaction();
    if (!m_sqlite)
        return runOne(sql, binds, 0, binds.size());
    // SQLite runs one statement per call: the text is split, each part is brought into
    // SQLite's dialect and gets its own share of the bound values.
    QList<ResultTable> out;
    qsizetype next = 0;
    // A copy: running a part may run other statements through the cache.
    const QList<TranslatedPart> parts = translated(sql);
    for (const TranslatedPart &part : parts) {
        const qsizetype n = part.placeholders;
        if (next + n > binds.size())
            fail(ErrCommandFailed,
                 QStringLiteral("Too few values for the statement's parameters."));
        if (part.refusal)
            throw *part.refusal;
        SqliteDialect::Statement st = part.statement;
        switch (st.kind) {
        case SqliteDialect::Statement::Kind::Plain:
            out.append(runOne(st.sql, binds, next, n));
            break;
        case SqliteDialect::Statement::Kind::Generated:
            out.append(runOne(st.sql, st.binds, 0, st.binds.size()));
            break;
        case SqliteDialect::Statement::Kind::AddPrimaryKey:
            addPrimaryKey(st.table, st.keyName, st.columns);
            out.append(ResultTable::noRows(0));
            break;
        case SqliteDialect::Statement::Kind::RowCount: {
            ResultTable count;
            count.hasColumns = true;
            count.names = {st.keyName};
            count.types = {adInteger};
            qint64 n = 0;
            if (!out.isEmpty()) {
                const ResultTable &last = out.last();
                n = last.hasColumns ? last.rows.size() : qMax<qint64>(0, last.rowsAffected);
            }
            count.rows = {{rt::Variant(std::int32_t(n))}};
            out.append(count);
            break;
        }
        }
        next += n;
    }
    if (out.isEmpty())
        out.append(ResultTable::noRows());
    return out;
}

ResultTable QtSqlBackend::query(const QString &sql, const QStringList &values)
{
    QList<BoundValue> binds;
    for (const auto &v : values) {
        BoundValue b;
        b.value = rt::Variant(v);
        binds.append(b);
    }
    return runOne(sql, binds, 0, binds.size()).first();
}

void QtSqlBackend::addPrimaryKey(const QString &table, const QString &keyName,
                                 const QString &columns)
{
    // The identity column already keys the table; the constraint is kept as a unique
    // index under its own name, so that it is accepted once and can be found again.
    const ResultTable info =
        query(QStringLiteral("SELECT name, pk FROM pragma_table_info(?)"), {table});
    if (info.rows.isEmpty()) {
        fail(ErrCommandFailed,
             QStringLiteral("Cannot find the object \"%1\" because it does not "
                            "exist or you do not have permissions.")
                 .arg(table));
    }
    bool keyed = false;
    for (const auto &row : info.rows) {
        if (row[0].toString().compare(columns, Qt::CaseInsensitive) == 0 && row[1].toInt32() == 1)
            keyed = true;
    }
    if (!keyed) {
        fail(ErrCommandFailed,
             QStringLiteral("The embedded database keys a table only on its "
                            "identity column (%1).")
                 .arg(columns));
    }
    const ResultTable existing =
        query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                             "COLLATE NOCASE AND name LIKE 'PK\\_%' ESCAPE '\\'"),
              {table});
    if (!existing.rows.isEmpty()) {
        fail(ErrCommandFailed,
             QStringLiteral("Table '%1' already has a primary key defined on it.").arg(table));
    }
    auto bracket = [](QString name) {
        return QLatin1Char('[') + name.replace(QLatin1String("]"), QLatin1String("]]"))
            + QLatin1Char(']');
    };
    query(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
              .arg(bracket(keyName), bracket(table), bracket(columns)),
          {});
}

QList<ResultTable> QtSqlBackend::callProcedure(const QString &name, QList<BoundValue> &params)
{
    checkTransaction();
    if (m_sqlite) {
        fail(ErrCommandFailed,
             QStringLiteral("The embedded database has no stored procedures (%1).").arg(name));
    }
    if (!m_open)
        raise(ErrInvalidConnection);
    // The return value, when asked for, is bound first: {? = CALL name(?, ...)}.
    QList<qsizetype> bound;
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (params[i].direction == adParamReturnValue)
            bound.prepend(i);
    }
    const bool hasReturn = !bound.isEmpty();
    QStringList marks;
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (params[i].direction != adParamReturnValue) {
            marks.append(QStringLiteral("?"));
            bound.append(i);
        }
    }
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    const QString call = QStringLiteral("{%1CALL %2(%3)}")
                             .arg(hasReturn ? QStringLiteral("? = ") : QString(), name,
                                  marks.join(QLatin1Char(',')));
    if (!q.prepare(call))
        fail(ErrCommandFailed, q.lastError().databaseText());
    for (const qsizetype i : bound) {
        const int d = params[i].direction;
        const QSql::ParamType dir = d == adParamInput ? QSql::In
            : d == adParamInputOutput                 ? QSql::InOut
                                                      : QSql::Out;
        q.addBindValue(toQt(params[i]), dir);
    }
    if (!q.exec()) {
        const QSqlError e = q.lastError();
        fail(ErrCommandFailed, e.databaseText().isEmpty() ? e.driverText() : e.databaseText());
    }
    QList<ResultTable> out;
    do {
        out.append(readResult(q));
    } while (q.nextResult());
    for (qsizetype k = 0; k < bound.size(); ++k) {
        BoundValue &p = params[bound[k]];
        if (p.direction != adParamInput)
            p.value = fromQt(q.boundValue(int(k)));
    }
    return out;
}

void QtSqlBackend::transactionStep(bool (QSqlDatabase::*step)(), const QString &transactSql)
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (m_transactSql) {
        QSqlQuery q(db);
        if (!q.exec(transactSql))
            failDriver(ErrUnspecified, q.lastError().text());
        return;
    }
    if (!(db.*step)())
        failDriver(ErrUnspecified, db.lastError().text());
}

bool QtSqlBackend::transactionOpenOnServer() const
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.isOpen())
        return false;
    if (m_sqlite) {
        // SQLite rolls a transaction back by itself on a full disk, an I/O error or lack of
        // memory, and then runs each later statement in a transaction of its own.
        sqlite3 *const h = sqliteHandle(db);
        return h && sqlite3_get_autocommit(h) == 0;
    }
    if (!m_transactSql)
        return true;
    // A deadlock victim, a severe error or a lost connection ends the whole transaction, and
    // one error may leave it only fit for a rollback: ask. A question the server cannot answer
    // counts as an ended transaction.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    return q.exec(SqlServerTransaction::state()) && SqlServerTransaction::isOpen(readResult(q));
}

void QtSqlBackend::dropTransaction()
{
    m_inTransaction = false;
    m_ranInTransaction = false;
    m_transactionEnded = false;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.isOpen())
        return;
    if (m_transactSql)
        QSqlQuery(db).exec(SqlServerTransaction::rollback());
    else
        db.rollback();
}

void QtSqlBackend::beginTransaction()
{
    transactionStep(&QSqlDatabase::transaction, SqlServerTransaction::begin());
    m_inTransaction = true;
    m_ranInTransaction = false;
    m_transactionEnded = false;
}

void QtSqlBackend::commitTransaction()
{
    // Only a commit of the transaction that holds all of the caller's work may succeed.
    if (m_transactionEnded || (m_ranInTransaction && !transactionOpenOnServer())) {
        dropTransaction();
        raiseTransactionEnded();
    }
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    bool committed = false;
    QString failure;
    if (m_transactSql) {
        QSqlQuery q(db);
        committed = q.exec(SqlServerTransaction::commit());
        failure = q.lastError().text();
    } else {
        committed = db.commit();
        failure = db.lastError().text();
    }
    if (!committed) {
        const bool noRoom = m_sqlite && lackedRoom(sqliteHandle(db));
        // A commit that failed may leave the transaction open (a busy SQLite file): it is
        // closed, so that the connection can serve the next one.
        dropTransaction();
        fail(noRoom ? ErrDiskFull : ErrUnspecified, failure);
    }
    m_inTransaction = false;
    m_ranInTransaction = false;
}

void QtSqlBackend::rollbackTransaction()
{
    if (m_transactionEnded) {
        dropTransaction();
        return;
    }
    m_inTransaction = false;
    m_ranInTransaction = false;
    transactionStep(&QSqlDatabase::rollback, SqlServerTransaction::rollback());
}

void QtSqlBackend::savepoint(SavepointStep step, int level)
{
    checkTransaction();
    QStringList statements;
    if (m_transactSql) {
        statements = SqlServerTransaction::savepoint(step, level);
    } else {
        const QString name = QStringLiteral("nivel%1").arg(level);
        if (step == SavepointStep::Set)
            statements << QStringLiteral("SAVEPOINT ") + name;
        if (step == SavepointStep::RollBack)
            statements << QStringLiteral("ROLLBACK TO SAVEPOINT ") + name;
        if (step != SavepointStep::Set)
            statements << QStringLiteral("RELEASE SAVEPOINT ") + name;
    }
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    for (const QString &statement : statements) {
        if (!q.exec(statement))
            failDriver(ErrUnspecified, q.lastError().text());
    }
}

qint64 QtSqlBackend::lastInsertId()
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (!m_sqlite && q.exec(QStringLiteral("SELECT @@IDENTITY")) && q.next())
        return q.value(0).toLongLong();
    // As text: the SQLite ODBC driver reports the function as a 32-bit column.
    if (q.exec(QStringLiteral("SELECT CAST(last_insert_rowid() AS TEXT)")) && q.next())
        return q.value(0).toLongLong();
    return 0;
}

} // namespace ado
