// Writing through record sets and commands, on the embedded database and through the
// SQLite3 ODBC driver, and as statement texts on the scripted backend.
#include "SqliteFixture.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"
#include "support/ErrorOf.h"
#include "support/scripteddb/ScriptedDatabase.h"

#include <QSqlError>

using namespace ado;
using testing_support::ScriptedDatabase;

using testing_support::errorOf;

namespace {

// Fills every third byte with (i / 3) mod 253 and leaves zeros between; byte 759 holds 253 mod 253
// = 0. A piece appended out of place or dropped shows up as a mismatch.
QByteArray patterned(qint64 size)
{
    QByteArray b(size, '\0');
    for (qint64 i = 0; i < size; i += 3)
        b[i] = char((i / 3) % 253);
    return b;
}

} // namespace

// Uses the same two-backend parameter as the read tests. The tables are T, keyed by autoincrement
// NumRegisto with Ana as 1 and Rui as 2, and SemChave, which has no key.
class RecordsetWrite : public SqliteFixture, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        SqliteFixture::SetUp();
        prepare([](QSqlQuery &q) {
            q.exec("create table T (NumRegisto integer primary key autoincrement, "
                   "Nome varchar(20) not null, Valor double, Dados blob)");
            q.exec("insert into T (Nome, Valor) values ('Ana', 1)");
            q.exec("insert into T (Nome, Valor) values ('Rui', 2)");
            q.exec("create table SemChave (Nome varchar(20))");
            q.exec("insert into SemChave values ('x')");
        });
        openThrough(conn, GetParam());
    }
    // Runs a fresh statement and returns the first column of its first row as text, or an invalid
    // QVariant when no row matches.
    QVariant stored(const QString &sql)
    {
        auto rs = conn.Execute(sql);
        return rs->Eof() ? QVariant() : QVariant(rs->Fields(0).Value().toString());
    }
    Connection conn;
};

// Setting a field starts an edit and shows the new value at once, and Update writes it by
// NumRegisto. CancelUpdate restores the value that was read. MoveNext on a changed row saves it
// before moving, and Rui's unchanged Nome shows that only row 1 was written.
TEST_P(RecordsetWrite, ChangedRowsAreSavedByKeyAndCancelled)
{
    Recordset rs;
    rs.Open("Select * from T where Nome='Ana'", conn, adOpenDynamic, adLockOptimistic);
    rs.Fields("Valor").setValue(rt::Variant(7.5));
    EXPECT_EQ(rs.EditMode(), adEditInProgress);
    EXPECT_EQ(rs.Fields("Valor").Value().toDouble(), 7.5);
    rs.Update();
    EXPECT_EQ(rs.EditMode(), adEditNone);
    EXPECT_EQ(stored("select Valor from T where Nome='Ana'").toDouble(), 7.5);
    rs.Fields("Nome").setValue("Zé");
    rs.CancelUpdate();
    EXPECT_EQ(rs.Fields("Nome").Value().toString(), "Ana");
    // Moving off a changed row saves it.
    rs.Fields("Nome").setValue("Ana Maria");
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(stored("select Nome from T where NumRegisto=1").toString(), "Ana Maria");
    EXPECT_EQ(stored("select Nome from T where NumRegisto=2").toString(), "Rui");
}

// A selection with no rows still supplies the columns for AddNew, and after Update the
// autoincrement key 3 is read back into the field. A cancelled AddNew returns to the previous row,
// Eva, and inserts nothing, so the count stays 3.
TEST_P(RecordsetWrite, NewRowsGetTheirIdentity)
{
    Recordset rs;
    rs.Open("Select * from T where NumRegisto=0", conn, adOpenDynamic, adLockOptimistic);
    rs.AddNew();
    EXPECT_EQ(rs.EditMode(), adEditAdd);
    rs.Fields("Nome").setValue("Eva");
    rs.Update();
    EXPECT_EQ(rs.Fields("NumRegisto").Value().toInt32(), 3);
    EXPECT_EQ(stored("select Nome from T where NumRegisto=3").toString(), "Eva");
    rs.AddNew();
    rs.Fields("Nome").setValue("Nunca");
    rs.CancelUpdate();
    EXPECT_EQ(rs.Fields("Nome").Value().toString(), "Eva");
    EXPECT_EQ(stored("select count(*) from T").toInt(), 3);
}

// With 3000000000 already stored, the next key is 3000000001, past 32 bits. It is compared as a
// double, so no 32-bit conversion can truncate it.
TEST_P(RecordsetWrite, IdentitiesBeyondThirtyTwoBitsComeBackWhole)
{
    conn.Execute("insert into T (NumRegisto, Nome) values (3000000000, 'Grande')");
    Recordset rs;
    rs.Open("Select * from T where NumRegisto=0", conn, adOpenDynamic, adLockOptimistic);
    rs.AddNew();
    rs.Fields("Nome").setValue("Seguinte");
    rs.Update();
    EXPECT_DOUBLE_EQ(rs.Fields("NumRegisto").Value().toDouble(), 3000000001.0);
    // The key written back updates the same row.
    rs.Fields("Nome").setValue("Seguinte 2");
    // This second Update must address row 3000000001, which shows the key written back kept every
    // digit.
    rs.Update();
    EXPECT_EQ(stored("select Nome from T where NumRegisto=3000000001").toString(), "Seguinte 2");
}

TEST_P(RecordsetWrite, FiveMegabytesAppendedInPiecesReadBackExactly)
{
    // 5 MiB plus 17 bytes makes 320 full 16384-byte pieces and a last piece of 17.
    const QByteArray blob = patterned(5 * 1024 * 1024 + 17);
    {
        Recordset rs;
        rs.Open("Select * from T where NumRegisto=2", conn, adOpenDynamic, adLockOptimistic);
        Field &f = rs.Fields("Dados");
        // Each AppendChunk within one edit adds to the pending value, so ActualSize reaches the
        // full length before Update.
        for (qint64 at = 0; at < blob.size(); at += 16384)
            f.AppendChunk(rt::Variant::fromBytes(blob.mid(at, 16384)));
        EXPECT_EQ(f.ActualSize(), blob.size());
        rs.Update();
        // The record set is closed and destroyed before the read-back, so the read sees only what
        // Update stored.
        rs.Close();
    }
    Recordset back;
    back.Open("Select Dados from T where NumRegisto=2", conn);
    QByteArray read;
    for (rt::Variant piece = back.Fields(0).GetChunk(16384); !piece.isNull();
         piece = back.Fields(0).GetChunk(16384))
        read += piece.toBytes();
    EXPECT_EQ(read.size(), blob.size());
    EXPECT_TRUE(read == blob);
    // A second edit's first piece replaces the value again.
    Recordset again;
    again.Open("Select * from T where NumRegisto=2", conn, adOpenDynamic, adLockOptimistic);
    // A new edit's first AppendChunk replaces the stored value instead of extending it, leaving
    // just "ab".
    again.Fields("Dados").AppendChunk(rt::Variant::fromBytes("ab"));
    again.Update();
    EXPECT_EQ(conn.Execute("select Dados from T where NumRegisto=2")->Fields(0).Value().toBytes(),
              QByteArray("ab"));
}

// Inside the transaction the Novo insert succeeds, but setting the not-null Nome to Null makes the
// second Update fail and leaves its edit pending. Close and NextRecordset are refused while the
// edit is pending, so CancelUpdate must come first. The rollback then removes Novo, leaving 2
// rows.
TEST_P(RecordsetWrite, AFailedUpdateInsideATransactionRollsBack)
{
    conn.BeginTrans();
    Recordset rs;
    rs.Open("Select * from T where NumRegisto=0", conn, adOpenDynamic, adLockOptimistic);
    rs.AddNew();
    rs.Fields("Nome").setValue("Novo");
    rs.Update();
    Recordset other;
    other.Open("Select * from T where NumRegisto=1", conn, adOpenDynamic, adLockOptimistic);
    other.Fields("Nome").setValue(rt::Variant::null()); // Nome is not null
    const rt::Error e = errorOf([&] { other.Update(); });
    EXPECT_EQ(e.number(), ErrCommandFailed);
    EXPECT_EQ(other.EditMode(), adEditInProgress);
    // A record set in the middle of an edit can be neither closed nor left for the next.
    const rt::Error closing = errorOf([&] { other.Close(); });
    EXPECT_EQ(closing.number(), ErrNotAllowedInContext);
    EXPECT_EQ(closing.description(), "Operation is not allowed in this context.");
    EXPECT_EQ(errorOf([&] { other.NextRecordset(); }).number(), ErrNotAllowedInContext);
    EXPECT_EQ(other.State(), adStateOpen);
    other.CancelUpdate();
    conn.RollbackTrans();
    EXPECT_EQ(stored("select count(*) from T").toInt(), 2);
}

// BeginTrans returns the new nesting level. Rolling back level 2 undoes its own work and the
// level-3 work already committed into it, and the next BeginTrans is level 2 again. Work is kept
// only when the outermost level commits.
TEST_P(RecordsetWrite, ATransactionInsideAnotherIsUndoneAloneAndKeptOnlyWithTheOuter)
{
    const auto add = [this](const char *nome) {
        conn.Execute(QStringLiteral("insert into T (Nome) values ('%1')").arg(nome));
    };
    EXPECT_EQ(conn.BeginTrans(), 1);
    add("Exterior");
    EXPECT_EQ(conn.BeginTrans(), 2);
    add("Desfeito");
    EXPECT_EQ(conn.BeginTrans(), 3);
    add("DesfeitoComOAnterior");
    conn.CommitTrans();
    conn.RollbackTrans();
    EXPECT_EQ(conn.BeginTrans(), 2);
    add("Guardado");
    conn.CommitTrans();
    conn.CommitTrans();
    // group_concat over a key-ordered subquery lists the surviving names in insertion order.
    EXPECT_EQ(stored("select group_concat(Nome, ',') from (select Nome from T order by "
                     "NumRegisto)"),
              "Ana,Rui,Exterior,Guardado");

    // The outer one's rollback takes the inner ones' kept work with it.
    conn.BeginTrans();
    conn.BeginTrans();
    add("Interior");
    conn.CommitTrans();
    // The outer rollback also drops Interior, so the count stays 4 and no transaction remains
    // open.
    conn.RollbackTrans();
    EXPECT_EQ(stored("select count(*) from T").toInt(), 4);
    EXPECT_EQ(errorOf([&] { conn.CommitTrans(); }).number(), ErrNoTransaction);
}

// Three refusals with ErrNotUpdatable: a read-only lock; a table without the NumRegisto key, which
// the message names; and a join, refused already at AddNew.
TEST_P(RecordsetWrite, RecordSetsThatCannotWriteSaySo)
{
    Recordset ro;
    ro.Open("Select * from T", conn, adOpenForwardOnly, adLockReadOnly);
    EXPECT_EQ(errorOf([&] { ro.Fields("Nome").setValue("x"); }).number(), ErrNotUpdatable);
    Recordset keyless;
    keyless.Open("Select * from SemChave", conn, adOpenDynamic, adLockOptimistic);
    const rt::Error e = errorOf([&] { keyless.Fields("Nome").setValue("y"); });
    EXPECT_EQ(e.number(), ErrNotUpdatable);
    EXPECT_TRUE(e.description().contains("NumRegisto"));
    Recordset joined;
    joined.Open("Select a.Nome from T a, SemChave b", conn, adOpenDynamic, adLockOptimistic);
    EXPECT_EQ(errorOf([&] { joined.AddNew(); }).number(), ErrNotUpdatable);
}

// Parameters bind in order to the '?' markers. The quote in O'Neil is stored as written because
// the value is bound rather than spliced into the text.
TEST_P(RecordsetWrite, CommandsBindTheirParameters)
{
    Command cmd;
    cmd.setActiveConnection(&conn);
    cmd.setCommandType(adCmdText);
    cmd.setCommandText("update T set Nome = ? where NumRegisto = ?");
    cmd.Parameters().append(Command::CreateParameter("n", adVarChar, adParamInput, 20, "O'Neil"));
    cmd.Parameters().append(Command::CreateParameter("k", adInteger, adParamInput, 0, 1));
    qint64 affected = 0;
    EXPECT_EQ(cmd.Execute(&affected, adExecuteNoRecords)->State(), adStateClosed);
    EXPECT_EQ(affected, 1);
    EXPECT_EQ(stored("select Nome from T where NumRegisto=1").toString(), "O'Neil");
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordsetWrite, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Odbc" : "Sqlite"; });

// Runs on the embedded backend only. A stored-procedure command raises ErrCommandFailed naming the
// procedure. A text with three statements yields its results one after another: the insert gives a
// closed set, and NextRecordset moves to each select, closes the set it was called on, and returns
// null after the last.
TEST_F(SqliteFixture, StoredProceduresAreRefusedAndResultsFollowOneAnother)
{
    prepare([](QSqlQuery &q) { q.exec("create table T (A int)"); });
    Connection c;
    open(c);
    Command cmd;
    cmd.setActiveConnection(&c);
    cmd.setCommandType(adCmdStoredProc);
    cmd.setCommandText("AccGetBotoes");
    const rt::Error e = errorOf([&] { cmd.Execute(); });
    EXPECT_EQ(e.number(), ErrCommandFailed);
    EXPECT_TRUE(e.description().contains("AccGetBotoes"));

    auto rs = c.Execute("insert into T values (1); select A from T; select 2 as B");
    EXPECT_EQ(rs->State(), adStateClosed);
    auto second = rs->NextRecordset();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Fields("A").Value().toInt32(), 1);
    auto third = second->NextRecordset();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->Fields("B").Value().toInt32(), 2);
    EXPECT_EQ(second->State(), adStateClosed);
    EXPECT_EQ(third->NextRecordset(), nullptr);
}

TEST(ScriptedWrite, UpdatesAndProceduresAreExactStatements)
{
    // The scripted database registered as "w" answers the select with one row keyed 5, and the
    // procedure call with one row and an output value of 3. The test then checks the exact texts
    // and bound values the backend sent.
    auto db = std::make_shared<ScriptedDatabase>();
    ScriptedDatabase::registerDatabase("w", db);
    db->onPattern("^Select \\* from FicheirosEnviar",
                  ScriptedDatabase::rows({"NumRegisto", "Enviada"}, {{rt::Variant(5), "N"}}));
    ScriptedDatabase::Answer proc = ScriptedDatabase::rows({"Botao"}, {{"cmdOk"}});
    proc.outputs = {rt::Variant(3)};
    db->on("{CALL AccGetBotoes(?,?)}", proc);
    Connection c;
    c.Open("Provider=SQLOLEDB.1;Initial Catalog=Parlow;Data Source=scripted:w");
    Recordset rs;
    rs.Open("Select * from FicheirosEnviar With (RowLock) where Enviada='N'", c, adOpenDynamic,
            adLockOptimistic);
    rs.Fields("Enviada").setValue("S");
    rs.Update();
    // Update writes only the changed column, bracketed and keyed by NumRegisto, with both values
    // bound; the With (RowLock) hint does not appear.
    EXPECT_EQ(db->statements().last(),
              "UPDATE [FicheirosEnviar] SET [Enviada] = ? WHERE "
              "[NumRegisto] = ?");
    const auto binds = db->boundValues().last();
    ASSERT_EQ(binds.size(), 2);
    EXPECT_EQ(binds[0].value, rt::Variant("S"));
    EXPECT_EQ(binds[1].value, rt::Variant(5));

    Command cmd;
    cmd.setActiveConnection(&c);
    cmd.setCommandType(adCmdStoredProc);
    cmd.setCommandText("AccGetBotoes");
    // A stored-procedure command becomes an ODBC call escape with one '?' per parameter. After
    // Execute, output parameters hold the script's outputs.
    cmd.Parameters().append(
        Command::CreateParameter("@App", adVarChar, adParamInput, 50, "Dravik"));
    cmd.Parameters().append(Command::CreateParameter("@N", adInteger, adParamOutput));
    auto out = cmd.Execute();
    EXPECT_EQ(out->Fields("Botao").Value(), rt::Variant("cmdOk"));
    EXPECT_EQ(cmd.Parameters("@N").Value(), rt::Variant(3));
    EXPECT_EQ(db->boundValues().last()[0].value, rt::Variant("Dravik"));
    // A name that is not a procedure name is not sent.
    cmd.setCommandText("x; drop table T");
    EXPECT_EQ(errorOf([&] { cmd.Execute(); }).number(), ErrCommandFailed);
    EXPECT_EQ(db->statements().size(), 3);
    // Unregistered by hand, since this plain TEST has no TearDown.
    ScriptedDatabase::unregisterDatabase("w");
}
