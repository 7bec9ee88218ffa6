#include "SqlQuote.h"

#include "platform/ado/SqlTokenizer.h"

#include <QRegularExpression>

QString SqlQuote::name(const QString &name)
{
    // The server's regular identifiers, limited to ASCII: "#", "@" and "$" may follow the
    // first letter (as in the names of constraints on temporary tables).
    static const QRegularExpression regular(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_#@$]{0,127}")));
    return regular.match(name).hasMatch() ? name : bracketed(name);
}

QString SqlQuote::bracketed(const QString &name)
{
    QString inner = name;
    inner.replace(QLatin1String("]"), QLatin1String("]]"));
    return QLatin1Char('[') + inner + QLatin1Char(']');
}

QString SqlQuote::text(const QString &value)
{
    return QLatin1Char('N') + ado::SqlTokenizer::quoteString(value);
}

QString SqlQuote::masked(QString text, const QStringList &secrets)
{
    static const QString kMask = QStringLiteral("****");
    for (const QString &secret : secrets) {
        if (secret.isEmpty())
            continue;
        QString quoted = secret;
        quoted.replace(QLatin1String("'"), QLatin1String("''"));
        // The quoted form first: it may contain the plain one.
        text.replace(quoted, kMask);
        text.replace(secret, kMask);
    }
    return text;
}
