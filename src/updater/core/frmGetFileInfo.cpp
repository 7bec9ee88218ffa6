#include "frmGetFileInfo.h"

#include "platform/ftp/FtpSession.h"
#include "runtime/Strings.h"

namespace rastel {

frmGetFileInfo::frmGetFileInfo(UpdaterSettings account)
    : m_account(std::move(account))
{
}

qint64 frmGetFileInfo::GetFileLen(const QString &strFilename)
{
    FicheiroProcurado = strFilename;
    // A name the listing lacks must not take the size of the one asked before.
    TamanhoEncontrado = 0;
    const QString wanted = rt::trim(FicheiroProcurado.toUpper());

    platform::FtpSession ftp;
    ftp.setHostName(m_account.ServidorActualizacoes);
    ftp.setUserName(m_account.UtilizadorActualizacoes);
    ftp.setPassword(m_account.PasswordActualizacoes);
    ftp.setFileListHandler([&](const platform::FtpFileEntry &entry) {
        if (rt::trim(entry.fileName.toUpper()) == wanted)
            TamanhoEncontrado = entry.fileLength;
    });
    if (ftp.connect() == platform::FtpSession::Ok
        && ftp.changeDirectory(m_account.PastaDownloads) == platform::FtpSession::Ok) {
        ftp.setListWithSizes(true);
        // Every file: names without a dot too.
        ftp.listFiles(QStringLiteral("*"));
    }
    ftp.disconnect();
    return TamanhoEncontrado;
}

} // namespace rastel
