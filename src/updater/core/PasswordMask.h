#pragma once

#include <QRegularExpression>
#include <QString>

namespace rastel {

// Hides the update account's password in the texts a server or the FTP library hands back, in
// every form they may echo it: in any letter case, and with any of its characters
// percent-encoded (UTF-8 or Latin-1 bytes, hex digits in either case, the "%" itself encoded
// again, "+" for a blank).
class PasswordMask
{
public:
    explicit PasswordMask(const QString &password);

    // The text with each form of the password replaced by "***".
    QString apply(QString text) const;

private:
    QRegularExpression m_forms;
};

} // namespace rastel
