#include "TransferPackage.h"

#include "TransferHeader.h"
#include "TransferLimits.h"
#include "ciphers/CipherFile.h"
#include "ciphers/CipherHexText.h"
#include "ciphers/clsEncripta.h"
#include "client/core/CycleText.h"
#include "client/core/TransferTipo.h"
#include "documents/ModBlobToFile.h"
#include "platform/ado/Recordset.h"
#include "platform/zip/ZipArchive.h"
#include "runtime/CodePage1252.h"
#include "runtime/RtError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

using namespace ciphers;
using namespace documents;

namespace dravik {

namespace {

// Attachments travel enciphered with GOST, the text with Blowfish.
constexpr CipherCode kAttachmentCipher = CipherCode::Gost;
// A document keeps at most this many attachments (its columns Anexo1 and Anexo2).
constexpr qsizetype kMaxAttachments = 2;
const QString &kContentFolder = PackageFolders::kContentFolder;

// A name that a folder can hold as it is: no folder part, no control character, no more
// bytes than a file name may have.
bool isPlainFileName(const QString &name)
{
    constexpr qsizetype kMaxNameBytes = 255;
    return !name.isEmpty() && platform::ZipArchive::entryFileName(name) == name
        && QFile::encodeName(name).size() <= kMaxNameBytes;
}

// Receivers take the extracted names from a "|"-joined list and trim the extracted paths,
// and the old ones cannot make a file whose name starts with ":".
bool comesBackWhole(const QString &name)
{
    return !name.contains(u'|') && !name.endsWith(u' ') && !name.startsWith(u':');
}

// What every reader does: an entry whose name, less its last four characters, is the
// package's base name is taken for the text file, never for an attachment. A name of fewer
// than four characters is an attachment.
bool namedLikePackage(const QString &entry, const QString &baseName)
{
    return entry.size() >= 4 && entry.left(entry.size() - 4) == baseName;
}

// Pairs of hexadecimal digits of either case, as the cipher writes and reads a text: a plain scan,
// since a document's text has no bound (a megabyte text is two million digits).
bool isCipherText(const QString &text)
{
    return text.size() % 2 == 0 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return CipherHexText::DigitValue(c.unicode()) >= 0;
           });
}

QString attachmentRefusal(const QString &attachmentName)
{
    return QStringLiteral("Nome de anexo inválido: \"%1\" (os destinos não o recebem com esse "
                          "nome)")
        .arg(attachmentName);
}

[[noreturn]] void fail(int number, const QString &description)
{
    throw rt::Error(number, description);
}

// Work files live only until they are zipped or stored, in a folder nobody else uses:
// syncing them to disk would only cost time.
bool writePlainly(const QString &path, const std::vector<std::uint8_t> &bytes)
{
    QFile file(path);
    const auto size = qint64(bytes.size());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(reinterpret_cast<const char *>(bytes.data()), size) == size && file.flush();
}

} // namespace

TransferPackage::TransferPackage(const QString &name, const QString &folder)
    : m_name(name)
{
    if (!isPlainFileName(name) || name.size() <= 4)
        fail(rt::ErrBadFileName, QStringLiteral("Nome de ficheiro inválido: %1").arg(name));
    if (!folder.isEmpty()) {
        m_folder = folder;
        return;
    }
    QString why;
    m_ownDir = PackageFolders::MakeFolder(&why);
    if (!m_ownDir)
        fail(rt::ErrPathNotFound,
             QStringLiteral("Não foi possível criar a pasta temporária: %1").arg(why));
    m_folder = m_ownDir->path();
}

TransferPackage::~TransferPackage()
{
    if (m_ownDir)
        return; // the folder goes with everything in it
    // In a job's folder the next package must find none of this one's files.
    QFile::remove(PackagePath());
    QFile::remove(contentPath(m_name.TextFileName()));
    for (const TransferAttachment &a : m_written)
        QFile::remove(a.Caminho);
    for (const QString &entry : m_names)
        QFile::remove(contentPath(entry));
}

// Paths are joined, never made by calls that take a name starting with ":" for a resource.
QString TransferPackage::PackagePath() const
{
    return m_folder + u'/' + m_name.Name();
}

QString TransferPackage::contentPath(const QString &fileName) const
{
    return m_folder + u'/' + kContentFolder + u'/' + fileName;
}

QString TransferPackage::Refusal(const QString &content, const QStringList &attachmentNames)
{
    // The header's first field is the content's first four characters; the reader cuts the
    // header at the first line break, splits it at "|" and drops empty fields.
    const QString firstField = content.left(4);
    if (firstField.isEmpty() || firstField.contains(u'|') || firstField.contains(u'\r')
        || firstField.contains(u'\n'))
        return QStringLiteral("o texto do documento está vazio ou tem \"|\" ou uma quebra de "
                              "linha nos quatro primeiros caracteres, e nenhum destino o leria");
    QStringList seen;
    for (const QString &attachmentName : attachmentNames) {
        if (attachmentName.isEmpty())
            continue;
        if (!isPlainFileName(attachmentName) || !comesBackWhole(attachmentName)
            || seen.contains(attachmentName))
            return attachmentRefusal(attachmentName);
        seen.append(attachmentName);
    }
    return QString();
}

QString TransferPackage::Refusal(const OutgoingRow &row, const QString &content)
{
    // The site's programs keep the text enciphered with the network's key, as hexadecimal
    // digits: a plain text would be "deciphered" into bytes no receiver could read.
    if (!row.Conteudo.isEmpty() && !isCipherText(row.Conteudo))
        return QStringLiteral("o texto do documento (Conteudo) não está cifrado com a chave da "
                              "rede, como os programas do posto o guardam");
    const QString refusal = Refusal(content, {row.NomeFicheiro[0], row.NomeFicheiro[1]});
    if (!refusal.isEmpty() || row.Tipo == TransferTipo::Pedido)
        return refusal;
    const QString base = TransferFileName::Build(row.Emissor, row.Receptor, row.Tipo,
                                                 row.NumRegisto, row.Contribuinte)
                             .BaseName();
    for (const QString &attachmentName : row.NomeFicheiro) {
        if (namedLikePackage(attachmentName, base))
            return attachmentRefusal(attachmentName);
    }
    return QString();
}

OutgoingRow OutgoingRow::Read(ado::Recordset &row)
{
    const auto text = [&row](const char *column) {
        return ado::fieldText(row, QString::fromLatin1(column));
    };
    OutgoingRow r;
    r.NumRegisto = text("NumRegisto");
    r.Emissor = text("Emissor");
    r.Receptor = text("Receptor");
    r.Tipo = text("Tipo");
    r.Contribuinte = text("Contribuinte");
    r.Modulo = text("Modulo");
    r.Conteudo = text("Conteudo");
    if (r.Tipo == TransferTipo::Pedido)
        r.EnviadaNomeFicheiro = text("EnviadaNomeFicheiro");
    static const char *const columns[][2] = {{"NomeFicheiro1", "Anexo1"},
                                             {"NomeFicheiro2", "Anexo2"}};
    for (int i = 0; i < 2; ++i) {
        r.NomeFicheiro[i] = text(columns[i][0]);
        if (!r.NomeFicheiro[i].isEmpty())
            r.Anexo[i] = BlobBytes(row.Fields(QString::fromLatin1(columns[i][1])));
    }
    return r;
}

qint64 OutgoingRow::Bytes() const
{
    qint64 bytes = 0;
    for (const QString *t : {&NumRegisto, &Emissor, &Receptor, &Tipo, &Contribuinte, &Modulo,
                             &Conteudo, &EnviadaNomeFicheiro, &NomeFicheiro[0], &NomeFicheiro[1]})
        bytes += t->size() * qint64(sizeof(QChar));
    return bytes + Anexo[0].size() + Anexo[1].size();
}

OutgoingRow OutgoingRow::WithoutAttachments() const
{
    OutgoingRow r = *this;
    r.Anexo[0] = QByteArray();
    r.Anexo[1] = QByteArray();
    return r;
}

QString TransferPackage::OutgoingContent(const OutgoingRow &row, clsEncripta &cipher,
                                         const QString &networkKey)
{
    return cipher.Desencripta(kTextCipher, networkKey, row.Conteudo);
}

std::unique_ptr<TransferPackage>
TransferPackage::FromOutgoingRow(OutgoingRow row, const QString &content, clsEncripta &cipher,
                                 const QString &networkKey, const QString &folder)
{
    const TransferFileName name =
        TransferFileName::Build(row.Emissor, row.Receptor, row.Tipo, row.NumRegisto,
                                row.Contribuinte, row.EnviadaNomeFicheiro);
    auto package = std::make_unique<TransferPackage>(name.Name(), folder);

    // The text goes into the archive from memory: a file of it would only be read back.
    const QByteArray text = rt::toCp1252(cipher.Encripta(
        kTextCipher, networkKey, TransferHeader::Text(content, row.Contribuinte, row.Modulo)));

    for (int i = 0; i < 2; ++i) {
        const QString &fileName = row.NomeFicheiro[i];
        if (fileName.isEmpty())
            continue;
        const QString path = package->addAttachment(fileName);
        // Enciphered in memory, then written plainly. An attachment must never travel in the
        // clear. The row's copy goes as soon as the cipher has its own.
        std::vector<std::uint8_t> bytes;
        {
            const QByteArray blob = std::exchange(row.Anexo[i], QByteArray());
            bytes.reserve(std::size_t(blob.size()) + CipherFile::kEnvelopeRoom);
            bytes.assign(blob.cbegin(), blob.cend());
        }
        if (!cipher.EncryptBytes(kAttachmentCipher, networkKey, bytes))
            fail(rt::ErrDeviceIO,
                 QStringLiteral("Não foi possível cifrar o anexo %1").arg(fileName));
        if (!writePlainly(path, bytes))
            fail(rt::ErrDeviceIO, QStringLiteral("Não foi possível escrever %1").arg(path));
    }
    package->pack(text);
    return package;
}

QString TransferPackage::addAttachment(const QString &fileName)
{
    // The name comes from the row: it must stay a plain name in this package's folder and
    // must not take the place of the text file or of the other attachment, nor be named like
    // the package, which would make every receiver drop it.
    bool clash = namedLikePackage(fileName, m_name.BaseName());
    for (const TransferAttachment &a : m_written)
        clash = clash || a.Nome == fileName;
    if (!isPlainFileName(fileName) || !comesBackWhole(fileName) || clash)
        fail(rt::ErrBadFileName, QStringLiteral("Nome de anexo inválido: %1").arg(fileName));
    const QString path = contentPath(fileName);
    m_written.append({fileName, path});
    return path;
}

void TransferPackage::pack(const QByteArray &text) const
{
    QList<platform::ZipInput> inputs {{m_name.TextFileName(), {}, text, false}};
    // The attachments are enciphered already: compressing them again gains nothing and cost
    // about a third of the send time. Readers take either method.
    for (const TransferAttachment &a : m_written)
        inputs.append({a.Nome, a.Caminho, {}, true});
    QString why;
    if (!platform::ZipArchive::pack(PackagePath(), inputs, &why))
        fail(rt::ErrDeviceIO, why);
}

void TransferPackage::Unpack()
{
    // The folder is this package's or the job's own, and a failure's leftovers go with the
    // package or are replaced by the next one's: no staging folder is needed.
    const qint64 packed = QFileInfo(PackagePath()).size();
    const qint64 bound =
        std::min(platform::ZipArchive::kDefaultMaxTotalSize,
                 packed * TransferLimits::kUnpackedPerPackedByte + TransferLimits::kUnpackedSlack);
    const platform::UnzipResult result = platform::ZipArchive::extract(
        PackagePath(), m_folder + u'/' + kContentFolder, bound, false);
    // The extraction's own names, exactly as written: "notas.pdf " beside "notas.pdf", or
    // "a|b" beside "a" and "b", are files of their own.
    for (const QString &path : result.files)
        m_names.append(path.mid(path.lastIndexOf(u'/') + 1));
    if (!result.ok) {
        // The operator knows the package by its name, not by where this run downloaded it.
        QString why = result.error;
        why.replace(PackagePath(), m_name.Name());
        fail(result.damaged ? rt::ErrInvalidFileFormat : rt::ErrDeviceIO, why);
    }
    // An entry left out would be a document stored without one of its files.
    if (!result.skipped.isEmpty()) {
        for (const QString &entry : std::exchange(m_names, {}))
            QFile::remove(contentPath(entry));
        fail(rt::ErrInvalidFileFormat,
             QStringLiteral("O ficheiro %1 está danificado: %2")
                 .arg(m_name.Name(), result.skipped.join(QStringLiteral("; "))));
    }
}

QString TransferPackage::ReadText(clsEncripta &cipher, const QString &networkKey) const
{
    const QString path = contentPath(m_name.TextFileName());
    QFile file(path);
    // The archive was just unpacked here: a text file missing from it is missing from the package.
    if (!file.open(QIODevice::ReadOnly))
        fail(QFileInfo::exists(path) ? rt::ErrDeviceIO : rt::ErrInvalidFileFormat,
             QStringLiteral("File not found: %1").arg(m_name.TextFileName()));
    return cipher.Desencripta(kTextCipher, networkKey, rt::fromCp1252(file.readAll()));
}

QList<TransferAttachment> TransferPackage::Attachments() const
{
    QList<TransferAttachment> result;
    const QString base = m_name.BaseName();
    for (const QString &entry : m_names) {
        if (namedLikePackage(entry, base))
            continue;
        result.append({entry, contentPath(entry)});
        if (result.size() == kMaxAttachments)
            break;
    }
    return result;
}

QStringList TransferPackage::DroppedEntries() const
{
    QStringList dropped;
    const QString base = m_name.BaseName();
    qsizetype attachments = 0;
    for (const QString &entry : m_names) {
        if (namedLikePackage(entry, base)) {
            if (entry != m_name.TextFileName())
                dropped.append(entry);
        } else if (++attachments > kMaxAttachments) {
            dropped.append(entry);
        }
    }
    return dropped;
}

void TransferPackage::DecipherAttachments(clsEncripta &cipher, const QString &networkKey) const
{
    // In memory, and written back plainly: the file lives only until it is stored.
    for (const TransferAttachment &a : Attachments()) {
        std::vector<std::uint8_t> bytes;
        const QString why = QStringLiteral("Não foi possível decifrar o anexo %1").arg(a.Nome);
        if (!CipherFile::ReadWhole(QFile::encodeName(a.Caminho).toStdString(), bytes))
            fail(rt::ErrDeviceIO, why);
        // Bytes that do not decipher came so from the sender.
        if (!cipher.DecryptBytes(kAttachmentCipher, networkKey, bytes))
            fail(rt::ErrInvalidFileFormat, why);
        if (!writePlainly(a.Caminho, bytes))
            fail(rt::ErrDeviceIO, why);
    }
}

bool TransferPackage::IsDamage(const std::exception &e)
{
    const auto *error = dynamic_cast<const rt::Error *>(&e);
    return error && error->number() == rt::ErrInvalidFileFormat;
}

} // namespace dravik
