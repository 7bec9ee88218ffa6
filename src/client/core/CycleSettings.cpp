/*
 * Copies the program-wide values into a new settings value field by field, so the job keeps texts
 * of its own.
 */
#include "CycleSettings.h"

#include "util/ProgramGlobals.h"

using namespace util;

namespace dravik {

CycleSettings CycleSettings::FromGlobals()
{
    const ProgramGlobals &g = globals();
    // FtpPace is not assigned here, so it keeps whatever a default-built CycleSettings holds.
    CycleSettings s;
    s.SqlServer = g.SqlServer;
    s.SqlDatabase = g.SqlDatabase;
    s.SqlLogin = g.SqlLogin;
    s.SqlPassword = g.SqlPassword;
    s.FtpHost = g.FtpHost;
    s.FtpUser = g.FtpUser;
    s.FtpPassword = g.FtpPassword;
    s.FtpPastaEnvio = g.FtpPastaEnvio;
    s.FtpPastaRecepcao = g.FtpPastaRecepcao;
    s.ChaveCifra = g.ChaveCifra;
    s.SmtpServer = g.SmtpServer;
    s.SmtpLogin = g.SmtpLogin;
    s.SmtpPassword = g.SmtpPassword;
    s.SmtpFrom = g.SmtpFrom;
    s.SmtpTo = g.SmtpTo;
    s.TimeServer = g.TimeServer;
    // An empty AppPath keeps the receive cycle's memory of refused files in memory only.
    s.AppPath = g.AppPath;
    return s;
}

} // namespace dravik
