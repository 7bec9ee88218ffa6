// Statement texts and ADO helpers of the utility object.
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/Regional.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "support/sitedb/SiteDatabase.h"
#include "util/EDiv.h"
#include "util/PictureControl.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace util;

using testing_support::ScriptedDatabase;

namespace {

// Regional values with "," before decimals, restored afterwards.
class CommaDecimals
{
public:
    // The regional marks are flipped to "," decimals and "." thousands. The SQL texts below must
    // still write "." before decimals, which shows that InsertSQL and UpdateSQL do not follow
    // these settings.
    CommaDecimals()
        : m_old(rt::regional())
    {
        rt::Regional r = m_old;
        r.decimalSeparator = ",";
        r.thousandsSeparator = ".";
        rt::setRegional(r);
    }
    ~CommaDecimals() { rt::setRegional(m_old); }

private:
    rt::Regional m_old;
};

// Reads the whole file the moment LoadPicture is called and keeps its bytes and path. The test can
// then compare the bytes after the temporary file has been removed.
class RecordingPicture final : public PictureControl
{
public:
    bool LoadPicture(const QString &filePath) override
    {
        QFile f(filePath);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        loaded = f.readAll();
        path = filePath;
        return true;
    }
    QByteArray loaded;
    QString path;
};

} // namespace

TEST(EDivSql, InsertAndUpdateTexts)
{
    const CommaDecimals comma;
    const EDiv e;
    const QDateTime day(QDate(2026, 12, 7), QTime(0, 0));
    struct Case
    {
        // Slot 0 pairs with field "x" and is skipped in both statements, so "ignored" never
        // appears in the text.
        QList<rt::Variant> values; // index 0 unused
        const char *insert;
        const char *update;
    };
    // Insert trims " T " to "T", while Update keeps "T " and so writes two spaces before SET.
    // Quotes are doubled, dates are written as dd-MM-yyyy, and a raw Currency of −123456 prints as
    // −12.3456, four places.
    const QList<Case> cases = {
        {{"ignored", rt::Variant(12), "Ana"},
         "INSERT INTO T (a,b) VALUES (12 , 'Ana' )",
         "UPDATE T  SET a=12,b='Ana' WHERE a=1"},
        {{{}, rt::Variant(2.5), rt::Variant::fromSingle(0.1f)},
         "INSERT INTO T (a,b) VALUES (2.5 , 0.1 )",
         "UPDATE T  SET a=2.5,b=0.1 WHERE a=1"},
        {{{}, rt::Variant(rt::Currency::fromRaw(-123456)), rt::Variant(1e20)},
         "INSERT INTO T (a,b) VALUES (-12.3456 , 1E+20 )",
         "UPDATE T  SET a=-12.3456,b=1E+20 WHERE a=1"},
        {{{}, "O'Neil", rt::Variant::fromDateTime(day)},
         "INSERT INTO T (a,b) VALUES ('O''Neil' , '07-12-2026' )",
         "UPDATE T  SET a='O''Neil',b='07-12-2026' WHERE a=1"},
        // Null has no text of its own: Insert leaves it out, Update writes nothing after "=".
        {{{}, rt::Variant::null(), rt::Variant::fromInt16(-3)},
         "INSERT INTO T (a,b) VALUES (-3 )",
         "UPDATE T  SET a=,b=-3 WHERE a=1"},
    };
    const QStringList campos = {"x", "a", "b"};
    for (const auto &c : cases) {
        // Each member gets its own copy because the calls can rewrite the list, as the boolean
        // test shows. This way Insert and Update start from the same values.
        QList<rt::Variant> forInsert = c.values;
        QList<rt::Variant> forUpdate = c.values;
        EXPECT_EQ(e.InsertSQL(" T ", campos, forInsert), c.insert);
        EXPECT_EQ(e.UpdateSQL("T ", campos, forUpdate, "WHERE a=1"), c.update);
    }
    // With only the skipped slot, both statements come out with empty field and value parts.
    QList<rt::Variant> none = {{}};
    EXPECT_EQ(e.InsertSQL("T", {"x"}, none), "INSERT INTO T () VALUES ()");
    EXPECT_EQ(e.UpdateSQL("T", {"x"}, none, ""), "UPDATE T SET  ");
}

TEST(EDivSql, BooleansAreWrittenAndHandedBackAsMinusOneAndZero)
{
    const EDiv e;
    QList<rt::Variant> values = {
        {}, rt::Variant(1), rt::Variant::fromBool(true), rt::Variant::fromBool(false)};
    EXPECT_EQ(e.InsertSQL("T", {"", "a", "b", "c"}, values),
              "INSERT INTO T (a,b,c) VALUES (1 , -1 , 0 )");
    EXPECT_EQ(values[2], rt::Variant::fromInt16(-1));
    EXPECT_EQ(values[3], rt::Variant::fromInt16(0));
    values[2] = rt::Variant::fromBool(true);
    EXPECT_EQ(e.UpdateSQL("T", {"", "a", "b"}, values, ""), "UPDATE T SET a=1,b=-1 ");
    EXPECT_EQ(values[2], rt::Variant::fromInt16(-1));
}

// Each test gets a site database with one default outbox row and a connection to it. The recording
// notifier is installed in SetUp and removed in TearDown, so no later test reports to a destroyed
// notifier.
class EDivOnSite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rt::setNotifier(&notifier);
        testing_support::OutboxRow row;
        site.addOutboxRow(row);
        conn = site.connect();
    }
    void TearDown() override { rt::setNotifier(nullptr); }
    testing_support::SiteDatabase site {true};
    std::unique_ptr<ado::Connection> conn;
    testing_support::RecordingNotifier notifier;
    EDiv e;
};

// GetFieldValue reads the named column of the first row. No rows gives Empty, and a missing column
// or table gives Null. For a missing table, VerSeExiste throws while RunSQL returns false, and the
// connection stays open either way. IsVazio is true only for a result that never had rows: it
// stays false past the end of a non-empty result and after Close. None of these calls raises a
// box.
TEST_F(EDivOnSite, HelpersAnswerAsTheCyclesExpect)
{
    const QString count = "Select IsNull(Count(NumRegisto),0) as Contagem from FicheirosEnviar "
                          "With (NoLock) Where Enviada='N' ";
    EXPECT_EQ(e.GetFieldValue(*conn, count, "Contagem").toInt32(), 1);
    EXPECT_TRUE(e.GetFieldValue(*conn, "select Emissor from FicheirosEnviar where 1=0", "Emissor")
                    .isEmpty());
    EXPECT_TRUE(e.GetFieldValue(*conn, count, "Missing").isNull());
    EXPECT_TRUE(e.GetFieldValue(*conn, "select * from Nada", "A").isNull());

    EXPECT_TRUE(e.VerSeExiste(*conn, "select * from FicheirosEnviar"));
    EXPECT_FALSE(e.VerSeExiste(*conn, "select * from FicheirosEnviar where 1=0"));
    EXPECT_THROW(e.VerSeExiste(*conn, "select * from Nada"), rt::Error);

    EXPECT_TRUE(e.RunSQL(*conn, "Update FicheirosEnviar Set Resposta=1"));
    EXPECT_FALSE(e.RunSQL(*conn, "Update Nada Set A=1"));
    EXPECT_EQ(conn->State(), ado::adStateOpen);
    EXPECT_EQ(site.scalar("select Resposta from FicheirosEnviar").toInt(), 1);

    auto rs = conn->Execute("select * from FicheirosEnviar");
    EXPECT_FALSE(e.IsVazio(rs.get()));
    rs->MoveNext();
    EXPECT_FALSE(e.IsVazio(rs.get())); // past the end of a non-empty result
    rs->Close();
    EXPECT_FALSE(e.IsVazio(rs.get()));
    EXPECT_TRUE(e.IsVazio(conn->Execute("select * from ClientesPLW").get()));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(EDivOnSite, PicturesMoveBetweenFilesAndImageColumnsExactly)
{
    QTemporaryDir dir;
    // The byte at i is (i × 7) mod 256. Over 5000 bytes this makes every byte value appear, zero
    // included, so any truncation or text conversion would change the stored column.
    QByteArray picture(5000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 7) % 256);
    const QString file = dir.filePath("p.bmp");
    testing_support::writeFile(file, picture);

    EXPECT_FALSE(e.AddImagemToTable(file, *conn, "FicheirosEnviar", "Anexo1", "NumRegisto=1"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
    EXPECT_EQ(site.scalar("select Anexo1 from FicheirosEnviar").toByteArray(), picture);

    RecordingPicture control;
    // On success the reader returns empty text, loads the column into the control through a file
    // of its own, and deletes that file afterwards. The file is not the fixed output.bin in the
    // temp folder.
    EXPECT_TRUE(e.GetImagemFromTable(control, *conn, "FicheirosEnviar", "Anexo1", "NumRegisto=1")
                    .isEmpty());
    EXPECT_EQ(control.loaded, picture);
    EXPECT_FALSE(QFile::exists(control.path)); // the private file is gone
    EXPECT_FALSE(control.path.startsWith(QDir::tempPath() + "/output.bin"));

    // Without a file the column holds two zero bytes.
    EXPECT_FALSE(e.AddImagemToTable("", *conn, "FicheirosEnviar", "Anexo1", "NumRegisto=1"));
    EXPECT_EQ(site.scalar("select Anexo1 from FicheirosEnviar").toByteArray(), QByteArray(2, '\0'));

    // No row: the control keeps its picture; the writer reports the failure.
    RecordingPicture untouched;
    // For a missing row, the reader never calls LoadPicture. The writer shows one OkOnly box whose
    // text ends in a carriage return and 3021.
    e.GetImagemFromTable(untouched, *conn, "FicheirosEnviar", "Anexo1", "NumRegisto=9");
    EXPECT_TRUE(untouched.path.isEmpty());
    EXPECT_FALSE(e.AddImagemToTable(file, *conn, "FicheirosEnviar", "Anexo1", "NumRegisto=9"));
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_TRUE(notifier.boxes[0].text.endsWith("\r3021")) << notifier.boxes[0].text.toStdString();
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::OkOnly);
}

TEST(EDivSqlScripted, RunSqlAndGetFieldValueOnTheServerPath)
{
    // The scripted database answers statements whose text matches each on() rule and records every
    // statement in order. Registering it under a name lets the connection string's "scripted:"
    // source find it, and it is unregistered at the end so the name is free again.
    auto db = std::make_shared<ScriptedDatabase>();
    ScriptedDatabase::registerDatabase("ediv", db);
    db->on("select Contagem", ScriptedDatabase::empty({"Contagem"}));
    db->on("bad", ScriptedDatabase::error(ado::ErrCommandFailed, "Incorrect syntax near 'bad'."));
    ado::Connection c;
    c.Open("Provider=SQLOLEDB.1;Initial Catalog=Parlow;Data Source=scripted:ediv");
    const EDiv e;
    EXPECT_TRUE(e.GetFieldValue(c, "select Contagem", "Contagem").isEmpty());
    EXPECT_FALSE(e.RunSQL(c, "bad"));
    EXPECT_TRUE(e.RunSQL(c,
                         "Update FicheirosEnviar Set Resposta=1 Where "
                         "SubString(EnviadaNomeFicheiro, 17,12)='000000000001'"));
    // The recorded list shows that GetFieldValue and RunSQL pass their statement text unchanged,
    // and that the failed statement did not stop the one after it.
    EXPECT_EQ(db->statements(),
              QStringList({"select Contagem", "bad",
                           "Update FicheirosEnviar Set Resposta=1 Where "
                           "SubString(EnviadaNomeFicheiro, 17,12)='000000000001'"}));
    EXPECT_EQ(c.State(), ado::adStateOpen);
    ScriptedDatabase::unregisterDatabase("ediv");
}

TEST(EDivSqlScripted, ReadingHelpersOnTheServerPath)
{
    auto db = std::make_shared<ScriptedDatabase>();
    ScriptedDatabase::registerDatabase("ediv-read", db);
    db->on("select Nome from ClientesPLW", ScriptedDatabase::rows({"Nome"}, {{"Ana"}, {"Rui"}}));
    db->on("select Nome from Vazia", ScriptedDatabase::empty({"Nome"}));
    db->on("select mal", ScriptedDatabase::error(ado::ErrCommandFailed, "Invalid object name."));
    ado::Connection c;
    c.Open("Provider=SQLOLEDB.1;Initial Catalog=Parlow;Data Source=scripted:ediv-read");
    const EDiv e;

    // The column name is matched regardless of case ("nome" finds "Nome"), and only the first row,
    // "Ana", is returned.
    EXPECT_EQ(e.GetFieldValue(c, "select Nome from ClientesPLW", "nome"), rt::Variant("Ana"));
    EXPECT_TRUE(e.GetFieldValue(c, "select Nome from Vazia", "Nome").isEmpty());
    // A missing column and a rejected statement give Null and leave the connection open.
    EXPECT_TRUE(e.GetFieldValue(c, "select Nome from ClientesPLW", "Idade").isNull());
    EXPECT_TRUE(e.GetFieldValue(c, "select mal", "Nome").isNull());
    EXPECT_EQ(c.State(), ado::adStateOpen);

    EXPECT_TRUE(e.VerSeExiste(c, "select Nome from ClientesPLW"));
    EXPECT_FALSE(e.VerSeExiste(c, "select Nome from Vazia"));
    EXPECT_THROW(e.VerSeExiste(c, "select mal"), rt::Error); // its failures reach the caller

    EXPECT_TRUE(e.IsVazio(c.Execute("select Nome from Vazia").get()));
    EXPECT_FALSE(e.IsVazio(c.Execute("select Nome from ClientesPLW").get()));
    ScriptedDatabase::unregisterDatabase("ediv-read");
}

TEST(EDivSqlScripted, GetFieldValueRunsNoWindowEvents)
{
    auto db = std::make_shared<ScriptedDatabase>();
    ScriptedDatabase::registerDatabase("ediv-events", db);
    db->on("select 1 as Um", ScriptedDatabase::rows({"Um"}, {{rt::Variant(1)}}));
    ado::Connection c;
    c.Open("Provider=SQLOLEDB.1;Initial Catalog=Parlow;Data Source=scripted:ediv-events");
    bool ran = false;
    // A queued call is posted before GetFieldValue runs. It must still be pending afterwards,
    // which shows the member does not process the event loop. processEvents then runs it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    EXPECT_EQ(EDiv().GetFieldValue(c, "select 1 as Um", "Um").toInt32(), 1);
    EXPECT_FALSE(ran); // a pending event (a timer tick) must wait for the caller
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    ScriptedDatabase::unregisterDatabase("ediv-events");
}
