// The dialect bridge as the embedded database's connections apply it.
#include "SqliteFixture.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"
#include "support/ErrorOf.h"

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
