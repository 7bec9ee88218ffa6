// Reading through record sets, on the embedded database and through the SQLite3 ODBC
// driver (the code path that SQL Server connections take).
#include "SqliteFixture.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"
#include "support/ErrorOf.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>

using namespace ado;

using testing_support::errorOf;

namespace {

// Builds 1 MiB of zeros and sets every seventh byte to i mod 251, so byte 7 is 7 and byte 252 is
// 1. Embedded zero bytes catch a read that stops at the first NUL, and the pattern catches shifted
// chunks.
QByteArray megabyteWithZeros()
{
    QByteArray b(1 << 20, '\0');
    for (int i = 0; i < b.size(); i += 7)
        b[i] = char(i % 251);
    return b;
}

} // namespace

// Each test runs twice. The parameter chooses the backend that openThrough uses: false for the
// embedded SQLite backend, true for the SQLite3 ODBC driver, as backendKind confirms.
class RecordsetRead : public SqliteFixture, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        SqliteFixture::SetUp();
        // prepare writes the rows before the connection under test is opened. Ana has a null blob,
        // the empty name has a null number and two bytes, and big holds the megabyte, giving
        // NumRegisto 1 to 3.
        prepare([](QSqlQuery &q) {
            q.exec("create table T (NumRegisto integer primary key, Nome varchar(20), "
                   "Valor double, Dados blob)");
            q.exec("insert into T (Nome, Valor, Dados) values ('Ana', 2.5, null)");
            q.exec("insert into T (Nome, Valor, Dados) values ('', null, x'0001')");
            q.prepare("insert into T (Nome, Dados) values ('big', ?)");
            q.addBindValue(megabyteWithZeros());
            // Only the bound blob insert is asserted. A failure there stops SetUp, so no test runs
            // on a partial table.
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        });
        openThrough(conn, GetParam());
        ASSERT_EQ(conn.backendKind(), GetParam() ? "odbc" : "sqlite");
    }
    Connection conn;
};

// A query matching no row still opens, with both Eof and Bof set. Reading the current row or
// calling MoveNext raises ErrNoCurrentRecord, and after Close even Eof raises ErrObjectClosed.
TEST_P(RecordsetRead, EmptyResultHasEofAndBofAndRaisesOnRead)
{
    Recordset rs;
    rs.Open("select * from T where NumRegisto = 99", conn, adOpenDynamic, adLockOptimistic);
    EXPECT_EQ(rs.State(), adStateOpen);
    EXPECT_TRUE(rs.Eof());
    EXPECT_TRUE(rs.Bof());
    EXPECT_EQ(errorOf([&] { (void)rs.Fields("Nome").Value(); }).number(), ErrNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs.MoveNext(); }).number(), ErrNoCurrentRecord);
    rs.Close();
    EXPECT_EQ(errorOf([&] { (void)rs.Eof(); }).number(), ErrObjectClosed);
}

TEST_P(RecordsetRead, RowsInOrderThenPastTheEnd)
{
    // Ordered by key, so rows come as Ana, the empty name, then big.
    auto rs = conn.Execute("select NumRegisto, Nome, Valor, Dados from T order by NumRegisto");
    ASSERT_EQ(rs->State(), adStateOpen);
    EXPECT_FALSE(rs->Bof());
    EXPECT_EQ(rs->fields().Count(), 4);
    // Names without regard to case, and indexes.
    EXPECT_EQ(rs->Fields("nome").Value(), rt::Variant("Ana"));
    EXPECT_EQ(rs->Fields(1).Name(), "Nome");
    EXPECT_EQ(rs->Fields("VALOR").Value().toDouble(), 2.5);
    EXPECT_TRUE(rs->Fields("Dados").Value().isNull());
    // An unknown name and an index past the 4 columns both give ErrItemNotFound.
    EXPECT_EQ(errorOf([&] { (void)rs->Fields("Missing"); }).number(), ErrItemNotFound);
    EXPECT_EQ(errorOf([&] { (void)rs->Fields(9); }).number(), ErrItemNotFound);
    rs->MoveNext();
    // The empty text is a String, the missing number a Null.
    EXPECT_EQ(rs->Fields("Nome").Value().type(), rt::Variant::Type::String);
    EXPECT_EQ(rs->Fields("Nome").Value().toString(), "");
    EXPECT_TRUE(rs->Fields("Valor").Value().isNull());
    EXPECT_EQ(rs->Fields("Dados").Value().toBytes(), QByteArray("\0\1", 2));
    rs->MoveNext();
    // This third move passes the last row, leaving Eof set while Bof stays false because rows were
    // seen.
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_FALSE(rs->Bof());
    EXPECT_EQ(errorOf([&] { (void)rs->Fields("Nome").Value(); }).number(), ErrNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->MoveNext(); }).number(), ErrNoCurrentRecord);
}

// ActualSize reports the full length before any read, and Value returns the bytes whole. GetChunk
// hands out consecutive pieces, here 64 of 16384 bytes, then returns Null.
TEST_P(RecordsetRead, MegabyteBlobReadsBackWholeAndInChunks)
{
    const QByteArray expected = megabyteWithZeros();
    Recordset rs;
    rs.Open("select Dados from T where Nome = 'big'", conn);
    Field &f = rs.Fields("Dados");
    EXPECT_TRUE(isBinaryType(f.Type()));
    EXPECT_EQ(f.ActualSize(), expected.size());
    EXPECT_EQ(f.Value().toBytes(), expected);
    QByteArray pieces;
    for (;;) {
        const rt::Variant piece = f.GetChunk(16384);
        if (piece.isNull())
            break;
        pieces += piece.toBytes();
    }
    EXPECT_EQ(pieces, expected);
    // Reading another field starts the next chunked read from the beginning.
    rs.MoveFirst();
    EXPECT_EQ(f.GetChunk(3).toBytes(), expected.left(3));
    EXPECT_EQ(f.GetChunk(3).toBytes(), expected.mid(3, 3));
}

// Once each record set is destroyed, the bytes read must be the only owner of their buffer;
// isDetached holds only when no other QByteArray shares the data.
TEST_P(RecordsetRead, ALargeValueIsHeldOnlyByWhatReadItOnceTheRecordSetIsGone)
{
    QByteArray kept;
    // The second read runs the statement again, as the send cycle does row after row.
    for (int i = 0; i < 2; ++i) {
        Recordset rs;
        rs.Open("select Dados from T where Nome = 'big'", conn);
        kept = rs.Fields("Dados").Value().toBytes();
    }
    EXPECT_EQ(kept, megabyteWithZeros());
    // A copy kept by the driver would double the memory an attachment takes.
    EXPECT_TRUE(kept.isDetached());
}

// An update returns a closed record set and reports its affected count through the pointer.
// adExecuteNoRecords gives a closed one even for a select.
TEST_P(RecordsetRead, StatementsWithoutColumnsGiveAClosedRecordSet)
{
    qint64 affected = -1;
    auto rs = conn.Execute("update T set Valor = 1 where Nome = 'Ana'", &affected);
    EXPECT_EQ(rs->State(), adStateClosed);
    EXPECT_EQ(affected, 1);
    rs = conn.Execute("select count(*) as N from T", nullptr, adExecuteNoRecords);
    EXPECT_EQ(rs->State(), adStateClosed);
}

// A failing statement raises ErrCommandFailed whose text names the missing table. The connection
// stays open, and the next statement still sees the 3 rows.
TEST_P(RecordsetRead, RejectedStatementRaisesAndLeavesTheConnectionOpen)
{
    try {
        conn.Execute("select * from NoSuchTable");
        ADD_FAILURE();
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), ErrCommandFailed);
        EXPECT_TRUE(e.description().contains("NoSuchTable")) << e.description().toStdString();
    }
    EXPECT_EQ(conn.State(), adStateOpen);
    EXPECT_EQ(conn.Execute("select count(*) as N from T")->Fields("N").Value().toInt32(), 3);
}

// Rolling back drops 'x' and committing keeps 'y', so exactly one row comes back. A commit with no
// open transaction raises ErrNoTransaction.
TEST_P(RecordsetRead, TransactionsCommitAndRollBack)
{
    conn.BeginTrans();
    conn.Execute("insert into T (Nome) values ('x')");
    conn.RollbackTrans();
    conn.BeginTrans();
    conn.Execute("insert into T (Nome) values ('y')");
    conn.CommitTrans();
    auto rs = conn.Execute("select Nome from T where Nome in ('x','y')");
    EXPECT_EQ(rs->Fields("Nome").Value().toString(), "y");
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(errorOf([&] { conn.CommitTrans(); }).number(), ErrNoTransaction);
}

// The name generator labels the two instantiations Sqlite and Odbc in test output.
INSTANTIATE_TEST_SUITE_P(Backends, RecordsetRead, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Odbc" : "Sqlite"; });

// Opening a database file that does not exist fails with ErrUnspecified and a description
// mentioning the site. The connection stays closed, and the open must not create the file.
TEST_F(SqliteFixture, MissingDatabaseFileIsAnErrorAndIsNotCreated)
{
    Connection c;
    c.setProgramFolder(dir.path());
    try {
        c.Open(connectionText());
        ADD_FAILURE();
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), ErrUnspecified);
        EXPECT_TRUE(e.description().contains("site"));
    }
    EXPECT_EQ(c.State(), adStateClosed);
    EXPECT_FALSE(QFileInfo::exists(file()));
}

// An unknown driver name fails at open with ErrUnspecified and a non-empty description, and the
// connection stays closed.
TEST_F(SqliteFixture, OdbcErrorsCarryTheDriverText)
{
    Connection c;
    try {
        c.Open("Driver={NoSuchDriver};Database=x");
        ADD_FAILURE();
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), ErrUnspecified);
        EXPECT_FALSE(e.description().isEmpty());
    }
    EXPECT_EQ(c.State(), adStateClosed);
}
