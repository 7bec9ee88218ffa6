/*
 * Checks MailMessage by itself: how a recipient list is split, how headers are encoded from a
 * fixed date and two fixed numbers, how attachments are added, and how the message file is
 * written. Encode takes the date and two numbers as arguments, which makes the Date and Message-ID
 * headers exact. SaveAs instead takes them from the clock and random source installed through the
 * runtime. Most results are parsed back with the SmtpSink parser, so what is checked is what a
 * receiving server would read.
 */
#include "platform/mail/MailMessage.h"
#include "support/TestDoubles.h"
#include "support/smtpsink/SmtpSink.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using platform::MailMessage;
using testing_support::SmtpSink;

namespace {

// Fixed send time with a +01:00 offset, giving 08:05 UTC.
const QDateTime lisbonSummer(QDate(2026, 7, 1), QTime(9, 5, 0), QTimeZone(3600));

// Separators inside a quoted display name or inside angle brackets belong to the address; a
// list whose quotes or brackets stay open is split at every separator, so that no recipient
// after the open one is lost inside it.
TEST(MailMessageRecipients, SplitAtSemicolonsAndCommasOutsideQuotesAndBrackets)
{
    const struct
    {
        QString list;
        QStringList recipients;
    } cases[] = {
        {"a@x.pt", {"a@x.pt"}},
        {" a@x.pt ;b@y.pt,, c@z.pt ; ", {"a@x.pt", "b@y.pt", "c@z.pt"}},
        {" ;,", {}},
        {"", {}},
        {"\"Sede, Lisboa\" <sede@x.pt>", {"\"Sede, Lisboa\" <sede@x.pt>"}},
        {"\"Sede; Lisboa\" <sede@x.pt>,porto@x.pt", {"\"Sede; Lisboa\" <sede@x.pt>", "porto@x.pt"}},
        {"\"Sede \\\"Centro, Baixa\\\"\" <sede@x.pt>; b@x.pt",
         {"\"Sede \\\"Centro, Baixa\\\"\" <sede@x.pt>", "b@x.pt"}},
        {"<a@x.pt>;<b@x.pt>", {"<a@x.pt>", "<b@x.pt>"}},
        {"Sede <\"sede,lisboa\"@x.pt>; Porto <porto@x.pt>",
         {"Sede <\"sede,lisboa\"@x.pt>", "Porto <porto@x.pt>"}},
        {"Sede <sede@x.pt>,, ;Porto <porto@x.pt>;", {"Sede <sede@x.pt>", "Porto <porto@x.pt>"}},
        {"\"Sede, Lisboa <sede@x.pt>; b@x.pt", {"\"Sede", "Lisboa <sede@x.pt>", "b@x.pt"}},
        {"Sede <sede@x.pt; b@x.pt", {"Sede <sede@x.pt", "b@x.pt"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MailMessage::splitRecipients(c.list), c.recipients) << c.list.toStdString();
    // The envelope address is the part inside the angle brackets, without the name or the spaces
    // around it.
    EXPECT_EQ(MailMessage::envelopeAddress(QStringLiteral(" Loja <dravik@loja.pt> ")),
              "dravik@loja.pt");
}

TEST(MailMessageEncoding, HeadersStayOneLineAndTextsAreEncoded)
{
    MailMessage mail;
    mail.From = QStringLiteral("dravik@loja.pt");
    // A line break inside a field must not start a new header line; otherwise the text after it
    // would be read as a Bcc header.
    mail.Recipients = QStringLiteral("a@x.pt\r\nBcc: intruso@x.pt");
    mail.Subject = QStringLiteral("Falha\r\nBcc: intruso@x.pt");
    mail.Body = QStringLiteral("corpo");
    const QByteArray raw = mail.Encode(lisbonSummer, 1, 2);
    EXPECT_FALSE(raw.contains("\nBcc"));
    EXPECT_TRUE(raw.contains("Date: Wed, 01 Jul 2026 09:05:00 +0100\r\n"));
    // Message-ID is the two numbers as 8 hex digits each, the seconds since 1970 in UTC
    // (1782893100 for 08:05 UTC on that day), and the sender's domain.
    EXPECT_TRUE(raw.contains("Message-ID: <0000000100000002.1782893100@loja.pt>\r\n"));

    mail.Subject = QStringLiteral("  ");
    mail.Body = QStringLiteral("   ");
    const auto empty = SmtpSink::parse(mail.Encode(lisbonSummer, 1, 2));
    // A blank subject leaves the Subject header out, and a blank body encodes as empty.
    EXPECT_FALSE(empty.headers.contains("subject"));
    EXPECT_EQ(empty.body, "");

    mail.Subject = QStringLiteral("Comunicação restabelecida às 09:05 — ") + QString(40, u'é');
    const auto accented = SmtpSink::parse(mail.Encode(lisbonSummer, 1, 2));
    EXPECT_EQ(accented.subject, mail.Subject);
    // The long accented subject must be folded so that no encoded line goes past 78 characters.
    for (const QByteArray &line : mail.Encode(lisbonSummer, 1, 2).split('\n'))
        EXPECT_LE(line.size(), 78);
}

// Only a display name is encoded: the address stays outside the encoded words, where a mail
// server can read it.
TEST(MailMessageEncoding, OnlyTheDisplayNameOfAnAddressIsEncoded)
{
    MailMessage mail;
    mail.From = QStringLiteral("Estação <a@b.pt>");
    mail.Recipients =
        QStringLiteral("Sede Operações <um@sede.pt>; dois@sede.pt; "
                       "\"Conceição \\\"Zé\\\"\" <tres@sede.pt>; Loja <quatro@sede.pt>");
    const auto parsed = SmtpSink::parse(mail.Encode(lisbonSummer, 1, 2));
    const QString from = parsed.headers.value("from");
    const QString to = parsed.headers.value("to");
    const QRegularExpression encodedThenAddress(
        QStringLiteral(R"(^(=\?UTF-8\?B\?[A-Za-z0-9+/=]*\?=\s*)+<a@b\.pt>$)"));
    EXPECT_TRUE(encodedThenAddress.match(from).hasMatch()) << from.toStdString();
    EXPECT_EQ(SmtpSink::decodeHeader(from), "Estação <a@b.pt>");
    // Bare addresses stay plain and only display names are encoded; the quoted name with escaped
    // quotes decodes without its backslashes.
    EXPECT_TRUE(to.contains(QStringLiteral("?= <um@sede.pt>, dois@sede.pt, =?UTF-8?B?")))
        << to.toStdString();
    EXPECT_TRUE(to.endsWith(QStringLiteral("?= <tres@sede.pt>, Loja <quatro@sede.pt>")))
        << to.toStdString();
    EXPECT_EQ(SmtpSink::decodeHeader(to),
              "Sede Operações <um@sede.pt>, dois@sede.pt, "
              "Conceição \"Zé\" <tres@sede.pt>, Loja <quatro@sede.pt>");
    // The Message-ID domain comes from the address inside the From name, here b.pt.
    EXPECT_TRUE(parsed.raw.contains("\r\nMessage-ID: <0000000100000002.1782893100@b.pt>\r\n"));
}

TEST(MailMessageAttachments, GoAfterTheTextUnderTheirOwnNames)
{
    QTemporaryDir dir;
    // 12 bytes repeated 100 times hold NULs and a "." line that would end the SMTP data if sent
    // raw.
    const QByteArray binary = QByteArray("\0\1\2\r\n.\r\nfim", 12).repeated(100);
    const QList<std::pair<QString, QByteArray>> files {
        {"relatorio.txt", "linha 1\r\nlinha 2\r\n"},
        {"ação \"final\".bin", binary},
        {"vazio.dat", {}},
    };
    MailMessage mail;
    mail.From = QStringLiteral("dravik@loja.pt");
    mail.Recipients = QStringLiteral("um@sede.pt");
    mail.Body = QStringLiteral("Segue em anexo.");
    for (const auto &[name, data] : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        QString cause;
        // AttachFile returns 0 on success and fills the cause otherwise.
        EXPECT_EQ(mail.AttachFile(f.fileName(), &cause), 0) << cause.toStdString();
    }
    EXPECT_EQ(mail.attachmentCount(), 3);

    const auto parsed = SmtpSink::parse(mail.Encode(lisbonSummer, 7, 8));
    EXPECT_TRUE(parsed.headers.value("content-type").startsWith("multipart/mixed"));
    EXPECT_EQ(parsed.body, "Segue em anexo.");
    EXPECT_EQ(parsed.attachments, files);

    QString cause;
    // A failed attach names the file in its cause and leaves the attachments as they were.
    EXPECT_NE(mail.AttachFile(dir.filePath("nao-existe.txt"), &cause), 0);
    EXPECT_TRUE(cause.contains("nao-existe.txt")) << cause.toStdString();
    EXPECT_EQ(mail.attachmentCount(), 3);
    // Clear empties both the attachments and the body.
    mail.Clear();
    EXPECT_EQ(mail.attachmentCount(), 0);
    EXPECT_TRUE(mail.Body.isEmpty());
}

TEST(MailMessageFile, IsWrittenNewAndPrivate)
{
    // The installed clock and random values let SaveAs be compared byte for byte with Encode given
    // the same time and numbers.
    testing_support::FixedClock clock {lisbonSummer};
    testing_support::SequenceRandom random {{0xdeadbeef, 0x1234}};
    const rt::ScopedClock scopedClock(&clock);
    const rt::ScopedRandom scopedRandom(&random);
    QTemporaryDir dir;
    MailMessage mail;
    mail.From = QStringLiteral("dravik@loja.pt");
    mail.Recipients = QStringLiteral("um@sede.pt");
    mail.Body = QStringLiteral("corpo");
    const QString path = dir.filePath("msg00000.mim");

    QString cause;
    ASSERT_EQ(mail.SaveAs(path, &cause), 0) << cause.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), mail.Encode(lisbonSummer, 0xdeadbeef, 0x1234));
    // The file is created unreadable to group and others.
    EXPECT_EQ(written.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    // An existing file is never overwritten; a folder that is not there is said.
    EXPECT_NE(mail.SaveAs(path, &cause), 0);
    // The cause of a missing folder names that folder.
    EXPECT_NE(mail.SaveAs(dir.filePath("falta/msg00000.mim"), &cause), 0);
    EXPECT_TRUE(cause.contains("falta")) << cause.toStdString();
}

} // namespace
