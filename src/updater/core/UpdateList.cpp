#include "UpdateList.h"

#include "MainMod.h"
#include "runtime/Format.h"
#include "runtime/Strings.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <limits>

namespace rastel {

namespace {

qint64 versionPart(const QString &part)
{
    qint64 value = 0;
    for (const QChar c : part) {
        if (!c.isDigit() || c.unicode() > 127)
            break;
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return value;
}

std::int32_t wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = rt::trim(text).toLongLong(&ok);
    if (!ok || value < std::numeric_limits<std::int32_t>::min()
        || value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(value);
}

UpdateListEntry readEntry(const QDomElement &e)
{
    UpdateListEntry entry;
    entry.filename = e.attribute(QStringLiteral("filename"));
    entry.descricao = e.attribute(QStringLiteral("descricao"));
    entry.filesize = wholeNumber(e.attribute(QStringLiteral("filesize")));
    entry.filedate = PublicationDate(e.attribute(QStringLiteral("filedate")));
    entry.filetime = e.attribute(QStringLiteral("filetime"));
    entry.filever = e.attribute(QStringLiteral("filever"));
    if (rt::trim(entry.filever).isEmpty())
        entry.filever = QStringLiteral("0.0.0.0");
    const QDomNodeList packages = e.elementsByTagName(QStringLiteral("pacote"));
    for (int i = 0; i < packages.size(); ++i) {
        const QDomElement p = packages.at(i).toElement();
        UpdatePackage package;
        package.nome = p.attribute(QStringLiteral("nome"));
        bool whole = false;
        package.tamanho = p.attribute(QStringLiteral("tamanho")).toLongLong(&whole);
        package.sha256 = p.attribute(QStringLiteral("sha256")).toLatin1().toLower();
        const bool hexHash = package.sha256.size() == 64
            && std::all_of(package.sha256.begin(), package.sha256.end(),
                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
        if (!package.nome.isEmpty() && whole && package.tamanho >= 0 && hexHash)
            entry.pacotes.append(package);
    }
    return entry;
}

// How deep the elements of an update list may nest; the list itself is three levels deep. The
// list is read here, not through util's clsMSXML::ParseDocument: this library does not link
// util (nor, through it, X11 and ALSA), and a list has a far tighter bound than a document.
constexpr int kDeepestList = 32;

// Every reading of the list goes through a reader set up here: without namespaces, as the DOM
// reads by default. The depth pass must read exactly as the parser that follows it: with
// namespaces on, a prefix never declared is an error there, and a list the pass could not read
// reached the parser unchecked, to any depth.
void readAsTheDomDoes(QXmlStreamReader &reader)
{
    reader.setNamespaceProcessing(false);
}

// Whether the document reads and no element of it lies deeper than depth. Read before the
// document is built: a document frees its nodes recursively, and a list nested a million levels
// deep would overflow the stack there.
bool readsWithin(const QByteArray &xml, int depth)
{
    QXmlStreamReader reader(xml);
    readAsTheDomDoes(reader);
    int level = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++level > depth)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --level;
    }
    return !reader.hasError();
}

UpdateCheck decide(const QString &path, const QString &NomePrograma, const QString &VersaoInstalada)
{
    UpdateCheck check;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return check;
    const QByteArray xml = file.readAll();
    if (!readsWithin(xml, kDeepestList))
        return check;
    QXmlStreamReader reader(xml);
    readAsTheDomDoes(reader);
    QDomDocument document;
    if (!document.setContent(&reader, false))
        return check;
    const QDomNodeList entries = document.elementsByTagName(QStringLiteral("aplicacoes"));
    const QString wanted = rt::trim(NomePrograma.toUpper());
    for (int i = 0; i < entries.size(); ++i) {
        const UpdateListEntry entry = readEntry(entries.at(i).toElement());
        if (rt::trim(entry.filename.toUpper()) != wanted)
            continue;
        check.entry = entry;
        if (!IsProgramVersion(VersaoInstalada)) {
            check.refusal = QStringLiteral("A versão instalada %1 não tem a forma "
                                           "maior.menor.0.revisão: nada foi instalado")
                                .arg(VersaoInstalada);
            break;
        }
        if (!IsProgramVersion(entry.filever)) {
            check.refusal = QStringLiteral("A versão %1 da lista de actualizações não tem a "
                                           "forma da versão instalada %2: nada foi instalado")
                                .arg(entry.filever, VersaoInstalada);
            break;
        }
        check.update = CompareVersions(entry.filever, VersaoInstalada) > 0;
        if (check.update)
            check.announcement = QStringLiteral("Existe uma actualização programa (")
                + NomePrograma.toUpper() + QStringLiteral(") de ") + entry.filedate + u' '
                + entry.filetime + QStringLiteral(" com a versão ") + entry.filever;
        break;
    }
    return check;
}

} // namespace

const UpdatePackage *UpdateListEntry::package(const QString &name) const
{
    for (const UpdatePackage &p : pacotes) {
        if (p.nome == name)
            return &p;
    }
    return nullptr;
}

int CompareVersions(const QString &a, const QString &b)
{
    QStringList left;
    QStringList right;
    SplitFields(a, QStringLiteral("."), left);
    SplitFields(b, QStringLiteral("."), right);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = i < left.size() ? versionPart(left[i]) : 0;
        const qint64 y = i < right.size() ? versionPart(right[i]) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool IsProgramVersion(const QString &version)
{
    QStringList parts;
    SplitFields(version, QStringLiteral("."), parts);
    if (parts.size() != 4 || parts[2] != QLatin1String("0"))
        return false;
    return std::all_of(parts.begin(), parts.end(), [](const QString &part) {
        // What a 16-bit part holds, in decimal without leading zeros: at most five digits.
        if (part.isEmpty() || part.size() > 5 || (part.size() > 1 && part.at(0) == u'0'))
            return false;
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        return value <= kMaxVersionPart;
    });
}

QString PublicationDate(const QString &filedate)
{
    // Dates are read by patterns; no date is longer than this, and a longer text (the list
    // may hold megabytes) is shown as it stands, unread.
    constexpr qsizetype kLongestDate = 64;
    QDateTime date;
    if (filedate.size() > kLongestDate || !rt::parseDateTime(filedate, &date))
        return filedate;
    return rt::formatDateTime(date, QStringLiteral("dd-mm-yyyy"));
}

UpdateCheck CheckUpdateList(const QString &path, const QString &NomePrograma,
                            const QString &VersaoInstalada)
{
    const UpdateCheck check = decide(path, NomePrograma, VersaoInstalada);
    QFile::remove(path);
    return check;
}

} // namespace rastel
