/*
 * Checks how CSql opens connections: the OLE DB text it builds, its refusal of values that would
 * add keys, the embedded SQLite open and its timeouts, quiet error reporting through
 * OpenDBConnection, login failures from a scripted server, time-bounded failures against local
 * ports, and the three message formats. The fixture installs a recording notifier, so any box
 * shown can be checked. Each test sets the globals it needs.
 */
#include "database/CSql.h"
#include "database/OpenDBConnection.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/process/ServerProcess.h"
#include "support/program/ProgramState.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "util/ProgramGlobals.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace database;

using namespace util;

class CSqlConnection : public testing_support::ProgramStateTest
{
protected:
    // TearDown removes the notifier again, so no pointer to the destroyed recorder remains.
    void SetUp() override { rt::setNotifier(&notifier); }
    void TearDown() override { rt::setNotifier(nullptr); }
    testing_support::RecordingNotifier notifier;
    CSql sql;
};

TEST_F(CSqlConnection, ConnectionTexts)
{
    EXPECT_EQ(CSql::ConnectionText(false, "srv", "Parlow", "sa"),
              "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=Parlow;"
              "Data Source=srv");
    // Integrated security puts "Integrated Security=SSPI" in place of the User ID key.
    EXPECT_EQ(CSql::ConnectionText(true, "srv", "Parlow", "sa"),
              "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
              "Initial Catalog=Parlow;Data Source=srv");
    // An empty database still writes the key, as "Initial Catalog=".
    EXPECT_EQ(CSql::ConnectionText(false, "srv", "", "sa"),
              "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=;"
              "Data Source=srv");
}

// A value with ';', '=', a brace or a control character would add keys of its own: it makes
// no text, and the open fails as the server would refuse it, with nothing opened.
TEST_F(CSqlConnection, ValuesThatWouldAddKeysMakeNoTextAndOpenNothing)
{
    // Each case puts the offending character into one field: bad databases report "Cannot open
    // database", bad servers "SQL Server does not exist", and the bad login a login failure
    // number.
    const struct
    {
        bool integrated;
        QString server, database, login;
        std::int32_t number;
        const char *says;
    } cases[] = {
        {false, "srv", "Emp1;Initial Catalog=master", "sa", ado::ErrUnspecified,
         "Cannot open database"},
        {true, "srv", "Emp1=", "sa", ado::ErrUnspecified, "Cannot open database"},
        {false, "srv", "{Emp1}", "sa", ado::ErrUnspecified, "Cannot open database"},
        {false, "srv",
         QString("Emp\x7f"
                 "1"),
         "sa", ado::ErrUnspecified, "Cannot open database"},
        {true, "srv;Initial Catalog=master", "Emp1", "sa", ado::ErrUnspecified,
         "SQL Server does not exist"},
        {false, "srv\t", "Emp1", "sa", ado::ErrUnspecified, "SQL Server does not exist"},
        {false, "srv", "Emp1", "sa;Integrated Security=SSPI", ado::ErrLoginFailed,
         "Login failed for user"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server.toStdString() + '/' + c.database.toStdString() + '/'
                     + c.login.toStdString());
        EXPECT_EQ(CSql::ConnectionText(c.integrated, c.server, c.database, c.login), QString());
        // The open uses the same security mode as the text checked just above.
        globals().SqlSegurancaIntegrada = c.integrated;
        ado::Connection conn;
        std::int32_t number = 0;
        QString text;
        EXPECT_FALSE(
            sql.CreateDBConnection(conn, c.server, c.database, c.login, "pw", 5, &number, &text));
        EXPECT_EQ(number, c.number);
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        // A closed state and an empty connection string show that nothing was opened.
        EXPECT_EQ(conn.State(), ado::adStateClosed);
        EXPECT_TRUE(conn.ConnectionString().isEmpty());
    }
    // Under integrated security the login is not part of the text.
    EXPECT_EQ(CSql::ConnectionText(true, "srv", "Emp1", "a;b"),
              "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
              "Initial Catalog=Emp1;Data Source=srv");
    // No boxes appear, because every failure went through the number and text arguments only.
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(CSqlConnection, OpensTheEmbeddedDatabaseAndSetsTheCommandTimeout)
{
    QTemporaryDir dir;
    testing_support::writeFile(dir.filePath("data/Parlow.sqlite"));
    globals().AppPath = dir.path();
    ado::Connection c;
    // The preset 5 is replaced: the open sets the command timeout to 120 and takes the connection
    // timeout, 30, from its argument.
    c.setCommandTimeout(5);
    std::int32_t number = 7;
    QString text = "kept";
    EXPECT_TRUE(sql.CreateDBConnection(c, "sqlite:data", "Parlow", "sa", "pw", 30, &number, &text));
    EXPECT_EQ(c.State(), ado::adStateOpen);
    EXPECT_EQ(c.CommandTimeout(), 120);
    EXPECT_EQ(c.ConnectionTimeout(), 30);
    // A successful open leaves the error arguments as they were.
    EXPECT_EQ(number, 7);
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(CSqlConnection, OpenDBConnectionFillsTheErrorFieldsQuietly)
{
    QTemporaryDir dir;
    globals().AppPath = dir.path();
    // "sqlite:" has no folder part, so Parlow.sqlite is looked for directly under AppPath.
    globals().SqlServer = "sqlite:";
    globals().GlobalCSql = &sql;
    ado::Connection c;
    // With no Parlow.sqlite present, the open fails and fills the two error globals without
    // showing a box.
    EXPECT_FALSE(OpenDBConnection(c, globals().UltimoErroNumero, globals().UltimoErroTexto));
    EXPECT_EQ(globals().UltimoErroNumero, ado::ErrUnspecified);
    EXPECT_TRUE(globals().UltimoErroTexto.contains("Parlow"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
    // Nothing was created by the attempt.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // Once the database exists the same call opens it.
    testing_support::writeFile(dir.filePath("Parlow.sqlite"));
    EXPECT_TRUE(OpenDBConnection(c, globals().UltimoErroNumero, globals().UltimoErroTexto));
    EXPECT_EQ(c.backendKind(), "sqlite");
}

TEST_F(CSqlConnection, PasswordGoesToTheServerOnlyAndLoginFailuresReport)
{
    auto db = std::make_shared<testing_support::ScriptedDatabase>();
    db->failOpen(ado::ErrLoginFailed, "Login failed for user 'sa'.");
    testing_support::ScriptedDatabase::registerDatabase("csql", db);
    ado::Connection c;
    std::int32_t number = 0;
    QString text;
    EXPECT_FALSE(
        sql.CreateDBConnection(c, "scripted:csql", "Parlow", "sa", "pw", 30, &number, &text));
    EXPECT_EQ(number, ado::ErrLoginFailed);
    EXPECT_EQ(text, "Login failed for user 'sa'.");
    // The password does not appear in the connection string, even after a failed login.
    EXPECT_FALSE(c.ConnectionString().contains("pw"));
    EXPECT_EQ(c.State(), ado::adStateClosed);
    testing_support::ScriptedDatabase::unregisterDatabase("csql");
}

TEST_F(CSqlConnection, FreeTdsFailsWithinItsTimeoutOnClosedAndSilentPorts)
{
    // The first pass uses a port nobody listens on, and the second a listener that never answers.
    for (const bool listening : {false, true}) {
        // A listening server takes the connection into its backlog and never answers.
        QTcpServer silent;
        quint16 port = testing_support::freeLocalPort();
        if (listening) {
            ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
            port = silent.serverPort();
        }
        // A port of 0 would mean no usable port was found.
        ASSERT_NE(port, 0);
        ado::Connection c;
        std::int32_t number = 0;
        QString text;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(sql.CreateDBConnection(c, QString("127.0.0.1,%1").arg(port), "Parlow", "sa",
                                            "secret-pw", 2, &number, &text));
        // The timeout is 2 s; the bound leaves room for a loaded machine, yet a login that
        // ignored the timeout (FreeTDS waits far longer by default) would fail it.
        EXPECT_LT(timer.elapsed(), 15000) << listening;
        EXPECT_EQ(number, ado::ErrUnspecified) << listening;
        EXPECT_FALSE(text.isEmpty()) << listening;
        // The error text does not repeat the password.
        EXPECT_FALSE(text.contains("secret-pw"));
        EXPECT_EQ(c.State(), ado::adStateClosed);
    }
}

TEST_F(CSqlConnection, FailureModesShowTheirMessages)
{
    // The same error is reported three ways to compare their formats.
    const rt::Error e(-2147217900, "Invalid object name 'X'.");
    CSql::ReportError(e);
    CSql::ReportPlainly(e);
    CSql::ShowRefusal();
    ASSERT_EQ(notifier.boxes.size(), 3);
    // ReportError puts a carriage return between the number and the text and uses Critical.
    // ReportPlainly joins them directly and uses OkOnly. ShowRefusal shows a fixed permission
    // text.
    EXPECT_EQ(notifier.boxes[0].text, "-2147217900\rInvalid object name 'X'.");
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);
    EXPECT_EQ(notifier.boxes[1].text, "-2147217900Invalid object name 'X'.");
    EXPECT_EQ(notifier.boxes[1].style, rt::mb::OkOnly);
    EXPECT_EQ(notifier.boxes[2].text,
              QString::fromUtf8("Sem Permissão para executar esta operação"));
}
