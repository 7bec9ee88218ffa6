// The README's scripts for a new site's database make the tables the program works with:
// the same columns as the site database of the tests, and the start-up's schema upgrade
// completes them without a message.
#include "GuiFixture.h"

#include "client/core/CycleContext.h"
#include "client/core/SchemaUpgrade.h"
#include "database/CSql.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "support/sitedb/SiteDatabase.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace database;

using namespace util;

using namespace testing_support;
using namespace dravik;

namespace {

const QStringList kTables = {QStringLiteral("FicheirosEnviar"), QStringLiteral("FicheirosRecebe"),
                             QStringLiteral("ClientesPLW")};

QString script(const char *name)
{
    QFile file(QStringLiteral("%1/%2").arg(QLatin1String(DRAVIK_DOCS_DIR), QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// The statements of a script: "--" comments dropped, split at ";" or at a line "GO".
QStringList statements(const QString &text)
{
    QStringList out;
    QString current;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("--")))
            continue;
        if (trimmed.compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) {
            out << current;
            current.clear();
            continue;
        }
        current += line + QLatin1Char('\n');
        if (trimmed.endsWith(QLatin1Char(';'))) {
            out << current;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        out << current;
    return out;
}

// Each table's columns as "name type", in their order.
QMap<QString, QStringList> columnsOf(const QString &file)
{
    const QString connection = QStringLiteral("site-tables-") + file;
    QMap<QString, QStringList> columns;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        for (const QString &table : kTables) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QStringLiteral("pragma table_info(%1)").arg(table)));
            while (q.next())
                columns[table] << q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return columns;
}

QStringList namesOnly(const QStringList &columns)
{
    QStringList names;
    for (const QString &c : columns)
        names << c.section(QLatin1Char(' '), 0, 0);
    return names;
}

} // namespace

// The embedded database's script, run as sqlite3 runs it, makes the tables of the tests.
TEST(SiteTables, TheEmbeddedScriptMakesTheSiteTables)
{
    const SiteDatabase reference;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Parlow.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), file);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        for (const QString &statement : statements(script("site-tables-sqlite.sql"))) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(file);
    const QMap<QString, QStringList> made = columnsOf(file);
    const QMap<QString, QStringList> expected = columnsOf(reference.file());
    for (const QString &table : kTables) {
        EXPECT_FALSE(made.value(table).isEmpty()) << table.toStdString();
        EXPECT_EQ(made.value(table), expected.value(table)) << table.toStdString();
    }

    // The first start completes it, without a message.
    SiteFolder site;
    CSql csql;
    globals().GlobalCSql = &csql;
    globals().AppPath = folder.path() + QLatin1Char('/');
    globals().SqlServer = QStringLiteral("sqlite:");
    {
        CycleContext context(CycleSettings::FromGlobals());
        UpgradeDatabaseSchema(context);
    }
    globals().GlobalCSql = nullptr;
    EXPECT_TRUE(site.notifier.boxes.isEmpty());
    const QMap<QString, QStringList> upgraded = columnsOf(file);
    EXPECT_TRUE(namesOnly(upgraded.value(QStringLiteral("FicheirosEnviar")))
                    .contains(QStringLiteral("Anexo1")));
    EXPECT_TRUE(namesOnly(upgraded.value(QStringLiteral("FicheirosRecebe")))
                    .contains(QStringLiteral("NomeFicheiro2")));
}

// The SQL Server script speaks the forms the program itself sends a server: run through the
// program's connection on the embedded database it makes tables of the same columns.
TEST(SiteTables, TheSqlServerScriptMakesTheSameColumns)
{
    const SiteDatabase reference;
    QTemporaryDir folder;
    {
        // An empty database, as a new site's server has it.
        QFile empty(folder.filePath(QStringLiteral("Parlow.sqlite")));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        ado::Connection conn;
        conn.setProgramFolder(folder.path());
        conn.Open(QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;"
                                 "Initial Catalog=Parlow;Data Source=sqlite:"));
        for (const QString &statement : statements(script("site-tables-sqlserver.sql"))) {
            try {
                conn.Execute(statement);
            } catch (const rt::Error &e) {
                ADD_FAILURE() << e.description().toStdString() << "\n" << statement.toStdString();
            }
        }
        conn.Close();
    }
    const QMap<QString, QStringList> made =
        columnsOf(folder.filePath(QStringLiteral("Parlow.sqlite")));
    const QMap<QString, QStringList> expected = columnsOf(reference.file());
    for (const QString &table : kTables) {
        EXPECT_FALSE(made.value(table).isEmpty()) << table.toStdString();
        EXPECT_EQ(namesOnly(made.value(table)), namesOnly(expected.value(table)))
            << table.toStdString();
    }
}
