// The access check that opens the main database for itself.
#include "database/CSql.h"
#include "support/TestDoubles.h"
#include "support/program/ProgramState.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "support/sitedb/SiteDatabase.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "widgets/EDivWidgets.h"

#include <gtest/gtest.h>

using namespace database;

using namespace util;
using namespace widgets;

using testing_support::ScriptedDatabase;

namespace {

// Uses a site database with an acessos table, whose rows give a value to each user, key and
// company.
class AccCheckAcessoTest : public testing_support::ProgramStateTest
{
protected:
    void SetUp() override
    {
        globals().GlobalCSql = &sql;
        site.use();
        ASSERT_TRUE(site.exec(QStringLiteral(
            "create table acessos (utilizador varchar(20), chave varchar(100), value int, "
            "chave1 varchar(100), form varchar(50), ctrl varchar(50), caption varchar(100), "
            "ctrlcap varchar(100), empresa varchar(4))")));
        // Keys join the application, form and control names. A value of 0 denies, while -1 and
        // Null do not.
        ASSERT_TRUE(site.exec(QStringLiteral(
            "insert into acessos (utilizador, chave, value, empresa) values "
            "('ana', 'DravikfrmMaincmdSair', 0, '0001'), ('ana', 'DravikfrmMain', null, '0001'), "
            "('ana', 'Dravik', 0, '0002'), ('rui', 'DravikfrmMaincmdSair', -1, '0001')")));
    }
    bool check(const QString &user, const QString &empresa, const QString &app,
               const QString &form = QString(), const QString &ctrl = QString())
    {
        return globalEDivWidgets().AccCheckAcesso(user, empresa, app, form, ctrl);
    }

    CSql sql;
    testing_support::SiteDatabase site;
    testing_support::RecordingNotifier notifier;
    rt::ScopedNotifier notifierScope {&notifier};
};

} // namespace

TEST_F(AccCheckAcessoTest, RowsDenyOnlyWithValueZero)
{
    const QString ana = QStringLiteral("ana"), app = QStringLiteral("Dravik");
    // The first user's row for the button has value 0 and denies, while the second user's row with
    // -1 allows.
    EXPECT_FALSE(check(ana, "0001", app, "frmMain", "cmdSair"));
    EXPECT_TRUE(check(QStringLiteral("rui"), "0001", app, "frmMain", "cmdSair"));
    EXPECT_TRUE(check(ana, "0001", app, "frmMain")); // Null allows
    EXPECT_TRUE(check(ana, "0001", app, "frmConfigura")); // no row: never taken away
    // With no form or control, the key is the application name alone, which has a denying row in
    // company 0002.
    EXPECT_FALSE(check(ana, "0002", app)); // the application row alone
    // A name holding quotes is bound as a value, matches no row, and so is allowed.
    EXPECT_TRUE(check(QStringLiteral("x' or '1'='1"), "0002", app));
    // The current company wins over the argument.
    globals().EmpresaActual = QStringLiteral("0002");
    EXPECT_FALSE(check(ana, "0009", app));
    // A blank current company is ignored, so the argument 0009 is used, and with no rows it
    // allows.
    globals().EmpresaActual = QStringLiteral("  ");
    EXPECT_TRUE(check(ana, "0009", app));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(AccCheckAcessoTest, ADatabaseThatDoesNotOpenDenies)
{
    globals().AppPath = site.folder() + QStringLiteral("/missing");
    // When the database cannot open, the check denies even the user whose row allows. It also
    // shows one critical box with the last error.
    EXPECT_FALSE(check(QStringLiteral("rui"), "0001", "Dravik", "frmMain", "cmdSair"));
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_NE(globals().UltimoErroNumero, 0);
    EXPECT_EQ(notifier.boxes[0].text,
              QString::number(globals().UltimoErroNumero) + QLatin1Char('\r')
                  + globals().UltimoErroTexto);
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);

    // A site super-user needs no database at all.
    globals().AccessSuperUsers = {QStringLiteral("DIROR")};
    // The super-user list is matched ignoring case and answers before any database is opened, so
    // no second box appears.
    EXPECT_TRUE(check(QStringLiteral("diror"), "0001", "Dravik"));
    EXPECT_EQ(notifier.boxes.size(), 1);
}

TEST_F(AccCheckAcessoTest, TheServerGetsOneBoundQuery)
{
    auto db = std::make_shared<ScriptedDatabase>();
    ScriptedDatabase::registerDatabase(QStringLiteral("acc-check"), db);
    globals().SqlServer = QStringLiteral("scripted:acc-check");
    // The scripted server returns a denying row for the one statement it expects.
    db->on(QStringLiteral("select * from acessos where utilizador=? and chave=? and empresa=?"),
           ScriptedDatabase::rows({"utilizador", "value"}, {{"ana", 0}}));
    EXPECT_FALSE(check(QStringLiteral("ana"), "0001", "Dravik", "frmMain", "cmdSair"));
    ASSERT_EQ(db->statements().size(), 1);
    QStringList values;
    for (const ado::BoundValue &b : db->boundValues()[0])
        values << b.value.toString();
    // The user, the joined key and the company are bound in that order.
    EXPECT_EQ(values, (QStringList {"ana", "DravikfrmMaincmdSair", "0001"}));
    ScriptedDatabase::unregisterDatabase(QStringLiteral("acc-check"));
}
