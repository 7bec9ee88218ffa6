/*
 * Turns statement text into typed tokens by calling scan again and again; scan reports where the
 * token at a position ends and whether its quote or comment closed. tokenize copies each span into
 * a token, and the other helpers work on those lists: significant drops blanks and comments,
 * statements cuts a batch into parts, and selectSourceTable finds a lone source table. All
 * functions are static and share no state.
 */
#include "SqlTokenizer.h"

#include <algorithm>

namespace ado {

namespace {

// Because @ and # may start a word, @var, @@rowcount and #temp each scan as one Word; digits and $
// may only follow the first character.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#');
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@')
        || c == QLatin1Char('#') || c == QLatin1Char('$');
}

// Index just past a run that ends with `close`, where a doubled `close` stays inside;
// -1 when the text ends first.
qsizetype endOfQuoted(QStringView s, qsizetype from, QChar close)
{
    qsizetype i = from;
    while (i < s.size()) {
        if (s.at(i) == close) {
            // A doubled closer is an escape: in 'it''s' the scan steps over the '' and stops after
            // the final quote.
            if (i + 1 < s.size() && s.at(i + 1) == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return -1;
}

// Index just past the block comment that opens at `from`, inner ones included; -1 when the
// text ends first.
qsizetype endOfBlockComment(QStringView s, qsizetype from)
{
    int depth = 0;
    qsizetype i = from;
    while (i + 1 < s.size()) {
        if (s.at(i) == u'/' && s.at(i + 1) == u'*') {
            ++depth;
            i += 2;
        } else if (s.at(i) == u'*' && s.at(i + 1) == u'/') {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return -1;
}

} // namespace

bool SqlTokenizer::Token::is(const char *word) const
{
    // Only Word and Symbol tokens match, so the quoted [select] or the literal 'select' never
    // reads as the keyword.
    return (kind == Kind::Word || kind == Kind::Symbol)
        && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

QString SqlTokenizer::Token::name() const
{
    if (kind == Kind::Quoted) {
        const QChar close = text.at(0) == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
        // An unclosed token has no closer at its end, so only the opener is dropped: [abc gives
        // abc.
        QString inner = text.mid(1, text.endsWith(close) ? text.size() - 2 : text.size() - 1);
        return inner.replace(QString(2, close), QString(close));
    }
    return text;
}

QString SqlTokenizer::Token::stringValue() const
{
    // The first quote is found, so N'ab' starts after N'; length 5-2-1 gives ab. Without a closing
    // quote, length -1 keeps the rest.
    const qsizetype start = text.indexOf(QLatin1Char('\'')) + 1;
    QString inner = text.mid(
        start,
        text.endsWith(QLatin1Char('\'')) && text.size() > start ? text.size() - start - 1 : -1);
    return inner.replace(QLatin1String("''"), QLatin1String("'"));
}

SqlTokenizer::Span SqlTokenizer::scan(QStringView s, qsizetype i)
{
    const QChar c = s.at(i);
    const QChar next = i + 1 < s.size() ? s.at(i + 1) : QChar();
    // A run that the text ends inside reaches its end.
    const auto until = [&s](qsizetype end, Kind kind) {
        return end < 0 ? Span {kind, s.size(), false} : Span {kind, end, true};
    };
    if (c.isSpace()) {
        qsizetype end = i + 1;
        while (end < s.size() && s.at(end).isSpace())
            ++end;
        return {Kind::Space, end, true};
    }
    if (c == u'-' && next == u'-') {
        // The comment ends before the newline, which starts the next Space token; with no newline
        // it runs to the end and still counts as closed.
        const qsizetype end = s.indexOf(u'\n', i);
        return {Kind::Space, end < 0 ? s.size() : end, true};
    }
    if (c == u'/' && next == u'*')
        return until(endOfBlockComment(s, i), Kind::Space);
    if (c == u'\'')
        return until(endOfQuoted(s, i + 1, u'\''), Kind::String);
    // Checked before the word rule, or N would scan as a one-letter Word followed by a separate
    // literal.
    if ((c == u'N' || c == u'n') && next == u'\'')
        return until(endOfQuoted(s, i + 2, u'\''), Kind::String);
    if (c == u'[')
        return until(endOfQuoted(s, i + 1, u']'), Kind::Quoted);
    if (c == u'"')
        return until(endOfQuoted(s, i + 1, u'"'), Kind::Quoted);
    qsizetype end = i + 1;
    // Letters and dots that follow are taken without checking their form, so 1e5, 0x1F and 1.2.3
    // are each one Number.
    if (c.isDigit() || (c == u'.' && next.isDigit())) {
        while (end < s.size() && (s.at(end).isLetterOrNumber() || s.at(end) == u'.'))
            ++end;
        return {Kind::Number, end, true};
    }
    if (isWordStart(c)) {
        while (end < s.size() && isWordChar(s.at(end)))
            ++end;
        return {Kind::Word, end, true};
    }
    static const QLatin1String pairs[] = {QLatin1String("<>"), QLatin1String("<="),
                                          QLatin1String(">="), QLatin1String("!="),
                                          QLatin1String("||")};
    for (const auto &p : pairs) {
        if (s.mid(i, 2) == p)
            end = i + 2;
    }
    return {Kind::Symbol, end, true};
}

QList<SqlTokenizer::Token> SqlTokenizer::tokenize(const QString &s)
{
    QList<Token> out;
    qsizetype i = 0;
    while (i < s.size()) {
        // Every span ends past i, so the loop always advances.
        const Span span = scan(s, i);
        out.append({span.kind, s.mid(i, span.end - i), span.closed});
        i = span.end;
    }
    return out;
}

QString SqlTokenizer::join(const QList<Token> &tokens)
{
    QString s;
    for (const auto &t : tokens)
        s += t.text;
    return s;
}

QList<SqlTokenizer::Token> SqlTokenizer::significant(const QList<Token> &tokens)
{
    QList<Token> out;
    for (const auto &t : tokens) {
        if (t.kind != Kind::Space)
            out.append(t);
    }
    return out;
}

QList<QList<SqlTokenizer::Token>> SqlTokenizer::statements(const QList<Token> &tokens)
{
    QList<QList<Token>> out;
    QList<Token> current;
    // Parentheses are counted so that a ; or select inside a subquery stays in its statement; a
    // stray ) makes depth negative, which still counts as top level.
    int depth = 0;
    auto flush = [&] {
        if (!significant(current).isEmpty())
            out.append(current);
        current.clear();
    };
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.is("("))
            ++depth;
        else if (t.is(")"))
            --depth;
        if (t.is(";") && depth <= 0) {
            flush();
            continue;
        }
        // A batch may follow a statement with "Select @@RowCount …" without a ";".
        if (t.is("select") && depth <= 0) {
            qsizetype n = i + 1;
            while (n < tokens.size() && tokens[n].kind == Kind::Space)
                ++n;
            // The cut comes before select: update T set a=1 select @@rowcount gives two
            // statements, the second starting with select.
            if (n < tokens.size() && tokens[n].is("@@rowcount"))
                flush();
        }
        current.append(t);
    }
    flush();
    return out;
}

QString SqlTokenizer::selectSourceTable(const QString &sql)
{
    const QList<Token> t = significant(tokenize(sql));
    if (t.isEmpty() || !t.first().is("select"))
        return {};
    int depth = 0;
    for (qsizetype i = 1; i < t.size(); ++i) {
        if (t[i].is("("))
            ++depth;
        else if (t[i].is(")"))
            --depth;
        else if (depth == 0 && (t[i].is("union") || t[i].is("join")))
            return {};
        if (depth != 0 || !t[i].is("from"))
            continue;
        // from [owner.]table [with (hints)] [where|order|group …]
        qsizetype j = i + 1;
        QString table;
        // For dbo.T, table is first dbo, then the dot moves j past it and T replaces it; [Order
        // Details] gives Order Details through name().
        while (j < t.size() && (t[j].kind == Kind::Word || t[j].kind == Kind::Quoted)) {
            table = t[j].name();
            if (j + 1 < t.size() && t[j + 1].is(".")) {
                j += 2;
                continue;
            }
            ++j;
            break;
        }
        // Up to where, order or group, a comma, join, union or another from rejects the query
        // (select a from T, U gives empty); parentheses such as those of with (nolock) are passed
        // over.
        for (qsizetype k = j; k < t.size(); ++k) {
            if (t[k].is("(") || t[k].is(")"))
                continue;
            if (t[k].is(",") || t[k].is("join") || t[k].is("union") || t[k].is("from"))
                return {};
            if (t[k].is("where") || t[k].is("order") || t[k].is("group"))
                break;
        }
        return table;
    }
    return {};
}

bool SqlTokenizer::isIdentifier(QStringView name, QStringView alsoAfterFirst)
{
    constexpr qsizetype kMaxLength = 128;
    const auto ascii = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    };
    // Only an ASCII letter or _ may start the name, so @var, #temp or a non-ASCII letter fails
    // here even though scan reads it as a Word.
    if (name.isEmpty() || name.size() > kMaxLength || !ascii(name.front()))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [&](QChar c) {
        return ascii(c) || (c >= u'0' && c <= u'9') || alsoAfterFirst.contains(c);
    });
}

QString SqlTokenizer::quoteString(const QString &text)
{
    QString inner = text;
    // O'Brien becomes 'O''Brien', which tokenize reads back as one String whose stringValue is
    // O'Brien.
    inner.replace(QLatin1String("'"), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

} // namespace ado
