#pragma once

#include "Backend.h"

#include <QList>
#include <QPair>
#include <QString>

namespace ado {

// Reads the provider connection texts the program writes and maps them to a backend:
// "Data Source=sqlite:" or "sqlite:<folder>" is the embedded database, a source that starts
// with a prefix in BackendRegistry goes to that backend, anything else is a SQL Server
// reached through FreeTDS. A text that names
// its own ODBC driver ("Driver={…};…") goes to that driver as it stands.
class ConnectionText
{
public:
    // The key=value pairs of a connection text, in order (keys as written).
    static QList<QPair<QString, QString>> parse(const QString &text);
    // The value of a key (case ignored; the last one when given twice).
    static QString value(const QList<QPair<QString, QString>> &pairs, const QString &key);

    // Raises rt::Error when the text names no usable target.
    static ConnectionTarget target(const QString &text, const QString &programFolder);

    // DSN-less FreeTDS text for a server given as host, host\instance or host,port. Every
    // value is braced (a "}" doubled) so that no value can add attributes. A client host
    // that is not empty is sent as the session's workstation (WSID).
    static QString freeTdsText(const QString &server, const QString &database, const QString &login,
                               bool integratedSecurity, const QString &clientHost = QString());
    // The name this workstation gives the server as its client host: the per-user setting
    // "Name" of the section "MachineName" (blanks around it removed), else the host name.
    // Server-side process lists are matched against it.
    static QString workstationName();
    static QString odbcValue(const QString &value); // {value} with "}" doubled
};

} // namespace ado
