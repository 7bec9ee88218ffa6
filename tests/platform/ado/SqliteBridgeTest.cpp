// The dialect bridge as the embedded database's connections apply it.
#include "SqliteFixture.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"
#include "support/ErrorOf.h"
#include "support/scripteddb/ScriptedDatabase.h"

using namespace ado;

namespace {
// The error number of running the statement (0 for none), and its text.
int errorOf(Connection &c, const QString &sql, QString *text = nullptr)
{
    const rt::Error e = testing_support::errorOf([&] { c.Execute(sql); });
    if (text)
        *text = e.description();
    return e.number();
}
} // namespace

TEST_F(SqliteFixture, PrimaryKeyConstraintIsAcceptedOnceOnTheIdentityColumn)
{
    prepare([](QSqlQuery &) {});
    Connection c;
    open(c);
    c.Execute(" create table T ( NumRegisto numeric (18,0) identity (1,1) not null )");
    c.Execute("create table Plain (A int)");
    const QString key = "ALTER TABLE [dbo].[%1] WITH NOCHECK ADD  CONSTRAINT [PK_%1] PRIMARY KEY  "
                        "NONCLUSTERED  ( [NumRegisto] )  ON [PRIMARY]";
    EXPECT_EQ(errorOf(c, key.arg("T")), 0);
    QString text;
    EXPECT_EQ(errorOf(c, key.arg("T"), &text), ErrCommandFailed);
    EXPECT_TRUE(text.contains("already has a primary key")) << text.toStdString();
    EXPECT_EQ(errorOf(c, key.arg("Plain")), ErrCommandFailed);
    EXPECT_EQ(errorOf(c, key.arg("Missing")), ErrCommandFailed);
    // The identity numbers rows from 1 and @@Identity reads this connection's last one.
    c.Execute("insert into T default values");
    c.Execute("insert into T default values");
    EXPECT_EQ(c.Execute("Select  IsNull(@@Identity,0) as NumRegisto")->Fields(0).Value().toInt32(),
              2);
}

// A constraint of an identity column binds on the embedded database wherever it stands around the
// property, and the server is sent the statement as written.
TEST_F(SqliteFixture, AnIdentityColumnsConstraintsBindOnBothBackends)
{
    const char *const definitions[] = {
        "Numero int CHECK (Numero <> 3) IDENTITY(1,1)",
        "Numero int NOT NULL IDENTITY (1,1) CHECK (Numero <> 3)",
        "Numero numeric (18,0) CONSTRAINT CK_T CHECK (Numero <> 3) IDENTITY(1,1) NOT FOR "
        "REPLICATION",
        "Numero int CHECK (Numero <> 3) PRIMARY KEY IDENTITY(1,1)",
        "Numero int IDENTITY(1,1) CONSTRAINT PK_T PRIMARY KEY NONCLUSTERED CHECK (Numero <> 3)",
    };
    prepare([](QSqlQuery &) {});
    Connection c;
    open(c);
    auto server = std::make_shared<testing_support::ScriptedDatabase>();
    testing_support::ScriptedDatabase::registerDatabase("identidade", server);
    Connection onServer;
    onServer.Open("Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=Parlow;"
                  "Data Source=scripted:identidade",
                  QString(), "pw");
    QStringList sent;
    for (const char *definition : definitions) {
        SCOPED_TRACE(definition);
        const QString create =
            QStringLiteral("create table T (%1, A varchar (10) null)").arg(definition);
        c.Execute(create);
        onServer.Execute(create);
        sent << create;
        // Rows are numbered from 1, the column is the table's row number, and the third row
        // breaks the CHECK.
        for (int row = 1; row <= 2; ++row) {
            c.Execute("insert into T (A) values ('a')");
            EXPECT_EQ(c.Execute("Select IsNull(@@Identity,0) as N")->Fields(0).Value().toInt32(),
                      row);
        }
        QString text;
        EXPECT_EQ(errorOf(c, "insert into T (A) values ('a')", &text), ErrCommandFailed);
        EXPECT_TRUE(text.contains("CHECK constraint failed")) << text.toStdString();
        EXPECT_EQ(c.Execute("select count(*) as N from T where Numero = rowid")
                      ->Fields(0)
                      .Value()
                      .toInt32(),
                  2);
        c.Execute("drop table T");
    }
    testing_support::ScriptedDatabase::unregisterDatabase("identidade");
    EXPECT_EQ(server->statements(), sent);
}

TEST_F(SqliteFixture, RefusalsKeepTheConnectionOpenAndLiteralsAreData)
{
    prepare([](QSqlQuery &q) { q.exec("create table T (A varchar (40))"); });
    Connection c;
    open(c);
    QString text;
    EXPECT_EQ(errorOf(c, "Kill 53", &text), ErrCommandFailed);
    EXPECT_TRUE(text.contains("KILL"));
    EXPECT_EQ(c.State(), adStateOpen);
    c.Execute("insert into T (A) values ('With (NoLock) IsNull(@@Identity')");
    EXPECT_EQ(c.Execute("select A from T With (NoLock)")->Fields("A").Value().toString(),
              "With (NoLock) IsNull(@@Identity");
    // sp_tables answers open and empty for a table that is not there.
    auto rs = c.Execute("sp_tables @table_name = 'Nada'");
    EXPECT_EQ(rs->State(), adStateOpen);
    EXPECT_TRUE(rs->Eof() && rs->Bof());
    EXPECT_EQ(rs->fields().Count(), 5);
}

TEST_F(SqliteFixture, RowCountFollowsTheBatchsQuery)
{
    prepare([](QSqlQuery &q) {
        q.exec("create table T (A int)");
        q.exec("insert into T values (1), (2), (3)");
    });
    Connection c;
    open(c);
    auto rs = c.Execute("Select A from T where A > 1\rSelect @@RowCount as Contagem");
    EXPECT_EQ(rs->Fields("A").Value().toInt32(), 2);
    auto count = rs->NextRecordset();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->Fields("Contagem").Value().toInt32(), 2);
    rs = c.Execute("update T set A = 0 where A < 3; select @@rowcount as N");
    EXPECT_EQ(rs->NextRecordset()->Fields("N").Value().toInt32(), 2);
}

namespace {

// Caixa with rows "1" to "9".
void cashRows(QSqlQuery &q)
{
    q.exec("create table Caixa (NumRegisto integer primary key autoincrement, Numero "
           "varchar (10))");
    for (int i = 1; i <= 9; ++i)
        q.exec(QString("insert into Caixa (Numero) values ('%1')").arg(i));
}

int cashRowCount(Connection &c)
{
    return c.Execute("select count(*) as n from Caixa")->Fields("n").Value().toInt32();
}

} // namespace

// A statement the server would refuse never runs with part of it taken away: an unclosed
// table hint once made a DELETE … WHERE delete every row.
TEST_F(SqliteFixture, AStatementLeftOpenRunsNotAndEveryRowStays)
{
    prepare(cashRows);
    Connection c;
    open(c);
    for (const char *statement :
         {"DELETE FROM Caixa WITH (ROWLOCK WHERE Numero = '5'",
          "DELETE FROM Caixa WITH (ROWLOCK, READPAST WHERE Numero = '5'",
          "DELETE FROM Caixa WITH (ROWLOCK; DELETE FROM Caixa WHERE Numero = '5'",
          "DELETE FROM Caixa /* WHERE Numero = '5'",
          "DELETE FROM Caixa WHERE Numero = '5'; /* and the rest",
          "DELETE FROM Caixa WHERE Numero = '5", "DELETE FROM [Caixa WHERE Numero = '5'"}) {
        EXPECT_EQ(errorOf(c, statement), ErrCommandFailed) << statement;
        EXPECT_EQ(cashRowCount(c), 9) << statement;
    }
    EXPECT_EQ(errorOf(c, "DELETE FROM Caixa WITH (ROWLOCK) WHERE Numero = '5'"), 0);
    EXPECT_EQ(cashRowCount(c), 8);
}

// Block comments nest, as the server reads them: nothing inside one runs.
TEST_F(SqliteFixture, CommentsNestAsOnTheServer)
{
    prepare(cashRows);
    Connection c;
    open(c);
    EXPECT_EQ(errorOf(c,
                      "DELETE FROM Caixa /* a /* b */ ; DELETE FROM Caixa; */ WHERE Numero = "
                      "'5'"),
              0);
    EXPECT_EQ(cashRowCount(c), 8);
    EXPECT_EQ(c.Execute("select count(*) as n from Caixa where Numero = '5'")
                  ->Fields("n")
                  .Value()
                  .toInt32(),
              0);
}

// Two literals side by side are an error on the server; dropping the N of the second once
// made them one literal with a quote inside.
TEST_F(SqliteFixture, TwoLiteralsSideBySideAreAnErrorNotOneText)
{
    prepare(cashRows);
    Connection c;
    open(c);
    for (const char *statement : {"insert into Caixa (Numero) values ('a'N'b')",
                                  "insert into Caixa (Numero) values (N'a'N'b')",
                                  "insert into Caixa (Numero) values ('a'With(NoLock)'b')"}) {
        EXPECT_EQ(errorOf(c, statement), ErrCommandFailed) << statement;
        EXPECT_EQ(cashRowCount(c), 9) << statement;
    }
    c.Execute("insert into Caixa (Numero) values (N'a''b')");
    EXPECT_EQ(c.Execute("select Numero from Caixa where NumRegisto = 10")
                  ->Fields("Numero")
                  .Value()
                  .toString(),
              "a'b");
}
