/*
 * Builds an SQLite database with tables FicheirosEnviar, FicheirosRecebe and ClientesPLW in the
 * object's folder, on a Qt SQL connection named uniquely per instance. Helpers insert rows and run
 * queries by looking that connection up by name. On failure they throw std::runtime_error with the
 * driver's text; exec is the exception and returns false instead. use() points the program globals
 * at this database. connect() opens an ado::Connection whose catalog is this database and whose
 * data source is server().
 */
#include "SiteDatabase.h"

#include "platform/ado/Connection.h"
#include "util/ProgramGlobals.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>

using namespace util;

namespace testing_support {

namespace {
// Numbers each instance's connection name; QSqlDatabase keeps connections by name across the
// process, so two live instances must not share one.
QAtomicInteger<int> g_counter;

void check(bool ok, const QSqlQuery &q)
{
    if (!ok)
        throw std::runtime_error(q.lastError().text().toStdString());
}
} // namespace

SiteDatabase::SiteDatabase(bool withAttachmentColumns, const QString &database)
    : m_database(database)
    , m_connectionName(QStringLiteral("site-database-%1").arg(g_counter.fetchAndAddRelaxed(1)))
    , m_attachments(withAttachmentColumns)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(file());
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    auto exec = [this](const QString &sql) {
        // Each statement looks the connection up by name instead of holding db's handle.
        QSqlQuery q(QSqlDatabase::database(m_connectionName));
        check(q.exec(sql), q);
    };
    // Every table gets the same autoincrement key, whose value addOutboxRow returns.
    const QString key = QStringLiteral("NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL");
    // Both message tables get the same four extra columns; addOutboxRow binds them only when
    // m_attachments is set, so each insert matches the table it was created with.
    const QString attachments = withAttachmentColumns
        ? QStringLiteral(", Anexo1 BLOB null, Anexo2 BLOB null, NomeFicheiro1 varchar (128) null, "
                         "NomeFicheiro2 varchar (128) null")
        : QString();
    exec(QStringLiteral("create table FicheirosEnviar (") + key
         + QStringLiteral(", Emissor varchar (4), Receptor varchar (4), Tipo varchar (4), "
                          "Contribuinte varchar (20), Conteudo text, Modulo int, "
                          "Enviada varchar (1), EnviadaData varchar (20), "
                          "EnviadaNomeFicheiro varchar (64), Tentativas int default 0, "
                          "Resposta int default 0, DataEntrega varchar (20), "
                          "HoraEntrega varchar (10)")
         + attachments + QLatin1Char(')'));
    exec(QStringLiteral("create table FicheirosRecebe (") + key
         + QStringLiteral(", Emissor varchar (4), Receptor varchar (4), Data varchar (20), "
                          "NumDocumento varchar (20), Tipo varchar (4), Conteudo text, "
                          "Recebida varchar (1), RecebidaData varchar (20), "
                          "RecebidaNomeFicheiro varchar (64), Processada varchar (1), "
                          "Contribuinte varchar (20), IntegracaoAutomatica varchar (1), "
                          "Modulo int")
         + attachments + QLatin1Char(')'));
    exec(QStringLiteral("create table ClientesPLW (") + key
         + QStringLiteral(", Codigo varchar (4), Contribuinte varchar (20))"));
}

SiteDatabase::~SiteDatabase()
{
    // false fetches the connection without opening it again, so it is closed before its name is
    // removed.
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString SiteDatabase::file() const
{
    // A database named x is stored as x.sqlite in the folder.
    return m_dir.filePath(m_database + QStringLiteral(".sqlite"));
}

void SiteDatabase::use() const
{
    // Sets the program-wide server, database and folder so code reading these globals sees this
    // database; the destructor does not restore them.
    ProgramGlobals &g = globals();
    g.SqlServer = server();
    g.SqlDatabase = database();
    g.AppPath = folder();
}

int SiteDatabase::addOutboxRow(const OutboxRow &row)
{
    QSqlQuery q(QSqlDatabase::database(m_connectionName));
    QString columns = QStringLiteral("Emissor, Receptor, Tipo, Contribuinte, Conteudo, Modulo, "
                                     "Enviada, Resposta, EnviadaNomeFicheiro");
    QString marks = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, ?");
    if (m_attachments) {
        columns += QStringLiteral(", NomeFicheiro1, Anexo1, NomeFicheiro2, Anexo2");
        marks += QStringLiteral(", ?, ?, ?, ?");
    }
    check(q.prepare(
              QStringLiteral("insert into FicheirosEnviar (%1) values (%2)").arg(columns, marks)),
          q);
    // Bound in the order of the column list above: these nine always, the four attachment values
    // only with the flag.
    for (const QVariant &v :
         {QVariant(row.Emissor), QVariant(row.Receptor), QVariant(row.Tipo),
          QVariant(row.Contribuinte), QVariant(row.Conteudo), QVariant(row.Modulo),
          QVariant(row.Enviada), QVariant(row.Resposta), QVariant(row.EnviadaNomeFicheiro)})
        q.addBindValue(v);
    if (m_attachments) {
        // A null array or string is bound as a typed null, storing NULL; an empty but non-null
        // value stays empty.
        auto blob = [](const QByteArray &b) {
            return b.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(b);
        };
        auto name = [](const QString &s) {
            return s.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
        };
        q.addBindValue(name(row.NomeFicheiro1));
        q.addBindValue(blob(row.Anexo1));
        q.addBindValue(name(row.NomeFicheiro2));
        q.addBindValue(blob(row.Anexo2));
    }
    check(q.exec(), q);
    return q.lastInsertId().toInt();
}

void SiteDatabase::addClient(const QString &codigo, const QVariant &contribuinte)
{
    QSqlQuery q(QSqlDatabase::database(m_connectionName));
    check(q.prepare(QStringLiteral("insert into ClientesPLW (Codigo, Contribuinte) values (?, ?)")),
          q);
    q.addBindValue(codigo);
    // An invalid contribuinte is bound as a null string, storing NULL.
    q.addBindValue(contribuinte.isValid() ? contribuinte
                                          : QVariant(QMetaType::fromType<QString>()));
    check(q.exec(), q);
}

bool SiteDatabase::exec(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(m_connectionName));
    // A failing statement returns false and throws nothing.
    return q.exec(sql);
}

QVariant SiteDatabase::scalar(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(m_connectionName));
    check(q.exec(sql), q);
    // No row gives an invalid QVariant.
    return q.next() ? q.value(0) : QVariant();
}

QList<QVariantMap> SiteDatabase::rows(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(m_connectionName));
    check(q.exec(sql), q);
    QList<QVariantMap> out;
    while (q.next()) {
        QVariantMap m;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            m.insert(r.fieldName(i), q.value(i));
        out.append(m);
    }
    return out;
}

bool SiteDatabase::hasColumn(const QString &table, const QString &column) const
{
    QSqlQuery q(QSqlDatabase::database(m_connectionName));
    check(q.prepare(QStringLiteral("select count(*) from pragma_table_info(?) where name = ?")), q);
    q.addBindValue(table);
    q.addBindValue(column);
    check(q.exec(), q);
    return q.next() && q.value(0).toInt() > 0;
}

std::unique_ptr<ado::Connection> SiteDatabase::connect() const
{
    auto c = std::make_unique<ado::Connection>();
    c->setProgramFolder(folder());
    // Logs in as sa with no password; Initial Catalog names this database and Data Source names
    // server().
    c->Open(QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;"
                           "Initial Catalog=")
            + m_database + QStringLiteral(";Data Source=") + server());
    return c;
}

} // namespace testing_support
