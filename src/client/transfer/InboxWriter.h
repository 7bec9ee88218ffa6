#pragma once

#include "InsertReceivedFile.h"
#include "TransferHeader.h"
#include "TransferPackage.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>

namespace ciphers {
class clsEncripta;
} // namespace ciphers
namespace ado {
class Connection;
class Transaction;
} // namespace ado

namespace dravik {

class TransferFileName;

// A received package opened: its text, its header and the attachments a document keeps.
struct OpenedDocument
{
    QString refusal; // the header does not read, or names neither this code nor taxpayer
    QString refusalCause; // the refusal's cause, in Portuguese
    // The refusal is of a header that reads but names neither this code nor this taxpayer
    // number: what the site's own data may mend.
    bool refusedForAddress = false;
    QString text;
    TransferHeader header;
    QList<TransferAttachment> attachments;
    QStringList droppedEntries; // what the package held beyond what is stored
};

// The one writer of the inbox (FicheirosRecebe): the receive cycle's writes to the site
// database, and the send cycle's notices. Each received document is stored as one unit
// of work (a savepoint) inside the store group, a transaction on the job's connection holding
// the documents stored since it began, which commits as one. A file may be marked fetched on
// the server only once the commit that holds its document has returned: on SQL Server a
// deadlock or a lost connection ends the whole transaction, savepoints included, and only the
// commit tells.
class InboxWriter
{
public:
    InboxWriter();
    ~InboxWriter();
    InboxWriter(const InboxWriter &) = delete;
    InboxWriter &operator=(const InboxWriter &) = delete;

    // Takes in the document of the file name: a receipt applied, or the document stored (or
    // recognised as stored), then a reply's request marked; what fails is logged and leaves
    // nothing of the document. True when the file may be marked fetched once the group
    // commits.
    bool store(ado::Connection &conn, const OpenedDocument &document, const QString &name,
               const QString &contribuinte, ciphers::clsEncripta &cipher,
               const QString &networkKey);
    // Why the last store failed, as its failure mail says it (CycleText::CauseOf).
    QString failureCause() const { return m_failureCause; }

    // Stores a document of this site's own (the notice of a package too large to send) as one
    // unit of work: committed at once, or with the group when one is open. What fails is
    // logged with its cause; True when it is stored.
    bool storeNotice(ado::Connection &conn, const ReceivedDocument &notice);

    // Whether the group is large or old enough to be committed now.
    bool groupDue() const;

    // What a commit of the group came to: the files of its documents, whether an update notice
    // is among them, and the failure when the group could not be committed (nothing of it is
    // then stored, and none of its files may be marked).
    struct Committed
    {
        QStringList names;
        bool updateNotice = false;
        std::exception_ptr failure;
    };
    // Commits the group, when there is one, and starts none.
    Committed commit();

private:
    // What the inbox holds under a transfer file's name: nothing, the same document (its text,
    // its attachments' names and bytes), or only other documents.
    enum class StoredAs { Nothing, SameDocument, OtherDocument };
    static StoredAs storedAs(ado::Connection &conn, const QString &name, const QString &body,
                             const QList<TransferAttachment> &attachments,
                             ciphers::clsEncripta &cipher, const QString &networkKey);
    // The document's writes; an error leaves the caller to undo them.
    bool write(ado::Connection &conn, const OpenedDocument &document, const QString &name,
               const QString &contribuinte, ciphers::clsEncripta &cipher, const QString &networkKey,
               bool *updateNotice);
    // A receipt: the delivery date and time of the document it names, when this site sent it.
    static void applyReceipt(ado::Connection &conn, const TransferFileName &fileName,
                             const QString &text);
    // Any other document: stored now, stored before (or held back by a conflict, which is
    // said), or not stored (which is said with its cause).
    enum class Stored { Now, Before, Failed };
    Stored storeDocument(ado::Connection &conn, const OpenedDocument &document,
                         const TransferFileName &fileName, const QString &contribuinte,
                         ciphers::clsEncripta &cipher, const QString &networkKey);
    // A reply: the request it answers is polled no more.
    static void markRequestAnswered(ado::Connection &conn, const TransferFileName &fileName);

    std::unique_ptr<ado::Transaction> m_group;
    QStringList m_names;
    bool m_updateNotice = false;
    QElapsedTimer m_firstStored;
    QString m_failureCause;
};

} // namespace dravik
