#include "ScriptText.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/SqlTokenizer.h"
#include "runtime/RtError.h"

#include <algorithm>

namespace database {

using Kind = ado::SqlTokenizer::Kind;

namespace {

// The batch's first line that holds anything, shortened for a message.
QString firstLineOf(const QString &batch)
{
    constexpr qsizetype kShown = 80;
    for (const QStringView line : QStringView(batch).split(u'\n')) {
        const QString text = line.trimmed().toString();
        if (!text.isEmpty())
            return text.size() > kShown ? text.left(kShown) + QStringLiteral("...") : text;
    }
    return {};
}

[[noreturn]] void refuseSeparator(QStringView script, qsizetype lineStart, qsizetype lineEnd)
{
    constexpr qsizetype kShown = 80;
    const QStringView line = script.mid(lineStart, lineEnd - lineStart).trimmed();
    throw rt::Error(
        ado::ErrCommandFailed,
        QStringLiteral("Linha %1 do script: \"%2\" não separa lotes; depois de GO só pode vir o "
                       "número de vezes que o lote corre e um comentário \"--\".")
            .arg(QString::number(script.left(lineStart).count(u'\n') + 1),
                 line.size() > kShown ? line.left(kShown).toString() + QStringLiteral("...")
                                      : line.toString()));
}

// Reads the rest of a line that starts with the word GO, from just past it: the number of
// times and where the line ends (its line feed, or the end of the script). Nothing but blanks,
// a count and a "--" comment may follow the word.
qsizetype endOfSeparator(QStringView s, qsizetype lineStart, qsizetype at, int &times)
{
    const qsizetype feed = s.indexOf(u'\n', at);
    const qsizetype lineEnd = feed < 0 ? s.size() : feed;
    QStringView rest = s.mid(at, lineEnd - at);
    if (const qsizetype comment = rest.indexOf(u"--"); comment >= 0)
        rest = rest.left(comment);
    rest = rest.trimmed();
    times = 1;
    if (rest.isEmpty())
        return lineEnd;
    bool ok = std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    times = ok ? rest.toInt(&ok) : 0;
    if (!ok || times < 1)
        refuseSeparator(s, lineStart, lineEnd);
    return lineEnd;
}

} // namespace

QList<ScriptText::Batch> ScriptText::batches(const QString &script)
{
    const QStringView s(script);
    QList<Batch> out;
    const auto finish = [&](qsizetype from, qsizetype to, int times) {
        const QStringView batch = s.mid(from, to - from);
        if (!batch.trimmed().isEmpty())
            out.append({batch.toString(), times});
    };
    qsizetype batchStart = 0;
    // Only blanks since the last line break that stands outside comments and literals.
    bool atLineStart = true;
    qsizetype i = 0;
    while (i < s.size()) {
        const ado::SqlTokenizer::Span span = ado::SqlTokenizer::scan(s, i);
        if (span.kind == Kind::Space) {
            if (!s.at(i).isSpace())
                atLineStart = false; // a comment
            else if (s.mid(i, span.end - i).contains(u'\n'))
                atLineStart = true;
            i = span.end;
            continue;
        }
        if (!atLineStart || span.kind != Kind::Word
            || s.mid(i, span.end - i).compare(u"GO", Qt::CaseInsensitive) != 0) {
            atLineStart = false;
            i = span.end;
            continue;
        }
        qsizetype lineStart = i;
        while (lineStart > batchStart && s.at(lineStart - 1) != u'\n')
            --lineStart;
        int times = 1;
        const qsizetype lineEnd = endOfSeparator(s, lineStart, span.end, times);
        // The batch ends before the line break that leads to the separator.
        qsizetype batchEnd = lineStart;
        if (batchEnd > batchStart && s.at(batchEnd - 1) == u'\n')
            --batchEnd;
        if (batchEnd > batchStart && s.at(batchEnd - 1) == u'\r')
            --batchEnd;
        finish(batchStart, batchEnd, times);
        batchStart = lineEnd < s.size() ? lineEnd + 1 : s.size();
        i = batchStart;
        atLineStart = true;
    }
    finish(batchStart, s.size(), 1);
    return out;
}

void ScriptText::runBatches(const QString &script, const std::function<void(const QString &)> &run)
{
    runBatches(batches(script), run);
}

void ScriptText::runBatches(const QList<Batch> &all,
                            const std::function<void(const QString &)> &run)
{
    for (qsizetype i = 0; i < all.size(); ++i) {
        try {
            for (int n = 0; n < all.at(i).times; ++n)
                run(all.at(i).text);
        } catch (const rt::Error &e) {
            // The batches before it stay done: the operator must know where to start again.
            throw rt::Error(
                e.number(),
                QStringLiteral("Lote %1 do script, que começa por "
                               "\"%2\": %3")
                    .arg(QString::number(i + 1), firstLineOf(all.at(i).text), e.description()));
        }
    }
}

qsizetype ScriptText::wordAt(const QString &text, QLatin1String word)
{
    for (qsizetype i = 0; i < text.size();) {
        const ado::SqlTokenizer::Span span = ado::SqlTokenizer::scan(text, i);
        if (span.kind == Kind::Word
            && QStringView(text).mid(i, span.end - i).compare(word, Qt::CaseInsensitive) == 0)
            return i;
        i = span.end;
    }
    return -1;
}

} // namespace database
