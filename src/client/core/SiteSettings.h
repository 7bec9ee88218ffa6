#pragma once

#include "runtime/ProgramName.h"

#include <QString>
#include <QStringList>

namespace dravik {

// The site's network secrets, kept out of the program in "Dravik.ini" beside it (readable
// by its user only): the FTP account, the default FTP host and the cipher key of the
// stored passwords and transfer files; and, optional, the site's access-rights super-users.
//
// The file holds "key=value" lines; blank lines and lines starting with ";" or "#" are
// comments. Blanks around keys and values are dropped.
struct SiteSettings
{
    QString FtpHost;
    QString FtpUser;
    QString FtpPassword;
    QString ChaveCifra;
    // "SuperUtilizadores": user IDs, separated by commas, that pass every access-rights
    // check without a lookup. None when the key is missing or empty.
    QStringList AccessSuperUsers;
    // "ServidorHora": the time server the send cycle asks ("host" or "host:port"). A public
    // one when the key is missing; none (the system clock) when it is empty.
    QString TimeServer;

    static QString fileName() { return rt::programName() + QStringLiteral(".ini"); }

    // Reads every key from the file. A file that cannot be read, one that another user may
    // read or change (the fix, "chmod 600", is in the message), or one of the four required
    // keys missing or empty, raises an rt::Error whose description names the file and the key;
    // values never appear in any message.
    static SiteSettings Load(const QString &filePath);
};

} // namespace dravik
