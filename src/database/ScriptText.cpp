#include "ScriptText.h"

#include "runtime/RtError.h"

namespace database {

namespace {

bool isSeparatorLine(QStringView line)
{
    return line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0;
}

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

} // namespace

QString ScriptText::procedureSeparator(const QString &script)
{
    return script.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\nGO\r\n")
                                                  : QStringLiteral("\nGO\n");
}

QStringList ScriptText::batches(const QString &script)
{
    QStringList out;
    const auto finish = [&](qsizetype from, qsizetype to) {
        const QString batch = script.mid(from, to - from);
        if (!batch.trimmed().isEmpty())
            out.append(batch);
    };
    qsizetype batchStart = 0;
    qsizetype lineStart = 0;
    while (lineStart <= script.size()) {
        const qsizetype feed = script.indexOf(u'\n', lineStart);
        const qsizetype lineEnd = feed < 0 ? script.size() : feed;
        if (isSeparatorLine(QStringView(script).mid(lineStart, lineEnd - lineStart))) {
            // The batch ends before the line break that leads to the separator.
            qsizetype batchEnd = lineStart;
            if (batchEnd > batchStart && script.at(batchEnd - 1) == u'\n')
                --batchEnd;
            if (batchEnd > batchStart && script.at(batchEnd - 1) == u'\r')
                --batchEnd;
            finish(batchStart, batchEnd);
            batchStart = lineEnd + 1;
        }
        if (feed < 0)
            break;
        lineStart = feed + 1;
    }
    if (batchStart < script.size())
        finish(batchStart, script.size());
    return out;
}

void ScriptText::runBatches(const QString &script, const std::function<void(const QString &)> &run)
{
    const QStringList all = batches(script);
    for (qsizetype i = 0; i < all.size(); ++i) {
        try {
            run(all.at(i));
        } catch (const rt::Error &e) {
            // The batches before it stay done: the operator must know where to start again.
            throw rt::Error(e.number(),
                            QStringLiteral("Lote %1 do script, que começa por "
                                           "\"%2\": %3")
                                .arg(i + 1)
                                .arg(firstLineOf(all.at(i)), e.description()));
        }
    }
}

} // namespace database
