#pragma once

#include "UpdaterSettings.h"

#include <QString>

namespace rastel {

// Learns the size of a file in the update account's folder through a connection of its own,
// opened and closed by each question.
class frmGetFileInfo
{
public:
    explicit frmGetFileInfo(UpdaterSettings account);

    // The size in bytes that the folder's listing gives for the file whose name equals
    // strFilename upper-cased and trimmed (the last such entry); 0 when the listing lacks it or
    // the server cannot be reached.
    qint64 GetFileLen(const QString &strFilename);

private:
    UpdaterSettings m_account;
    QString FicheiroProcurado;
    qint64 TamanhoEncontrado = 0;
};

} // namespace rastel
