/*
 * Tests how received files are stored and how the poll list and pending requests are built. The
 * backends are the embedded site database, one that cannot be opened, and a scripted SQL Server
 * that records statements, bound values and transactions. The fixture points the global CSql at
 * its own instance and opens the site database before each test. The helpers add outbox rows and
 * write attachment files into a temporary folder. Results are read back from the site tables or
 * from the notifier.
 */
#include "client/transfer/InsertReceivedFile.h"
#include "client/transfer/PollList.h"
#include "database/CSql.h"
#include "support/files/TestFiles.h"
#include "support/program/ProgramFixture.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "support/sitedb/SiteDatabase.h"
#include "support/standalone/StandaloneSteps.h"

#include <QTemporaryDir>

using namespace database;

using namespace util;
using namespace dravik;

namespace {

class InboxStoreTest : public ProgramFixture
{
protected:
    void SetUp() override
    {
        // The code under test reaches the database through the globals, so the fixture's CSql is
        // installed before the site database is put in use.
        globals().GlobalCSql = &csql;
        site.use();
        ASSERT_TRUE(work.isValid());
    }

    // Adds an outbox row from site 0000 to itself. A null contribuinte becomes SQL null, so the
    // tests can tell null from an empty text.
    void pedido(const QString &tipo, const QVariant &contribuinte, int resposta,
                const QString &nome = {})
    {
        testing_support::OutboxRow row;
        row.Emissor = "0000";
        row.Receptor = "0000";
        row.Tipo = tipo;
        // The row helper only takes text, so a null value is stored as empty here and set to null
        // by the update below.
        row.Contribuinte = contribuinte.isNull() ? QString() : contribuinte.toString();
        row.Resposta = resposta;
        row.EnviadaNomeFicheiro = nome;
        // n is the new row's NumRegisto, which the null update targets.
        const int n = site.addOutboxRow(row);
        if (contribuinte.isNull())
            site.exec(QStringLiteral("update FicheirosEnviar set Contribuinte=null where "
                                     "NumRegisto=%1")
                          .arg(n));
    }

    // Returns the full path, so the path can be passed straight on as an attachment.
    QString ficheiro(const QString &nome, const QByteArray &bytes)
    {
        const QString path = work.filePath(nome);
        testing_support::writeFile(path, bytes);
        return path;
    }

    void databaseUnreachable()
    {
        // Points the connection at a path in a folder that does not exist, so every later open
        // fails; the expected cause text is checked below.
        globals().SqlServer = QStringLiteral("sqlite:pasta/que/nao/existe");
    }

    testing_support::SiteDatabase site {true};
    QTemporaryDir work;
    CSql csql;
};

TEST_F(InboxStoreTest, PollListTakesCompleteClientRowsInCodeOrderThenEveryPendingRequest)
{
    site.addClient("0034", "501234567");
    site.addClient("0012", QVariant());
    site.addClient("0020", "");
    site.addClient("", "509000000");
    site.addClient("0001", "500000001");
    pedido("9000", "501111111", 0, "E0000R0000T9000N501111111042.plw");
    pedido("9000", "502222222", 1, "E0000R0000T9000N502222222007.plw");
    pedido("9001", "503333333", 0);
    pedido("0101", "504444444", 0);
    pedido("9000", QVariant(), 0);

    // Clients count only with both a code and a contribuinte (0012 null, 0020 empty and the
    // nameless one drop out), sorted by code: 0001 before 0034. Then come outbox requests without
    // a reply under code 0000. Tipo 0101 and the 9000 with Resposta 1 are left out, and the null
    // contribuinte gives "0000:".
    EXPECT_EQ(testing_support::BuildPollList(),
              "0001:500000001;0034:501234567;0000:501111111;0000:503333333;0000:;");
    // Only the sent requests (Tipo 9000) without a reply are waited for.
    EXPECT_EQ(testing_support::PendingRequestList(), "501111111042.plw;;");
    // Numero is the sent file name after its 'N': "E0000R0000T9000N501111111042.plw" gives
    // "501111111042.plw". The row sent without a file name gives an empty number.
    const QList<PendingRequest> pedidos = testing_support::PendingRequests();
    ASSERT_EQ(pedidos.size(), 2);
    EXPECT_EQ(pedidos[0].Numero, "501111111042.plw");
    EXPECT_EQ(pedidos[0].Contribuinte, "501111111");
    EXPECT_EQ(pedidos[1].Numero, "");
}

TEST_F(InboxStoreTest, PendingFilesAreTheRowsNotSent)
{
    EXPECT_FALSE(testing_support::PendingFilesExist());
    pedido("0101", "1", 0);
    // Marks every row sent, so the first row no longer counts as pending.
    site.exec("update FicheirosEnviar set Enviada='S'");
    EXPECT_FALSE(testing_support::PendingFilesExist());
    pedido("0101", "2", 0);
    EXPECT_TRUE(testing_support::PendingFilesExist());
}

TEST_F(InboxStoreTest, AnUnreachableDatabaseGivesNothingToPollAndNoPendingFiles)
{
    site.addClient("0034", "501234567");
    pedido("0101", "2", 0);
    // The rows were added before the switch, so the empty results below come from the failed
    // connection and not from empty tables.
    databaseUnreachable();
    EXPECT_EQ(testing_support::BuildPollList(), "");
    EXPECT_EQ(testing_support::PendingRequestList(), "");
    EXPECT_FALSE(testing_support::PendingFilesExist());
    // Each "Conecção: " line is followed by its cause.
    ASSERT_EQ(notifier.log.size(), 4) << notifier.log.join('\n').toStdString();
    EXPECT_TRUE(notifier.log[0].startsWith("Conecção: "));
    EXPECT_EQ(notifier.log[1], "O ficheiro da base de dados não existe");
    EXPECT_EQ(notifier.colours[0], 255);
    // The failures are only logged, with no message box; compare the insert on an unreachable
    // database further down.
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(InboxStoreTest, InsertStoresEveryValueAsGivenWithTheAttachmentsThatExist)
{
    struct Case
    {
        QString anexo1;
        QString anexo2;
        // The flag is stored as "N" only when it is zero; 3 and -1 both give "S".
        std::int16_t flag;
        QString flagStored;
    };
    // The bytes include a zero, a quote and a high byte, so the blob is checked to come back byte
    // for byte.
    const QString segundo = ficheiro("b.bin", QByteArray("\0\1\2'\xff", 5));
    const QString primeiro = ficheiro("a.txt", "primeiro");
    const QList<Case> cases {
        {"", "", 0, "N"},
        {"", segundo, 3, "S"},
        {primeiro, segundo, -1, "S"},
    };
    for (const Case &c : cases) {
        // Quotes in every text: they are values, never part of the statement.
        const std::int32_t n = testing_support::InsertReceivedFile(
            {"00'1", "0'34", "01'1", "AB'CD", "E'x.plw", "5'; delete from FicheirosRecebe; --",
             c.flag, 7, c.anexo1, c.anexo2, "um'.txt", "dois'.bin"});
        // A positive return is the new row's NumRegisto, used below to read that row back.
        ASSERT_GT(n, 0);
        const auto rows =
            site.rows(QStringLiteral("select * from FicheirosRecebe where NumRegisto=%1").arg(n));
        ASSERT_EQ(rows.size(), 1);
        const QVariantMap &r = rows[0];
        EXPECT_EQ(r["Emissor"].toString(), "00'1");
        EXPECT_EQ(r["Receptor"].toString(), "0'34");
        EXPECT_EQ(r["Data"].toString(), "");
        EXPECT_EQ(r["NumDocumento"].toString(), "");
        EXPECT_EQ(r["Tipo"].toString(), "01'1");
        EXPECT_EQ(r["Conteudo"].toString(), "AB'CD");
        EXPECT_EQ(r["RecebidaNomeFicheiro"].toString(), "E'x.plw");
        EXPECT_EQ(r["Contribuinte"].toString(), "5'; delete from FicheirosRecebe; --");
        EXPECT_EQ(r["IntegracaoAutomatica"].toString(), c.flagStored);
        EXPECT_EQ(r["Modulo"].toInt(), 7);
        EXPECT_EQ(r["RecebidaData"].toString(), "2026-12-07");
        // An empty attachment path leaves both the name column and the blob empty, whatever name
        // was passed.
        EXPECT_EQ(r["NomeFicheiro1"].toString(), c.anexo1.isEmpty() ? "" : "um'.txt");
        EXPECT_EQ(r["Anexo1"].isNull(), c.anexo1.isEmpty());
        EXPECT_EQ(r["NomeFicheiro2"].toString(), c.anexo2.isEmpty() ? "" : "dois'.bin");
        if (!c.anexo2.isEmpty())
            EXPECT_EQ(r["Anexo2"].toByteArray(), QByteArray("\0\1\2'\xff", 5));
        else
            EXPECT_TRUE(r["Anexo2"].isNull());
    }
    // One row per case: the delete text in the contribuinte never ran.
    EXPECT_EQ(site.scalar("select count(*) from FicheirosRecebe").toInt(), 3);
}

TEST_F(InboxStoreTest, AnAttachmentThatCannotBeReadTakesTheWholeRowBack)
{
    // The first attachment exists but the second does not, so the call returns 0 and keeps no row,
    // not even a partial one.
    EXPECT_EQ(testing_support::InsertReceivedFile(
                  {"0012", "0034", "0101", "AB", "E.plw", "1", 0, 1, ficheiro("a.txt", "a"),
                   work.filePath("falta.bin"), "a.txt", "falta.bin"}),
              0);
    EXPECT_EQ(site.scalar("select count(*) from FicheirosRecebe").toInt(), 0);
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(InboxStoreTest, AnUnreachableDatabaseShowsTheCriticalMessage)
{
    databaseUnreachable();
    EXPECT_EQ(testing_support::InsertReceivedFile(
                  {"0012", "0034", "0101", "AB", "E.plw", "1", 0, 1, "", "", "", ""}),
              0);
    // Here the failure shows exactly one critical box, unlike the logged failures of the polling
    // calls.
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].style & rt::mb::Critical, rt::mb::Critical);
    EXPECT_TRUE(notifier.boxes[0].text.contains(u'\r'));
}

// On SQL Server the statements keep their own text; every value travels bound. The row's
// number is SCOPE_IDENTITY in the insert's own batch, where a trigger's identity never reaches.
TEST_F(InboxStoreTest, OnSqlServerTheInsertIsOneTransactionOfBoundStatements)
{
    using testing_support::ScriptedDatabase;
    // Nine bound values: Emissor, Receptor, Tipo, Conteudo, RecebidaData, RecebidaNomeFicheiro,
    // Contribuinte, IntegracaoAutomatica and Modulo. So index 5 is the file name, 7 the flag and 8
    // the module. The attachment columns start empty.
    const QString insert =
        "Insert Into FicheirosRecebe (Emissor, Receptor, Data, NumDocumento, Tipo, Conteudo, "
        "Recebida, RecebidaData, RecebidaNomeFicheiro, Processada, Contribuinte, "
        "IntegracaoAutomatica, Modulo, NomeFicheiro1, NomeFicheiro2) Values (?, ?, '', '', "
        "?, ?, 'S', ?, ?, 'N', ?, ?, ?, '', ''); Select IsNull(SCOPE_IDENTITY(),0) as NumRegisto";
    // Binds the blob, its name and the row number, in that order: indexes 0 and 2 are checked
    // below.
    const QString update =
        "Update FicheirosRecebe Set Anexo2=?, NomeFicheiro2=? Where NumRegisto=?";
    // The insert's count, a trigger's, then the number.
    const auto inserted = [](int number) {
        ScriptedDatabase::Answer a;
        a.results = {
            ado::ResultTable::noRows(1), ado::ResultTable::noRows(1),
            ScriptedDatabase::rows({"NumRegisto"}, {{rt::Variant(number)}}).results.first()};
        return a;
    };
    auto db = std::make_shared<ScriptedDatabase>();
    db->on(insert, inserted(41));
    db->on(update, ScriptedDatabase::affected(1));
    // Registered under "inbox" and chosen through the "scripted:" server name; each new script
    // below replaces it under the same name.
    ScriptedDatabase::registerDatabase("inbox", db);
    globals().SqlServer = "scripted:inbox";

    // Only the second attachment is given, so exactly one Anexo2 update follows the insert and no
    // Anexo1 update is expected.
    EXPECT_EQ(
        testing_support::InsertReceivedFile({"0012", "0034", "0101", "AB", "E'1.plw", "5001", 1, 7,
                                             "", ficheiro("b.bin", "dois"), "", "b.bin"}),
        41);
    ASSERT_EQ(db->statements(), QStringList({insert, update}));
    const auto binds = db->boundValues();
    ASSERT_EQ(binds[0].size(), 9);
    EXPECT_EQ(binds[0][5].value.toString(), "E'1.plw");
    EXPECT_EQ(binds[0][7].value.toString(), "S");
    EXPECT_EQ(binds[0][8].value.toInt32(), 7);
    EXPECT_EQ(binds[1][0].value.toBytes(), QByteArray("dois"));
    EXPECT_EQ(binds[1][2].value.toInt32(), 41);
    EXPECT_EQ(db->transactionLog(), QStringList({"begin", "commit"}));

    // No identity: nothing was inserted, and nothing is kept.
    db = std::make_shared<ScriptedDatabase>();
    // An identity of 0 makes the call return 0 and roll back without sending any update.
    db->on(insert, inserted(0));
    ScriptedDatabase::registerDatabase("inbox", db);
    EXPECT_EQ(testing_support::InsertReceivedFile(
                  {"0012", "0034", "0101", "AB", "E.plw", "5001", 0, 1, "", "", "", ""}),
              0);
    EXPECT_EQ(db->transactionLog(), QStringList({"begin", "rollback"}));

    // An attachment that reached no row, or more than one, takes the document back.
    for (const qint64 touched : {0, 2}) {
        db = std::make_shared<ScriptedDatabase>();
        db->on(insert, inserted(41));
        // The scripted row count the attachment update reports; 0 and 2 must each roll the whole
        // insert back.
        db->on(update, ScriptedDatabase::affected(touched));
        ScriptedDatabase::registerDatabase("inbox", db);
        EXPECT_EQ(
            testing_support::InsertReceivedFile({"0012", "0034", "0101", "AB", "E.plw", "5001", 0,
                                                 1, "", ficheiro("b.bin", "dois"), "", "b.bin"}),
            0)
            << touched;
        EXPECT_EQ(db->statements(), QStringList({insert, update}));
        EXPECT_EQ(db->transactionLog(), QStringList({"begin", "rollback"}));
    }
    // Removes the scripted database so later tests cannot reach it.
    ScriptedDatabase::unregisterDatabase("inbox");
}

// On the embedded database the same batch gives the row's own number, whatever a trigger of
// the site inserts elsewhere.
TEST_F(InboxStoreTest, ATriggerThatInsertsElsewhereNeverTakesTheAttachments)
{
    ASSERT_TRUE(site.exec("create table Auditoria (NumRegisto integer primary key autoincrement, "
                          "Nota text)"));
    // Four rows make Auditoria's next number 5 while FicheirosRecebe's first is 1. A number read
    // after the trigger ran would point the attachment at row 5.
    ASSERT_TRUE(site.exec("insert into Auditoria (Nota) values ('a'), ('b'), ('c'), ('d')"));
    ASSERT_TRUE(site.exec("create trigger Recebido after insert on FicheirosRecebe begin "
                          "insert into Auditoria (Nota) values (new.RecebidaNomeFicheiro); end"));
    const std::int32_t n =
        testing_support::InsertReceivedFile({"0012", "0034", "0101", "AB", "E.plw", "5001", 0, 1,
                                             ficheiro("a.txt", "primeiro"), "", "a.txt", ""});
    // 1 is the inbox row's own number, and its attachment name is found there below.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(
        site.scalar("select NomeFicheiro1 from FicheirosRecebe where NumRegisto=1").toString(),
        "a.txt");
    // Four seeded rows plus the one the trigger added: the trigger did run.
    EXPECT_EQ(site.scalar("select count(*) from Auditoria").toInt(), 5);
}

} // namespace
