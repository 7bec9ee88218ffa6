/*
 * Tests that SiteConnection lets the steps of one CycleContext share a single database connection,
 * opened from the job's own settings, and how a failed open is reported or kept quiet. The fixture
 * registers a ScriptedDatabase under "site" that answers every statement with one row, points
 * SqlServer at it and unregisters it in TearDown. opensAndCloses reduces the driver log to open
 * and close events, so tests can count connection lifetimes.
 */
#include "client/core/SiteConnection.h"
#include "client/core/CommunicationState.h"
#include "client/core/CycleContext.h"
#include "client/transfer/PollList.h"
#include "database/CSql.h"
#include "platform/ado/Recordset.h"
#include "runtime/Services.h"
#include "support/TestDoubles.h"
#include "support/program/ProgramState.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "support/standalone/StandaloneSteps.h"
#include "util/ProgramGlobals.h"

#include <gtest/gtest.h>

using namespace database;

using namespace util;
using namespace dravik;

using testing_support::ScriptedDatabase;

namespace {

class SiteConnectionTest : public testing_support::ProgramStateTest
{
protected:
    void SetUp() override
    {
        globals().GlobalCSql = &csql;
        // Every query gets the single row Contagem = 0, so each step's queries receive an answer.
        db->onPattern(".*", ScriptedDatabase::rows({"Contagem"}, {{0}}));
        ScriptedDatabase::registerDatabase("site", db);
        globals().SqlServer = "scripted:site";
    }
    void TearDown() override { ScriptedDatabase::unregisterDatabase("site"); }

    QStringList opensAndCloses() const
    {
        QStringList out;
        for (const QString &line : db->log()) {
            // "<open ..." becomes "<open" by keeping the first word, and "<close>" becomes
            // "<close" once the '>' is removed.
            if (line.startsWith("<open") || line == "<close>")
                out << line.section(' ', 0, 0).remove('>');
        }
        return out;
    }

    CSql csql;
    std::shared_ptr<ScriptedDatabase> db = std::make_shared<ScriptedDatabase>();
    testing_support::RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier {&notifier};
};

TEST_F(SiteConnectionTest, TheStepsOfAJobShareOneConnection)
{
    {
        CycleContext job(CycleSettings::FromGlobals());
        BuildPollList(job);
        RecordCommunicationState(job, false, QString());
        {
            const SiteConnection step(job);
            ASSERT_TRUE(step.isOpen());
        }
        PendingRequests(job);
        // BuildPollList, the state record, the explicit step and PendingRequests together opened
        // the database only once.
        EXPECT_EQ(db->openCount(), 1);
    }
    // The shared connection closes when the job goes out of scope.
    EXPECT_EQ(opensAndCloses(), (QStringList {"<open", "<close"}));
    testing_support::EndCycleCommunicationState();

    // A step run on its own has a connection of its own.
    testing_support::BuildPollList();
    testing_support::PendingRequests();
    // Three opens: one for the job and one for each standalone step.
    EXPECT_EQ(db->openCount(), 3);
    EXPECT_EQ(opensAndCloses(),
              (QStringList {"<open", "<close", "<open", "<close", "<open", "<close"}));
}

// A job works from the settings it was given, whatever the program-wide values say now.
TEST_F(SiteConnectionTest, AJobOpensTheDatabaseOfItsOwnSettings)
{
    CycleContext job(CycleSettings::FromGlobals());
    // Changed after the job copied the settings, so the open still reaches "site".
    globals().SqlServer = "scripted:outro";
    EXPECT_TRUE(SiteConnection(job).isOpen());
    EXPECT_EQ(db->openCount(), 1);
}

TEST_F(SiteConnectionTest, AFailedOpenIsReportedAsAskedAndTriedAgainByTheNextStep)
{
    db->failOpen(-2147467259, "Cannot open database \"Parlow\".");
    // A non-zero value shows that a quiet failure leaves the program-wide error number alone.
    globals().UltimoErroNumero = 7;
    CycleContext job(CycleSettings::FromGlobals());
    EXPECT_FALSE(SiteConnection(job, SiteConnection::OnFailure::Quiet).isOpen());
    EXPECT_TRUE(notifier.log.isEmpty());
    EXPECT_TRUE(notifier.boxes.isEmpty());
    // The failure stays with the job: the window's thread owns the program-wide record.
    EXPECT_EQ(job.openErrorNumber, -2147467259);
    EXPECT_EQ(globals().UltimoErroNumero, 7);

    // The default reaction writes two log lines and shows no box.
    EXPECT_FALSE(SiteConnection(job).isOpen());
    ASSERT_EQ(notifier.log.size(), 2);
    EXPECT_TRUE(notifier.log[0].startsWith("Conecção: -2147467259 - "))
        << notifier.log[0].toStdString();
    EXPECT_EQ(notifier.log[1],
              "A base de dados não existe no servidor SQL Server ou o "
              "utilizador não tem acesso a ela");

    EXPECT_FALSE(SiteConnection(job, SiteConnection::OnFailure::Show).isOpen());
    ASSERT_EQ(notifier.boxes.size(), 1);
    // The driver's catch-all number names no cause: the box names the database instead.
    EXPECT_EQ(notifier.boxes[0].text,
              "Não foi possível abrir a base de dados \"Parlow\".\rCannot open database "
              "\"Parlow\".");
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical | rt::mb::OkOnly);

    // The database is back: the next step of the same job opens it.
    db->failOpen(0, QString());
    EXPECT_TRUE(SiteConnection(job).isOpen());
    EXPECT_TRUE(SiteConnection(job).isOpen());
    // The failed attempts never opened anything, and both steps reuse the connection they opened
    // once.
    EXPECT_EQ(db->openCount(), 1);
}

TEST_F(SiteConnectionTest, AFailingStepIsLoggedAndTheConnectionServesTheNext)
{
    CycleContext job(CycleSettings::FromGlobals());
    // run returns false when the callable throws, and logs the error as "number - text".
    EXPECT_FALSE(SiteConnection::run(job, [](ado::Connection &) {
        throw rt::Error(3021, QStringLiteral("No current record."));
    }));
    ASSERT_EQ(notifier.log.size(), 1);
    EXPECT_EQ(notifier.log[0], "3021 - No current record.");
    EXPECT_TRUE(SiteConnection::run(job, [](ado::Connection &conn) { conn.Execute("select 1"); }));
    // The thrown error did not close the connection, so the second step reused it.
    EXPECT_EQ(db->openCount(), 1);
}

} // namespace
