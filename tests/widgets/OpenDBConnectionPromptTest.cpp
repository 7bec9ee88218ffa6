// The database prompt on an embedded database that is missing, then present.
#include "widgets/OpenDBConnectionPrompt.h"
#include "database/CSql.h"
#include "platform/ado/Connection.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/picklist/RecordingPickList.h"
#include "support/program/ProgramState.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace database;

using namespace util;
using namespace widgets;

namespace {

// Each test points the program's SQL object at its own CSql on an sqlite: server, with an empty
// temporary folder as the application path. The notifier and pick list are replaced by recorders
// whose scopes end with the fixture.
class OpenDBConnectionPromptTest : public testing_support::ProgramStateTest
{
protected:
    void SetUp() override
    {
        globals().GlobalCSql = &sql;
        globals().AppPath = dir.path();
        globals().SqlServer = QStringLiteral("sqlite:");
        // The end-of-program hook only counts calls. TearDown clears it so the lambda, which
        // captures this fixture, does not outlive it.
        setProgramEnd([this] { ++ended; });
    }
    void TearDown() override { setProgramEnd({}); }
    // The global error fields are passed in, so the tests can see what the prompt writes into
    // them.
    bool open()
    {
        return OpenDBConnectionPrompt(connection, globals().UltimoErroNumero,
                                      globals().UltimoErroTexto);
    }

    QTemporaryDir dir;
    CSql sql;
    ado::Connection connection;
    testing_support::RecordingNotifier notifier;
    rt::ScopedNotifier notifierScope {&notifier};
    testing_support::RecordingPickList prompt;
    ScopedPickList promptScope {&prompt};
    int ended = 0;
};

TEST_F(OpenDBConnectionPromptTest, FailureAsksAndOnlyTheSecondAnswerEndsTheProgram)
{
    // No database file exists, so all three opens fail. The answers are used in order, and only
    // the second one, 0, calls the program end, as ended == 1 shows.
    prompt.answers = {1, 0, 2};
    for (int call = 0; call < 3; ++call)
        EXPECT_FALSE(open()) << call;
    ASSERT_EQ(prompt.questions.size(), 3);
    EXPECT_EQ(prompt.questions[0].question,
              QStringLiteral("Ocorreu um erro ao tentar abrir uma conecção (Config)"));
    EXPECT_EQ(prompt.questions[0].options,
              (QStringList {QStringLiteral("Continuar a tentar"),
                            QStringLiteral("Terminar o Programa")}));
    EXPECT_EQ(ended, 1);
    EXPECT_NE(globals().UltimoErroNumero, 0);
    // The error itself is never shown.
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(OpenDBConnectionPromptTest, OpeningAsksNothingAndKeepsTheErrorFields)
{
    // With the file present the open succeeds without asking anything, and the error fields keep
    // the values set here.
    testing_support::writeFile(dir.filePath(QStringLiteral("Parlow.sqlite")));
    globals().UltimoErroNumero = 7;
    globals().UltimoErroTexto = QStringLiteral("kept");
    EXPECT_TRUE(open());
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_EQ(globals().UltimoErroNumero, 7);
    EXPECT_EQ(globals().UltimoErroTexto, QStringLiteral("kept"));
    EXPECT_EQ(ended, 0);
}

} // namespace
