#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace database {

// How names and texts go into the administration statements, for which the server's
// system procedures take no bound values: a plain identifier stands as it is and any
// other name is bracket-quoted with "]" doubled; a text value is an N'…' literal with its
// quotes doubled, so that non-ASCII letters survive and nothing can end it early.
class SqlQuote
{
public:
    static QString name(const QString &name);
    // A database's name: its surrounding blanks go first, since a bracket would keep them.
    static QString database(const QString &name);
    static QString bracketed(const QString &name); // always [name], "]" doubled
    static QString text(const QString &value);
    // The text with each secret (as typed and as quoted into a statement) replaced by
    // "****": for error texts that echo a statement.
    static QString masked(QString text, const QStringList &secrets);

    // The parts of a dotted object name (database, owner, object), unquoted. A part may
    // come bracketed ("dbo.[Minha Tabela]", "]]" standing for "]"). Nothing when the text
    // is no such name: empty, an empty part, more than maxParts parts, a part over 128
    // characters or holding a control character, a bracket left open or followed by
    // anything but a dot.
    static std::optional<QStringList> objectParts(const QString &name, int maxParts = 3);
    // A name of one part (a column, an index): the text itself, dots included, or the
    // name inside it when the whole text is bracketed. Nothing when it cannot be quoted.
    static std::optional<QString> singlePart(const QString &name);
    // Parts joined by dots, each as name() writes it.
    static QString dotted(const QStringList &parts);
};

} // namespace database
