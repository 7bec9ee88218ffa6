// Scripts and stored procedures.
#include "CSql.h"

#include "AdminConnection.h"
#include "ScriptText.h"
#include "SqlQuote.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "util/BusyPointer.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <algorithm>

namespace database {

using namespace util;

namespace {

// The procedure's name without the group number the server appends (";1").
QString withoutGroupNumber(const QString &listed)
{
    const qsizetype semicolon = listed.lastIndexOf(u';');
    const QStringView group = QStringView(listed).mid(semicolon + 1);
    const bool numbered = semicolon >= 0 && !group.isEmpty()
        && std::all_of(group.begin(), group.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return numbered ? listed.left(semicolon) : listed;
}

// Procedures of the server itself, which no database owner can drop.
bool isSystemOwner(const QString &owner)
{
    return owner.compare(QLatin1String("sys"), Qt::CaseInsensitive) == 0
        || owner.compare(QLatin1String("INFORMATION_SCHEMA"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool CSql::RunScript(const QString &DBName, const QString &rtfScript) const
{
    // The same on the embedded database, where a batch may hold several statements as SQLite
    // scripts do.
    try {
        // A script without batches must still fail where the server cannot be reached.
        AdminConnection conn(*this, DBName, AdminConnection::OnFailure::Raise);
        const BusyPointer busy;
        ScriptText::runBatches(rtfScript, [&conn](const QString &batch) { conn.Execute(batch); });
        conn.Close();
        return true;
    } catch (const rt::Error &e) {
        ReportError(e);
        return false;
    }
}

bool CSql::CreateStoredProcedures(ado::Connection &connActiva, QString strToCreate) const
{
    if (RefusedOnEmbedded(QStringLiteral("CreateStoredProcedures"), connActiva))
        return false;
    // Read before anything is dropped: a script whose separators cannot be read leaves the
    // procedures there are.
    QList<ScriptText::Batch> pieces;
    try {
        pieces = ScriptText::batches(strToCreate);
    } catch (const rt::Error &) {
        return false;
    }
    bool ok = true;
    auto run = [&](const QString &statement) {
        try {
            connActiva.Execute(statement);
        } catch (const rt::Error &) {
            ok = false;
        }
    };
    try {
        std::unique_ptr<ado::Recordset> listed =
            connActiva.Execute(QStringLiteral("sp_stored_procedures"));
        if (listed->State() == ado::adStateOpen && !globalEDiv().IsVazio(listed.get())) {
            const bool hasOwner = [&] {
                for (int i = 0; i < listed->fields().Count(); ++i) {
                    if (listed->fields().Item(i).Name().compare(QLatin1String("PROCEDURE_OWNER"),
                                                                Qt::CaseInsensitive)
                        == 0)
                        return true;
                }
                return false;
            }();
            while (!listed->Eof()) {
                const QString name =
                    withoutGroupNumber(fieldText(*listed, QStringLiteral("Procedure_Name")));
                const QString owner =
                    hasOwner ? fieldText(*listed, QStringLiteral("PROCEDURE_OWNER")) : QString();
                if (!isSystemOwner(owner))
                    run(QStringLiteral("Drop Procedure ") + SqlQuote::bracketed(name));
                listed->MoveNext();
            }
            listed->Close();
        }
    } catch (const rt::Error &) {
        ok = false;
    }
    for (const ScriptText::Batch &piece : std::as_const(pieces)) {
        // Comments and guard statements before the creation are never run.
        const qsizetype at = ScriptText::wordAt(piece.text, QLatin1String("create"));
        for (int n = 0; at >= 0 && n < piece.times; ++n)
            run(piece.text.mid(at));
    }
    return ok;
}

} // namespace database
