/*
 * Reads connection text into key and value pairs and decides where a connection goes. target
 * passes text that has a Driver key through as ODBC. Otherwise it reads Data Source, Initial
 * Catalog, Integrated Security and User ID, then picks a registered backend by prefix, an SQLite
 * file under the program folder for "sqlite:" sources, or a FreeTDS ODBC text for anything else.
 */
#include "ConnectionText.h"

#include "AdoTypes.h"
#include "BackendRegistry.h"
#include "runtime/ProgramName.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"

#include <QDir>
#include <QSysInfo>
#include <algorithm>

namespace ado {

// Keys are trimmed but unbraced values are not. Text after the last ";" that has no "=" is
// ignored. Example: "A=1; B={x;}}y}" gives ("A","1") and ("B","x;}y").
QList<QPair<QString, QString>> ConnectionText::parse(const QString &text)
{
    QList<QPair<QString, QString>> out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i).trimmed();
        qsizetype j = eq + 1;
        QString value;
        if (j < text.size() && text.at(j) == QLatin1Char('{')) {
            // Braced value: "}}" is a literal brace.
            ++j;
            while (j < text.size()) {
                if (text.at(j) == QLatin1Char('}')) {
                    if (j + 1 < text.size() && text.at(j + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text.at(j++);
            }
            // Anything between the closing brace and the next ";" is skipped.
            const qsizetype semi = text.indexOf(QLatin1Char(';'), j);
            j = semi < 0 ? text.size() : semi + 1;
        } else {
            const qsizetype semi = text.indexOf(QLatin1Char(';'), j);
            const qsizetype end = semi < 0 ? text.size() : semi;
            value = text.mid(j, end - j);
            j = semi < 0 ? text.size() : semi + 1;
        }
        // A pair with an empty key, such as "=x", is dropped.
        if (!key.isEmpty())
            out.append({key, value});
        i = j;
    }
    return out;
}

QString ConnectionText::value(const QList<QPair<QString, QString>> &pairs, const QString &key)
{
    // A key given twice takes its last value, as the provider reads it.
    for (auto it = pairs.crbegin(); it != pairs.crend(); ++it) {
        if (it->first.compare(key, Qt::CaseInsensitive) == 0)
            return it->second;
    }
    return {};
}

// Braces a value so that ";" or "}" inside it cannot end it. For example, "a}b" becomes "{a}}b}".
QString ConnectionText::odbcValue(const QString &value)
{
    QString v = value;
    v.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString ConnectionText::workstationName()
{
    // A name configured in the program's settings, trimmed, takes the place of the host name; an
    // empty setting falls back to the host name.
    const QString configured = rt::trim(rt::settings().value(
        rt::programName(), QStringLiteral("MachineName"), QStringLiteral("Name")));
    return configured.isEmpty() ? QSysInfo::machineHostName() : configured;
}

QString ConnectionText::freeTdsText(const QString &server, const QString &database,
                                    const QString &login, bool integratedSecurity,
                                    const QString &clientHost)
{
    // A comma gives the port, so "db1,1444" yields host "db1" and port "1444"; without one the
    // port is 1433.
    QString host = server.trimmed();
    QString port = QStringLiteral("1433");
    const qsizetype comma = host.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        port = host.mid(comma + 1).trimmed();
        host = host.left(comma).trimmed();
    }
    QString text = QStringLiteral("DRIVER={FreeTDS};SERVER=") + odbcValue(host);
    // With a named instance FreeTDS asks the server's browser for the port.
    if (!host.contains(QLatin1Char('\\')))
        text += QStringLiteral(";PORT=") + odbcValue(port);
    text += QStringLiteral(";DATABASE=") + odbcValue(database);
    if (integratedSecurity)
        text += QStringLiteral(";Trusted_Connection=Yes");
    else
        text += QStringLiteral(";UID=") + odbcValue(login);
    // WSID is left out when no client host name is known.
    if (!clientHost.isEmpty())
        text += QStringLiteral(";WSID=") + odbcValue(clientHost);
    text += QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");
    return text;
}

ConnectionTarget ConnectionText::target(const QString &text, const QString &programFolder)
{
    const auto pairs = parse(text);
    ConnectionTarget t;
    // A Driver key sends the whole text on unchanged, without PWD, since odbcTakesPassword stays
    // false.
    if (!value(pairs, QStringLiteral("Driver")).isEmpty()) {
        t.kind = ConnectionTarget::Kind::Odbc;
        t.odbcText = text;
        return t;
    }
    const QString source = value(pairs, QStringLiteral("Data Source")).trimmed();
    t.database = value(pairs, QStringLiteral("Initial Catalog")).trimmed();
    // Only "SSPI", with case ignored, counts as integrated security; the login is kept only
    // without it.
    const bool integrated = value(pairs, QStringLiteral("Integrated Security"))
                                .compare(QLatin1String("SSPI"), Qt::CaseInsensitive)
        == 0;
    if (!integrated)
        t.login = value(pairs, QStringLiteral("User ID"));
    // An empty source fails before any backend is chosen.
    if (source.isEmpty()) {
        throw serverNotFound();
    }
    // Registered prefixes are checked before "sqlite:", so a registration can take any source.
    const QString registered = BackendRegistry::prefixOf(source);
    if (!registered.isEmpty()) {
        t.kind = ConnectionTarget::Kind::Registered;
        t.registeredPrefix = registered;
        // With prefix "test:", the source "test:main" gives sourceName "main".
        t.sourceName = source.mid(registered.size());
        return t;
    }
    if (source.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        // The database name becomes a file name: ASCII letters, digits, "_", "-", "." and
        // blanks, never "..", and no "." or "-" first.
        const auto fileNameChar = [](QChar c) {
            return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                || c == u'_' || c == u' ' || c == u'.' || c == u'-';
        };
        const QString &name = t.database;
        // For example "sales-2" and "Q1 data" pass, while "", ".x", "-x", "a..b" and "a/b" are
        // refused, so the name cannot leave the folder.
        if (name.isEmpty() || name.front() == u' ' || name.front() == u'.' || name.front() == u'-'
            || !std::all_of(name.cbegin(), name.cend(), fileNameChar)
            || name.contains(QLatin1String(".."))) {
            throw rt::Error(ErrUnspecified,
                            QStringLiteral("Cannot open database \"%1\" requested by the login. "
                                           "The login failed.")
                                .arg(t.database));
        }
        const QDir base(programFolder);
        const QString folder = source.mid(7).trimmed();
        t.kind = ConnectionTarget::Kind::Sqlite;
        // With program folder "/opt/app", "sqlite:data" and database "sales" give
        // "/opt/app/data/sales.sqlite", and "sqlite:" alone gives "/opt/app/sales.sqlite". An
        // absolute folder is kept as given.
        t.sqliteFile =
            QDir::cleanPath(base.absoluteFilePath(folder.isEmpty() ? QStringLiteral(".") : folder)
                            + QLatin1Char('/') + t.database + QStringLiteral(".sqlite"));
        return t;
    }
    t.kind = ConnectionTarget::Kind::Odbc;
    t.odbcText = freeTdsText(source, t.database, t.login, integrated, workstationName());
    // PWD is added at open time only for a SQL login; integrated security sends none.
    t.odbcTakesPassword = !integrated;
    return t;
}

} // namespace ado
