#pragma once

#include <QString>
#include <QStringList>

// How names and texts go into the administration statements, for which the server's
// system procedures take no bound values: a plain identifier stands as it is and any
// other name is bracket-quoted with "]" doubled; a text value is an N'…' literal with its
// quotes doubled, so that non-ASCII letters survive and nothing can end it early.
class SqlQuote
{
public:
    static QString name(const QString &name);
    static QString bracketed(const QString &name); // always [name], "]" doubled
    static QString text(const QString &value);
    // The text with each secret (as typed and as quoted into a statement) replaced by
    // "****": for error texts that echo a statement.
    static QString masked(QString text, const QStringList &secrets);
};
