#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace rastel {

// Hides the update account's password in the texts a server or the FTP library hands back, in
// every form they may echo it: in any letter case, and with any of its characters
// percent-encoded (UTF-8 or Latin-1 bytes, hex digits in either case, the "%" itself encoded
// again, "+" for a blank). The texts may be of any length (a server's reply, a log text of
// megabytes): they are scanned once, with no pattern engine that could give up on them.
class PasswordMask
{
public:
    explicit PasswordMask(const QString &password);

    // The text with each form of the password replaced by "***".
    QString apply(QString text) const;

private:
    // Where a form of the password that starts at from ends; -1 when none starts there.
    qsizetype matchAt(const QString &text, qsizetype from) const;

    // For each character of the password (a code point), the texts it may be written as.
    QList<QStringList> m_forms;
    // The first characters, case-folded, that the first character's forms start with.
    QString m_firstCharacters;
};

} // namespace rastel
