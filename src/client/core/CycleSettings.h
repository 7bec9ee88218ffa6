#pragma once

#include <QString>
#include <optional>

// The settings a transfer cycle works from: the database, the transfer account, the key and
// the mail settings. A copy is taken on the window's thread when a cycle (or any other job of
// the cycles' thread) starts, so a save in the configuration window never changes what a
// running job reads, and the two threads never share a text.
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

    // A copy of the program-wide values as they are now.
    static CycleSettings FromGlobals();
    // What the job on this thread works from: the copy installed by a Scope, or else the
    // program-wide values as they are now.
    static CycleSettings Current();

    // Installs a copy on the current thread for the scope's life (none: nothing changes).
    class Scope;
};

class CycleSettings::Scope
{
public:
    explicit Scope(const std::optional<CycleSettings> &settings);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    std::optional<CycleSettings> m_previous;
    bool m_installed = false;
};
