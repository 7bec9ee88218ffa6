#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

// One mail as it is put together before it goes out: its texts and attachments, encoded
// to the form it takes on the wire (CR LF line ends), and written to a message file.
class MailMessage
{
public:
    // Addresses separated by ";" or "," (see splitRecipients).
    QString Recipients;
    QString From;
    // Left out when blank.
    QString Subject;
    // A body of blanks only is left out.
    QString Body;

    // Forgets the texts and the attachments.
    void Clear();

    // Reads the file in as an attachment under its own name. 0 is success; otherwise
    // *cause (when given) says why.
    int AttachFile(const QString &path, QString *cause = nullptr);
    qsizetype attachmentCount() const { return m_attachments.size(); }

    // The message: Date and Message-ID from the moment and random values given, a UTF-8
    // text body in base64, and the attachments in base64 after it (multipart) when there
    // are any.
    QByteArray Encode(const QDateTime &now, quint32 random1, quint32 random2) const;

    // Encodes the message with the program's clock and random source and writes it to a new
    // file (readable by its owner only) that must not exist yet. 0 is success; otherwise
    // *cause (when given) says why.
    int SaveAs(const QString &path, QString *cause = nullptr) const;

    // Recipients split at ";" and "," outside double quotes and angle brackets ("Sede, Lisboa"
    // <sede@x.pt> is one), trimmed, empty ones dropped.
    static QStringList splitRecipients(const QString &recipients);
    // The address itself of "Name <address>", or the text trimmed.
    static QString envelopeAddress(const QString &address);

private:
    struct Attachment
    {
        QString name;
        QByteArray data;
    };
    QList<Attachment> m_attachments;
};

} // namespace platform
