#pragma once

#include "runtime/ProgramName.h"

#include <QString>

// The site's network secrets, kept out of the program in "Dravik.ini" beside it (readable
// by its user only): the FTP account, the default FTP host and the cipher key of the
// stored passwords and transfer files.
//
// The file holds "key=value" lines; blank lines and lines starting with ";" or "#" are
// comments. Blanks around keys and values are dropped.
struct SiteSettings
{
    QString FtpHost;
    QString FtpUser;
    QString FtpPassword;
    QString ChaveCifra;

    static QString fileName() { return rt::programName() + QStringLiteral(".ini"); }

    // Reads every key from the file. A file that cannot be read, or a key that is missing
    // or empty, raises an rt::Error whose description names the file and the key; values
    // never appear in any message.
    static SiteSettings Load(const QString &filePath);
};
