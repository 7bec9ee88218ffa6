/*
 * Reads and maintains user access rights held in the acessos table, keyed by chave, utilizador and
 * empresa. Listed super-users pass without any lookup. Otherwise AccCheckUtilizApp asks
 * GetAcessoIndependente and GetAcessoPrincipal which company's rights apply, then reads that
 * company's row for the program's own key. On a sqlite connection these answers come from queries,
 * and on other back ends from stored procedures through callProcedure. AccCopiaAcessosBase copies
 * the template rows (empresa 'XXXX', utilizador 'XX') to a user, and uses AccExisteCopiaBase to
 * choose between inserting a row and refreshing its captions.
 */
#include "BoundCommand.h"
#include "BusyPointer.h"
#include "EDiv.h"
#include "ProgramGlobals.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/ProgramName.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"

#include <optional>

namespace util {

namespace {

// The rights rows of this program carry its name as it has always been stored.
QString applicationName()
{
    return rt::programName();
}

// The embedded database has no stored procedures: the same answers come from queries.
bool embedded(const ado::Connection &conn)
{
    return conn.backendKind() == QLatin1String("sqlite");
}

// One named procedure parameter: its ADO direction, declared size and value. callProcedure binds
// every one of them as a wide text.
struct ProcedureArgument
{
    const char *name;
    int direction;
    qint64 size;
    rt::Variant value;
};

// Calls a stored procedure of the server: the return value first, then wide texts.
void callProcedure(ado::Command &cmd, ado::Connection &conn, const QString &name,
                   const QList<ProcedureArgument> &arguments)
{
    cmd.setActiveConnection(&conn);
    cmd.setCommandText(name);
    cmd.setCommandType(ado::adCmdStoredProc);
    // The return value is appended before the named arguments. GetAcessoIndependente reads its
    // answer from this parameter.
    cmd.Parameters().append(ado::Command::CreateParameter(
        QStringLiteral("@RETURN_VALUE"), ado::adInteger, ado::adParamReturnValue, 0));
    for (const ProcedureArgument &a : arguments) {
        // An empty text goes as '', never as Null.
        const rt::Variant value = a.value.type() == rt::Variant::Type::String
            ? rt::Variant(a.value.toString().isNull() ? QStringLiteral("") : a.value.toString())
            : a.value;
        // Output arguments with a Null value are declared as wide texts of a.size characters too:
        // @Empresa is declared with 4.
        cmd.Parameters().append(ado::Command::CreateParameter(
            QString::fromLatin1(a.name), ado::adVarWChar, a.direction, a.size, value));
    }
    cmd.Execute();
}

// 0 denies; any other number, and Null, allows.
bool allows(const rt::Variant &value)
{
    // A value of 0 denies, while 1, -1 or Null all allow.
    return value.isNull() || value.toDouble() != 0;
}

// A template column as text; Null is written as empty text.
QString templateText(ado::Recordset &rs, const QString &column)
{
    const rt::Variant v = rs.Fields(column).Value();
    // Null and Empty both become a null QString, which BoundCommand then binds as '' rather than
    // Null.
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

// A statement of the copy that fails is passed over: the next row is still copied.
void runQuietly(ado::Connection &conn, const QString &sql, const QList<rt::Variant> &values)
{
    // Only rt::Error is swallowed here; any other exception still reaches the caller.
    try {
        BoundCommand::execute(conn, sql, values);
    } catch (const rt::Error &) {
    }
}

// The text with a to z raised to A to Z and every other character as it is.
QString asciiCaseless(const QString &text)
{
    // Only the ASCII range is changed: "straße" becomes "STRAßE", with the ß left as it is.
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return out;
}

} // namespace

bool EDiv::isSuperUser(const QString &uID)
{
    // Letter case is ignored for A to Z only: Unicode case rules would let other names
    // through ("ſa" upper-cases to "SA", "straße" to "STRASSE").
    for (const QString &name : globals().AccessSuperUsers) {
        // Each listed name is trimmed and blank entries are skipped, so an empty uID never matches
        // a blank entry. uID itself is compared untrimmed.
        const QString n = rt::trim(name);
        if (!n.isEmpty() && asciiCaseless(n) == asciiCaseless(uID))
            return true;
    }
    return false;
}

bool EDiv::AccCheckUtilizApp(ado::Connection &connActiva, const QString &uID, QString Empresa) const
{
    // A super-user is let through before any database access, so no rights row is needed for one.
    if (isSuperUser(uID))
        return true;
    try {
        // A result of 0 means the company shares the principal company's rights, and every failure
        // also gives 0. In that case a non-blank principal code replaces Empresa. Empresa is taken
        // by value, so the caller's copy is left unchanged.
        if (GetAcessoIndependente(connActiva, Empresa) == 0) {
            const QString principal = GetAcessoPrincipal(connActiva);
            if (!rt::trim(principal).isEmpty())
                Empresa = principal;
        }
        std::unique_ptr<ado::Recordset> rs = BoundCommand::query(
            connActiva,
            QStringLiteral(
                "select chave,value from acessos where chave=? and utilizador=? and empresa=?"),
            {applicationName(), uID, Empresa});
        // Access needs a row whose value allows it; without a row access is denied.
        const bool allowed =
            !IsVazio(rs.get()) && allows(rs->Fields(QStringLiteral("value")).Value());
        rs->Close();
        return allowed;
    } catch (const rt::Error &e) {
        // Any rt::Error is shown with its number and description, and access is denied.
        rt::notifier().messageBox(QString::number(e.number()) + QStringLiteral(" - ")
                                      + e.description(),
                                  QStringLiteral("AccCheckUtilizApp"), rt::mb::Critical);
        return false;
    }
}

void EDiv::AccCreateAPP(ado::Connection &connActiva, const QString &uID,
                        const QString &Empresa) const
{
    std::unique_ptr<ado::Recordset> rs = BoundCommand::query(
        connActiva,
        QStringLiteral("select chave from acessos where chave=? and utilizador=? and empresa=?"),
        {applicationName(), uID, Empresa});
    // The program's own key row is inserted with value 0 only when it is missing, so repeated
    // calls add no duplicate. By allows, that value 0 denies access.
    if (IsVazio(rs.get())) {
        BoundCommand::execute(
            connActiva,
            QStringLiteral("insert into acessos (utilizador,chave,value,chave1,form,ctrl,caption,"
                           "ctrlcap,empresa) values(?,?,0,?,'','','','',?)"),
            {uID, applicationName(), applicationName(), Empresa});
    }
    rs->Close();
}

void EDiv::AccCopiaAcessosBase(ado::Connection &connActiva, const QString &uID,
                               const QString &Empresa, bool SoSenaoExiste) const
{
    std::unique_ptr<ado::Recordset> rs;
    std::optional<BusyPointer> busy;
    try {
        rs = connActiva.Execute(
            QStringLiteral("select * from acessos where empresa='XXXX' and utilizador='XX'"));
        if (IsVazio(rs.get())) {
            // Without template rows the user is told, and nothing is copied.
            rt::messageBox(QStringLiteral("Não Há Acessos Base Definidos !\rOs Acessos base tem "
                                          "que ser criados pelo Administrador do sistema, no "
                                          "Menu de utilitários"),
                           rt::mb::Information);
            rs->Close();
            return;
        }
        // The hourglass appears only once there is something to copy.
        busy.emplace();
        for (; !rs->Eof(); rs->MoveNext()) {
            const rt::Variant chave = rs->Fields(QStringLiteral("chave")).Value();
            // A Null or empty key throws into the catch below. The copy stops at that row, and
            // rows already copied stay.
            if (chave.isNull() || chave.isEmpty())
                throw rt::Error(rt::ErrInvalidUseOfNull);
            const QString key = chave.toString();
            QString form;
            const bool held = AccExisteCopiaBase(connActiva, key, uID, Empresa, form);
            // With SoSenaoExiste, the first key the user already holds ends the whole loop, so the
            // template rows after it are not visited.
            if (held && SoSenaoExiste)
                break;
            if (held) {
                // For a key already held, caption and ctrlcap are refreshed from the template only
                // when the held row has a non-blank form. Its value is left as it was.
                if (!rt::trim(form).isEmpty()) {
                    runQuietly(connActiva,
                               QStringLiteral("update acessos set caption=?, ctrlcap=? where "
                                              "chave=? and utilizador=? and empresa=?"),
                               {templateText(*rs, QStringLiteral("caption")),
                                templateText(*rs, QStringLiteral("ctrlcap")), key, uID, Empresa});
                }
                continue;
            }
            // A copy is always granted, whatever the template row holds.
            runQuietly(connActiva,
                       QStringLiteral("insert into acessos (utilizador,chave,value,chave1,form,"
                                      "ctrl,caption,ctrlcap,empresa) values(?,?,1,?,?,?,?,?,?)"),
                       {uID, key, templateText(*rs, QStringLiteral("Chave1")),
                        templateText(*rs, QStringLiteral("form")),
                        templateText(*rs, QStringLiteral("ctrl")),
                        templateText(*rs, QStringLiteral("caption")),
                        templateText(*rs, QStringLiteral("ctrlcap")), Empresa});
        }
    } catch (const rt::Error &e) {
        // The pointer is restored before the message box, so the box shows with the default
        // pointer.
        busy.reset();
        rt::messageBox(QStringLiteral("AccCopiaAcessosBase.\r") + QString::number(e.number())
                           + QLatin1Char('\r') + e.description(),
                       rt::mb::OkOnly);
    }
    // rs may still be empty when Execute itself threw, hence the null test before the state test.
    busy.reset();
    if (rs && rs->State() == ado::adStateOpen)
        rs->Close();
}

void EDiv::AccApagaTodososAcessos(ado::Connection &connActiva, const QString &strUtilizador,
                                  const QString &Empresa) const
{
    const QString all = QStringLiteral("TODOS");
    if (strUtilizador != all) {
        BoundCommand::execute(
            connActiva, QStringLiteral("delete from acessos where utilizador=? and empresa=?"),
            {strUtilizador, Empresa});
    } else if (Empresa != all) {
        BoundCommand::execute(connActiva, QStringLiteral("delete from acessos where empresa=?"),
                              {Empresa});
    } else {
        BoundCommand::execute(connActiva, QStringLiteral("delete from acessos"), {});
    }
}

QString EDiv::GetAcessoPrincipal(ado::Connection &gconnConfig) const
{
    rt::Variant principal;
    if (embedded(gconnConfig)) {
        // The principal company is the first (lowest code) that holds rights of its own.
        std::unique_ptr<ado::Recordset> rs = gconnConfig.Execute(
            QStringLiteral("select min(empresa) from acessos where empresa<>'XXXX' and "
                           "empresa<>''"));
        // The query returns one row even when there are no matches, which makes min Null and the
        // result empty.
        if (!IsVazio(rs.get()))
            principal = rs->Fields(0).Value();
        rs->Close();
    } else {
        ado::Command cmd;
        callProcedure(cmd, gconnConfig, QStringLiteral("GetAcessoPrincipal"),
                      {{"@Empresa", ado::adParamOutput, 4, rt::Variant()}});
        principal = cmd.Parameters(QStringLiteral("@Empresa")).Value();
    }
    return principal.isNull() || principal.isEmpty() ? QString() : principal.toString();
}

std::int16_t EDiv::GetAcessoIndependente(ado::Connection &gconnConfig, QString Empresa) const
{
    // An empty Empresa falls back to the current company.
    if (Empresa.isEmpty())
        Empresa = globals().EmpresaActual;
    try {
        if (embedded(gconnConfig)) {
            // A company with rows of its own uses its own rights.
            std::unique_ptr<ado::Recordset> rs = BoundCommand::query(
                gconnConfig, QStringLiteral("select count(*) from acessos where empresa=?"),
                {Empresa});
            // A count of 3 gives 1 (own rights), and a count of 0 gives 0.
            const bool own = !IsVazio(rs.get()) && rs->Fields(0).Value().toDouble() > 0;
            rs->Close();
            return own ? 1 : 0;
        }
        ado::Command cmd;
        callProcedure(cmd, gconnConfig, QStringLiteral("GetAcessoIndependente"),
                      {{"@Empresa", ado::adParamInput, 4, rt::Variant(Empresa)}});
        // The procedure's return value is the answer, narrowed to a 16-bit integer.
        return cmd.Parameters(QStringLiteral("@RETURN_VALUE")).Value().toInt16();
    } catch (const rt::Error &) {
        return 0;
    }
}

bool EDiv::AccExisteCopiaBase(ado::Connection &conn, const QString &chave, const QString &uID,
                              const QString &Empresa, QString &form) const
{
    // held starts as Null, so a key with no row counts as not held.
    rt::Variant held = rt::Variant::null();
    if (embedded(conn)) {
        std::unique_ptr<ado::Recordset> rs = BoundCommand::query(
            conn,
            QStringLiteral("select coalesce(form,'') from acessos where chave=? and "
                           "utilizador=? and empresa=?"),
            {chave, uID, Empresa});
        if (!IsVazio(rs.get()))
            held = rs->Fields(0).Value();
        rs->Close();
    } else {
        ado::Command cmd;
        // @Chave goes in and out with size 100, and only @Form is read back.
        callProcedure(cmd, conn, QStringLiteral("VerSeExisteCopiaAcessosBase"),
                      {{"@Chave", ado::adParamInputOutput, 100, rt::Variant(chave)},
                       {"@Utilizador", ado::adParamInput, 20, rt::Variant(uID)},
                       {"@Empresa", ado::adParamInput, 4, rt::Variant(Empresa)},
                       {"@Form", ado::adParamOutput, 50, rt::Variant()}});
        held = cmd.Parameters(QStringLiteral("@Form")).Value();
    }
    if (held.isNull() || held.isEmpty()) {
        // The form is cleared when the key is not held, so the caller is never left with an
        // earlier value.
        form.clear();
        return false;
    }
    form = held.toString();
    return true;
}

} // namespace util
