// User access rights on a connection the caller opened: the embedded database, and the
// exact statements and procedure calls a SQL Server receives.
#include "support/program/ProgramFixture.h"
#include "support/sitedb/SiteDatabase.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "util/BusyPointer.h"

using namespace util;

using testing_support::ScriptedDatabase;

namespace {

// The table the embedded site database gets before each test. A row grants `value` on key `chave`
// to `utilizador` in company `empresa`. The other columns are the texts that the copy tests read
// back.
const QString kCreateAcessos =
    QStringLiteral("create table acessos (utilizador varchar(20), chave varchar(100), value int, "
                   "chave1 varchar(100), form varchar(50), ctrl varchar(50), caption varchar(100), "
                   "ctrlcap varchar(100), empresa varchar(4))");

// Fixture for the embedded-database path. The code under test reads and writes acessos through
// `conn`, while the test sets up and checks rows directly through `site`, so both see the same
// table.
class EDivAccess : public ProgramFixture
{
protected:
    // A fatal failure here stops SetUp, and gtest then skips the test body, so no test runs
    // without the table.
    void SetUp() override
    {
        ASSERT_TRUE(site.exec(kCreateAcessos));
        conn = site.connect();
    }
    // One row; value and the texts as SQL literals ("null" allowed).
    void addRow(const QString &user, const QString &chave, const QString &value,
                const QString &empresa, const QString &form = QStringLiteral("''"),
                const QString &caption = QStringLiteral("''"))
    {
        // `%2` fills both chave and chave1, and ctrl and ctrlcap get fixed texts. `value`, `form`
        // and `caption` are pasted as raw SQL, so callers quote texts themselves. For example,
        // `addRow("ana","Dravik","0","0001")` inserts
        // `('ana','Dravik',0,'Dravik','','ctl','','cap','0001')`.
        ASSERT_TRUE(site.exec(
            QStringLiteral("insert into acessos values('%1','%2',%3,'%2',%4,'ctl',%5,'cap','%6')")
                .arg(user, chave, value, form, caption, empresa)));
    }
    // Ordering by rowid returns keys in the order their rows were inserted, so a test can check
    // which copies were added and in what order.
    QStringList keysOf(const QString &user, const QString &empresa)
    {
        QStringList keys;
        for (const QVariantMap &r : site.rows(QStringLiteral("select chave from acessos where "
                                                             "utilizador='%1' and empresa='%2' "
                                                             "order by rowid")
                                                  .arg(user, empresa)))
            keys << r.value(QStringLiteral("chave")).toString();
        return keys;
    }

    testing_support::SiteDatabase site;
    std::unique_ptr<ado::Connection> conn;
};

} // namespace

// Without a row, the check fails. Two AccCreateAPP calls leave exactly one row, keyed Dravik in
// both chave and chave1, with value 0 and a form that is an empty text rather than Null.
TEST_F(EDivAccess, ApplicationRightsFollowTheValueAndThePrincipalCompany)
{
    EXPECT_FALSE(e().AccCheckUtilizApp(*conn, QStringLiteral("ana"), QStringLiteral("0001")));
    e().AccCreateAPP(*conn, QStringLiteral("ana"), QStringLiteral("0001"));
    e().AccCreateAPP(*conn, QStringLiteral("ana"), QStringLiteral("0001"));
    const auto rows = site.rows(QStringLiteral("select * from acessos"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("chave").toString(), QStringLiteral("Dravik"));
    EXPECT_EQ(rows[0].value("chave1").toString(), QStringLiteral("Dravik"));
    EXPECT_EQ(rows[0].value("value").toInt(), 0);
    EXPECT_EQ(rows[0].value("form").toString(), QString());
    EXPECT_FALSE(rows[0].value("form").isNull());

    // Only a value of 0 denies. Any other number, and also Null, allows access.
    const std::pair<const char *, bool> values[] = {
        {"0", false}, {"1", true}, {"-1", true}, {"7", true}, {"null", true}};
    for (const auto &[value, allowed] : values) {
        site.exec(QStringLiteral("update acessos set value=%1").arg(QLatin1String(value)));
        EXPECT_EQ(e().AccCheckUtilizApp(*conn, QStringLiteral("ana"), QStringLiteral("0001")),
                  allowed)
            << value;
    }
    // A company without rows of its own uses the principal company's (the lowest code).
    addRow(QStringLiteral("rui"), QStringLiteral("Dravik"), QStringLiteral("1"),
           QStringLiteral("0003"));
    // The principal company is the lowest code that has rows. Only 0001 (ana) and 0003 (rui) have
    // rows here.
    EXPECT_EQ(e().GetAcessoPrincipal(*conn), QStringLiteral("0001"));
    // GetAcessoIndependente returns 0 for a company with no rows of its own, and 1 for a company
    // that has some.
    EXPECT_EQ(e().GetAcessoIndependente(*conn, QStringLiteral("0002")), 0);
    EXPECT_EQ(e().GetAcessoIndependente(*conn, QStringLiteral("0003")), 1);
    // For 0002 the check reads ana's 0001 row, whose value is still Null from the loop, so access
    // is allowed. For 0003 it reads 0003's own rows, where ana has none, so access is denied.
    EXPECT_TRUE(e().AccCheckUtilizApp(*conn, QStringLiteral("ana"), QStringLiteral("0002")));
    EXPECT_FALSE(e().AccCheckUtilizApp(*conn, QStringLiteral("ana"), QStringLiteral("0003")));
    // An empty company asks about the current one.
    globals().EmpresaActual = QStringLiteral("0003");
    EXPECT_EQ(e().GetAcessoIndependente(*conn), 1);
    // None of these lookups shows a message box.
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(EDivAccess, SuperUsersAreASiteSettingAndNoneByDefault)
{
    // Names that once passed every check are users like any other.
    EXPECT_FALSE(e().AccCheckUtilizApp(*conn, QStringLiteral("DIROR"), QStringLiteral("0001")));
    // With an empty table, these names get no row to match, so they are denied like any other
    // user.
    EXPECT_FALSE(e().AccCheckUtilizApp(*conn, QStringLiteral("jv"), QStringLiteral("0001")));

    auto db = std::make_shared<ScriptedDatabase>();
    ScriptedDatabase::registerDatabase(QStringLiteral("access-super"), db);
    ado::Connection server;
    server.Open(QStringLiteral("Initial Catalog=Parlow;Data Source=scripted:access-super"));
    // Super-user names are compared after trimming and without case: " Chefe " matches "cHEFE".
    // The empty entry in the list does not make an empty user name a super user.
    globals().AccessSuperUsers = {QStringLiteral(" Chefe "), QString()};
    EXPECT_TRUE(e().AccCheckUtilizApp(server, QStringLiteral("cHEFE"), QStringLiteral("0001")));
    EXPECT_FALSE(e().AccCheckUtilizApp(server, QString(), QStringLiteral("0001")));
    // A super user is accepted without any statement being run. The empty user goes through the
    // usual three statements, which are the two procedure calls and the select seen in
    // ApplicationCheckAsksTheProceduresThenTheTable.
    EXPECT_EQ(db->statements().size(), 2 + 1) << "only the empty user was looked up";
    // No ASSERT precedes this line, so the name is unregistered even when an expectation fails.
    ScriptedDatabase::unregisterDatabase(QStringLiteral("access-super"));
}

TEST_F(EDivAccess, SuperUsersCompareWithoutCaseOnlyForTheLettersAToZ)
{
    auto db = std::make_shared<ScriptedDatabase>();
    ScriptedDatabase::registerDatabase(QStringLiteral("access-ascii"), db);
    ado::Connection server;
    server.Open(QStringLiteral("Initial Catalog=Parlow;Data Source=scripted:access-ascii"));
    globals().AccessSuperUsers = {QStringLiteral("admin"), QStringLiteral("strasse"),
                                  QStringLiteral("sa"), QStringLiteral("Ação")};
    for (const QString &user : {QStringLiteral("ADMIN"), QStringLiteral("StrAsse"),
                                QStringLiteral("sA"), QStringLiteral("Ação")}) {
        // The recorded statements are cleared for each user, so an empty list means this user in
        // particular was matched without a lookup.
        db->clearRecorded();
        EXPECT_TRUE(e().AccCheckUtilizApp(server, user, QStringLiteral("0001")))
            << user.toStdString();
        EXPECT_TRUE(db->statements().isEmpty()) << user.toStdString();
    }
    // Letters that Unicode case rules turn into A to Z, and the case of other letters,
    // make other names.
    for (const QString &user : {QStringLiteral("adm\u0131n"), QStringLiteral("stra\u00DFe"),
                                QStringLiteral("\u017Fa"), QStringLiteral("AÇÃO")}) {
        db->clearRecorded();
        e().AccCheckUtilizApp(server, user, QStringLiteral("0001"));
        EXPECT_FALSE(db->statements().isEmpty()) << user.toStdString() << " was not looked up";
    }
    ScriptedDatabase::unregisterDatabase(QStringLiteral("access-ascii"));
}

TEST_F(EDivAccess, CopyingTheTemplateRows)
{
    // Only the third template, DravikfrmC, gets a Null caption.
    int templateRows = 0;
    for (const char *key : {"DravikfrmA", "DravikfrmB", "DravikfrmC", "DravikfrmD", "DravikfrmE"}) {
        // Templates with value 0 and one with Null texts: copies are granted and hold ''.
        addRow(QStringLiteral("XX"), QLatin1String(key), QStringLiteral("0"),
               QStringLiteral("XXXX"), QStringLiteral("'frm'"),
               ++templateRows == 3 ? QStringLiteral("null") : QStringLiteral("'Novo'"));
    }
    // ana already holds two of the keys. DravikfrmB names a window in form, while DravikfrmD has
    // an empty form.
    addRow(QStringLiteral("ana"), QStringLiteral("DravikfrmB"), QStringLiteral("0"),
           QStringLiteral("0001"), QStringLiteral("'frm'"), QStringLiteral("'Velho'"));
    addRow(QStringLiteral("ana"), QStringLiteral("DravikfrmD"), QStringLiteral("0"),
           QStringLiteral("0001"), QStringLiteral("''"), QStringLiteral("'Velho'"));

    std::vector<BusyPointer::Pointer> pointers;
    BusyPointer::setHandler([&pointers](BusyPointer::Pointer p) { pointers.push_back(p); });
    // With the last argument true, this call adds only DravikfrmA, the first template ana does not
    // already hold. It also sets the busy pointer to Hourglass and then back to Default.
    e().AccCopiaAcessosBase(*conn, QStringLiteral("ana"), QStringLiteral("0001"), true);
    EXPECT_EQ(keysOf(QStringLiteral("ana"), QStringLiteral("0001")),
              (QStringList {"DravikfrmB", "DravikfrmD", "DravikfrmA"}));
    EXPECT_EQ(pointers,
              (std::vector<BusyPointer::Pointer> {BusyPointer::Pointer::Hourglass,
                                                  BusyPointer::Pointer::Default}));
    // The handler is reset so that later code does not push into this test's local vector.
    BusyPointer::setHandler({});

    // The two further calls bring in DravikfrmC and DravikfrmE after DravikfrmA, in template
    // order. Keys already held are not added again, so each key appears once.
    for (int run = 0; run < 2; ++run)
        e().AccCopiaAcessosBase(*conn, QStringLiteral("ana"), QStringLiteral("0001"));
    EXPECT_EQ(keysOf(QStringLiteral("ana"), QStringLiteral("0001")),
              (QStringList {"DravikfrmB", "DravikfrmD", "DravikfrmA", "DravikfrmC", "DravikfrmE"}));
    const auto rows = site.rows(
        QStringLiteral("select chave, value, caption from acessos where utilizador='ana'"));
    QMap<QString, std::pair<int, QVariant>> byKey;
    for (const QVariantMap &r : rows)
        byKey[r.value("chave").toString()] = {r.value("value").toInt(), r.value("caption")};
    // Copies are granted with value 1, even though every template has 0.
    EXPECT_EQ(byKey["DravikfrmA"], std::make_pair(1, QVariant(QStringLiteral("Novo"))));
    // DravikfrmC's template had a Null caption, and the copy stores an empty text instead.
    EXPECT_EQ(byKey["DravikfrmC"].second.toString(), QString());
    EXPECT_FALSE(byKey["DravikfrmC"].second.isNull());
    // A held row is refreshed only when it names its window; its value is kept.
    EXPECT_EQ(byKey["DravikfrmB"], std::make_pair(0, QVariant(QStringLiteral("Novo"))));
    EXPECT_EQ(byKey["DravikfrmD"], std::make_pair(0, QVariant(QStringLiteral("Velho"))));
    EXPECT_TRUE(notifier.boxes.isEmpty());

    // Without any XX template rows, the copy adds nothing and shows one Information box.
    site.exec(QStringLiteral("delete from acessos where utilizador='XX'"));
    e().AccCopiaAcessosBase(*conn, QStringLiteral("rui"), QStringLiteral("0001"));
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].text,
              QStringLiteral("Não Há Acessos Base Definidos !\rOs Acessos base tem que ser "
                             "criados pelo Administrador do sistema, no Menu de utilitários"));
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Information);
}

TEST_F(EDivAccess, DeletingRights)
{
    struct Case
    {
        const char *user;
        const char *empresa;
        // Each entry is written as user@company. A row with an empty user appears as "@0001".
        QStringList left; // user@company of the rows that stay
    } const cases[] = {
        {"ana", "0001", {"@0001", "rui@0001", "ana@0002", "todos@0001"}},
        {"", "0001", {"ana@0001", "rui@0001", "ana@0002", "todos@0001"}},
        {"todos", "0001", {"@0001", "ana@0001", "rui@0001", "ana@0002"}},
        {"TODOS", "0001", {"ana@0002"}},
        {"TODOS", "TODOS", {}},
    };
    for (const Case &c : cases) {
        // Each case starts from the same five rows.
        site.exec(QStringLiteral("delete from acessos"));
        for (const char *who : {"@0001", "ana@0001", "rui@0001", "ana@0002", "todos@0001"}) {
            const QStringList parts = QString::fromLatin1(who).split('@');
            // Splitting "@0001" gives an empty first part, which inserts a row with an empty user.
            addRow(parts[0], QStringLiteral("Dravik"), QStringLiteral("1"), parts[1]);
        }
        e().AccApagaTodososAcessos(*conn, QLatin1String(c.user), QLatin1String(c.empresa));
        QStringList left;
        for (const QVariantMap &r :
             site.rows(QStringLiteral("select utilizador, empresa from acessos order by rowid")))
            left << r.value("utilizador").toString() + '@' + r.value("empresa").toString();
        EXPECT_EQ(left, c.left) << c.user << " " << c.empresa;
    }
}

TEST_F(EDivAccess, ValuesFromCallersNeverChangeTheStatement)
{
    addRow(QStringLiteral("ana"), QStringLiteral("Dravik"), QStringLiteral("0"),
           QStringLiteral("0001"));
    // A quote inside a value must be bound as data and never end the SQL text.
    const QString hostile = QStringLiteral("x' or '1'='1");
    // Access is denied, so the quote did not turn the lookup into one that matches ana's row.
    EXPECT_FALSE(e().AccCheckUtilizApp(*conn, hostile, QStringLiteral("0001")));
    e().AccApagaTodososAcessos(*conn, hostile, hostile);
    e().AccCreateAPP(*conn, hostile, QStringLiteral("0001"));
    // The delete given the hostile value removed nothing. ana's row is still there.
    EXPECT_EQ(
        site.scalar(QStringLiteral("select count(*) from acessos where utilizador='ana'")).toInt(),
        1);
    // AccCreateAPP stored the hostile text, unchanged, as the name of a new user.
    EXPECT_EQ(site.scalar(QStringLiteral("select utilizador from acessos where value=0 and "
                                         "utilizador<>'ana'"))
                  .toString(),
              hostile);
}

// The server side: texts, procedure calls and bound values as SQL Server receives them.
class EDivAccessServer : public ProgramFixture
{
protected:
    // The scripted database is registered before Open, so the connection string's
    // "scripted:access" source can be found. The destructor removes it again.
    EDivAccessServer()
    {
        ScriptedDatabase::registerDatabase(QStringLiteral("access"), db);
        server.Open(QStringLiteral("Initial Catalog=Parlow;Data Source=scripted:access"));
    }
    ~EDivAccessServer() override { ScriptedDatabase::unregisterDatabase(QStringLiteral("access")); }
    // Builds an answer carrying output values. The first value fills the return value, and the
    // rest fill the output parameters in order. For example, `{0, "0009"}` for GetAcessoPrincipal
    // makes 0009 the principal company.
    static ScriptedDatabase::Answer outputs(const QList<rt::Variant> &values)
    {
        ScriptedDatabase::Answer a;
        a.outputs = values;
        return a;
    }
    // Name, direction and value of each bound value of statement i.
    QStringList bound(int i)
    {
        QStringList out;
        for (const ado::BoundValue &b : db->boundValues().at(i)) {
            out << b.name + QLatin1Char('/') + QString::number(b.direction) + QLatin1Char('/')
                    + (b.value.isNull() ? QStringLiteral("null") : b.value.toString());
        }
        return out;
    }

    std::shared_ptr<ScriptedDatabase> db = std::make_shared<ScriptedDatabase>();
    ado::Connection server;
};

TEST_F(EDivAccessServer, ApplicationCheckAsksTheProceduresThenTheTable)
{
    // GetAcessoIndependente answers 0, so the check goes on to ask for the principal company. That
    // company, 0009, is then used in the select.
    db->on(QStringLiteral("{CALL GetAcessoIndependente(?)}"), outputs({rt::Variant(0)}));
    db->on(QStringLiteral("{CALL GetAcessoPrincipal(?)}"),
           outputs({rt::Variant(0), rt::Variant(QStringLiteral("0009"))}));
    db->on(QStringLiteral(
               "select chave,value from acessos where chave=? and utilizador=? and empresa=?"),
           ScriptedDatabase::rows({"chave", "value"}, {{"Dravik", -1}}));
    globals().EmpresaActual = QStringLiteral("0005");
    // An empty company means the current one, so 0005 is sent to GetAcessoIndependente. The row's
    // value of -1 counts as allowed.
    EXPECT_TRUE(e().AccCheckUtilizApp(server, QStringLiteral("ana"), QString()));
    ASSERT_EQ(db->statements().size(), 3);
    EXPECT_EQ(bound(0), (QStringList {"@RETURN_VALUE/4/", "@Empresa/1/0005"}));
    EXPECT_EQ(bound(1), (QStringList {"@RETURN_VALUE/4/", "@Empresa/2/"}));
    EXPECT_EQ(db->statements()[2],
              "select chave,value from acessos where chave=? and utilizador=? and empresa=?");
    EXPECT_EQ(bound(2), (QStringList {"/1/Dravik", "/1/ana", "/1/0009"}));
}

TEST_F(EDivAccessServer, FailuresOfTheApplicationCheck)
{
    // A procedure that cannot run counts as 0, and the principal company is asked.
    db->on(QStringLiteral("{CALL GetAcessoIndependente(?)}"),
           ScriptedDatabase::error(ado::ErrCommandFailed, QStringLiteral("no procedure")));
    db->on(QStringLiteral("{CALL GetAcessoPrincipal(?)}"),
           ScriptedDatabase::error(ado::ErrCommandFailed, QStringLiteral("Sem permissão")));
    EXPECT_EQ(e().GetAcessoIndependente(server, QStringLiteral("0001")), 0);
    EXPECT_FALSE(e().AccCheckUtilizApp(server, QStringLiteral("ana"), QStringLiteral("0001")));
    ASSERT_EQ(notifier.boxes.size(), 1);
    // The box text is the error number, " - ", then the description. The title is the name of the
    // calling method.
    EXPECT_EQ(notifier.boxes[0].text,
              QString::number(ado::ErrCommandFailed) + QStringLiteral(" - Sem permissão"));
    EXPECT_EQ(notifier.boxes[0].title, QStringLiteral("AccCheckUtilizApp"));
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);
}

TEST_F(EDivAccessServer, CopyAsksWhetherEachTemplateKeyIsHeld)
{
    // The template query is a fixed text with XX and XXXX written into it, and nothing is bound.
    // The column list matches the table's own.
    db->on(QStringLiteral("select * from acessos where empresa='XXXX' and utilizador='XX'"),
           ScriptedDatabase::rows(
               {"utilizador", "chave", "value", "Chave1", "form", "ctrl", "caption", "ctrlcap",
                "empresa"},
               {{"XX", "DravikfrmA", 0, "Dravik", "frmA", "cmdOk", "Janela A", "Ok", "XXXX"},
                {"XX", "DravikfrmB", 0, "Dravik", "frmB", "", "Janela B", rt::Variant::null(),
                 "XXXX"}}));
    // Held with a window name, then not held.
    auto held = outputs({rt::Variant(0), rt::Variant(QStringLiteral("DravikfrmA")),
                         rt::Variant(QStringLiteral("frmA"))});
    auto notHeld =
        outputs({rt::Variant(0), rt::Variant(QStringLiteral("DravikfrmB")), rt::Variant::null()});
    // The two answers for the same text are used in turn. The first call therefore sees DravikfrmA
    // held, with its form frmA returned, and the second sees DravikfrmB not held, with a Null
    // form.
    db->on(QStringLiteral("{CALL VerSeExisteCopiaAcessosBase(?,?,?,?)}"), held);
    db->on(QStringLiteral("{CALL VerSeExisteCopiaAcessosBase(?,?,?,?)}"), notHeld);
    e().AccCopiaAcessosBase(server, QStringLiteral("ana"), QStringLiteral("0001"));
    // A held key with a window name gets an update. A key that is not held gets an insert with
    // value 1 written into the SQL.
    EXPECT_EQ(db->statements(),
              (QStringList {
                  "select * from acessos where empresa='XXXX' and utilizador='XX'",
                  "{CALL VerSeExisteCopiaAcessosBase(?,?,?,?)}",
                  "update acessos set caption=?, ctrlcap=? where chave=? and utilizador=? and "
                  "empresa=?",
                  "{CALL VerSeExisteCopiaAcessosBase(?,?,?,?)}",
                  "insert into acessos (utilizador,chave,value,chave1,form,ctrl,caption,ctrlcap,"
                  "empresa) values(?,?,1,?,?,?,?,?,?)",
              }));
    EXPECT_EQ(bound(1),
              (QStringList {"@RETURN_VALUE/4/", "@Chave/3/DravikfrmA", "@Utilizador/1/ana",
                            "@Empresa/1/0001", "@Form/2/"}));
    // The update binds only caption and ctrlcap, then the key, user and company. The held row's
    // value is not changed.
    EXPECT_EQ(bound(2),
              (QStringList {"/1/Janela A", "/1/Ok", "/1/DravikfrmA", "/1/ana", "/1/0001"}));
    // The insert takes ctrl ("") and ctrlcap (Null) from the template row, and both are bound as
    // empty texts. chave1 is read from the result column "Chave1".
    EXPECT_EQ(bound(4),
              (QStringList {"/1/ana", "/1/DravikfrmB", "/1/Dravik", "/1/frmB", "/1/", "/1/Janela B",
                            "/1/", "/1/0001"}));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(EDivAccessServer, CopyStopsAtTheFirstFailureAndSaysWhere)
{
    // Only the chave and caption columns are given. The copy fails before it needs any other
    // column.
    db->on(
        QStringLiteral("select * from acessos where empresa='XXXX' and utilizador='XX'"),
        ScriptedDatabase::rows({"chave", "caption"}, {{"DravikfrmA", "A"}, {"DravikfrmB", "B"}}));
    db->on(QStringLiteral("{CALL VerSeExisteCopiaAcessosBase(?,?,?,?)}"),
           ScriptedDatabase::error(2812, QStringLiteral("Could not find stored procedure")));
    std::vector<BusyPointer::Pointer> pointers;
    BusyPointer::setHandler([&pointers](BusyPointer::Pointer p) { pointers.push_back(p); });
    // The first procedure call fails, so the copy stops. Only the template select and that single
    // call are run.
    e().AccCopiaAcessosBase(server, QStringLiteral("ana"), QStringLiteral("0001"));
    BusyPointer::setHandler({});
    EXPECT_EQ(db->statements().size(), 2);
    ASSERT_EQ(notifier.boxes.size(), 1);
    // The box text is the method name with a dot, then the error number and then the description,
    // separated by "\r".
    EXPECT_EQ(notifier.boxes[0].text,
              QStringLiteral("AccCopiaAcessosBase.\r2812\rCould not find stored procedure"));
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::OkOnly);
    // The busy pointer is set back to Default even though the copy stopped on an error.
    EXPECT_EQ(pointers.back(), BusyPointer::Pointer::Default);
}

TEST_F(EDivAccessServer, DeleteStatementsAreValidOnTheServer)
{
    db->on(QStringLiteral("select chave from acessos where chave=? and utilizador=? and empresa=?"),
           ScriptedDatabase::empty({"chave"}));
    e().AccApagaTodososAcessos(server, QStringLiteral("ana"), QStringLiteral("0001"));
    e().AccApagaTodososAcessos(server, QStringLiteral("TODOS"), QStringLiteral("0001"));
    e().AccApagaTodososAcessos(server, QStringLiteral("TODOS"), QStringLiteral("TODOS"));
    e().AccCreateAPP(server, QStringLiteral("ana"), QStringLiteral("0001"));
    EXPECT_EQ(db->statements(),
              (QStringList {
                  "delete from acessos where utilizador=? and empresa=?",
                  "delete from acessos where empresa=?",
                  "delete from acessos",
                  "select chave from acessos where chave=? and utilizador=? and empresa=?",
                  "insert into acessos (utilizador,chave,value,chave1,form,ctrl,caption,ctrlcap,"
                  "empresa) values(?,?,0,?,'','','','',?)",
              }));
    // The insert binds the user, Dravik twice (as chave and chave1) and the company.
    EXPECT_EQ(bound(4), (QStringList {"/1/ana", "/1/Dravik", "/1/Dravik", "/1/0001"}));
}
