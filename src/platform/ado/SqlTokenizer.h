#pragma once

#include <QList>
#include <QString>

namespace ado {

// Splits a statement text into tokens so that rewrites never touch string literals,
// quoted names or comments. Joining every token's text gives the statement back.
class SqlTokenizer
{
public:
    enum class Kind {
        Space, // blanks, line ends and comments
        Word, // names and keywords, also @var and @@name
        Quoted, // [name] or "name"
        String, // 'text' or N'text'
        Number,
        Symbol // one punctuation character, or a two-character operator
    };
    struct Token
    {
        Kind kind;
        QString text;
        // False for a literal, quoted name or block comment that the text ends inside.
        bool closed = true;

        bool is(const char *word) const; // a word or symbol, case ignored
        // The name a word or quoted name stands for ([dbo] -> dbo).
        QString name() const;
        // The text of a string literal, quotes undoubled.
        QString stringValue() const;
    };

    // Where the token that starts at `at` ends, without copying it: for scans of texts of any
    // size. Block comments nest, as the server reads them.
    struct Span
    {
        Kind kind;
        qsizetype end;
        bool closed;
    };
    static Span scan(QStringView sql, qsizetype at);
    static QList<Token> tokenize(const QString &sql);
    static QString join(const QList<Token> &tokens);
    // The tokens without blanks and comments.
    static QList<Token> significant(const QList<Token> &tokens);
    // The statements of a text, split at top-level ";" (empty ones dropped).
    static QList<QList<Token>> statements(const QList<Token> &tokens);
    // The table of a plain single-table "select … from T …", or empty.
    static QString selectSourceTable(const QString &sql);
    static QString quoteString(const QString &text); // 'text' with quotes doubled
    // A plain name: an ASCII letter or "_", then ASCII letters, digits, "_" and the
    // characters of alsoAfterFirst; 128 at most.
    static bool isIdentifier(QStringView name, QStringView alsoAfterFirst = {});
};

} // namespace ado
