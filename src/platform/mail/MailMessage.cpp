#include "MailMessage.h"

#include "runtime/Services.h"
#include "runtime/Strings.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

namespace platform {

namespace {

// A header value never carries a line end: that would let a text add headers of its own.
QString oneLine(const QString &s)
{
    QString out = s;
    out.replace(u'\r', u' ').replace(u'\n', u' ');
    return out;
}

bool isPlainAscii(const QString &s)
{
    for (const QChar c : s) {
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    }
    return true;
}

// RFC 2047 encoded words of at most 39 bytes of UTF-8 each, cut between characters.
QByteArray encodedHeaderText(const QString &s)
{
    if (isPlainAscii(s))
        return s.toLatin1();
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        qsizetype n = 1;
        if (s.at(i).isHighSurrogate() && i + 1 < s.size())
            n = 2;
        const QByteArray piece = s.mid(i, n).toUtf8();
        if (chunk.size() + piece.size() > 39)
            flush();
        chunk += piece;
        i += n - 1;
    }
    flush();
    return out;
}

// One address of a From or To header: a display name the mail servers cannot read as it is
// goes in encoded words, and the address itself stays as written, so that it can be read.
QByteArray addressHeaderText(const QString &address)
{
    const qsizetype open = address.lastIndexOf(u'<');
    const qsizetype close = address.lastIndexOf(u'>');
    if (isPlainAscii(address))
        return address.toLatin1();
    if (open < 0 || close < open) {
        // An address alone is never encoded; a name alone is.
        return address.contains(u'@') ? address.toUtf8() : encodedHeaderText(address);
    }
    QString name = rt::trim(address.left(open));
    // A quoted name loses its quotes: an encoded word may not stand inside them.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) {
        QString unquoted;
        for (qsizetype i = 1; i + 1 < name.size(); ++i) {
            if (name.at(i) == u'\\' && i + 2 < name.size())
                ++i;
            unquoted += name.at(i);
        }
        name = unquoted;
    }
    const QByteArray angle = address.mid(open, close - open + 1).toUtf8();
    return name.isEmpty() ? angle : encodedHeaderText(name) + ' ' + angle;
}

QByteArray addressListHeaderText(const QStringList &addresses)
{
    QByteArray out;
    for (const QString &a : addresses) {
        if (!out.isEmpty())
            out += ", ";
        out += addressHeaderText(a);
    }
    return out;
}

// An attachment's name as a header parameter: quoted when it is plain ASCII, else in the
// RFC 2231 form, which carries any character.
QByteArray fileNameParameter(const QString &name)
{
    const QString plain = oneLine(name);
    if (isPlainAscii(plain) && !plain.contains(u'"') && !plain.contains(u'\\'))
        return "filename=\"" + plain.toLatin1() + '"';
    return "filename*=UTF-8''" + QUrl::toPercentEncoding(plain);
}

QByteArray rfc5322Date(const QDateTime &now)
{
    const QLocale c = QLocale::c();
    const int offset = now.offsetFromUtc() / 60;
    const int absolute = offset < 0 ? -offset : offset;
    return (c.toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss "))
            + (offset < 0 ? u'-' : u'+')
            + QStringLiteral("%1%2").arg(QString::number(absolute / 60).rightJustified(2, u'0'),
                                         QString::number(absolute % 60).rightJustified(2, u'0')))
        .toLatin1();
}

// Base64 in lines of 76 characters.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

QByteArray textPart(const QString &body)
{
    QByteArray m = "Content-Type: text/plain; charset=UTF-8\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\n";
    if (!rt::trim(body).isEmpty())
        m += base64Lines(body.toUtf8());
    return m;
}

} // namespace

void MailMessage::Clear()
{
    Recipients.clear();
    From.clear();
    Subject.clear();
    Body.clear();
    m_attachments.clear();
}

int MailMessage::AttachFile(const QString &path, QString *cause)
{
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) {
        data = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            m_attachments.append({QFileInfo(path).fileName(), data});
            return 0;
        }
    }
    if (cause)
        *cause = QStringLiteral("%1: %2").arg(path, file.errorString());
    return 1;
}

QByteArray MailMessage::Encode(const QDateTime &now, quint32 random1, quint32 random2) const
{
    const QString from = rt::trim(oneLine(From));
    const QString address = envelopeAddress(from);
    const qsizetype at = address.lastIndexOf(u'@');
    const QString domain =
        at >= 0 && at + 1 < address.size() ? address.mid(at + 1) : QStringLiteral("localhost");
    const QByteArray unique = QByteArray::number(random1, 16).rightJustified(8, '0')
        + QByteArray::number(random2, 16).rightJustified(8, '0');
    const QByteArray id = unique + '.' + QByteArray::number(now.toSecsSinceEpoch());

    QByteArray m;
    m += "Date: " + rfc5322Date(now) + "\r\n";
    m += "From: " + addressHeaderText(from) + "\r\n";
    m += "To: " + addressListHeaderText(splitRecipients(Recipients)) + "\r\n";
    const QString subject = rt::trim(oneLine(Subject));
    if (!subject.isEmpty())
        m += "Subject: " + encodedHeaderText(subject) + "\r\n";
    m += "Message-ID: <" + id + '@' + oneLine(domain).toUtf8() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    if (m_attachments.isEmpty())
        return m + textPart(Body);

    // Base64 lines never hold "=_", so no part can contain the boundary.
    const QByteArray boundary = "=_" + unique;
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n" + textPart(Body);
    for (const Attachment &a : m_attachments) {
        m += "--" + boundary + "\r\n";
        m += "Content-Type: application/octet-stream\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment; " + fileNameParameter(a.name) + "\r\n\r\n";
        m += base64Lines(a.data);
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

int MailMessage::SaveAs(const QString &path, QString *cause) const
{
    const quint32 random1 = rt::random().next32();
    const quint32 random2 = rt::random().next32();
    const QByteArray data = Encode(rt::clock().now(), random1, random2);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (file.write(data) == data.size() && file.flush()) {
            file.close();
            return 0;
        }
        const QString why = file.errorString();
        file.close();
        file.remove();
        if (cause)
            *cause = QStringLiteral("%1: %2").arg(path, why);
        return 1;
    }
    if (cause)
        *cause = QStringLiteral("%1: %2").arg(path, file.errorString());
    return 1;
}

QStringList MailMessage::splitRecipients(const QString &recipients)
{
    // A separator inside a quoted display name or inside the angle brackets belongs to the
    // address. A list whose quotes or brackets are left open is split at every separator, so
    // that no recipient after the open one is taken into it and lost.
    QList<qsizetype> cuts;
    bool quoted = false;
    bool inBrackets = false;
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        const QChar c = recipients.at(i);
        if (quoted) {
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'<') {
            inBrackets = true;
        } else if (c == u'>') {
            inBrackets = false;
        } else if ((c == u';' || c == u',') && !inBrackets) {
            cuts.append(i);
        }
    }
    if (quoted || inBrackets) {
        cuts.clear();
        for (qsizetype i = 0; i < recipients.size(); ++i) {
            if (recipients.at(i) == u';' || recipients.at(i) == u',')
                cuts.append(i);
        }
    }
    cuts.append(recipients.size());
    QStringList out;
    qsizetype start = 0;
    for (const qsizetype cut : cuts) {
        const QString address = rt::trim(oneLine(recipients.mid(start, cut - start)));
        if (!address.isEmpty())
            out.append(address);
        start = cut + 1;
    }
    return out;
}

QString MailMessage::envelopeAddress(const QString &address)
{
    const QString s = oneLine(address);
    const qsizetype open = s.lastIndexOf(u'<');
    const qsizetype close = s.lastIndexOf(u'>');
    if (open >= 0 && close > open)
        return rt::trim(s.mid(open + 1, close - open - 1));
    return rt::trim(s);
}

} // namespace platform
