/*
 * Opens and closes the main database for steps that must not show a message. abrir hands a job's
 * CycleSettings to the global CSql object with a 30-second timeout. The public wrapper turns any
 * rt::Error, the missing-object one included, into errorNumber, errorText and false.
 */
#include "AbrirBaseDados.h"

#include "CycleSettings.h"
#include "database/CSql.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "util/ProgramGlobals.h"

using namespace database;

using namespace util;

namespace dravik {

namespace {

// OpenDBConnection with the given settings rather than the program-wide ones, which the
// configuration window may change meanwhile.
bool abrir(ado::Connection &conn, const CycleSettings &s, std::int32_t &errorNumber,
           QString &errorText)
{
    const CSql *const csql = globals().GlobalCSql;
    // A null GlobalCSql is raised as ErrObjectNotSet, so that AbrirBaseDadosSemAviso reports it
    // like any other open failure.
    if (!csql)
        throw rt::Error(rt::ErrObjectNotSet);
    return csql->CreateDBConnection(conn, s.SqlServer, s.SqlDatabase, s.SqlLogin, s.SqlPassword, 30,
                                    &errorNumber, &errorText);
}

} // namespace

bool AbrirBaseDadosSemAviso(ado::Connection &conn, const CycleSettings &settings,
                            std::int32_t &errorNumber, QString &errorText)
{
    try {
        return abrir(conn, settings, errorNumber, errorText);
    } catch (const rt::Error &e) {
        errorNumber = e.number();
        errorText = e.description();
        return false;
    }
}

void FecharBaseDados(ado::Connection &conn)
{
    try {
        // Only an open connection is closed; an rt::Error while closing is dropped.
        if (conn.State() == ado::adStateOpen)
            conn.Close();
    } catch (const rt::Error &) {
    }
}

} // namespace dravik
