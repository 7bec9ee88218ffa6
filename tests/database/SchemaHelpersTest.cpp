// Schema helpers: exact statement texts on the scripted backend, and the schema upgrade
// and the transfer cycles' statements on an embedded site database.
#include "database/CSql.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "support/TestDoubles.h"
#include "support/program/ProgramState.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "support/sitedb/SiteDatabase.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <gtest/gtest.h>

using namespace database;

using namespace util;

using testing_support::ScriptedDatabase;

namespace {

// Makes this fixture's CSql the program-wide one and installs a notifier that records boxes
// instead of showing them.
class GlobalsFixture : public testing_support::ProgramStateTest
{
protected:
    void SetUp() override
    {
        globals().GlobalCSql = &sql;
        rt::setNotifier(&notifier);
    }
    // Unsets the notifier so the global does not keep pointing at this fixture's member once the
    // fixture is destroyed.
    void TearDown() override { rt::setNotifier(nullptr); }
    CSql sql;
    testing_support::RecordingNotifier notifier;
};

// Scripted fixture: the backend is registered under schema before the connection opens, since the
// connection text names scripted:schema as its data source.
class SchemaScripted : public GlobalsFixture
{
protected:
    void SetUp() override
    {
        GlobalsFixture::SetUp();
        ScriptedDatabase::registerDatabase("schema", db);
        conn.Open(
            "Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=Parlow;Data Source=scripted:schema");
    }
    void TearDown() override
    {
        // Removes the registration so the name no longer refers to this test's backend.
        ScriptedDatabase::unregisterDatabase("schema");
        GlobalsFixture::TearDown();
    }
    // Statements with no scripted answer are still recorded and, as the member tests show,
    // reported as succeeding.
    std::shared_ptr<ScriptedDatabase> db = std::make_shared<ScriptedDatabase>();
    ado::Connection conn;
};

} // namespace

TEST_F(SchemaScripted, StatementTextsAreExact)
{
    // The connection must already be open, because each member sends its statements on the
    // connection it is given.
    sql.SQLCheckField(conn, "Actividade", "Erro");
    sql.SQLCheckTable(conn, "Actividade");
    sql.SQLCheckIndex(conn, "Actividade", "PKA");
    sql.SQLCreateTable(conn, "Actividade");
    sql.SQLAddField(conn, "Actividade", "Erro", "smallint null");
    sql.SQLAddField(conn, "Actividade", "Erro");
    sql.SQLChangeField(conn, "Actividade", "Erro", "int null");
    sql.SQLCreateIndex(conn, "IX1", "Actividade", "Erro, NumRegisto DESC", true);
    sql.SQLCreateIndex(conn, "IX2", "Actividade", "Erro");
    sql.SQLDropField(conn, "Actividade", "Erro");
    // Texts include their leading spaces; creating a table sends two statements, the table with an
    // identity NumRegisto and then a nonclustered key named PK_ plus the table name.
    const QStringList expected = {
        "sp_columns @table_name = 'Actividade',@COLUMN_NAME='Erro'",
        "sp_tables @table_name = 'Actividade'",
        "Select Object_Name(id) as TABLE_NAME, name as INDEX_NAME from sysindexes Where id = "
        "Object_Id('Actividade') and name = 'PKA'",
        " create table Actividade ( NumRegisto numeric (18,0) identity (1,1) not null )",
        "ALTER TABLE [dbo].[Actividade] WITH NOCHECK ADD  CONSTRAINT [PK_Actividade] PRIMARY KEY  "
        "NONCLUSTERED  ( [NumRegisto] )  ON [PRIMARY]",
        " alter table Actividade add Erro smallint null",
        " alter table Actividade add Erro ",
        " alter table Actividade ALTER COLUMN Erro int null",
        "CREATE UNIQUE INDEX [IX1] on [dbo].[Actividade] ( Erro, NumRegisto DESC ) ON [PRIMARY]",
        "CREATE INDEX [IX2] on [dbo].[Actividade] ( Erro ) ON [PRIMARY]",
        "Alter Table Actividade Drop Column Erro",
    };
    EXPECT_EQ(db->statements(), expected);
}

TEST_F(SchemaScripted, CheckingMembersAnswerFromTheRows)
{
    db->on("sp_tables @table_name = 'A'", ScriptedDatabase::rows({"TABLE_NAME"}, {{"A"}}));
    db->on("sp_tables @table_name = 'B'", ScriptedDatabase::empty({"TABLE_NAME"}));
    db->on("sp_tables @table_name = 'C'", ScriptedDatabase::error(ado::ErrCommandFailed, "x"));
    // Checking a table is true only when rows come back; an empty result and an error both give
    // false.
    EXPECT_TRUE(sql.SQLCheckTable(conn, "A"));
    EXPECT_FALSE(sql.SQLCheckTable(conn, "B"));
    EXPECT_FALSE(sql.SQLCheckTable(conn, "C"));
    // Underscores are literal in the catalogue's LIKE patterns.
    sql.SQLCheckField(conn, "Erro_X", "Col_1");
    EXPECT_EQ(db->statements().last(),
              "sp_columns @table_name = 'Erro[_]X',@COLUMN_NAME='Col[_]1'");
}

TEST_F(SchemaScripted, FailuresAreQuietAndStopWhereTheyHappen)
{
    db->onPattern("^ create table",
                  ScriptedDatabase::error(ado::ErrCommandFailed,
                                          "There is already an object named "
                                          "'T' in the database."));
    EXPECT_FALSE(sql.SQLCreateTable(conn, "T"));
    // Once the create statement fails the key statement is not sent, so one statement is recorded.
    EXPECT_EQ(db->statements().size(), 1); // the key statement is not sent
    db->onPattern("add Erro", ScriptedDatabase::error(ado::ErrCommandFailed, "exists"));
    // SQLAddField returns a Variant boolean: false when the statement is rejected, true when
    // another column is added.
    EXPECT_EQ(sql.SQLAddField(conn, "T", "Erro", "int"), rt::Variant::fromBool(false));
    EXPECT_EQ(sql.SQLAddField(conn, "T", "Outro", "int"), rt::Variant::fromBool(true));
    db->onPattern("Drop Column", ScriptedDatabase::error(ado::ErrCommandFailed, "no column"));
    std::int32_t number = 0;
    QString text;
    // SQLDropField reports the error number and text through its out arguments; none of these
    // failures shows a box.
    EXPECT_FALSE(sql.SQLDropField(conn, "T", "Erro", &number, &text));
    EXPECT_EQ(number, ado::ErrCommandFailed);
    EXPECT_EQ(text, "no column");
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(SchemaScripted, TableNamesAreQuotedPartByPart)
{
    struct Case
    {
        const char *table;
        const char *create; // after " create table "
        const char *key; // after "ALTER TABLE "
        const char *check; // after "sp_tables @table_name = "
        const char *objectId; // inside Object_Id( )
    } const cases[] = {
        {"#tmp", "[#tmp]", "[#tmp] WITH NOCHECK ADD  CONSTRAINT [PK_#tmp]", "'#tmp'",
         "'tempdb..#tmp'"},
        {"dbo.Tabela", "dbo.Tabela", "[dbo].[Tabela] WITH NOCHECK ADD  CONSTRAINT [PK_Tabela]",
         "'Tabela',@table_owner = 'dbo'", "'dbo.Tabela'"},
        {"Acção", "[Acção]", "[dbo].[Acção] WITH NOCHECK ADD  CONSTRAINT [PK_Acção]", "N'Acção'",
         "N'Acção'"},
        {"Tab$1", "Tab$1", "[dbo].[Tab$1] WITH NOCHECK ADD  CONSTRAINT [PK_Tab$1]", "'Tab$1'",
         "'Tab$1'"},
        {"T]x", "[T]]x]", "[dbo].[T]]x] WITH NOCHECK ADD  CONSTRAINT [PK_T]]x]", "'T]x'",
         "'[T]]x]'"},
        {"Order", "[Order]", "[dbo].[Order] WITH NOCHECK ADD  CONSTRAINT [PK_Order]", "'Order'",
         "'Order'"},
        {"Parlow.dbo.T_1", "Parlow.dbo.T_1",
         "[Parlow].[dbo].[T_1] WITH NOCHECK ADD  CONSTRAINT [PK_T_1]",
         "'T[_]1',@table_owner = 'dbo',@table_qualifier = 'Parlow'", "'Parlow.dbo.T_1'"},
        {"dbo.[Minha.Tabela]", "dbo.[Minha.Tabela]",
         "[dbo].[Minha.Tabela] WITH NOCHECK ADD  CONSTRAINT [PK_Minha.Tabela]",
         "'Minha.Tabela',@table_owner = 'dbo'", "'dbo.[Minha.Tabela]'"},
        {"T'; drop table X --", "[T'; drop table X --]",
         "[dbo].[T'; drop table X --] WITH NOCHECK ADD  CONSTRAINT [PK_T'; drop table X --]",
         "'T''; drop table X --'", "'[T''; drop table X --]'"},
    };
    for (const Case &c : cases) {
        // Clearing per case makes each comparison cover only that case's four statements.
        db->clearRecorded();
        const QString table = QString::fromUtf8(c.table);
        EXPECT_TRUE(sql.SQLCreateTable(conn, table)) << c.table;
        sql.SQLCheckTable(conn, table);
        sql.SQLCheckIndex(conn, table, "IX");
        EXPECT_EQ(db->statements(),
                  QStringList({" create table " + QString::fromUtf8(c.create)
                                   + " ( NumRegisto numeric (18,0) identity (1,1) not null )",
                               "ALTER TABLE " + QString::fromUtf8(c.key)
                                   + " PRIMARY KEY  NONCLUSTERED  ( [NumRegisto] )  ON [PRIMARY]",
                               "sp_tables @table_name = " + QString::fromUtf8(c.check),
                               "Select Object_Name(id) as TABLE_NAME, name as INDEX_NAME from "
                               "sysindexes Where id = Object_Id("
                                   + QString::fromUtf8(c.objectId) + ") and name = 'IX'"}));
    }
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(SchemaScripted, ColumnAndIndexNamesAreQuotedWhole)
{
    // Column names go bracketed whole: a.b is not split into parts, and an already bracketed name
    // like [Col]] 1] is sent as given.
    EXPECT_EQ(sql.SQLAddField(conn, "T", "Preço", "money null"), rt::Variant::fromBool(true));
    EXPECT_EQ(sql.SQLChangeField(conn, "dbo.T", "a.b", "int"), rt::Variant::fromBool(true));
    EXPECT_TRUE(sql.SQLDropField(conn, "T", "[Col]] 1]"));
    // Here the table's dbo part becomes @table_owner, the underscore in the column becomes [_] and
    // the ] is left as is.
    sql.SQLCheckField(conn, "dbo.T", "a_b]");
    // Index columns are split on commas outside brackets, each name is bracketed with its ASC or
    // DESC kept, and the list is rejoined with ", ".
    EXPECT_EQ(sql.SQLCreateIndex(conn, "IX 1", "T", "[Minha, Coluna] desc,Preço , Key ASC"),
              rt::Variant::fromBool(true));
    // Plain columns go as the caller wrote them.
    EXPECT_EQ(sql.SQLCreateIndex(conn, "IX2", "T", "A,B  DESC"), rt::Variant::fromBool(true));
    EXPECT_EQ(
        db->statements(),
        QStringList({" alter table T add [Preço] money null",
                     " alter table dbo.T ALTER COLUMN [a.b] int",
                     "Alter Table T Drop Column [Col]] 1]",
                     "sp_columns @table_name = 'T',@table_owner = 'dbo',@COLUMN_NAME='a[_]b]'",
                     "CREATE INDEX [IX 1] on [dbo].[T] ( [Minha, Coluna] desc, [Preço], "
                     "[Key] ASC ) ON [PRIMARY]",
                     "CREATE INDEX [IX2] on [dbo].[T] ( A,B  DESC ) ON [PRIMARY]"}));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(SchemaScripted, NamesThatCannotBeQuotedAreRefusedWithAMessage)
{
    const QString tooLong(129, QLatin1Char('x'));
    // Refused table names: empty, an empty part, more than three parts, an unbalanced or misplaced
    // bracket, more than 128 characters, or a control character.
    for (const QString &bad :
         {QString(), QStringLiteral("a..b"), QStringLiteral(".T"), QStringLiteral("T."),
          QStringLiteral("a.b.c.d"), QStringLiteral("[T"), QStringLiteral("[T]x"), tooLong,
          QStringLiteral("T\n")}) {
        notifier.boxes.clear();
        EXPECT_FALSE(sql.SQLCheckTable(conn, bad));
        EXPECT_FALSE(sql.SQLCheckField(conn, bad, "A"));
        EXPECT_FALSE(sql.SQLCheckIndex(conn, bad, "I"));
        EXPECT_FALSE(sql.SQLCreateTable(conn, bad));
        EXPECT_EQ(sql.SQLAddField(conn, bad, "A", "int"), rt::Variant::fromBool(false));
        EXPECT_EQ(sql.SQLChangeField(conn, bad, "A", "int"), rt::Variant::fromBool(false));
        EXPECT_EQ(sql.SQLCreateIndex(conn, "I", bad, "A"), rt::Variant::fromBool(false));
        const QString refusal =
            "O nome \"" + bad + "\" não pode ser usado como nome de um objecto da base de dados.";
        // Each of the seven members shows exactly one Critical box with the same refusal text
        // naming the object.
        EXPECT_EQ(notifier.boxes.size(), 7) << bad.toStdString();
        for (const auto &box : std::as_const(notifier.boxes)) {
            EXPECT_EQ(box.text, refusal);
            EXPECT_EQ(box.style, rt::mb::Critical);
        }
        // The dropping member reports its refusal where it reports every failure.
        std::int32_t number = 0;
        QString text;
        EXPECT_FALSE(sql.SQLDropField(conn, bad, "A", &number, &text));
        // Instead of a box, the refusal comes back as rt::ErrInvalidCall with the refusal text, so
        // the box count stays at seven.
        EXPECT_EQ(number, rt::ErrInvalidCall);
        EXPECT_EQ(text, refusal);
        EXPECT_EQ(notifier.boxes.size(), 7);
    }
    // Column, index and index-column names of one part: only nothing, a control character
    // or an overlong name cannot be quoted.
    for (const QString &bad : {QString(), QStringLiteral("A\u0001"), tooLong}) {
        EXPECT_FALSE(sql.SQLCheckField(conn, "T", bad));
        EXPECT_EQ(sql.SQLAddField(conn, "T", bad, "int"), rt::Variant::fromBool(false));
        EXPECT_EQ(sql.SQLCreateIndex(conn, bad, "T", "A"), rt::Variant::fromBool(false));
        EXPECT_EQ(sql.SQLCreateIndex(conn, "I", "T", "A, " + bad), rt::Variant::fromBool(false));
        EXPECT_FALSE(sql.SQLDropField(conn, "T", bad));
    }
    // No refusal, whether of a table, column or index name, lets any statement reach the backend.
    EXPECT_TRUE(db->statements().isEmpty());
}

TEST_F(SchemaScripted, ExecutaSQLOpensItsOwnConnection)
{
    // ExecutaSQL opens its own connection to the server held in globals().SqlServer, not to conn.
    globals().SqlServer = "scripted:schema";
    auto rs = sql.ExecutaSQL("Parlow", "update T set A = 1");
    ASSERT_NE(rs, nullptr);
    // A statement that returns no rows gives a recordset that is already closed.
    EXPECT_EQ(rs->State(), ado::adStateClosed);
    EXPECT_EQ(db->statements().last(), "update T set A = 1");
    db->on("bad", ScriptedDatabase::error(ado::ErrCommandFailed, "Incorrect syntax near 'bad'."));
    // A rejected statement gives null and one Critical box with the number and text joined by a
    // carriage return.
    EXPECT_EQ(sql.ExecutaSQL("Parlow", "bad"), nullptr);
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].text, "-2147217900\rIncorrect syntax near 'bad'.");
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);
    // A server that cannot be reached: nothing, and no message.
    globals().SqlServer = "scripted:none";
    // An unreachable server gives null with no further box.
    EXPECT_EQ(sql.ExecutaSQL("Parlow", "update T set A = 1"), nullptr);
    EXPECT_EQ(notifier.boxes.size(), 1);
}

// Runs the members against the embedded site database, which the sqlite_master queries below show
// to be SQLite.
class SchemaOnSite : public GlobalsFixture
{
protected:
    testing_support::SiteDatabase site;
};

TEST_F(SchemaOnSite, UpgradeRunsTwiceFirstCreatingThenChangingNothing)
{
    auto conn = site.connect();
    const char *outboxInbox[] = {"FicheirosEnviar", "FicheirosRecebe"};
    const QList<std::pair<QString, QString>> attachmentColumns = {
        {"Anexo1", "image null"},
        {"Anexo2", "image null"},
        {"NomeFicheiro1", "varchar (128) null"},
        {"NomeFicheiro2", "varchar (128) null"}};
    // One upgrade pass makes 15 calls: four columns on each of the two tables, a create and three
    // columns for DotNetRecebe, and a create and two columns for Actividade.
    auto upgrade = [&] {
        QList<bool> results;
        for (const char *table : outboxInbox) {
            for (const auto &[column, type] : attachmentColumns)
                results.append(sql.SQLAddField(*conn, table, column, type).toBool());
        }
        results.append(sql.SQLCreateTable(*conn, "DotNetRecebe"));
        results.append(
            sql.SQLAddField(*conn, "DotNetRecebe", "BlobRecebido", "image null").toBool());
        results.append(
            sql.SQLAddField(*conn, "DotNetRecebe", "FileName", "varchar (128) null").toBool());
        results.append(
            sql.SQLAddField(*conn, "DotNetRecebe", "Integrado", "varchar (1) null").toBool());
        results.append(sql.SQLCreateTable(*conn, "Actividade"));
        results.append(
            sql.SQLAddField(*conn, "Actividade", "Erro_Comunicacao", "smallint null").toBool());
        results.append(
            sql.SQLAddField(*conn, "Actividade", "Erro_Comunicacao_Descricao", "varchar (50) null")
                .toBool());
        return results;
    };
    // The first pass creates everything, so every call returns true.
    EXPECT_EQ(upgrade(), QList<bool>(15, true));
    const QVariant schemaAfterFirst =
        site.scalar("select group_concat(sql, ';') from sqlite_master order by name");
    // The second pass finds everything present, so every call returns false and the schema text
    // stays identical.
    EXPECT_EQ(upgrade(), QList<bool>(15, false));
    EXPECT_EQ(site.scalar("select group_concat(sql, ';') from sqlite_master order by name"),
              schemaAfterFirst);
    EXPECT_TRUE(notifier.boxes.isEmpty());

    for (const char *table : outboxInbox) {
        for (const auto &[column, type] : attachmentColumns)
            EXPECT_TRUE(sql.SQLCheckField(*conn, table, column)) << table << column.toStdString();
    }
    EXPECT_TRUE(sql.SQLCheckTable(*conn, "Actividade"));
    EXPECT_TRUE(sql.SQLCheckTable(*conn, "DotNetRecebe"));
    EXPECT_FALSE(sql.SQLCheckTable(*conn, "Nada"));
    EXPECT_TRUE(sql.SQLCheckField(*conn, "Actividade", "Erro_Comunicacao_Descricao"));
    EXPECT_FALSE(sql.SQLCheckField(*conn, "Actividade", "Erro_ComunicacaoX"));
    // Creating a table also creates its key index named PK_ plus the table name.
    EXPECT_TRUE(sql.SQLCheckIndex(*conn, "Actividade", "PK_Actividade"));
    EXPECT_TRUE(sql.SQLCheckIndex(*conn, "DotNetRecebe", "PK_DotNetRecebe"));
    EXPECT_FALSE(sql.SQLCheckIndex(*conn, "Actividade", "PK_DotNetRecebe"));
    // The identity key numbers rows.
    conn->Execute(
        "Insert Into Actividade (Erro_Comunicacao, Erro_Comunicacao_Descricao) Values (1, "
        "'x')");
    // The first inserted row is numbered 1 by the identity key.
    EXPECT_EQ(site.scalar("select NumRegisto from Actividade").toInt(), 1);
    // Indexes, dropping a column, and what the embedded database refuses.
    EXPECT_EQ(sql.SQLCreateIndex(*conn, "IX_Nome", "DotNetRecebe", "FileName", true),
              rt::Variant::fromBool(true));
    EXPECT_TRUE(sql.SQLCheckIndex(*conn, "DotNetRecebe", "IX_Nome"));
    EXPECT_TRUE(sql.SQLDropField(*conn, "DotNetRecebe", "Integrado"));
    EXPECT_FALSE(site.hasColumn("DotNetRecebe", "Integrado"));
    // Changing a column's type is refused on the embedded database and returns false.
    EXPECT_EQ(sql.SQLChangeField(*conn, "DotNetRecebe", "FileName", "varchar (200) null"),
              rt::Variant::fromBool(false));
}

TEST_F(GlobalsFixture, TheCyclesStatementsRunOnAnUpgradedSiteDatabase)
{
    // Three outbox rows are added: one already sent, a pending one with no file name, and a type
    // 9000 row between 0000 and 0000.
    testing_support::SiteDatabase site(true);
    testing_support::OutboxRow row;
    row.EnviadaNomeFicheiro = "E0101R0202T0001N000000000001.plw";
    row.Enviada = "S";
    site.addOutboxRow(row);
    row.Enviada = "N";
    row.EnviadaNomeFicheiro.clear();
    // addOutboxRow returns the new row's NumRegisto, kept here for the pending row.
    const int pending = site.addOutboxRow(row);
    row.Emissor = row.Receptor = "0000";
    row.Tipo = "9000";
    row.EnviadaNomeFicheiro = "E0000R0000T9000N000500100200.plw";
    site.addOutboxRow(row);
    site.addClient("0202", "500100200");
    auto conn = site.connect();

    ado::Recordset rs;
    // Runs the send loop's query, with its lock hint, on the embedded database; the first row with
    // Enviada N in NumRegisto order is the pending one, because the first row has S.
    rs.Open("Select * from FicheirosEnviar With (RowLock) where Enviada='N' Order By NumRegisto "
            "Asc",
            *conn, ado::adOpenDynamic, ado::adLockOptimistic);
    EXPECT_EQ(rs.Fields("NumRegisto").Value().toInt32(), pending);
    rs.Close();

    conn->Execute(
        "Insert Into FicheirosRecebe (Emissor, Receptor, Data, NumDocumento, Tipo, Conteudo, "
        "Recebida, RecebidaData, RecebidaNomeFicheiro, Processada, Contribuinte, "
        "IntegracaoAutomatica, Modulo, NomeFicheiro1, NomeFicheiro2) Values ('0202','0101', '', "
        "'', '0001', 'ABCD', 'S', '07-12-2026', 'E0202R0101T0001N000000000009.plw', 'N', "
        "'500100200', 'N',1, '', '')");
    // After the insert, @@Identity gives 1, since this is the first row of FicheirosRecebe.
    auto id = conn->Execute("Select  IsNull(@@Identity,0) as NumRegisto");
    EXPECT_EQ(id->Fields("NumRegisto").Value().toInt32(), 1);

    auto count = conn->Execute("Select IsNull(Count(NumRegisto),0) as Contagem from "
                               "FicheirosRecebe With (NoLock) Where "
                               "RecebidaNomeFicheiro='E0202R0101T0001N000000000009.plw' ");
    EXPECT_EQ(count->Fields("Contagem").Value().toInt32(), 1);

    ado::Recordset receipt;
    // SubString(name,17,12) takes characters 17 to 28, which in E0101R0202T0001N000000000001.plw
    // are 000000000001, so this finds the first outbox row.
    receipt.Open("Select * from FicheirosEnviar Where "
                 "SubString(EnviadaNomeFicheiro,17,12)='000000000001' and Emissor='0101' and "
                 "Receptor='0202'",
                 *conn, ado::adOpenDynamic, ado::adLockOptimistic);
    EXPECT_FALSE(receipt.Eof());

    conn->Execute("Update FicheirosEnviar Set Resposta=1 Where SubString(EnviadaNomeFicheiro, "
                  "17,12)='000000000001'");
    // NumRegisto 1 is the first row added, the one already sent, now marked as answered.
    EXPECT_EQ(site.scalar("select Resposta from FicheirosEnviar where NumRegisto = 1").toInt(), 1);

    auto clients = conn->Execute("Select  * from ClientesPLW Order By Codigo");
    EXPECT_EQ(clients->Fields("Codigo").Value().toString(), "0202");
    // The type 9000 row's Resposta is not set here and still matches Resposta=0, and its
    // Contribuinte is the one set on the row.
    auto requests = conn->Execute("Select Emissor, Contribuinte from FicheirosEnviar Where "
                                  "Emissor='0000' and Receptor='0000' and Tipo >='9000' and "
                                  "Resposta=0");
    EXPECT_EQ(requests->Fields("Contribuinte").Value().toString(), "500100200");
    auto names = conn->Execute(
        "Select EnviadaNomeFicheiro from FicheirosEnviar Where Tipo='9000' and Resposta=0");
    EXPECT_EQ(names->Fields(0).Value().toString(), "E0000R0000T9000N000500100200.plw");
}

TEST_F(SchemaOnSite, NamesThatNeedQuotingWorkOnTheEmbeddedDatabase)
{
    auto conn = site.connect();
    // Non-ASCII, $, reserved and owner-qualified names each go through create, check, add, check
    // and index.
    for (const QString &table : {QStringLiteral("Acção"), QStringLiteral("Tab$1"),
                                 QStringLiteral("Order"), QStringLiteral("dbo.Outra")}) {
        EXPECT_TRUE(sql.SQLCreateTable(*conn, table)) << table.toStdString();
        EXPECT_TRUE(sql.SQLCheckTable(*conn, table)) << table.toStdString();
        EXPECT_EQ(sql.SQLAddField(*conn, table, "Preço", "money null"),
                  rt::Variant::fromBool(true));
        EXPECT_TRUE(sql.SQLCheckField(*conn, table, "Preço")) << table.toStdString();
        EXPECT_EQ(sql.SQLCreateIndex(*conn, "IX " + table, table, "Preço DESC"),
                  rt::Variant::fromBool(true));
    }
    EXPECT_TRUE(sql.SQLCheckIndex(*conn, "Acção", "PK_Acção"));
    // An index name containing a space is found by SQLCheckIndex.
    EXPECT_TRUE(sql.SQLCheckIndex(*conn, "Tab$1", "IX Tab$1"));
    EXPECT_TRUE(site.hasColumn("Order", "Preço"));
    // The owner-qualified table dbo.Outra is found under its bare name Outra.
    EXPECT_TRUE(site.hasColumn("Outra", "Preço"));
    EXPECT_EQ(sql.SQLAddField(*conn, "Acção", "Observação", "varchar (10) null"),
              rt::Variant::fromBool(true));
    // Dropping a column whose name has non-ASCII letters works here even though changing a
    // column's type is refused.
    EXPECT_TRUE(sql.SQLDropField(*conn, "Acção", "Observação"));
    EXPECT_FALSE(site.hasColumn("Acção", "Observação"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}
