#include "ScriptText.h"

#include <QRegularExpression>

namespace database {

QString ScriptText::withoutGoSeparators(const QString &script)
{
    // Line feeds alone count as line breaks only in a text that has no other kind.
    const QString separator =
        script.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\nGO") : QStringLiteral("\nGO");
    QString out;
    out.reserve(script.size());
    qsizetype i = 0;
    while (i < script.size()) {
        if (QStringView(script).mid(i, separator.size()) == separator)
            i += separator.size();
        if (i < script.size())
            out += script.at(i);
        ++i;
    }
    return out;
}

QString ScriptText::procedureSeparator(const QString &script)
{
    return script.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\nGO\r\n")
                                                  : QStringLiteral("\nGO\n");
}

QStringList ScriptText::batches(const QString &script)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    QStringList out;
    QStringList current;
    auto finish = [&] {
        const QString batch = current.join(QLatin1Char('\n'));
        if (!batch.trimmed().isEmpty())
            out.append(batch);
        current.clear();
    };
    for (const QString &line : script.split(lineBreak)) {
        if (line == QLatin1String("GO"))
            finish();
        else
            current.append(line);
    }
    finish();
    return out;
}

} // namespace database
