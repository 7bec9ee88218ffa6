#include "PasswordMask.h"

#include <QStringList>

namespace rastel {

namespace {

// "%" as an encoding starts, also encoded once more ("%2540" for "@").
const QString kPercent = QStringLiteral("(?:%|%25)");

QString encoded(const QByteArray &bytes)
{
    QString form;
    for (const char byte : bytes)
        form += kPercent + QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
    return form;
}

// The forms one character (a code point, as text) may take.
QString characterForms(const QString &character)
{
    QStringList forms = {QRegularExpression::escape(character)};
    for (const QString &variant : {character, character.toLower(), character.toUpper()}) {
        forms.append(encoded(variant.toUtf8()));
        if (variant.size() == 1 && variant.at(0).unicode() < 256)
            forms.append(encoded(QByteArray(1, char(variant.at(0).unicode()))));
    }
    if (character == QLatin1String(" "))
        forms.append(QStringLiteral("\\+"));
    forms.removeDuplicates();
    return QStringLiteral("(?:") + forms.join(u'|') + u')';
}

} // namespace

PasswordMask::PasswordMask(const QString &password)
{
    if (password.isEmpty())
        return;
    QString pattern;
    for (qsizetype i = 0; i < password.size(); ++i) {
        const qsizetype length =
            password.at(i).isHighSurrogate() && i + 1 < password.size() ? 2 : 1;
        pattern += characterForms(password.mid(i, length));
        i += length - 1;
    }
    // Hex digits and letters alike in either case.
    m_forms = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

QString PasswordMask::apply(QString text) const
{
    if (m_forms.pattern().isEmpty())
        return text;
    return text.replace(m_forms, QStringLiteral("***"));
}

} // namespace rastel
