/*
 * Tests the schema upgrade run through testing_support::UpgradeDatabaseSchema against three kinds
 * of target: a local site database read back through its sqlite_master, a scripted server that
 * records each statement it receives, and servers whose connection fails. Each test points
 * globals() at a CSql and a database, runs the upgrade, and then checks the resulting columns, the
 * exact statements sent, or the messages caught by the RecordingNotifier installed for the
 * fixture's lifetime. AddColumn is also checked directly on a connection, for the value it
 * returns.
 */
#include "client/core/SchemaUpgrade.h"
#include "database/CSql.h"
#include "platform/ado/Connection.h"
#include "runtime/Services.h"
#include "support/TestDoubles.h"
#include "support/program/ProgramState.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "support/sitedb/SiteDatabase.h"
#include "support/smtpsink/SmtpSink.h"
#include "support/standalone/StandaloneSteps.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <gtest/gtest.h>

using namespace database;

using namespace util;
using namespace dravik;

using testing_support::ScriptedDatabase;
using testing_support::SiteDatabase;
using testing_support::SmtpSink;

namespace {

// The four columns the upgrade adds to each of the two file tables; the first test checks every
// one on both tables.
const QStringList kAttachmentColumns {"Anexo1", "Anexo2", "NomeFicheiro1", "NomeFicheiro2"};

// The statements of one upgrade, as a SQL Server receives them.
QStringList upgradeStatements()
{
    // Builds the 18 statements in order: 8 column additions (indices 0-7), the index (8),
    // DotNetRecebe's creation and key (9, 10) and its three columns (11-13), then Actividade's
    // creation and key (14, 15) and its two columns (16, 17).
    QStringList out;
    for (const QString table : {"FicheirosEnviar", "FicheirosRecebe"}) {
        // The leading spaces are part of the expected text, since the test compares the statements
        // character for character.
        out << " alter table " + table + " add Anexo1 image null"
            << " alter table " + table + " add Anexo2 image null"
            << " alter table " + table + " add NomeFicheiro1 varchar (128) null"
            << " alter table " + table + " add NomeFicheiro2 varchar (128) null";
    }
    out << "CREATE INDEX [IX_FicheirosRecebe_RecebidaNomeFicheiro] on [dbo].[FicheirosRecebe] "
           "( RecebidaNomeFicheiro ) ON [PRIMARY]";
    // Appends two entries per table, the creation and then its primary key constraint, so each
    // call shifts the later indices by two.
    const auto create = [&](const QString &table) {
        out << " create table " + table + " ( NumRegisto numeric (18,0) identity (1,1) not null )"
            << "ALTER TABLE [dbo].[" + table + "] WITH NOCHECK ADD  CONSTRAINT [PK_" + table
                + "] PRIMARY KEY  NONCLUSTERED  ( [NumRegisto] )  ON [PRIMARY]";
    };
    create("DotNetRecebe");
    out << " alter table DotNetRecebe add BlobRecebido image null"
        << " alter table DotNetRecebe add FileName varchar (128) null"
        << " alter table DotNetRecebe add Integrado varchar (1) null";
    create("Actividade");
    out << " alter table Actividade add Erro_Comunicacao smallint null"
        << " alter table Actividade add Erro_Comunicacao_Descricao varchar (50) null";
    return out;
}

class SchemaUpgradeTest : public testing_support::ProgramStateTest
{
protected:
    // The upgrade needs a CSql to reach a server; one test clears this to show that nothing then
    // happens.
    void SetUp() override { globals().GlobalCSql = &csql; }

    // Snapshots each schema object's name and SQL, ordered by type and name, so two snapshots are
    // equal only when the schema's definitions are unchanged.
    static QString schema(const SiteDatabase &site)
    {
        QStringList out;
        for (const QVariantMap &row :
             site.rows("select name, sql from sqlite_master order by type, name"))
            out << row.value("name").toString() + ": " + row.value("sql").toString();
        return out.join('\n');
    }

    CSql csql;
    testing_support::RecordingNotifier notifier;
    // Declared after notifier, so it is destroyed first and the notifier it installs outlives it.
    rt::ScopedNotifier scopedNotifier {&notifier};
};

TEST_F(SchemaUpgradeTest, AddsTheAttachmentColumnsAndCreatesTheTwoTablesOnce)
{
    SiteDatabase site;
    site.use();
    // Proves the columns are absent beforehand, so the later checks show that the upgrade added
    // them.
    for (const QString table : {"FicheirosEnviar", "FicheirosRecebe"})
        ASSERT_FALSE(site.hasColumn(table, "Anexo1"));

    testing_support::UpgradeDatabaseSchema();
    for (const QString table : {"FicheirosEnviar", "FicheirosRecebe"}) {
        for (const QString &column : kAttachmentColumns)
            EXPECT_TRUE(site.hasColumn(table, column)) << qPrintable(table + "." + column);
    }
    for (const QString column : {"NumRegisto", "BlobRecebido", "FileName", "Integrado"})
        EXPECT_TRUE(site.hasColumn("DotNetRecebe", column)) << qPrintable(column);
    for (const QString column : {"NumRegisto", "Erro_Comunicacao", "Erro_Comunicacao_Descricao"})
        EXPECT_TRUE(site.hasColumn("Actividade", column)) << qPrintable(column);
    // The key numbers rows by itself, and an attachment column takes bytes.
    EXPECT_TRUE(site.exec("insert into Actividade (Erro_Comunicacao) values (1)"));
    // The first inserted row gets key 1 without naming the key column.
    EXPECT_EQ(site.scalar("select NumRegisto from Actividade").toInt(), 1);
    EXPECT_TRUE(site.exec("update FicheirosRecebe set Anexo1 = x'00ff'"));

    // The duplicate check on received names finds its rows through an index, not a scan.
    const QString plan =
        site.rows("explain query plan select count(NumRegisto) from FicheirosRecebe "
                  "where RecebidaNomeFicheiro = 'E0012R0034T0101N000000000001.plw'")
            .value(0)
            .value("detail")
            .toString();
    // The plan's detail names the index, which shows that the upgrade created it on the column the
    // duplicate check filters by.
    EXPECT_TRUE(
        plan.contains("INDEX IX_FicheirosRecebe_RecebidaNomeFicheiro (RecebidaNomeFicheiro=?)"))
        << qPrintable(plan);

    const QString once = schema(site);
    // A second run must leave every definition as it was and raise no box or log line, even though
    // each addition now meets an existing column.
    testing_support::UpgradeDatabaseSchema();
    EXPECT_EQ(schema(site), once);
    EXPECT_TRUE(notifier.boxes.isEmpty());
    EXPECT_TRUE(notifier.log.isEmpty());
}

TEST_F(SchemaUpgradeTest, ADatabaseWithoutOutboxAndInboxStillGetsTheNewTables)
{
    SiteDatabase site;
    // With both file tables gone, the upgrade has nothing to alter there but must still create and
    // extend the other two.
    ASSERT_TRUE(site.exec("drop table FicheirosEnviar"));
    ASSERT_TRUE(site.exec("drop table FicheirosRecebe"));
    // An older Actividade that lacks its text column gets it added.
    ASSERT_TRUE(site.exec("create table Actividade (NumRegisto integer primary key, "
                          "Erro_Comunicacao smallint null)"));
    site.use();

    testing_support::UpgradeDatabaseSchema();
    EXPECT_TRUE(site.hasColumn("DotNetRecebe", "Integrado"));
    EXPECT_TRUE(site.hasColumn("Actividade", "Erro_Comunicacao_Descricao"));
    // A dropped file table is not recreated by the upgrade.
    EXPECT_FALSE(site.hasColumn("FicheirosEnviar", "Anexo1"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(SchemaUpgradeTest, SendsTheServerItsStatementsInOrderAndGoesOnAfterEachFailure)
{
    auto db = std::make_shared<ScriptedDatabase>();
    // An upgraded server refuses every one of them.
    db->onPattern(".*", ScriptedDatabase::error(-2147217900, "Column names must be unique."));
    ScriptedDatabase::registerDatabase("upgrade", db);
    // The "scripted:" server name routes the connection to the database registered under
    // "upgrade".
    globals().SqlServer = "scripted:upgrade";

    testing_support::UpgradeDatabaseSchema();
    ScriptedDatabase::unregisterDatabase("upgrade");
    // A refused table creation skips its key, not the columns that follow it.
    QStringList expected = upgradeStatements();
    // Removes the higher index first so the lower one still points at DotNetRecebe's key: removing
    // 10 first would shift Actividade's key from 15 to 14.
    expected.removeAt(15); // Actividade's key
    expected.removeAt(10); // DotNetRecebe's key
    // Compared as std::string so that a mismatch prints both joined lists in full.
    EXPECT_EQ(db->statements().join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(SchemaUpgradeTest, NoServerDoesNothingAndAFailingOpenShowsOneCriticalMessage)
{
    globals().GlobalCSql = nullptr; // any attempt to connect would fail loudly
    testing_support::UpgradeDatabaseSchema();
    EXPECT_TRUE(notifier.boxes.isEmpty());

    globals().GlobalCSql = &csql;
    auto db = std::make_shared<ScriptedDatabase>();
    db->failOpen(-2147217843, "Login failed for user 'sa'.");
    ScriptedDatabase::registerDatabase("refused", db);
    globals().SqlServer = "scripted:refused";
    testing_support::UpgradeDatabaseSchema();
    ScriptedDatabase::unregisterDatabase("refused");

    ASSERT_EQ(notifier.boxes.size(), 1);
    // The box text is the error number, a carriage return, then the driver's text.
    EXPECT_EQ(notifier.boxes[0].text, "-2147217843\rLogin failed for user 'sa'.");
    EXPECT_EQ(notifier.boxes[0].style & rt::mb::Critical, rt::mb::Critical);
    EXPECT_EQ(globals().UltimoErroNumero, -2147217843);
    // A failed open sends no statement.
    EXPECT_TRUE(db->statements().isEmpty());

    // A SQL Server that refuses the connection, through the real driver.
    notifier.boxes.clear();
    // Uses a port from SmtpSink::freePort, where no SQL Server is expected to answer.
    globals().SqlServer = QStringLiteral("127.0.0.1,%1").arg(SmtpSink::freePort());
    testing_support::UpgradeDatabaseSchema();
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_TRUE(notifier.boxes[0].text.endsWith('\r' + globals().UltimoErroTexto));
    // Only the sign at the start of the real driver's text is checked, not its number.
    EXPECT_FALSE(notifier.boxes[0].text.startsWith('-'));
    EXPECT_NE(globals().UltimoErroNumero, 0);
}

TEST_F(SchemaUpgradeTest, AddColumnAnswersWhetherTheStatementRan)
{
    SiteDatabase site;
    const auto conn = site.connect();
    EXPECT_TRUE(AddColumn(*conn, "ClientesPLW", "Nome", "varchar (40) null"));
    // The column already exists, so the statement fails and false comes back without any message.
    EXPECT_FALSE(AddColumn(*conn, "ClientesPLW", "Nome", "varchar (40) null"));
    EXPECT_FALSE(AddColumn(*conn, "SemTabela", "Nome", "varchar (40) null"));
    // A name that is not a plain identifier never reaches the database.
    EXPECT_FALSE(AddColumn(*conn, "ClientesPLW", "x int; drop table ClientesPLW; --", "int"));
    EXPECT_TRUE(site.hasColumn("ClientesPLW", "Nome"));
    // Codigo is still there, so the drop table in the rejected name did not run.
    EXPECT_TRUE(site.hasColumn("ClientesPLW", "Codigo"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

} // namespace
