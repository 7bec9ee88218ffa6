/*
 * Reads the site's settings file into a SiteSettings. readPairs checks the file and turns its
 * lines into a key-to-value map; Load then takes the four required keys from it and the two
 * optional ones. Each refusal is an rt::Error with a Portuguese message that names the file and
 * says what to do.
 */
#include "SiteSettings.h"

#include "platform/net/SntpClient.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

namespace dravik {

namespace {

QHash<QString, QString> readPairs(const QString &filePath)
{
    QFile file(filePath);
    if (!file.exists())
        throw rt::Error(rt::ErrFileNotFound,
                        QStringLiteral("Falta o ficheiro de definições do posto \"%1\". Crie-o "
                                       "na pasta do programa, legível só pelo seu utilizador, "
                                       "com as quatro chaves FtpHost, FtpUser, FtpPassword e "
                                       "ChaveCifra, uma por linha na forma chave=valor.")
                            .arg(filePath));
    // It holds the FTP password and the network key.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Any group or other bit refuses the file, execute bits included: mode 640 fails on ReadGroup,
    // while 600 and 700 pass, because no owner bit is in the mask.
    if (file.permissions() & others)
        throw rt::Error(rt::ErrInvalidCall,
                        QStringLiteral("O ficheiro de definições do posto \"%1\" pode ser lido "
                                       "por outros utilizadores: reserve-o ao seu dono (chmod "
                                       "600 \"%1\").")
                            .arg(filePath));
    if (!file.open(QIODevice::ReadOnly))
        throw rt::Error(rt::ErrFileNotFound,
                        QStringLiteral("O ficheiro de definições do posto \"%1\" não pode ser "
                                       "lido: dê ao utilizador que inicia o programa permissão "
                                       "de leitura desse ficheiro.")
                            .arg(filePath));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(file.readAll());
    QHash<QString, QString> pairs;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        // Splitting on newlines and then dropping carriage returns lets files with CRLF line ends
        // read the same as LF ones.
        const QString line = rt::trim(QString(raw).remove(QLatin1Char('\r')));
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines with no '=' and lines whose '=' is the first character, such as "=x", are skipped.
        if (equals <= 0)
            continue;
        // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c"; insert replaces
        // a value already stored, so a later line with the same key wins.
        pairs.insert(rt::trim(line.left(equals)), rt::trim(line.mid(equals + 1)));
    }
    return pairs;
}

} // namespace

SiteSettings SiteSettings::Load(const QString &filePath)
{
    const QHash<QString, QString> pairs = readPairs(filePath);
    const auto take = [&](const QString &key) {
        // A key that is absent and a key present but blank get separate messages.
        if (!pairs.contains(key))
            throw rt::Error(rt::ErrInvalidCall,
                            QStringLiteral("Falta a chave \"%1\" no ficheiro de definições do "
                                           "posto \"%2\".")
                                .arg(key, filePath));
        const QString value = pairs.value(key);
        if (value.isEmpty())
            throw rt::Error(rt::ErrInvalidCall,
                            QStringLiteral("A chave \"%1\" do ficheiro de definições do posto "
                                           "\"%2\" está vazia: indique o seu valor.")
                                .arg(key, filePath));
        return value;
    };
    SiteSettings s;
    s.FtpHost = take(QStringLiteral("FtpHost"));
    s.FtpUser = take(QStringLiteral("FtpUser"));
    s.FtpPassword = take(QStringLiteral("FtpPassword"));
    s.ChaveCifra = take(QStringLiteral("ChaveCifra"));
    s.TimeServer =
        pairs.value(QStringLiteral("ServidorHora"), platform::SntpClient::kDefaultServer);
    // The value is split on commas and each piece trimmed, with blank pieces dropped: " ana, ,rui"
    // gives "ana" and "rui" in that order, and a missing key gives one empty piece and so an empty
    // list.
    for (const QString &user : pairs.value(QStringLiteral("SuperUtilizadores")).split(u',')) {
        if (!rt::trim(user).isEmpty())
            s.AccessSuperUsers.append(rt::trim(user));
    }
    return s;
}

} // namespace dravik
