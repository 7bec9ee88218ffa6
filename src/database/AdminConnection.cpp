/*
 * Opens the connection in the constructor through CSql::CreateDBConnection, with the program-wide
 * server, login and password and a 30-second timeout. The result is kept in m_opened. Only
 * OnFailure::Raise turns a failure into an rt::Error that carries the reported number and text.
 */
#include "AdminConnection.h"

#include "CSql.h"
#include "runtime/RtError.h"
#include "util/ProgramGlobals.h"

namespace database {

using namespace util;

namespace {
constexpr std::int32_t kLoginTimeout = 30;
} // namespace

AdminConnection::AdminConnection(const CSql &sql, const QString &database, OnFailure onFailure)
{
    const ProgramGlobals &g = globals();
    std::int32_t number = 0;
    QString text;
    m_opened = sql.CreateDBConnection(*this, g.SqlServer, database, g.SqlLogin, g.SqlPassword,
                                      kLoginTimeout, &number, &text);
    if (!m_opened && onFailure == OnFailure::Raise)
        throw rt::Error(number, text);
}

} // namespace database
