#pragma once

#include "platform/ftp/FtpPace.h"

#include <QString>

namespace dravik {

// The settings a transfer cycle works from: the database, the transfer account, the key and
// the mail settings. A copy is taken on the window's thread when a cycle (or any other job of
// the cycles' thread) is queued and travels in the job's CycleContext, so a save in the
// configuration window never changes what a running job reads, and the two threads never
// share a text.
struct CycleSettings
{
    QString SqlServer;
    QString SqlDatabase;
    QString SqlLogin;
    QString SqlPassword;
    QString FtpHost;
    QString FtpUser;
    QString FtpPassword;
    QString FtpPastaEnvio;
    QString FtpPastaRecepcao;
    QString ChaveCifra;
    QString SmtpServer;
    QString SmtpLogin;
    QString SmtpPassword;
    QString SmtpFrom;
    QString SmtpTo;
    QString TimeServer;
    // The program folder, where the receive cycle keeps what it remembers of refused files;
    // empty keeps it in memory only.
    QString AppPath;
    // How slow the transfer session's operations may be: the session's own pace unless a test
    // shortens it.
    platform::FtpPace FtpPace;

    // A copy of the program-wide values as they are now (the window's thread, which writes
    // them).
    static CycleSettings FromGlobals();
};

} // namespace dravik
