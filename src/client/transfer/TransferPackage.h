#pragma once

#include "ciphers/CipherCode.h"
#include "client/core/PackageFolders.h"
#include "client/core/TransferFileName.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <exception>
#include <memory>

namespace ciphers {
class clsEncripta;
} // namespace ciphers
namespace ado {
class Recordset;
}

namespace dravik {

// An outbox row as its package needs it, taken out of the record set it was read with: whoever
// builds the package owns the attachments' bytes, and lets each go once it is enciphered, so an
// attachment is held in memory at most twice, and that only while it is copied.
struct OutgoingRow
{
    QString NumRegisto;
    QString Emissor;
    QString Receptor;
    QString Tipo;
    QString Contribuinte;
    QString Modulo;
    QString Conteudo;
    QString EnviadaNomeFicheiro; // read for a request only: its name from an earlier try
    // Columns NomeFicheiro1/Anexo1 and NomeFicheiro2/Anexo2; an empty name is no attachment.
    QString NomeFicheiro[2];
    QByteArray Anexo[2];

    static OutgoingRow Read(ado::Recordset &row);
    // What it holds in memory: its text and its attachments, above all.
    qint64 Bytes() const;
    // The same row without its attachments' bytes.
    OutgoingRow WithoutAttachments() const;
};

// One attachment of a package: its name inside the archive and its file.
struct TransferAttachment
{
    QString Nome;
    QString Caminho;
};

// A transfer file and its contents in a private temporary folder, so two sites never share
// files: the package's own, or one lent by PackageFolders, where packages follow one another and
// each removes its files when it goes. The package file lies at PackagePath(); the text file and
// the attachments in a sub-folder beside it. Failures raise rt::Error with a number and a
// description for the cycle's log.
class TransferPackage
{
public:
    // The cipher code of the text file, also that of the texts the inbox keeps (Blowfish).
    static constexpr ciphers::CipherCode kTextCipher = ciphers::CipherCode::Blowfish;

    // name must be a plain file name (it may come from the server's listing). folder: one
    // lent by PackageFolders, where the package removes its files when it goes; empty: a
    // private folder of the package's own.
    explicit TransferPackage(const QString &name, const QString &folder = QString());
    ~TransferPackage();
    TransferPackage(const TransferPackage &) = delete;
    TransferPackage &operator=(const TransferPackage &) = delete;

    // The outgoing row's content (column Conteudo), deciphered with code 0.
    static QString OutgoingContent(const OutgoingRow &row, ciphers::clsEncripta &cipher,
                                   const QString &networkKey);

    // Writer: the package of the outgoing row, whose deciphered content is conteudo: the header and
    // the content enciphered with code 0 as the text file, then the attachments whose name columns
    // are set, each enciphered in place with code 2, zipped in that order. Any failure abandons the
    // package.
    static std::unique_ptr<TransferPackage> FromOutgoingRow(OutgoingRow row, const QString &content,
                                                            ciphers::clsEncripta &cipher,
                                                            const QString &networkKey,
                                                            const QString &folder = QString());

    // Why no receiver could take the package of an outgoing row with this deciphered content
    // and these attachment names (empty names are absent attachments): a header that would not
    // read back, or an attachment that would not come back under its name. Empty when the
    // package can travel.
    static QString Refusal(const QString &content, const QStringList &attachmentNames);
    // The same for the row itself, which also refuses an attachment named like the row's
    // package (its base name and another extension), which every receiver drops. A request's
    // name takes random digits as its package is built: the build refuses such a name then.
    static QString Refusal(const OutgoingRow &row, const QString &content);

    // Keeps the job's folder the package was made in for as long as the package lives.
    void HoldFolder(PackageFolders::Lease folder) { m_lease = std::move(folder); }

    const TransferFileName &Name() const { return m_name; }
    // Where the package file lies: the writer's archive, and where the reader downloads to.
    QString PackagePath() const;

    // Reader: extracts the package file under the entries' own names. A damaged archive, one
    // that unpacks to more than a sender's package can, or one with an entry that cannot be
    // extracted under its name (refused or repeated), raises an error: no document is stored
    // without one of its files.
    void Unpack();
    // Whether an error raised by the reader lies in the package itself (ErrInvalidFileFormat:
    // the same file fails the same way at every cycle) rather than in this machine's disk.
    static bool IsDamage(const std::exception &e);
    // The text file's content, deciphered with code 0.
    QString ReadText(ciphers::clsEncripta &cipher, const QString &networkKey) const;
    // The first two extracted entries, in archive order, that are not named like the package.
    QList<TransferAttachment> Attachments() const;
    // The extracted entries no document keeps, in archive order: those past the first two
    // attachments, and those named like the package other than its text file. Opening a
    // package logs nothing: whoever stores the document says what was left out.
    QStringList DroppedEntries() const;
    // Deciphers the attachments in place with code 2; raises an error when one fails.
    void DecipherAttachments(ciphers::clsEncripta &cipher, const QString &networkKey) const;

private:
    QString contentPath(const QString &fileName) const;
    QString addAttachment(const QString &fileName);
    void pack(const QByteArray &text) const;

    TransferFileName m_name;
    std::unique_ptr<QTemporaryDir> m_ownDir; // without a job's folder
    QString m_folder;
    QList<TransferAttachment> m_written;
    QStringList m_names; // of the extracted files, exactly
    PackageFolders::Lease m_lease; // free again once the files above are gone
};

} // namespace dravik
