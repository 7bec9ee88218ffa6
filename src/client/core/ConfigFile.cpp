#include "ConfigFile.h"
#include "LogColour.h"

#include "ciphers/clsEncripta.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "util/clsMSXML.h"

#include "runtime/RtError.h"
#include "runtime/Services.h"

#include <QFile>
#include <QStringDecoder>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace util;

using namespace ciphers;

namespace dravik {

namespace {

using Key = std::pair<const char *, const char *>; // name, default text

const QString kRoot = QStringLiteral("Configura");

// The keys of a new file, in their order.
constexpr std::array<Key, 5> kInitialKeys = {{
    {"tipocliente", "0"},
    {"tempoverificacao", "180"},
    {"server", ""},
    {"login", ""},
    {"password", ""},
}};

// The keys a file is completed with, in their order.
constexpr std::array<Key, 12> kCompletedKeys = {{
    {"pause", "0"},
    {"tipoligacao", "0"},
    {"tipoactivacao", "1"},
    {"tempoactiva", "1"},
    {"temporecebe", "1"},
    {"ligacao", ""},
    {"actualizaauto", "0"},
    {"smtpserver", ""},
    {"smtplogin", ""},
    {"smtppassword", ""},
    {"smtpfrom", ""},
    {"smtpto", ""},
}};

// An element with its default; an empty default gives an element without text.
void addKey(clsMSXML &doc, const Key &key, const QDomElement &root)
{
    const QString name = QString::fromLatin1(key.first);
    const QString value = QString::fromLatin1(key.second);
    if (value.isEmpty())
        doc.AddElement(name, std::nullopt, root);
    else
        doc.AddElement(name, rt::Variant(value), root);
}

void createNewFile(const QString &path)
{
    clsMSXML doc;
    const QDomElement root = doc.AddElement(kRoot);
    for (const Key &key : kInitialKeys)
        addKey(doc, key, root);
    SaveConfigDocument(doc, path);
}

// The keys of a document: the names of the root's child elements, in order.
QStringList keysOf(const clsMSXML &doc)
{
    QStringList keys;
    const QDomElement root = doc.FindElement(QStringLiteral("*"));
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        keys.append(e.tagName());
    return keys;
}

[[noreturn]] void refuseToSave(const QString &path, const QString &why)
{
    throw rt::Error(rt::ErrDeviceIO,
                    QStringLiteral("O ficheiro \"%1\" não foi gravado: %2").arg(path, why));
}

// A file the program cannot use is kept for the operator and replaced by a new one.
void setAside(const QString &path)
{
    const QString bad = path + QStringLiteral(".bad");
    QFile::remove(bad);
    if (!QFile::rename(path, bad))
        throw rt::Error(
            rt::ErrDeviceIO,
            QStringLiteral("Não foi possível guardar \"%1\" como \"%2\".").arg(path, bad));
    // It may still hold the passwords.
    QFile::setPermissions(
        bad,
        QFile::permissions(bad)
            & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
    rt::notifier().logLine(
        QStringLiteral("O ficheiro \"%1\" não é uma configuração válida: guardado como \"%2\" e "
                       "criado um novo com os valores iniciais.")
            .arg(path, bad),
        LogColour::kFailure);
}

// The text of a key, Empty when the document is missing or has no such element.
rt::Variant valueOf(const clsMSXML *doc, const QString &key)
{
    if (!doc)
        return QString();
    return doc->GetTagValue(key);
}

// A number read with the runtime's conversion; a text that is no number of the field's
// range reads as missing.
template<typename Read> auto numberOr0(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const rt::Error &) {
        return 0;
    }
}

// The permanent connection's interval. One that is no number of seconds (mistyped, 0 or less)
// would start a cycle at every tick, each logging in to the server: the default is used, and
// the site is told.
std::int32_t intervaloVerificacao(const clsMSXML *doc)
{
    const QString chave = QStringLiteral("tempoverificacao");
    const rt::Variant valor = valueOf(doc, chave);
    const std::int32_t segundos = numberOr0([&] { return valor.toInt32(); });
    if (segundos > 0)
        return segundos;
    const std::int32_t omissao = QString::fromLatin1(kInitialKeys[1].second).toInt();
    rt::notifier().logLine(QStringLiteral("O valor \"%1\" da chave \"%2\" de Config.xml não é um "
                                          "número de segundos: usado o intervalo por omissão de "
                                          "%3 segundos.")
                               .arg(valor.toString(), chave, QString::number(omissao)),
                           LogColour::kFailure);
    return omissao;
}

} // namespace

QString ConfigFilePath()
{
    return globals().AppPath + QStringLiteral("Config.xml");
}

bool EnsureConfigFile()
{
    const QString path = ConfigFilePath();
    bool existed = true;
    if (!QFile::exists(path)) {
        createNewFile(path);
        existed = false;
    }
    std::unique_ptr<clsMSXML> doc = LoadXmlFile(path);
    if (!doc || doc->FindElement(QStringLiteral("*")).tagName() != kRoot) {
        setAside(path);
        createNewFile(path);
        existed = false;
        doc = LoadXmlFile(path);
        if (!doc || doc->FindElement(QStringLiteral("*")).tagName() != kRoot)
            throw rt::Error(rt::ErrDeviceIO,
                            QStringLiteral("Não foi possível ler \"%1\".").arg(path));
    }
    const QDomElement root = doc->FindElement(QStringLiteral("*"));
    for (const Key &key : kCompletedKeys) {
        if (doc->FindElement(QString::fromLatin1(key.first)).isNull())
            addKey(*doc, key, root);
    }
    SaveConfigDocument(*doc, path);
    return existed;
}

bool ConfigFileReadable()
{
    const std::unique_ptr<clsMSXML> doc = LoadXmlFile(ConfigFilePath());
    return doc && doc->FindElement(QStringLiteral("*")).tagName() == kRoot;
}

void MakeConfigFilePrivate()
{
    const QString path = ConfigFilePath();
    const QByteArray name = QFile::encodeName(path);
    // Changed through a descriptor opened without following a link: a check and a change by
    // path would pass the change on to whatever a link put there between the two points to.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP) {
        rt::notifier().logLine(
            QStringLiteral("O ficheiro de configuração \"%1\" é uma ligação simbólica: o seu modo "
                           "não foi mudado. Confirme que o ficheiro para onde aponta só pode ser "
                           "lido pelo seu dono, pois guarda palavras-passe.")
                .arg(path),
            LogColour::kFailure);
        return;
    }
    struct stat st = {};
    int failure = 0;
    if (fd < 0) {
        // Not even readable by this user: said when others may read it.
        failure = errno;
        if (::lstat(name.constData(), &st) != 0)
            return;
    } else {
        const bool statted = ::fstat(fd, &st) == 0;
        if (statted && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0
            && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
            failure = errno;
        ::close(fd);
        if (!statted)
            return;
    }
    if (!S_ISREG(st.st_mode) || (st.st_mode & 077) == 0)
        return;
    if (failure == 0) {
        rt::notifier().logLine(QStringLiteral("O ficheiro de configuração \"%1\" podia ser lido "
                                              "por outros utilizadores e guarda palavras-passe: "
                                              "passou a ser só do seu dono (modo 0600).")
                                   .arg(path),
                               LogColour::kFailure);
        return;
    }
    rt::notifier().logLine(
        QStringLiteral("O ficheiro de configuração \"%1\" pode ser lido por outros utilizadores "
                       "e guarda palavras-passe, mas não foi possível torná-lo só do seu dono: "
                       "%2. Execute \"chmod 600 %1\" como o seu dono.")
            .arg(path, QString::fromLocal8Bit(std::strerror(failure))),
        LogColour::kFailure);
}

void SaveConfigDocument(const clsMSXML &doc, const QString &path)
{
    // What the file will hold must read back as this very document.
    clsMSXML reread;
    reread.OpenBuffer(doc.XML());
    if (reread.FindElement(QStringLiteral("*")).tagName() != kRoot || keysOf(reread) != keysOf(doc))
        refuseToSave(path, QStringLiteral("o seu novo texto não se lê como a configuração."));
    // Every key of the file on disk stays.
    if (const std::unique_ptr<clsMSXML> onDisk = LoadXmlFile(path)) {
        for (const QString &keyName : keysOf(*onDisk)) {
            if (doc.FindElement(keyName).isNull())
                refuseToSave(path, QStringLiteral("perder-se-ia a chave \"%1\".").arg(keyName));
        }
    }
    // The file holds the passwords: a new one is made readable by its owner only before any
    // text goes into it, and the save keeps the mode of the file it replaces.
    QFile created(path);
    const bool isNew = created.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                    QFile::ReadOwner | QFile::WriteOwner);
    created.close();
    try {
        doc.Save(path);
    } catch (const rt::Error &) {
        // Never an empty file where there was none: a later start would take it for a damaged one.
        if (isNew)
            QFile::remove(path);
        throw;
    }
}

std::unique_ptr<clsMSXML> LoadXmlFile(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(file.readAll());
    auto doc = std::make_unique<clsMSXML>();
    doc->OpenBuffer(text);
    // A document whose own text does not read again (a processing instruction whose name is
    // no name, for one) is unreadable: written back, it would come back empty.
    clsMSXML reread;
    reread.OpenBuffer(doc->XML());
    if (reread.FindElement(QStringLiteral("*")).isNull())
        doc->OpenBuffer(QString());
    return doc;
}

rt::Variant GetConfigValue(const QString &Key)
{
    const std::unique_ptr<clsMSXML> doc = LoadXmlFile(ConfigFilePath());
    return valueOf(doc.get(), Key);
}

void LoadConfigValues()
{
    const std::unique_ptr<clsMSXML> doc = LoadXmlFile(ConfigFilePath());
    const auto text = [&](const char *key) {
        return valueOf(doc.get(), QString::fromLatin1(key)).toString();
    };
    const auto int16 = [&](const char *key) {
        return numberOr0([&] { return valueOf(doc.get(), QString::fromLatin1(key)).toInt16(); });
    };
    ProgramGlobals &g = globals();
    g.TempoVerificacao = intervaloVerificacao(doc.get());
    g.SqlServer = text("server");
    g.SqlLogin = text("login");
    g.SqlPassword = text("password");
    g.TipoLigacao = int16("tipoligacao");
    g.TipoActivacao = int16("tipoactivacao");
    g.TempoActiva = int16("tempoactiva");
    g.TempoRecebe = int16("temporecebe");
    g.Ligacao = text("ligacao");
    g.ActualizaAuto = globalEDiv().IntToBool(int16("actualizaauto"));
    g.SmtpServer = text("smtpserver");
    g.SmtpLogin = text("smtplogin");
    g.SmtpPassword = text("smtppassword");
    g.SmtpFrom = text("smtpfrom");
    g.SmtpTo = text("smtpto");

    g.SqlPassword = ConfigPasswordPlain(g.SqlPassword);
    g.SmtpPassword = ConfigPasswordPlain(g.SmtpPassword);
}

// The passwords in "Config.xml" have always been Blowfish cipher text.
constexpr CipherCode kPasswordCipher = CipherCode::Blowfish;

QString ConfigPasswordText(const QString &plain)
{
    if (plain.isEmpty())
        return QString();
    return clsEncripta().Encripta(kPasswordCipher, globals().ChaveCifra, plain);
}

QString ConfigPasswordPlain(const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    return clsEncripta().Desencripta(kPasswordCipher, globals().ChaveCifra, stored);
}

QString ConfigKeyDefault(const QString &key)
{
    for (const auto &keys :
         {std::span<const Key>(kInitialKeys), std::span<const Key>(kCompletedKeys)}) {
        for (const Key &k : keys) {
            if (key == QLatin1String(k.first))
                return QString::fromLatin1(k.second);
        }
    }
    return QString();
}

} // namespace dravik
